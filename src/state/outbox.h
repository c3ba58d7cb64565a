#pragma once

#include "unsent_message.h"

#include <QList>
#include <QString>

#include <optional>

namespace mivo {

class HistoryStore;

// The texts of this login that have not reached the server, over every conversation, in the
// order they were written. Kept in the history, when there is one, so they outlive the run.
class Outbox
{
public:
    // Takes over what an earlier run left in `history`, and keeps every change there from now
    // on (none: from now on nothing is kept).
    void setHistory(HistoryStore *history);

    QList<UnsentMessage> inConversation(const QString &conversationId) const;
    // A text of the conversation still waits to go out by itself: a new one must go after it.
    bool hasWaitingIn(const QString &conversationId) const;
    // The oldest text waiting for a connection, over every conversation.
    std::optional<UnsentMessage> nextWaiting() const;

    UnsentMessage add(const QString &conversationId, const QString &text, bool refused);
    // Takes one text out; none when it is not held.
    std::optional<UnsentMessage> take(const QString &localId);
    // The server would not take a waiting text: it stays, for the user to decide.
    void refuse(const QString &localId);

private:
    HistoryStore *m_history = nullptr;
    QList<UnsentMessage> m_texts;
};

} // namespace mivo
