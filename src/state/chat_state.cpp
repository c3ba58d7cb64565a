#include "chat_state.h"

#include "api_client.h"
#include "api_errors.h"
#include "client_log.h"
#include "failure_text.h"
#include "history_store.h"

#include <QDateTime>
#include <QPointer>
#include <QUuid>

namespace mivo {

ChatState::ChatState(ApiClient &api, QObject *parent) : QObject(parent), m_api(api) {}

ChatState::~ChatState() = default;

QString ChatState::serverBaseUrl() const
{
    return m_api.baseUrl();
}

bool ChatState::isCurrent(const QString &conversationId, quint64 generation) const
{
    return generation == m_openGeneration && m_currentConversationId == conversationId;
}

bool ChatState::isAfter(const QString &id, const std::optional<QString> &than) const
{
    const std::optional<qint64> key = m_messages.orderKey(id);
    if (!key)
        return false;
    if (!than)
        return true;
    const std::optional<qint64> other = m_messages.orderKey(*than);
    return !other || *key > *other;
}

void ChatState::advanceMark(const QString &id)
{
    if (m_catchingUp) {
        if (isAfter(id, m_markDuringCatchUp))
            m_markDuringCatchUp = id;
        return;
    }
    if (isAfter(id, m_highWater))
        m_highWater = id;
}

QCoro::Task<> ChatState::openConversation(QString conversationId)
{
    ++m_openGeneration;
    m_currentConversationId = conversationId;
    m_messages.clear();
    m_highWater.reset();
    m_markDuringCatchUp.reset();
    m_catchingUp = false;
    m_catchUpAgain = false;
    m_loadingNewest = false;
    m_loadingOlder = false;
    m_confirmedFrom.reset();
    m_checkingOlder = false;
    m_wantOlder = false;
    m_live.reset();
    m_hasMore = true;
    m_unconfirmed.clear();
    m_unsent.clear();
    if (m_history) {
        m_unsent = m_history->unsent(conversationId);
        const QList<Message> kept = m_history->newestMessages(conversationId, pageSize);
        m_messages.append(kept);
        for (const Message &message : kept)
            m_unconfirmed.insert(message.id);
    }
    co_await loadNewestPage();
}

QCoro::Task<> ChatState::retryLoad()
{
    if (m_currentConversationId && m_loadFailed && !isLoading())
        co_await loadNewestPage();
}

void ChatState::keepSent(const Message &message)
{
    if (message.conversationId != m_currentConversationId || m_messages.contains(message.id))
        return;
    m_live.added(message.id);
    m_messages.append({message});
    keep({message});
    Q_EMIT changed();
}

QCoro::Task<> ChatState::sendMessage(QString text)
{
    const QString trimmed = text.trimmed();
    if (!m_currentConversationId || trimmed.isEmpty())
        co_return;
    co_await deliver(m_api.sendMessage(*m_currentConversationId, trimmed, QStringLiteral("text"),
                                       ApiClient::MediaAttachment()),
                     trimmed);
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

QCoro::Task<> ChatState::deliver(QCoro::Task<Message> sending, std::optional<QString> text)
{
    QPointer self(this);
    const std::optional<QString> conversationId = m_currentConversationId;
    const quint64 token = ++m_nextSendToken;
    if (text && conversationId)
        m_textsInFlight.push_back({token, *conversationId, *text});
    m_isSending = true;
    m_lastSendKept = false;
    Q_EMIT changed();
    m_error.reset();

    try {
        const Message sent = co_await std::move(sending);
        if (!self)
            co_return;
        takeTextInFlight(token);
        keepSent(sent);
    } catch (const std::exception &failure) {
        if (!self)
            co_return;
        // The server took it and the channel brought it back; only the answer was lost.
        // Keeping it would offer to send it twice.
        const bool arrived = takeTextInFlight(token);
        if (!arrived) {
            m_error = userFacingError(failure);
            // Whatever went wrong, what the user wrote stays in the chat, to be sent again
            // (a lost connection) or thrown away (a refusal).
            if (text && conversationId) {
                keepUnsent(*conversationId, *text);
                m_lastSendKept = true;
            }
        }
    }
    m_isSending = false;
    Q_EMIT changed();
}

bool ChatState::takeTextInFlight(quint64 token)
{
    const auto held = std::find_if(m_textsInFlight.begin(), m_textsInFlight.end(),
                                   [token](const TextInFlight &text) { return text.token == token; });
    if (held == m_textsInFlight.end())
        return false;
    const bool arrived = held->arrived;
    m_textsInFlight.erase(held);
    return arrived;
}

void ChatState::noteArrival(const Message &message)
{
    if (m_viewerId.isEmpty() || message.senderId != m_viewerId || message.contentType != u"text")
        return;
    const auto waiting = std::find_if(m_textsInFlight.begin(), m_textsInFlight.end(),
                                      [&](const TextInFlight &text) {
                                          return !text.arrived
                                              && text.conversationId == message.conversationId
                                              && text.content == message.content;
                                      });
    if (waiting != m_textsInFlight.end())
        waiting->arrived = true;
}

void ChatState::keepUnsent(const QString &conversationId, const QString &text)
{
    const UnsentMessage unsent{QUuid::createUuid().toString(QUuid::WithoutBraces), conversationId,
                               text, QDateTime::currentMSecsSinceEpoch()};
    if (m_history)
        m_history->saveUnsent(unsent);
    if (conversationId == m_currentConversationId)
        m_unsent.append(unsent);
}

std::optional<UnsentMessage> ChatState::takeUnsent(const QString &localId)
{
    const auto held = std::find_if(m_unsent.begin(), m_unsent.end(), [&](const UnsentMessage &m) {
        return m.localId == localId;
    });
    if (held == m_unsent.end())
        return std::nullopt;
    UnsentMessage taken = *held;
    m_unsent.erase(held);
    if (m_history)
        m_history->removeUnsent(localId);
    Q_EMIT changed();
    return taken;
}

QCoro::Task<> ChatState::retryUnsent(QString localId)
{
    if (m_isSending)
        co_return;
    // Taken out first: a retry that fails again is kept again, as the newest.
    if (const std::optional<UnsentMessage> unsent = takeUnsent(localId))
        co_await sendMessage(unsent->content);
}

void ChatState::discardUnsent(const QString &localId)
{
    takeUnsent(localId);
}

QCoro::Task<> ChatState::editMessage(QString messageId, QString content)
{
    co_await m_api.editMessage(messageId, content);
}

QCoro::Task<> ChatState::deleteMessage(QString messageId)
{
    co_await m_api.deleteMessage(messageId);
}

void ChatState::addMessage(const Message &message)
{
    noteArrival(message);
    if (message.conversationId != m_currentConversationId)
        return;
    // Our own message coming back over the channel is held already, but still marks how far
    // the channel has brought us.
    const bool held = m_messages.contains(message.id);
    m_live.added(message.id);
    if (!held) {
        m_messages.append({message});
        keep({message});
    }
    advanceMark(message.id);
    if (!held)
        Q_EMIT changed();
}

void ChatState::updateMessage(const QString &messageId, const QString &content, qint64 editedAt)
{
    if (m_history)
        m_history->updateMessage(messageId, content, editedAt);
    m_live.edited(messageId, content, editedAt);
    const Message *held = m_messages.find(messageId);
    if (!held)
        return;
    m_messages.replace(messageId, held->copyWith(content, editedAt));
    Q_EMIT changed();
}

void ChatState::removeMessage(const QString &messageId)
{
    if (m_history)
        m_history->removeMessage(messageId);
    m_live.removed(messageId);
    releaseMarks(messageId);
    m_messages.remove(messageId);
    Q_EMIT changed();
}

void ChatState::releaseMarks(const QString &messageId)
{
    const qsizetype row = m_messages.rowOf(messageId);
    if (row < 0)
        return;
    const auto neighbour = [this](qsizetype at) {
        return at >= 0 && at < m_messages.size() ? std::optional(m_messages.at(at).id)
                                                 : std::nullopt;
    };
    // Moving a mark back costs one message fetched twice; moving it forward would skip one.
    if (m_highWater == messageId)
        m_highWater = neighbour(row - 1);
    if (m_markDuringCatchUp == messageId)
        m_markDuringCatchUp = neighbour(row - 1);
    // Checked from a newer message on is still true.
    if (m_confirmedFrom == messageId)
        m_confirmedFrom = neighbour(row + 1);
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
    // A user who goes on typing restarts the timer; nothing the screen shows has changed.
    const bool started = !timer->isActive();
    timer->start();
    if (started)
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
    if (it != receipts.end()) {
        if (it->messageId == messageId)
            return;
        it->messageId = messageId;
    } else {
        receipts.push_back({userId, messageId});
    }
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
    forgetConversationQuietly(m_openGeneration);
    Q_EMIT changed();
}

void ChatState::forgetConversationQuietly(quint64 generation)
{
    if (generation != m_openGeneration)
        return;
    ++m_openGeneration;
    m_currentConversationId.reset();
    m_messages.clear();
    m_unsent.clear();
    m_highWater.reset();
    m_markDuringCatchUp.reset();
    m_catchingUp = false;
    m_loadingNewest = false;
    m_loadingOlder = false;
    m_confirmedFrom.reset();
    m_checkingOlder = false;
    m_wantOlder = false;
    m_live.reset();
    m_loadFailed = false;
}

} // namespace mivo

