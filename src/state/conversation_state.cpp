#include "conversation_state.h"

#include "api_client.h"
#include "api_errors.h"
#include "client_log.h"
#include "history_store.h"
#include "plain_preview.h"

#include <QPointer>

namespace mivo {

ConversationState::ConversationState(ApiClient &api, QString userId, QObject *parent)
    : QObject(parent), m_api(api), m_userId(std::move(userId))
{
    m_moveTimer.setSingleShot(true);
    m_moveTimer.setInterval(moveGathering);
    connect(&m_moveTimer, &QTimer::timeout, this, &ConversationState::placeMoved);
}

namespace {
// The marks the server writes for media too, so a reloaded list matches a live one.
const QString imageMark = QStringLiteral("[图片]");
const QString voiceMark = QStringLiteral("[语音]");
const QString fileMark = QStringLiteral("[文件] ");
} // namespace

QString ConversationState::previewText(const Message &message)
{
    if (message.contentType == u"image")
        return imageMark;
    if (message.contentType == u"audio")
        return voiceMark;
    if (message.contentType == u"file")
        return fileMark + message.mediaName.value_or(QString());
    return message.content;
}

QString ConversationState::shownPreview(const QString &preview)
{
    // A file's name may hold characters Markdown would take for markers.
    if (preview == imageMark || preview == voiceMark || preview.startsWith(fileMark))
        return preview;
    return plainPreview(preview);
}

QString ConversationState::directChatName(const QList<Contact> &members, const QString &userId)
{
    if (members.isEmpty())
        throw DecodeError(QStringLiteral("no members"));
    const auto other = std::find_if(members.cbegin(), members.cend(), [&](const Contact &member) {
        return member.user.id != userId;
    });
    return (other != members.cend() ? *other : members.first()).chatTitle();
}

void ConversationState::setHistory(HistoryStore *history)
{
    m_history = history;
    if (!history)
        return;
    std::vector<ConversationPtr> cached;
    for (const Conversation &conversation : history->conversations())
        cached.push_back(std::make_shared<Conversation>(conversation));
    if (cached.empty())
        return;
    m_model.apply(std::move(cached));
    Q_EMIT changed();
}

void ConversationState::keepList()
{
    if (!m_history)
        return;
    QList<Conversation> list;
    for (const ConversationPtr &conversation : m_model.conversations())
        list.append(*conversation);
    m_history->saveConversations(list);
}

QCoro::Task<> ConversationState::loadConversations()
{
    // Loads that overlap make one more pass after the running one, never a second in parallel.
    if (m_isLoading) {
        m_loadAgain = true;
        co_return;
    }
    QPointer self(this);
    m_isLoading = true;
    Q_EMIT changed();
    do {
        m_loadAgain = false;
        co_await loadOnce();
        if (!self)
            co_return;
    } while (m_loadAgain);
    keepList();
    m_isLoading = false;
    Q_EMIT changed();
}

QCoro::Task<> ConversationState::loadOnce()
{
    QPointer self(this);
    const quint64 generation = ++m_loadGeneration;
    std::optional<QList<Conversation>> fetched;
    try {
        fetched = co_await m_api.getConversations();
    } catch (const std::exception &failure) {
        // A background load: the list stays as it was.
        qCWarning(lcClient) << "conversation list failed:" << failure.what();
    }
    if (!self || !fetched || generation != m_loadGeneration)
        co_return;

    std::vector<ConversationPtr> list;
    list.reserve(size_t(fetched->size()));
    for (Conversation &conversation : *fetched) {
        // A name found earlier stays until a new one is found, so the row never falls back.
        if (conversation.isDirect() && !conversation.name) {
            if (const ConversationPtr held = m_model.find(conversation.id))
                conversation.displayName = held->displayName;
        }
        list.push_back(std::make_shared<Conversation>(std::move(conversation)));
    }
    // The rows announce themselves; the store's own announcement comes when the load ends.
    m_model.apply(std::move(list));

    // One after another, in list order, never in parallel. The walk keeps its own copy of the
    // list: realtime events may add or move conversations while a name is being fetched.
    const std::vector<ConversationPtr> walk = m_model.conversations();
    for (const ConversationPtr &conversation : walk) {
        if (!conversation->isDirect() || conversation->name || conversation->displayName)
            continue;
        try {
            const ConversationDetail detail = co_await m_api.getConversation(conversation->id);
            if (!self)
                co_return;
            conversation->displayName = directChatName(detail.members, m_userId);
            m_model.refresh(conversation);
        } catch (const std::exception &failure) {
            if (!self)
                co_return;
            qCWarning(lcClient) << "direct chat name failed:" << failure.what();
        }
        if (generation != m_loadGeneration)
            break;
    }
}

void ConversationState::addConversation(const Conversation &conversation)
{
    auto added = std::make_shared<Conversation>(conversation);
    if (m_model.find(added->id))
        return;
    m_model.insert(added);
    Q_EMIT changed();
    if (added->isDirect() && !added->name && !added->displayName)
        resolveDirectName(added);
}

QCoro::Task<> ConversationState::resolveDirectName(ConversationPtr conversation)
{
    QPointer self(this);
    try {
        const ConversationDetail detail = co_await m_api.getConversation(conversation->id);
        if (!self)
            co_return;
        conversation->displayName = directChatName(detail.members, m_userId);
    } catch (const std::exception &failure) {
        qCWarning(lcClient) << "direct chat name failed:" << failure.what();
        co_return;
    }
    m_model.refresh(conversation);
    Q_EMIT changed();
}

void ConversationState::removeConversation(const QString &conversationId)
{
    m_model.remove(conversationId);
    Q_EMIT changed();
}

QCoro::Task<> ConversationState::leaveConversation(QString conversationId)
{
    QPointer self(this);
    co_await m_api.leaveConversation(conversationId, m_userId);
    if (self)
        removeConversation(conversationId);
}

void ConversationState::updateFromMessage(const Message &message)
{
    const ConversationPtr conversation = m_model.find(message.conversationId);
    if (!conversation)
        return;
    // The one that took a message last is placed last, so it goes ahead of others of its time
    // as it would have at once.
    std::optional<qint64> placedBy = conversation->lastMessageAt;
    const auto gathered = std::find_if(m_moved.begin(), m_moved.end(), [&](const Moved &moved) {
        return moved.conversation == conversation;
    });
    if (gathered != m_moved.end()) {
        placedBy = gathered->placedBy;
        m_moved.erase(gathered);
    }
    m_moved.push_back({conversation, placedBy});
    conversation->lastMessage = previewText(message);
    conversation->lastMessageAt = message.createdAt;
    if (!m_moveTimer.isActive())
        m_moveTimer.start();
}

void ConversationState::placeMoved()
{
    if (m_moved.empty())
        return;
    // In the order the messages came, as if each had been placed at once.
    for (const Moved &moved : std::exchange(m_moved, {}))
        m_model.reposition(moved.conversation, moved.placedBy);
    Q_EMIT changed();
}

} // namespace mivo
