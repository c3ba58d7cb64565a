#pragma once

#include "message.h"

#include <QList>
#include <QString>

#include <optional>

namespace mivo {

// One end of a span: a message the span stops short of. Where that message is held, its place
// decides; where it is not, its time does, and a message of the very same time counts as
// outside (the page on the other side of the edge is the one to judge it).
struct SpanEdge
{
    QString id;
    qint64 createdAt = 0;

    static SpanEdge at(const Message &message) { return {message.id, message.createdAt}; }
};

// The stretch of one conversation's history, in the server's order, that one page of messages
// accounts for completely: whatever is held inside it and not in the page is gone from the
// server. `before`/`after` are message ids, so a page always covers an exact stretch.
struct MessageSpan
{
    // None: from the conversation's first message.
    std::optional<SpanEdge> after;
    // None: up to its newest.
    std::optional<SpanEdge> before;

    // The newest page: from its oldest message on, or everything when it is not full.
    static MessageSpan newest(const QList<Message> &page, int limit)
    {
        MessageSpan span;
        if (page.size() >= limit)
            span.after = SpanEdge::at(page.first());
        return span;
    }
    // The page before `anchor`: back to its oldest message, or to the start when not full.
    static MessageSpan olderThan(const SpanEdge &anchor, const QList<Message> &page, int limit)
    {
        MessageSpan span{std::nullopt, anchor};
        if (page.size() >= limit)
            span.after = SpanEdge::at(page.first());
        return span;
    }
    // The page after `anchor`: up to its newest message, or to the end when not full.
    static MessageSpan newerThan(const SpanEdge &anchor, const QList<Message> &page, int limit)
    {
        MessageSpan span{anchor, std::nullopt};
        if (page.size() >= limit)
            span.before = SpanEdge::at(page.last());
        return span;
    }
};

} // namespace mivo
