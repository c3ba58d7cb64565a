#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>
#include <utility>

// The request line and header fields of one HTTP/1.1 request, read before Qt sees the
// request, so that a refusal costs no more than the header block.
struct RequestHead
{
    QByteArray method;
    QByteArray target; // as sent: "/api/upload?x=1"
    QList<std::pair<QByteArray, QByteArray>> fields;

    // Every value of that field (names compared without regard to case), trimmed.
    QList<QByteArray> values(QByteArrayView name) const;
    QByteArray path() const
    {
        const qsizetype query = target.indexOf('?');
        return query < 0 ? target : target.first(query);
    }

    // `block` runs up to and including the blank line. std::nullopt when it is not HTTP/1.x.
    static std::optional<RequestHead> parse(QByteArrayView block);
};
