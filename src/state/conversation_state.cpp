#include "conversation_state.h"

#include "api_client.h"
#include "api_errors.h"

#include <QPointer>

namespace mivo {

ConversationState::ConversationState(ApiClient &api, UserIdProvider currentUserId, QObject *parent)
    : QObject(parent), m_api(api), m_currentUserId(std::move(currentUserId))
{
}

QString ConversationState::previewText(const Message &message)
{
    if (message.contentType == u"image")
        return QStringLiteral("[图片]");
    if (message.contentType == u"audio")
        return QStringLiteral("[语音]");
    if (message.contentType == u"file")
        return u"[文件] " + message.mediaName.value_or(QString());
    return message.content;
}

QString ConversationState::directChatName(const QList<QJsonObject> &members, const QString &userId)
{
    if (members.isEmpty())
        throw DecodeError(QStringLiteral("no members"));
    const QJsonObject *chosen = &members.first();
    for (const QJsonObject &member : members) {
        const QJsonValue id = member.value(u"id");
        if (!id.isString())
            throw DecodeError(QStringLiteral("a member without an id"));
        if (id.toString() != userId) {
            chosen = &member;
            break;
        }
    }
    for (const QStringView key : {QStringView(u"display_name"), QStringView(u"phone")}) {
        const QJsonValue value = chosen->value(key);
        if (value.isString())
            return value.toString();
        if (!value.isUndefined() && !value.isNull())
            throw DecodeError(QStringLiteral("a member's name is not text"));
    }
    return QStringLiteral("Chat");
}

QCoro::Task<> ConversationState::loadConversations()
{
    QPointer self(this);
    const quint64 generation = ++m_loadGeneration;
    m_isLoading = true;
    Q_EMIT changed();

    std::optional<QList<Conversation>> fetched;
    try {
        fetched = co_await m_api.getConversations();
    } catch (const std::exception &) {
        // A background load: the list stays as it was.
    }
    if (!self)
        co_return;

    if (fetched) {
        std::vector<ConversationPtr> list;
        list.reserve(size_t(fetched->size()));
        for (Conversation &conversation : *fetched)
            list.push_back(std::make_shared<Conversation>(std::move(conversation)));
        m_model.reset(std::move(list));

        const QString userId = m_currentUserId();
        // One after another, in list order, never in parallel. The walk keeps its own copy of the
        // list: realtime events may add or move conversations while a name is being fetched.
        const std::vector<ConversationPtr> walk = m_model.conversations();
        for (const ConversationPtr &conversation : walk) {
            if (!conversation->isDirect() || conversation->name)
                continue;
            try {
                const ConversationDetail detail = co_await m_api.getConversation(conversation->id);
                if (!self)
                    co_return;
                conversation->displayName = directChatName(detail.members, userId);
            } catch (const std::exception &) {
                if (!self)
                    co_return;
            }
            if (generation != m_loadGeneration)
                break;
        }
        m_model.refreshAll();
    }
    m_isLoading = false;
    Q_EMIT changed();
}

void ConversationState::addConversationFromJson(const QJsonObject &json)
{
    auto conversation = std::make_shared<Conversation>(Conversation::fromJson(json));
    if (m_model.find(conversation->id))
        return;
    m_model.insert(conversation);
    Q_EMIT changed();
    if (conversation->isDirect() && !conversation->name)
        resolveDirectName(conversation);
}

QCoro::Task<> ConversationState::resolveDirectName(ConversationPtr conversation)
{
    QPointer self(this);
    const QString userId = m_currentUserId();
    try {
        const ConversationDetail detail = co_await m_api.getConversation(conversation->id);
        if (!self)
            co_return;
        conversation->displayName = directChatName(detail.members, userId);
    } catch (const std::exception &) {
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
    co_await m_api.leaveConversation(conversationId, m_currentUserId());
    if (self)
        removeConversation(conversationId);
}

void ConversationState::updateFromMessage(const Message &message)
{
    const ConversationPtr conversation = m_model.find(message.conversationId);
    if (!conversation)
        return;
    const std::optional<qint64> previousTime = conversation->lastMessageAt;
    conversation->lastMessage = previewText(message);
    conversation->lastMessageAt = message.createdAt;
    m_model.reposition(conversation, previousTime);
    Q_EMIT changed();
}

} // namespace mivo
