#include "chat_state.h"

#include "api_client.h"
#include "api_errors.h"
#include "client_log.h"
#include "failure_text.h"
#include "history_store.h"
#include "private_files.h"

#include <QFile>
#include <QPointer>

namespace mivo {

ChatState::ChatState(ApiClient &api, QObject *parent) : QObject(parent), m_api(api) {}

ChatState::~ChatState() = default;

QString ChatState::serverBaseUrl() const
{
    return m_api.baseUrl();
}

std::optional<QString> ChatState::currentConversationId() const
{
    return m_open ? std::optional(m_open->conversationId) : std::nullopt;
}

std::optional<QString> ChatState::highWaterMark() const
{
    return m_open ? m_open->highWater : std::nullopt;
}

std::optional<QString> ChatState::error() const
{
    return m_open ? m_open->error : std::nullopt;
}

void ChatState::clearError()
{
    if (m_open)
        m_open->error.reset();
}

ChatOpening *ChatState::current(quint64 generation) const
{
    return m_open && m_open->generation == generation ? m_open.get() : nullptr;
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

void ChatState::advanceMark(ChatOpening &open, const QString &id)
{
    if (open.catchingUp) {
        if (isAfter(id, open.markDuringCatchUp))
            open.markDuringCatchUp = id;
        return;
    }
    if (isAfter(id, open.highWater))
        open.highWater = id;
}

void ChatState::replaceOpening(std::unique_ptr<ChatOpening> opening)
{
    m_open = std::move(opening);
    m_messages.clear();
}

QCoro::Task<> ChatState::openConversation(QString conversationId)
{
    auto opening = std::make_unique<ChatOpening>(conversationId, ++m_openings);
    QList<Message> kept;
    if (m_history) {
        kept = m_history->newestMessages(conversationId, pageSize);
        for (const Message &message : std::as_const(kept))
            opening->unconfirmed.insert(message.id);
    }
    replaceOpening(std::move(opening));
    m_messages.append(kept);
    Q_EMIT openingChanged();
    co_await loadNewestPage();
}

QCoro::Task<> ChatState::retryLoad()
{
    if (m_open && m_open->loadFailed && !m_open->isLoading())
        co_await loadNewestPage();
}

void ChatState::keepSent(const Message &message)
{
    // A send that outlived its opening still belongs in a later opening of the same chat.
    if (!m_open || message.conversationId != m_open->conversationId ||
        m_messages.contains(message.id))
        return;
    m_open->live.added(message.id);
    m_messages.append({message});
    keep({message});
}

QCoro::Task<> ChatState::sendMediaMessage(QString filePath, QString fileName, QString mimeType,
                                          QString contentType)
{
    if (!m_open)
        co_return;
    const bool sent = co_await deliver(
        uploadThenSend(m_api, m_open->conversationId, filePath, fileName, mimeType, contentType));
    // A file that failed stays: the user may still want it, and picks it again.
    if (sent && PrivateFiles::isScratch(filePath))
        QFile::remove(filePath);
}

QCoro::Task<Message> ChatState::uploadThenSend(ApiClient &api, QString conversationId,
                                               QString filePath, QString fileName, QString mimeType,
                                               QString contentType)
{
    // The REST client outlives every store, and fails its calls in flight when it goes.
    const UploadResult stored = co_await api.uploadFileFromPath(filePath, fileName, mimeType);
    // Named first: g++ 12 mishandles braced temporaries inside a co_await expression.
    ApiClient::MediaAttachment media{stored.url, stored.name, stored.mime};
    co_return co_await api.sendMessage(conversationId, QString(), contentType, std::move(media));
}

QCoro::Task<bool> ChatState::deliver(QCoro::Task<Message> sending, std::optional<QString> text)
{
    QPointer self(this);
    const QString conversationId = m_open->conversationId;
    const quint64 generation = m_open->generation;
    const quint64 token = ++m_nextSendToken;
    if (text)
        m_textsInFlight.push_back({token, conversationId, *text});
    ++m_open->sending;
    m_open->lastSendKept = false;
    m_open->error.reset();
    Q_EMIT sendingChanged();

    bool sent = false;
    std::optional<QString> failure;
    bool kept = false;
    try {
        const Message message = co_await std::move(sending);
        if (!self)
            co_return false;
        takeTextInFlight(token);
        keepSent(message);
        sent = true;
    } catch (const std::exception &thrown) {
        if (!self)
            co_return false;
        // The server took it and the channel brought it back; only the answer was lost.
        // Keeping it would offer to send it twice.
        const bool arrived = takeTextInFlight(token);
        if (!arrived) {
            // What the user wrote stays in the chat: it waits for the connection when the
            // server was not reached, and for the user when the server refused it. Only a
            // refusal is worth a notice; a waiting text shows its clock.
            const bool refused = !dynamic_cast<const TransportError *>(&thrown);
            if (!text || refused)
                failure = userFacingError(thrown);
            if (text) {
                holdUnsent(conversationId, *text, refused);
                kept = true;
            }
        }
        sent = arrived;
    }
    // The flags belong to the opening that started the send; a later one has its own.
    if (ChatOpening *open = current(generation)) {
        --open->sending;
        open->error = failure;
        open->lastSendKept = kept;
        Q_EMIT sendingChanged();
    }
    co_return sent;
}

QCoro::Task<> ChatState::editMessage(QString messageId, QString content)
{
    try {
        co_await m_api.editMessage(messageId, content);
    } catch (const std::exception &failure) {
        qCWarning(lcClient) << "edit failed:" << failure.what();
    }
}

QCoro::Task<> ChatState::deleteMessage(QString messageId)
{
    try {
        co_await m_api.deleteMessage(messageId);
    } catch (const std::exception &failure) {
        qCWarning(lcClient) << "delete failed:" << failure.what();
    }
}

void ChatState::addMessage(const Message &message)
{
    noteArrival(message);
    if (!m_open || message.conversationId != m_open->conversationId)
        return;
    // Our own message coming back over the channel is held already, but still marks how far
    // the channel has brought us.
    m_open->live.added(message.id);
    if (!m_messages.contains(message.id)) {
        m_messages.append({message});
        keep({message});
    }
    advanceMark(*m_open, message.id);
    trimToWindow();
}

void ChatState::updateMessage(const QString &messageId, const QString &content, qint64 editedAt)
{
    if (m_history)
        m_history->updateMessage(messageId, content, editedAt);
    if (!m_open)
        return;
    m_open->live.edited(messageId, content, editedAt);
    if (const Message *held = m_messages.find(messageId))
        m_messages.replace(messageId, held->copyWith(content, editedAt));
}

void ChatState::removeMessage(const QString &messageId)
{
    if (m_history)
        m_history->removeMessage(messageId);
    if (!m_open)
        return;
    m_open->live.removed(messageId);
    releaseMarks(messageId);
    m_messages.remove(messageId);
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
    ChatOpening &open = *m_open;
    // Moving a mark back costs one message fetched twice; moving it forward would skip one.
    if (open.highWater == messageId)
        open.highWater = neighbour(row - 1);
    if (open.markDuringCatchUp == messageId)
        open.markDuringCatchUp = neighbour(row - 1);
    // Checked from a newer message on is still true.
    if (open.confirmedFrom == messageId)
        open.confirmedFrom = neighbour(row + 1);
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
            if (m_open && m_open->conversationId == conversationId)
                Q_EMIT typingChanged();
        });
    }
    // A user who goes on typing restarts the timer; nothing the screen shows has changed.
    const bool started = !timer->isActive();
    timer->start();
    if (started && m_open && m_open->conversationId == conversationId)
        Q_EMIT typingChanged();
}

QSet<QString> ChatState::typingUserIds() const
{
    QSet<QString> typing;
    if (!m_open)
        return typing;
    const auto conversation = m_typingTimers.find(m_open->conversationId);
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
    if (m_open && m_open->conversationId == conversationId)
        Q_EMIT readMarksChanged();
}

qsizetype ChatState::readThroughRow() const
{
    if (!m_open)
        return -1;
    const auto receipts = m_readReceipts.find(m_open->conversationId);
    if (receipts == m_readReceipts.end())
        return -1;
    // A receipt whose message is not held (older than what is loaded) proves nothing.
    qsizetype newest = -1;
    for (const Receipt &receipt : receipts->second)
        newest = std::max(newest, m_messages.rowOf(receipt.messageId));
    return newest;
}

bool ChatState::isMessageRead(const QString &messageId) const
{
    const qsizetype row = m_messages.rowOf(messageId);
    return row >= 0 && row <= readThroughRow();
}

void ChatState::closeConversation()
{
    if (!m_open)
        return;
    replaceOpening(nullptr);
    Q_EMIT openingChanged();
}

void ChatState::forgetConversationQuietly(quint64 generation)
{
    if (current(generation))
        replaceOpening(nullptr);
}

} // namespace mivo
