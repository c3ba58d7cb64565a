#pragma once

#include "test_utils.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace mivo::test {

// The bytes served at an address, as anyone would fetch them; empty when the fetch failed.
inline QByteArray download(const QString &url)
{
    QNetworkAccessManager network;
    QNetworkReply *reply = network.get(QNetworkRequest(QUrl(url)));
    if (!waitFor([reply] { return reply->isFinished(); }) ||
        reply->error() != QNetworkReply::NoError)
        return {};
    return reply->readAll();
}

} // namespace mivo::test
