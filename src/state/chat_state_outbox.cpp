// Sending texts, and the outbox of those that have not reached the server.
#include "api_client.h"
#include "api_errors.h"
#include "chat_state.h"

#include <QPointer>
#include <QSet>

namespace mivo {

namespace {

// The server's clock may run a little behind this one: a text it holds can carry a time just
// before the moment it was written here.
constexpr qint64 clockSlackMs = 1000;

} // namespace

void ChatState::setHistory(HistoryStore *history)
{
    m_history = history;
    m_outbox.setHistory(history);
}

QList<UnsentMessage> ChatState::unsent() const
{
    return m_open ? m_outbox.inConversation(m_open->conversationId) : QList<UnsentMessage>();
}

QCoro::Task<> ChatState::sendMessage(QString text)
{
    const QString trimmed = text.trimmed();
    if (!m_open || trimmed.isEmpty())
        co_return;
    const QString conversationId = m_open->conversationId;
    // Without a connection the text waits at once rather than for the server to time out; and
    // behind texts of the chat that still wait, it waits too, so that all go in the order written.
    if (!m_connected || m_outbox.hasWaitingIn(conversationId)) {
        m_open->lastSendKept = true;
        m_open->error.reset();
        holdUnsent(conversationId, trimmed, false);
        if (m_connected)
            sendWaiting();
        co_return;
    }
    co_await deliver(m_api.sendMessage(conversationId, trimmed, QStringLiteral("text"),
                                       ApiClient::MediaAttachment()),
                     trimmed);
}

void ChatState::holdUnsent(const QString &conversationId, const QString &text, bool refused)
{
    m_outbox.add(conversationId, text, refused);
    announceUnsent(conversationId);
}

void ChatState::announceUnsent(const QString &conversationId)
{
    if (m_open && m_open->conversationId == conversationId)
        Q_EMIT unsentChanged();
}

QCoro::Task<> ChatState::retryUnsent(QString localId)
{
    if (isSending() || !m_open)
        co_return;
    // Taken out first: a retry that fails again is kept again, as the newest.
    if (const std::optional<UnsentMessage> unsent = m_outbox.take(localId)) {
        announceUnsent(unsent->conversationId);
        co_await sendMessage(unsent->content);
    }
}

void ChatState::discardUnsent(const QString &localId)
{
    if (const std::optional<UnsentMessage> unsent = m_outbox.take(localId))
        announceUnsent(unsent->conversationId);
}

void ChatState::setConnected(bool connected)
{
    m_connected = connected;
}

QCoro::Task<> ChatState::sendWaiting()
{
    if (m_sendingWaiting) {
        m_sendWaitingAgain = true;
        co_return;
    }
    QPointer self(this);
    m_sendingWaiting = true;
    do {
        m_sendWaitingAgain = false;
        // Each chat's newest page is read once a pass: a text whose answer was lost on an
        // earlier connection is there already.
        QSet<QString> checked;
        while (m_connected) {
            const std::optional<UnsentMessage> next = m_outbox.nextWaiting();
            if (!next)
                break;
            bool reached = true;
            if (!checked.contains(next->conversationId)) {
                checked.insert(next->conversationId);
                reached = co_await dropDelivered(next->conversationId);
            } else {
                reached = co_await sendWaitingText(*next);
            }
            if (!self)
                co_return;
            if (!reached)
                break;
        }
    } while (m_sendWaitingAgain && m_connected);
    m_sendingWaiting = false;
}

QCoro::Task<bool> ChatState::sendWaitingText(UnsentMessage text)
{
    QPointer self(this);
    const quint64 token = ++m_nextSendToken;
    m_textsInFlight.push_back({token, text.conversationId, text.content});
    std::optional<Message> sent;
    bool refused = false;
    try {
        sent = co_await m_api.sendMessage(text.conversationId, text.content, QStringLiteral("text"),
                                          ApiClient::MediaAttachment());
    } catch (const TransportError &) {
    } catch (const std::exception &) {
        refused = true;
    }
    if (!self)
        co_return false;
    const bool arrived = takeTextInFlight(token);
    if (sent || arrived) {
        m_outbox.take(text.localId);
        announceUnsent(text.conversationId);
        if (sent)
            keepSent(*sent);
        co_return true;
    }
    if (refused) {
        m_outbox.refuse(text.localId);
        announceUnsent(text.conversationId);
        co_return true;
    }
    co_return false;
}

QCoro::Task<bool> ChatState::dropDelivered(QString conversationId)
{
    QPointer self(this);
    QList<Message> page;
    try {
        page = co_await m_api.getMessages(conversationId, pageSize);
    } catch (const TransportError &) {
        co_return false;
    } catch (const std::exception &) {
        // The chat refuses to be read (left, or gone): its texts will be refused in turn.
        co_return true;
    }
    if (!self)
        co_return false;
    // Each message of the page answers at most one text, the oldest it can.
    QSet<QString> claimed;
    for (const UnsentMessage &text : m_outbox.inConversation(conversationId)) {
        if (text.refused)
            continue;
        const auto held = std::find_if(page.cbegin(), page.cend(), [&](const Message &message) {
            return !claimed.contains(message.id) && message.senderId == m_viewerId &&
                   message.contentType == u"text" && message.content == text.content &&
                   message.createdAt >= text.createdAt - clockSlackMs;
        });
        if (held == page.cend())
            continue;
        claimed.insert(held->id);
        // The open chat's catch-up after the connection came back brings the message itself.
        m_outbox.take(text.localId);
        announceUnsent(conversationId);
    }
    co_return true;
}

bool ChatState::takeTextInFlight(quint64 token)
{
    const auto held =
        std::find_if(m_textsInFlight.begin(), m_textsInFlight.end(),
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
    const auto waiting =
        std::find_if(m_textsInFlight.begin(), m_textsInFlight.end(), [&](const TextInFlight &text) {
            return !text.arrived && text.conversationId == message.conversationId &&
                   text.content == message.content;
        });
    if (waiting != m_textsInFlight.end())
        waiting->arrived = true;
}

} // namespace mivo
