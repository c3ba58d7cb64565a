#include "reading_marks.h"

#include "api_client.h"
#include "client_log.h"
#include "history_store.h"

#include <QPointer>

#include <numeric>

namespace mivo {

void ReadingMarks::setHistory(HistoryStore *history)
{
    m_history = history;
    if (!m_history)
        return;
    m_marks = m_history->readingMarks();
    m_total = std::accumulate(m_marks.cbegin(), m_marks.cend(), 0,
                              [](int sum, const ReadingMark &mark) { return sum + mark.unread; });
    Q_EMIT totalUnreadChanged();
}

int ReadingMarks::unread(const QString &conversationId) const
{
    return m_marks.value(conversationId).unread;
}

void ReadingMarks::store(const QString &conversationId, const ReadingMark &mark)
{
    const ReadingMark before = m_marks.value(conversationId);
    if (m_marks.contains(conversationId) && before == mark)
        return;
    m_marks.insert(conversationId, mark);
    if (m_history)
        m_history->saveReadingMark(conversationId, mark);
    // The time read up to moves with every message of an open chat; only the count is shown.
    if (mark.unread != before.unread) {
        Q_EMIT markChanged(conversationId);
        m_total += mark.unread - before.unread;
        Q_EMIT totalUnreadChanged();
    }
}

void ReadingMarks::noteArrival(const Message &message, const QString &viewerId, bool chatOpen)
{
    ReadingMark mark = m_marks.value(message.conversationId);
    if (chatOpen || message.senderId == viewerId) {
        // What the user writes, they have read up to.
        mark.seenAt = std::max(mark.seenAt, message.createdAt);
        if (chatOpen)
            mark.unread = 0;
    } else if (message.createdAt > mark.seenAt) {
        ++mark.unread;
    }
    store(message.conversationId, mark);
}

void ReadingMarks::markSeen(const QString &conversationId, qint64 at)
{
    ReadingMark mark = m_marks.value(conversationId);
    mark.seenAt = std::max(mark.seenAt, at);
    mark.unread = 0;
    store(conversationId, mark);
}

QCoro::Task<> ReadingMarks::catchUp(ApiClient &api, std::vector<ConversationPtr> conversations,
                                    QString viewerId, std::optional<QString> openConversationId)
{
    QPointer self(this);
    for (const ConversationPtr &conversation : conversations) {
        const qint64 newest = conversation->lastMessageAt.value_or(0);
        const auto known = m_marks.constFind(conversation->id);
        if (known == m_marks.cend()) {
            store(conversation->id, ReadingMark{newest, 0});
            continue;
        }
        if (newest <= known->seenAt || conversation->id == openConversationId)
            continue;
        const qint64 seenAt = known->seenAt;
        QList<Message> page;
        bool failed = false;
        try {
            page = co_await api.getMessages(conversation->id, countedAtMost);
        } catch (const std::exception &failure) {
            qCWarning(lcClient) << "unread count not updated:" << failure.what();
            failed = true;
        }
        // A request fails as its client goes with the session: then nothing here is left.
        if (!self)
            co_return;
        if (failed)
            continue;
        const int count = int(std::count_if(page.cbegin(), page.cend(), [&](const Message &m) {
            return m.senderId != viewerId && m.createdAt > seenAt;
        }));
        ReadingMark mark = m_marks.value(conversation->id);
        // A mark moved meanwhile (the chat was opened, a message came in) is newer than this.
        if (mark.seenAt == seenAt) {
            mark.unread = count;
            store(conversation->id, mark);
        }
    }
}

} // namespace mivo
