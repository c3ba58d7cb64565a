#pragma once

#include "realtime/client_frame_relay.h"
#include "realtime/idle_sweep.h"
#include "realtime/presence_notifier.h"
#include "realtime/realtime_hub.h"
#include "realtime/recent_connections.h"
#include "realtime/session_sweep.h"
#include "routes/api_router.h"
#include "routes/auth_routes.h"
#include "routes/bot_routes.h"
#include "routes/conversation_routes.h"
#include "routes/message_routes.h"
#include "routes/upload_address_rule.h"
#include "routes/upload_routes.h"
#include "routes/user_routes.h"
#include "security/password_worker.h"
#include "storage/account_security.h"
#include "storage/bot_repository.h"
#include "storage/conversation_repository.h"
#include "storage/message_commits.h"
#include "storage/message_repository.h"
#include "storage/session_repository.h"
#include "storage/upload_reclaimer.h"
#include "storage/upload_repository.h"
#include "storage/upload_storage.h"
#include "storage/user_repository.h"
#include "webhooks/webhook_delivery.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QObject>

#include <chrono>

class Database;
class PasswordHasher;

// Serves the REST interface and the realtime WebSocket ("/ws?token=...") on one port.
// Uploaded files live in an "uploads" folder next to the database file.
class DevServer : public QObject
{
    Q_OBJECT

public:
    DevServer(Database &database, const PasswordHasher &hasher, QObject *parent = nullptr);

    // Returns the port actually bound (useful with port 0), or 0 on failure.
    quint16 listen(const QHostAddress &address, quint16 port);
    // Host header names accepted besides loopback and the listen address (HostAllowList);
    // takes effect at the next listen().
    void setAllowedHosts(const QStringList &names) { m_allowedHosts = names; }

    RealtimeHub &hub() { return m_hub; }

    // Client frames are small JSON objects (typing, read, ping).
    static constexpr quint64 MaxWebSocketMessage = 64 * 1024;

    // Every REST answer leaves this much later than it was made (0: at once). The request is
    // carried out when it arrives and the event loop keeps running meanwhile, so realtime
    // frames, which are never held back, may overtake the answer to the request behind them.
    void setLatency(std::chrono::milliseconds latency) { m_latency = latency; }
    // How often live connections are checked for sessions that ended behind this server's
    // back (SessionSweep).
    void setSessionSweepInterval(std::chrono::milliseconds interval)
    {
        m_sessionSweep.setInterval(interval);
    }
    // How long a realtime connection may stay silent before it is closed (IdleSweep).
    void setIdleTimeout(std::chrono::milliseconds timeout) { m_idleSweep.setTimeout(timeout); }
    // How new messages reach the disk: in groups (the default) or each in a transaction of its
    // own; and how long a group waits for more after its first message (MessageCommits).
    void setMessageGrouping(MessageCommits::Grouping grouping)
    {
        m_messageCommits.setGrouping(grouping);
    }
    void setMessageCommitWindow(std::chrono::milliseconds window)
    {
        m_messageCommits.setWindow(window);
    }

private:
    void answer(QHttpServerResponder &&responder, const ApiResponse &response) const;
    void answerLater(QHttpServerResponder &&responder, const ApiResponse &pending);
    void acceptWebSockets();
    std::optional<Session> authenticate(const QString &token);

    // Storage first: everything below borrows it.
    UserRepository m_users;
    SessionRepository m_sessions;
    ConversationRepository m_conversations;
    MessageRepository m_messages;
    UploadRepository m_uploads;
    BotRepository m_bots;
    UploadStorage m_uploadStorage;
    UploadReclaimer m_uploadReclaimer;
    UploadAddressRule m_uploadAddresses{m_uploads};
    AccountSecurity m_accounts;

    RecentConnections m_recentConnections; // fed by the hub, so it outlives it
    RealtimeHub m_hub;
    SessionSweep m_sessionSweep;
    IdleSweep m_idleSweep{m_hub};
    PresenceNotifier m_presence;
    ClientFrameRelay m_frameRelay;
    WebhookDelivery m_webhooks;

    ApiRouter m_router;
    AuthRoutes m_authRoutes;
    UserRoutes m_userRoutes;
    ConversationRoutes m_conversationRoutes;
    MessageRoutes m_messageRoutes;
    UploadRoutes m_uploadRoutes;
    BotRoutes m_botRoutes;
    // After the routes that use it: it is destroyed before them and takes the results still
    // on their way to them along.
    PasswordWorker m_passwordWorker;
    std::chrono::milliseconds m_latency{0};
    QStringList m_allowedHosts;
    QHttpServer m_http; // destroyed before everything above, so no request outlives the routes
    // After the HTTP server: destroyed first, so the answers of a group still waiting for its
    // commit go (unsent, the messages unstored) while their connections still exist.
    MessageCommits m_messageCommits;
};
