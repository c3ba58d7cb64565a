#include "dev_server.h"

#include "http/guarded_tcp_server.h"
#include "logging.h"
#include "storage/database.h"

#include <QDateTime>
#include <QHttpServerResponse>
#include <QJsonDocument>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

bool isWebSocketUpgrade(const QHttpServerRequest &request)
{
    for (const auto &[name, value] : request.headers()) {
        if (name.compare("upgrade", Qt::CaseInsensitive) == 0)
            return value.compare("websocket", Qt::CaseInsensitive) == 0;
    }
    return false;
}

void write(QHttpServerResponder &&responder, const ApiResponse &response)
{
    if (!response.rawBody && response.headers.isEmpty()) {
        responder.write(QJsonDocument(response.body).toJson(QJsonDocument::Compact),
                        QByteArrayLiteral("application/json"), response.status);
        return;
    }
    QHttpServerResponse raw(
        response.rawBody ? response.mimeType : QByteArrayLiteral("application/json"),
        response.rawBody ? *response.rawBody
                         : QJsonDocument(response.body).toJson(QJsonDocument::Compact),
        response.status);
    for (const auto &[name, value] : response.headers)
        raw.addHeader(name, value);
    raw.write(std::move(responder));
}

} // namespace

DevServer::DevServer(Database &database, const PasswordHasher &hasher, QObject *parent)
    : QObject(parent), m_users(database.connection()), m_sessions(database.connection()),
      m_conversations(database.connection()), m_messages(database.connection()),
      m_uploads(database.connection()), m_bots(database.connection()),
      m_uploadStorage(UploadStorage::nextToDatabase(database.filePath())),
      m_uploadReclaimer(database.connection(), m_uploads, m_uploadStorage),
      m_accounts(database.connection(), m_users, m_sessions),
      m_sessionSweep(
          m_hub, [this](const QByteArray &tokenHash) { return m_sessions.isActive(tokenHash); }),
      m_presence(m_hub, m_conversations), m_frameRelay(m_hub, m_conversations, m_messages),
      m_webhooks(m_bots), m_router([this](const QString &token) { return authenticate(token); }),
      m_authRoutes(m_users, m_sessions, m_accounts, hasher, m_passwordWorker, m_hub,
                   m_recentConnections),
      m_userRoutes(m_users, m_uploadAddresses),
      m_conversationRoutes(m_conversations, m_users, m_hub, m_presence),
      m_messageRoutes(m_conversations, m_messages, m_messageCommits, m_hub, m_webhooks,
                      m_uploadReclaimer, m_uploadAddresses),
      m_uploadRoutes(m_uploads, m_uploadStorage), m_botRoutes(m_bots, m_conversations, m_hub),
      m_passwordWorker(hasher), m_messageCommits(database.connection(), m_messages)
{
    m_authRoutes.registerOn(m_router);
    m_userRoutes.registerOn(m_router);
    m_conversationRoutes.registerOn(m_router);
    m_messageRoutes.registerOn(m_router);
    m_uploadRoutes.registerOn(m_router);
    m_botRoutes.registerOn(m_router);

    // QHttpServer hands an upgrade over to its WebSocket server only when a rule matches the
    // path and that rule writes nothing; every other request goes to the REST router.
    m_http.route(
        u"/ws"_s, [this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
            if (!isWebSocketUpgrade(request))
                answer(std::move(responder), ApiResponse::error(ApiResponse::Status::BadRequest,
                                                                u"Expected a WebSocket upgrade"_s));
        });
    m_http.setMissingHandler([this](const QHttpServerRequest &request,
                                    QHttpServerResponder &&responder) {
        const ApiResponse response = m_router.dispatch(request);
        if (response.later) {
            answerLater(std::move(responder), response);
            return;
        }
        qCDebug(lcDevServer) << request.method() << request.url().path() << int(response.status);
        answer(std::move(responder), response);
    });
    connect(&m_http, &QHttpServer::newWebSocketConnection, this, &DevServer::acceptWebSockets);
    connect(&m_hub, &RealtimeHub::connectionDropped, this, [this](const LiveConnection &dropped) {
        m_recentConnections.remember(dropped, QDateTime::currentMSecsSinceEpoch());
    });
}

void DevServer::answer(QHttpServerResponder &&responder, const ApiResponse &response) const
{
    if (m_latency <= std::chrono::milliseconds::zero()) {
        write(std::move(responder), response);
        return;
    }
    // The responder only points at the connection's socket, so it may outlive this call. With
    // the socket as the timer's context, a client that hangs up before the answer is due
    // takes the pending answer with it instead of leaving it a dangling socket.
    QTcpSocket *socket = responder.socket();
    auto held = std::make_shared<QHttpServerResponder>(std::move(responder));
    QTimer::singleShot(m_latency, Qt::PreciseTimer, socket, [held, response] {
        if (held->socket()->state() == QAbstractSocket::ConnectedState)
            write(std::move(*held), response);
    });
}

void DevServer::answerLater(QHttpServerResponder &&responder, const ApiResponse &pending)
{
    // The missing handler answers through its responder, which may be moved out and written
    // to later. The client may hang up meanwhile: its socket is then gone.
    QPointer<QTcpSocket> socket = responder.socket();
    auto held = std::make_shared<QHttpServerResponder>(std::move(responder));
    pending.later([this, socket, held](const ApiResponse &response) {
        qCDebug(lcDevServer) << "late answer" << int(response.status);
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            answer(std::move(*held), response);
    });
}

std::optional<Session> DevServer::authenticate(const QString &token)
{
    // Login sessions first; a bot's own token works where the route allows bots.
    if (auto session = m_sessions.authenticate(token))
        return session;
    return m_bots.authenticate(token);
}

quint16 DevServer::listen(const QHostAddress &address, quint16 port)
{
    // The allowed Host names include the port, known only once bound.
    auto server = std::make_unique<GuardedTcpServer>(RequestPolicy());
    if (!server->listen(address, port))
        return 0;
    const quint16 bound = server->serverPort();
    server->setPolicy(RequestPolicy(
        HostAllowList(address, m_allowedHosts),
        {.upload = m_uploadStorage.sizeLimit(), .uploadText = m_uploadStorage.sizeLimitText()}));
    m_http.bind(server.release()); // QHttpServer becomes its parent
    return bound;
}

void DevServer::acceptWebSockets()
{
    while (m_http.hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> socket = m_http.nextPendingWebSocketConnection();
        if (!socket)
            continue;
        // Checked from each frame's header, before its payload is buffered; a larger message
        // closes the connection with 1009 (too much data).
        socket->setMaxAllowedIncomingFrameSize(MaxWebSocketMessage);
        socket->setMaxAllowedIncomingMessageSize(MaxWebSocketMessage);
        const QUrl url = socket->requestUrl();
        if (url.path() != u"/ws"_s) {
            m_hub.refuse(std::move(socket), QWebSocketProtocol::CloseCodePolicyViolated,
                         u"Unknown endpoint"_s);
            continue;
        }
        const QString token = QUrlQuery(url).queryItemValue(u"token"_s, QUrl::FullyDecoded);
        const auto session = m_sessions.authenticate(token);
        if (!session) {
            m_hub.refuse(std::move(socket), RealtimeHub::UnauthorizedClose, u"Unauthorized"_s);
            continue;
        }
        m_hub.attach(std::move(socket), *session);
    }
}
