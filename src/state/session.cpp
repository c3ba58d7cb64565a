#include "session.h"

#include "api_client.h"
#include "auth_state.h"
#include "chat_state.h"
#include "client_log.h"
#include "conversation_state.h"
#include "history_store.h"
#include "platform.h"
#include "presence_state.h"
#include "private_files.h"
#include "ws_client.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

namespace mivo {

Session::Session(SessionServices services, AuthState &auth, std::unique_ptr<HistoryStore> history,
                 QString wsUrl, QObject *parent)
    : Session(services, auth, std::move(history), std::move(wsUrl), nullptr, WakeDetector::Clocks{},
              parent)
{
}

Session::Session(SessionServices services, AuthState &auth, std::unique_ptr<HistoryStore> history,
                 QString wsUrl, std::shared_ptr<WsTimerSource> timers, WakeDetector::Clocks clocks,
                 QObject *parent)
    : QObject(parent), m_services(services), m_auth(auth), m_userId(auth.userId()),
      m_wsUrl(std::move(wsUrl)), m_timers(std::move(timers)), m_history(std::move(history)),
      m_conversations(services.api, m_userId), m_chat(services.api),
      m_contacts(services.api, m_userId), m_bots(services.api, services.platform),
      m_devices(services.api, *this), m_profile(services.api, auth, services.platform),
      m_files(services.api, services.platform),
      m_wake(clocks.wallMs ? WakeDetector(std::move(clocks)) : WakeDetector()),
      m_alerts(*this, services.platform.notifier())
{
    m_chat.setViewerId(m_userId);
    m_conversations.model().setReadingMarks(&m_marks);
    m_conversations.model().setDrafts(&m_drafts);
    if (m_history) {
        m_marks.setHistory(m_history.get());
        m_drafts.setHistory(m_history.get());
        m_conversations.setHistory(m_history.get());
        m_chat.setHistory(m_history.get());
        m_contacts.setHistory(m_history.get());
    }
    m_announcedUnread = m_marks.totalUnread();
    m_unreadTimer.setSingleShot(true);
    m_unreadTimer.setInterval(unreadGathering);
    connect(&m_marks, &ReadingMarks::totalUnreadChanged, this, [this] {
        if (!m_unreadTimer.isActive())
            m_unreadTimer.start();
    });
    connect(&m_unreadTimer, &QTimer::timeout, this, [this] {
        const int total = m_marks.totalUnread();
        if (std::exchange(m_announcedUnread, total) != total)
            Q_EMIT unreadTotalChanged();
    });
    connect(&m_alerts, &MessageAlerts::windowRequested, this, &Session::windowRequested);
    connect(&m_chat, &ChatState::openingChanged, &m_alerts, &MessageAlerts::handleViewChanged);
    if (qGuiApp) {
        m_applicationState = qGuiApp->applicationState();
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                &Session::handleApplicationState);
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, &m_alerts,
                &MessageAlerts::handleViewChanged);
    }
}

Session::~Session()
{
    dropConnection();
}

void Session::forgetHistory()
{
    if (!m_history)
        return;
    // The stores live on until the session is freed; from now on they keep nothing.
    m_conversations.setHistory(nullptr);
    m_chat.setHistory(nullptr);
    m_contacts.setHistory(nullptr);
    m_marks.setHistory(nullptr);
    m_drafts.setHistory(nullptr);
    const QString path = m_history->path();
    m_history.reset();
    HistoryStore::removeFiles(path);
}

QCoro::Task<> Session::verifyLogin()
{
    QPointer self(this);
    AuthState &auth = m_auth;
    const bool rejected = co_await auth.checkSavedLogin();
    if (!self || !rejected || m_ended)
        co_return;
    qCWarning(lcClient) << "the server refused the saved login";
    // As at any start: remembered credentials get their turn before the user is asked.
    const bool renewed = co_await auth.renewWithSavedCredentials();
    if (!self || m_ended)
        co_return;
    if (renewed && auth.userId() == m_userId) {
        // The connection still carries the refused token.
        if (m_started)
            connectRealtime();
        co_return;
    }
    if (renewed) {
        // The remembered credentials are someone else's: neither login is this session's.
        logout();
        co_return;
    }
    // Refused, and the remembered password did not help (changed elsewhere, or the server
    // failed just then): back to the login screen with everything the user chose to remember,
    // and this account's history kept for when they sign in again.
    end(false);
}

QCoro::Task<> Session::start()
{
    if (m_started || m_ended)
        co_return;
    m_started = true;
    QPointer self(this);
    co_await m_conversations.loadConversations();
    if (self && !m_ended)
        connectRealtime();
}

void Session::dropConnection()
{
    if (m_ws) {
        m_ws->stop();
        m_ws.reset();
    }
}

void Session::connectRealtime()
{
    const std::optional<QString> token = m_auth.token();
    if (!token || m_ended)
        return;
    if (m_ws)
        m_presence.clear();
    dropConnection();
    m_ws.reset(m_timers ? new WsClient(m_wsUrl, *token, m_timers) : new WsClient(m_wsUrl, *token));
    route(*m_ws);
    m_ws->connect();
}

void Session::route(WsClient &client)
{
    // With this session as the receiver, events that arrive after it has gone are dropped.
    ChatState &chat = m_chat;
    ConversationState &conversations = m_conversations;
    PresenceState &presence = m_presence;
    connect(&client, &WsClient::messageReceived, this,
            [this, &chat, &conversations](const Message &message) {
                chat.addMessage(message);
                conversations.updateFromMessage(message);
                m_marks.noteArrival(message, userId(),
                                    chat.currentConversationId() == message.conversationId);
                m_alerts.handleLiveMessage(message);
            });
    connect(&client, &WsClient::messageEdited, &chat, &ChatState::updateMessage);
    connect(&client, &WsClient::messageDeleted, &chat, &ChatState::removeMessage);
    connect(&client, &WsClient::typingReceived, &chat, &ChatState::setTyping);
    connect(&client, &WsClient::readReceived, &chat, &ChatState::setReadReceipt);
    connect(&client, &WsClient::presenceReceived, &presence, &PresenceState::setStatus);
    connect(&client, &WsClient::conversationCreated, &conversations,
            &ConversationState::addConversation);
    connect(&client, &WsClient::conversationRemoved, &conversations,
            &ConversationState::removeConversation);
    connect(&client, &WsClient::connected, this, &Session::resynchronise);
    connect(&client, &WsClient::connected, this, [this] { setConnectionDown(false, 0); });
    connect(&client, &WsClient::connectionLost, this,
            [this] { setConnectionDown(true, m_nextAttemptAt); });
    connect(&client, &WsClient::reconnectScheduled, this, [this](std::chrono::milliseconds delay) {
        setConnectionDown(m_connectionDown, QDateTime::currentMSecsSinceEpoch() + delay.count());
    });
    // Statuses are only news while the channel carries them: after a drop nobody is shown
    // online until the server says so again.
    connect(&client, &WsClient::connectionLost, &presence, &PresenceState::clear);
    // Texts written meanwhile wait at once, rather than for the server to time out.
    connect(&client, &WsClient::connectionLost, &chat, [&chat] { chat.setConnected(false); });
    connect(&client, &WsClient::kicked, this, &Session::logout);
}

void Session::resynchronise()
{
    reloadList();
    if (m_chat.currentConversationId())
        m_chat.syncNewMessages();
    m_chat.setConnected(true);
    m_chat.sendWaiting();
    Q_EMIT connected();
}

QCoro::Task<> Session::reloadList()
{
    QPointer self(this);
    co_await m_conversations.loadConversations();
    if (!self || m_ended)
        co_return;
    // What came in while this device was away is counted now.
    co_await m_marks.catchUp(m_services.api, m_conversations.conversations(), m_userId,
                             m_chat.currentConversationId());
}

void Session::setConnectionDown(bool down, qint64 nextAttemptAt)
{
    if (down == m_connectionDown && nextAttemptAt == m_nextAttemptAt)
        return;
    m_connectionDown = down;
    m_nextAttemptAt = nextAttemptAt;
    Q_EMIT connectionStateChanged();
}

void Session::reconnectNow()
{
    if (!m_started || m_ended)
        return;
    connectRealtime();
    setConnectionDown(m_connectionDown, 0);
}

void Session::markSeen(const QString &conversationId, qint64 at)
{
    m_marks.markSeen(conversationId, at);
}

QString Session::draft(const QString &conversationId) const
{
    return m_drafts.draft(conversationId);
}

void Session::saveDraft(const QString &conversationId, const QString &text)
{
    m_drafts.setDraft(conversationId, text);
}

std::optional<QString> Session::connectionId() const
{
    return m_ws ? m_ws->connectionId() : std::nullopt;
}

bool Session::sendRead(const QString &conversationId, const QString &messageId)
{
    if (!m_ws || !m_ws->isOpen())
        return false;
    m_ws->sendRead(conversationId, messageId);
    return true;
}

void Session::sendTyping(const QString &conversationId)
{
    if (m_ws)
        m_ws->sendTyping(conversationId);
}

void Session::openChat(const QString &conversationId, const QString &focusMessageId)
{
    if (!m_ended)
        Q_EMIT chatRequested(conversationId, focusMessageId);
}

QList<Message> Session::searchMessages(const QString &text,
                                       const std::optional<QString> &conversationId) const
{
    return m_history ? m_history->search(text, conversationId) : QList<Message>();
}

QCoro::Task<> Session::startDirectChat(Contact contact)
{
    QPointer self(this);
    ApiClient &api = m_services.api;
    QStringList members{contact.user.id};
    Conversation conversation = co_await api.createConversation(std::move(members));
    if (!self || m_ended)
        co_return;
    conversation.displayName = contact.chatTitle();
    // The list takes it now rather than when the server's notice arrives; a chat held already
    // keeps its record.
    m_conversations.addConversation(conversation);
    openChat(conversation.id);
}

void Session::handleApplicationState(Qt::ApplicationState state)
{
    const Qt::ApplicationState previous = std::exchange(m_applicationState, state);
    m_alerts.handleViewChanged();
    if (state != Qt::ApplicationActive || previous == Qt::ApplicationActive)
        return;
    // A desktop window gains focus many times a minute: a healthy connection is left alone.
    // One that is not open is retried now rather than at its next scheduled attempt, and one
    // that lived through a sleep is replaced, since the server has long let go of it.
    const bool slept = m_wake.sleptSinceLastLook();
    if (!m_started || m_ended || !m_ws)
        return;
    if (slept || !m_ws->isOpen()) {
        qCWarning(lcClient) << "replacing the realtime connection on return:"
                            << (slept ? "the machine slept" : "it was not open");
        connectRealtime();
    }
}

bool Session::windowFocused() const
{
    if (m_applicationState != Qt::ApplicationActive || !qGuiApp)
        return false;
    // Hidden in the tray, the window may keep the focus where the desktop does not take it.
    const QWindow *focused = QGuiApplication::focusWindow();
    return focused && focused->isVisible();
}

void Session::handleNetworkRegained()
{
    if (m_started && !m_ended && m_ws) {
        qCWarning(lcClient) << "replacing the realtime connection: the network came back";
        connectRealtime();
    }
}

void Session::logout()
{
    end(true);
}

void Session::end(bool userLeft)
{
    if (m_ended)
        return;
    m_ended = true;
    m_alerts.withdrawAll();
    dropConnection();
    // Nothing of the account stays on the device once its user has left.
    if (userLeft) {
        forgetHistory();
        PrivateFiles::removeDownloads();
        m_auth.logout();
    } else {
        // The history stays for when the user signs in again; it closes with the session.
        m_auth.endRefusedLogin();
    }
    Q_EMIT ended();
}

} // namespace mivo
