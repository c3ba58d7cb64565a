#pragma once

#include "live_changes.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace mivo {

// Everything that belongs to one opening of a chat. Opening a chat makes a new one and closing
// it drops it, so no flag of an earlier opening can reach the next; work started for an opening
// names its `generation` and touches nothing once another has replaced it.
struct ChatOpening
{
    ChatOpening(QString conversationId, quint64 generation)
        : conversationId(std::move(conversationId)), generation(generation)
    {
    }

    const QString conversationId;
    const quint64 generation;

    // Loading: the newest page, an older page the user asked for, and what they decided.
    bool loadingNewest = false;
    bool loadingOlder = false;
    bool loadFailed = false;
    bool hasMore = true;
    // The user is at the newest end (not reading older messages): the oldest rows beyond the
    // window may go.
    bool followsNewest = true;
    // A "connected" came while the newest page was on its way: catch up once it is here.
    bool syncAfterLoad = false;
    // Kept messages shown at this opening that the server has not yet confirmed.
    QSet<QString> unconfirmed;
    // The oldest held message from which on the chat has been checked against the server's
    // pages; what is shown before it came from the history and is checked next.
    std::optional<QString> confirmedFrom;
    bool checkingOlder = false;
    // The user scrolled past everything kept: the check goes one page beyond what is shown.
    bool wantOlder = false;

    // The newest message known to have no gap before it: from the server's history or the
    // realtime channel, never a message this client sent while the channel may have been down.
    std::optional<QString> highWater;
    bool catchingUp = false;
    // Another "connected" came while catching up: the channel dropped meanwhile.
    bool catchUpAgain = false;
    // The newest message the channel brought during a catch-up; it becomes the mark only when
    // the catch-up reaches the end without another drop.
    std::optional<QString> markDuringCatchUp;
    // What arrived by other roads while pages were on their way.
    LiveChanges live;

    // Sends of this opening still running.
    int sending = 0;
    // Text of the last failed send, shown once by the screen.
    std::optional<QString> error;
    // The last failed send was kept as unsent rather than given up.
    bool lastSendKept = false;

    bool isLoading() const { return loadingNewest || loadingOlder; }
};

} // namespace mivo
