#pragma once

#include "conversation.h"
#include "message.h"
#include "reading_mark.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>

#include <optional>
#include <vector>

namespace mivo {

class HistoryStore;

class ApiClient;

// Per conversation of one account: how far the user has read and how many messages of others
// came after that. Kept with the local history, so a restart neither marks everything unread
// nor everything read.
class ReadingMarks : public QObject
{
    Q_OBJECT

public:
    // A page of this many is enough to tell "99+".
    static constexpr int countedAtMost = 100;

    using QObject::QObject;

    // Where the marks are kept between runs; they are read from it at once.
    void setHistory(HistoryStore *history);

    int unread(const QString &conversationId) const;
    int totalUnread() const { return m_total; }

    // A message came in live. Someone else's message in a chat that is not open counts as
    // unread; in the open chat it has been seen.
    void noteArrival(const Message &message, const QString &viewerId, bool chatOpen);
    // Everything up to `at` has been seen: the count goes.
    void markSeen(const QString &conversationId, qint64 at);

    // After the list was loaded: a conversation never seen before is taken as read up to its
    // newest message; one with activity after its mark is counted again from the server, which
    // also covers what arrived while this device was offline.
    QCoro::Task<> catchUp(ApiClient &api, std::vector<ConversationPtr> conversations,
                          QString viewerId, std::optional<QString> openConversationId);

Q_SIGNALS:
    // The unread count of a conversation changed.
    void markChanged(const QString &conversationId);
    void totalUnreadChanged();

private:
    void store(const QString &conversationId, const ReadingMark &mark);

    QHash<QString, ReadingMark> m_marks;
    HistoryStore *m_history = nullptr;
    int m_total = 0;
};

} // namespace mivo
