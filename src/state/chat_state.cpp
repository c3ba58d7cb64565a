#include "chat_state.h"

#include "api_client.h"
#include "api_errors.h"

#include <QPointer>

namespace mivo {

namespace {

QString failureText(const std::exception &failure)
{
    if (const auto *api = dynamic_cast<const ApiException *>(&failure))
        return api->error();
    return QString::fromUtf8(failure.what());
}

} // namespace

ChatState::ChatState(ApiClient &api, QObject *parent) : QObject(parent), m_api(api) {}

ChatState::~ChatState() = default;

bool ChatState::isCurrent(const QString &conversationId, quint64 generation) const
{
    return generation == m_openGeneration && m_currentConversationId == conversationId;
}

QCoro::Task<> ChatState::openConversation(QString conversationId)
{
    QPointer self(this);
    const quint64 generation = ++m_openGeneration;
    m_currentConversationId = conversationId;
    m_messages.clear();
    m_hasMore = true;
    m_isLoading = true;
    Q_EMIT changed();

    std::optional<QList<Message>> page;
    try {
        page = co_await m_api.getMessages(conversationId, pageSize);
    } catch (const std::exception &) {
    }
    if (!self)
        co_return;
    if (page && isCurrent(conversationId, generation)) {
        m_messages.reset(*page);
        m_hasMore = page->size() >= pageSize;
    }
    m_isLoading = false;
    Q_EMIT changed();
}

QCoro::Task<> ChatState::loadOlderMessages()
{
    if (!m_hasMore || m_isLoading || !m_currentConversationId || m_messages.isEmpty())
        co_return;
    QPointer self(this);
    const QString conversationId = *m_currentConversationId;
    const quint64 generation = m_openGeneration;
    m_isLoading = true;
    Q_EMIT changed();

    std::optional<QList<Message>> page;
    try {
        std::optional<QString> before = m_messages.first().id;
        page = co_await m_api.getMessages(conversationId, pageSize, std::move(before));
    } catch (const std::exception &) {
    }
    if (!self)
        co_return;
    if (page && isCurrent(conversationId, generation)) {
        if (page->isEmpty()) {
            m_hasMore = false;
        } else {
            m_messages.prepend(*page);
            m_hasMore = page->size() >= pageSize;
        }
    }
    m_isLoading = false;
    Q_EMIT changed();
}

QCoro::Task<> ChatState::syncNewMessages()
{
    if (!m_currentConversationId || m_messages.isEmpty())
        co_return;
    QPointer self(this);
    const QString conversationId = *m_currentConversationId;
    const quint64 generation = m_openGeneration;

    QList<Message> page;
    try {
        std::optional<QString> after = m_messages.last().id;
        page = co_await m_api.getMessages(conversationId, catchUpSize, std::nullopt,
                                          std::move(after));
    } catch (const std::exception &) {
        co_return;
    }
    if (!self || !isCurrent(conversationId, generation) || page.isEmpty())
        co_return;
    QList<Message> missing;
    QSet<QString> seen;
    for (const Message &message : page) {
        if (!m_messages.contains(message.id) && !seen.contains(message.id)) {
            seen.insert(message.id);
            missing.append(message);
        }
    }
    m_messages.append(missing);
    Q_EMIT changed();
}

void ChatState::keepSent(const Message &message)
{
    if (message.conversationId != m_currentConversationId || m_messages.contains(message.id))
        return;
    m_messages.append({message});
    Q_EMIT changed();
}

QCoro::Task<> ChatState::sendMessage(QString text)
{
    const QString trimmed = text.trimmed();
    if (!m_currentConversationId || trimmed.isEmpty())
        co_return;
    co_await deliver(m_api.sendMessage(*m_currentConversationId, trimmed, QStringLiteral("text"),
                                       ApiClient::MediaAttachment()));
}

QCoro::Task<> ChatState::sendMediaMessage(QString filePath, QString fileName, QString mimeType,
                                          QString contentType)
{
    if (!m_currentConversationId)
        co_return;
    co_await deliver(uploadThenSend(m_api, *m_currentConversationId, filePath, fileName, mimeType,
                                    contentType));
}

QCoro::Task<Message> ChatState::uploadThenSend(ApiClient &api, QString conversationId,
                                               QString filePath, QString fileName,
                                               QString mimeType, QString contentType)
{
    // The REST client outlives every store, and fails its calls in flight when it goes.
    const UploadResult stored = co_await api.uploadFileFromPath(filePath, fileName, mimeType);
    // Named first: g++ 12 mishandles braced temporaries inside a co_await expression.
    ApiClient::MediaAttachment media{stored.url, stored.name, stored.mime};
    co_return co_await api.sendMessage(conversationId, QString(), contentType, std::move(media));
}

QCoro::Task<> ChatState::deliver(QCoro::Task<Message> sending)
{
    QPointer self(this);
    m_isSending = true;
    Q_EMIT changed();
    m_error.reset();

    try {
        const Message sent = co_await std::move(sending);
        if (!self)
            co_return;
        keepSent(sent);
    } catch (const std::exception &failure) {
        if (!self)
            co_return;
        m_error = failureText(failure);
    }
    m_isSending = false;
    Q_EMIT changed();
}

void ChatState::addMessage(const Message &message)
{
    if (message.conversationId != m_currentConversationId || m_messages.contains(message.id))
        return;
    m_messages.append({message});
    Q_EMIT changed();
}

void ChatState::updateMessage(const QString &messageId, const QString &content, qint64 editedAt)
{
    const Message *held = m_messages.find(messageId);
    if (!held)
        return;
    m_messages.replace(messageId, held->copyWith(content, editedAt));
    Q_EMIT changed();
}

void ChatState::removeMessage(const QString &messageId)
{
    m_messages.remove(messageId);
    Q_EMIT changed();
}

void ChatState::setTyping(const QString &conversationId, const QString &userId)
{
    TypingTimers &timers = m_typingTimers[conversationId];
    std::unique_ptr<QTimer> &timer = timers[userId];
    if (!timer) {
        timer = std::make_unique<QTimer>();
        timer->setSingleShot(true);
        // A coarse timer may fire up to 5 % early; "typing" should last the full 3 seconds.
        timer->setTimerType(Qt::PreciseTimer);
        timer->setInterval(typingTimeout);
        connect(timer.get(), &QTimer::timeout, this, [this, conversationId, userId] {
            auto conversation = m_typingTimers.find(conversationId);
            if (conversation == m_typingTimers.end())
                return;
            // The timer is destroyed later: this slot runs inside its own signal.
            conversation->second[userId].release()->deleteLater();
            conversation->second.erase(userId);
            if (conversation->second.empty())
                m_typingTimers.erase(conversation);
            Q_EMIT changed();
        });
    }
    timer->start();
    Q_EMIT changed();
}

QSet<QString> ChatState::typingUserIds() const
{
    QSet<QString> typing;
    if (!m_currentConversationId)
        return typing;
    const auto conversation = m_typingTimers.find(*m_currentConversationId);
    if (conversation == m_typingTimers.end())
        return typing;
    for (const auto &[userId, timer] : conversation->second)
        typing.insert(userId);
    return typing;
}

void ChatState::setReadReceipt(const QString &conversationId, const QString &userId,
                               const QString &messageId)
{
    std::vector<Receipt> &receipts = m_readReceipts[conversationId];
    auto it = std::find_if(receipts.begin(), receipts.end(),
                           [&](const Receipt &receipt) { return receipt.userId == userId; });
    if (it != receipts.end())
        it->messageId = messageId;
    else
        receipts.push_back({userId, messageId});
    Q_EMIT changed();
}

bool ChatState::isMessageRead(const QString &messageId) const
{
    if (!m_currentConversationId)
        return false;
    const auto receipts = m_readReceipts.find(*m_currentConversationId);
    if (receipts == m_readReceipts.end())
        return false;
    const std::optional<qint64> asked = m_messages.orderKey(messageId);
    if (!asked)
        return false;
    for (const Receipt &receipt : receipts->second) {
        const std::optional<qint64> read = m_messages.orderKey(receipt.messageId);
        if (read && *read >= *asked)
            return true;
    }
    return false;
}

void ChatState::closeConversation()
{
    forgetConversationQuietly();
    Q_EMIT changed();
}

void ChatState::forgetConversationQuietly()
{
    ++m_openGeneration;
    m_currentConversationId.reset();
    m_messages.clear();
}

} // namespace mivo
