/*
 * Owns the realtime sockets and tracks them in two tables, one by connection id and one from user
 * to ids. attach() adds a connection, and forget() takes it out of both tables and emits
 * connectionClosed. Closing from this side means forget() first, then closeSocket(), so the later
 * disconnected signal finds no entry. connectionDropped is emitted in addition when the peer
 * vanished, fell silent or stopped reading. Signal receivers may change the tables, so loops that
 * close or send work on copied ids.
 */
#include "realtime/realtime_hub.h"

#include "logging.h"
#include "security/secrets.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QTimer>

#include <algorithm>
#include <tuple>

using namespace Qt::StringLiterals;

namespace {
// A peer that never answers our close frame is dropped after this long.
constexpr int CloseHandshakeTimeoutMs = 5000;
} // namespace

RealtimeHub::RealtimeHub(QObject *parent) : QObject(parent) {}

qint64 RealtimeHub::maxUnsentBytesFromEnvironment()
{
    bool ok = false;
    const qint64 bytes = qEnvironmentVariable(MaxUnsentEnvironmentVariable).toLongLong(&ok);
    // Unset, unparsable, zero and negative values all come out as 0.
    return ok && bytes > 0 ? bytes : 0;
}

RealtimeHub::~RealtimeHub()
{
    // Sockets are children; cut them off first so their teardown cannot call back into a
    // half-destroyed hub.
    const auto sockets = findChildren<QWebSocket *>(Qt::FindDirectChildrenOnly);
    for (QWebSocket *socket : sockets) {
        // Without this, deleting a socket could run the disconnected handler and emit signals
        // during destruction.
        socket->disconnect(this);
        delete socket;
    }
}

// Ownership passes from the unique_ptr to the hub as QObject parent. From then on the disconnected
// handler, or the hub's destructor, deletes the socket.
QWebSocket *RealtimeHub::adopt(std::unique_ptr<QWebSocket> socket)
{
    QWebSocket *raw = socket.release();
    raw->setParent(this);
    connect(raw, &QWebSocket::disconnected, this, [this, raw] {
        // A connection the server closed has already been forgotten, so one still known here
        // is one whose peer went away.
        const auto id = raw->property("mivoConnectionId").toString();
        // A refused socket has no id property, so it skips the lookup and is just deleted.
        if (const auto entry = id.isEmpty() ? std::nullopt : forget(id))
            Q_EMIT connectionDropped(entry->info);
        // Deferred because the socket is still emitting the signal that got us here.
        raw->deleteLater();
    });
    return raw;
}

QString RealtimeHub::attach(std::unique_ptr<QWebSocket> socket, const Session &session)
{
    QWebSocket *raw = adopt(std::move(socket));
    const QString id = Secrets::newIdentifier();
    raw->setProperty("mivoConnectionId", id);

    LiveConnection info{id, session.userId, session.tokenHash, QDateTime::currentMSecsSinceEpoch()};
    // Must be in the table before send() below, which looks the id up. The current time counts as
    // last heard, so a new connection gets a full idle timeout.
    m_connections.insert(id, Entry{info, raw, Clock::now()});
    m_connectionsByUser.insert(session.userId, id);
    // The handlers hold the id rather than the entry, so a frame that arrives after forget() finds
    // nothing and has no effect.
    connect(raw, &QWebSocket::textMessageReceived, this,
            [this, id](const QString &text) { onTextFrame(id, text); });
    // Binary content is ignored, but it still proves that the peer is alive.
    connect(raw, &QWebSocket::binaryMessageReceived, this, [this, id] { heardFrom(id); });
    connect(raw, &QWebSocket::pong, this, [this, id] { heardFrom(id); });

    qCDebug(lcDevServer) << "realtime connection" << id << "opened for" << session.userId;
    // Sent before connectionOpened, so the client learns its own id ahead of any event a listener
    // sends it.
    send(id, {{u"type"_s, u"connected"_s}, {u"connectionId"_s, id}});
    Q_EMIT connectionOpened(session.userId, id);
    return id;
}

void RealtimeHub::refuse(std::unique_ptr<QWebSocket> socket, QWebSocketProtocol::CloseCode code,
                         const QString &reason)
{
    // Adopted so that it is deleted after closing, but never entered in the tables: no listener
    // hears of it.
    closeSocket(adopt(std::move(socket)), code, reason);
}

void RealtimeHub::closeSocket(QWebSocket *socket, QWebSocketProtocol::CloseCode code,
                              const QString &reason)
{
    socket->close(code, reason);
    // The socket is the timer's context, so the abort is cancelled if the socket is deleted within
    // the 5 seconds.
    QTimer::singleShot(CloseHandshakeTimeoutMs, socket, [socket] { socket->abort(); });
}

QList<LiveConnection> RealtimeHub::connectionsOf(const QString &userId) const
{
    QList<LiveConnection> result;
    for (auto it = m_connectionsByUser.constFind(userId);
         it != m_connectionsByUser.cend() && it.key() == userId; ++it)
        result.append(m_connections.value(it.value()).info);
    // Oldest first; the id decides between connections opened in the same millisecond, which keeps
    // the order stable between calls.
    std::sort(result.begin(), result.end(), [](const LiveConnection &a, const LiveConnection &b) {
        return std::tie(a.connectedAt, a.id) < std::tie(b.connectedAt, b.id);
    });
    return result;
}

std::optional<LiveConnection> RealtimeHub::connection(const QString &connectionId) const
{
    const auto it = m_connections.constFind(connectionId);
    if (it == m_connections.cend())
        return std::nullopt;
    return it->info;
}

int RealtimeHub::closeSession(const QByteArray &tokenHash, QWebSocketProtocol::CloseCode code,
                              const QString &reason)
{
    // A session can have several connections, one for each socket opened with its token, and all
    // of them are closed.
    return closeMatching(
        [&tokenHash](const LiveConnection &connection) {
            return connection.tokenHash == tokenHash;
        },
        code, reason);
}

int RealtimeHub::closeMatching(const std::function<bool(const LiveConnection &)> &matches,
                               QWebSocketProtocol::CloseCode code, const QString &reason)
{
    // Collected first: forgetting changes the table and tells listeners.
    QStringList matching;
    for (const Entry &entry : std::as_const(m_connections)) {
        if (matches(entry.info))
            matching.append(entry.info.id);
    }
    for (const QString &id : std::as_const(matching)) {
        // A listener told about an earlier id may already have removed this one; forget() then
        // returns nothing and it is skipped. No connectionDropped here, as the server chose to
        // close.
        const auto entry = forget(id);
        if (entry && entry->socket)
            closeSocket(entry->socket, code, reason);
    }
    return int(matching.size());
}

std::optional<RealtimeHub::Entry> RealtimeHub::forget(const QString &connectionId)
{
    const auto it = m_connections.find(connectionId);
    if (it == m_connections.end())
        return std::nullopt;
    // Copied before the erase, which invalidates the iterator. Both tables are updated before the
    // signal so that listeners see the connection gone. A second call for the same id returns
    // nothing, so connectionClosed is emitted once per connection.
    Entry entry = *it;
    m_connections.erase(it);
    m_connectionsByUser.remove(entry.info.userId, connectionId);
    qCDebug(lcDevServer) << "realtime connection" << connectionId << "closed";
    Q_EMIT connectionClosed(entry.info.userId, connectionId);
    return entry;
}

bool RealtimeHub::send(const QString &connectionId, const QJsonObject &event)
{
    const auto it = m_connections.constFind(connectionId);
    if (it == m_connections.cend() || !it->socket || !it->socket->isValid())
        return false;
    // Kept apart from the iterator, which is no longer valid after forget() below.
    QWebSocket *socket = it->socket;
    socket->sendTextMessage(QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact)));
    // Unsent bytes pile up when the peer stops reading, so the limit bounds the memory one
    // connection can hold. It is checked after queueing, so the event that crosses it is reported
    // as not sent.
    if (socket->bytesToWrite() > m_maxUnsentBytes) {
        qCDebug(lcDevServer) << "realtime connection" << connectionId << "stopped reading";
        const auto entry = forget(connectionId);
        closeSocket(socket, QWebSocketProtocol::CloseCodePolicyViolated, u"Too much unsent data"_s);
        if (entry)
            Q_EMIT connectionDropped(entry->info);
        return false;
    }
    return true;
}

void RealtimeHub::heardFrom(const QString &connectionId)
{
    const auto it = m_connections.find(connectionId);
    if (it != m_connections.end())
        it->lastHeard = Clock::now();
}

void RealtimeHub::pingAll()
{
    for (const Entry &entry : std::as_const(m_connections)) {
        if (entry.socket && entry.socket->isValid())
            entry.socket->ping();
    }
}

int RealtimeHub::closeSilentSince(Clock::time_point cutoff)
{
    QStringList silent;
    for (const Entry &entry : std::as_const(m_connections)) {
        // A connection last heard exactly at the cutoff stays open.
        if (entry.lastHeard < cutoff)
            silent.append(entry.info.id);
    }
    for (const QString &id : std::as_const(silent)) {
        const auto entry = forget(id);
        if (!entry)
            continue;
        if (entry->socket)
            closeSocket(entry->socket, QWebSocketProtocol::CloseCodeGoingAway, u"Idle"_s);
        // Unlike closeMatching(), this reports a drop: silence is taken to mean that the peer is
        // gone.
        Q_EMIT connectionDropped(entry->info);
    }
    return int(silent.size());
}

int RealtimeHub::sendToUser(const QString &userId, const QJsonObject &event)
{
    int sent = 0;
    // A copy, because send() may forget a connection and change the table during the loop.
    const QStringList ids = m_connectionsByUser.values(userId);
    for (const QString &id : ids)
        sent += send(id, event) ? 1 : 0;
    return sent;
}

int RealtimeHub::sendToUsers(const QStringList &userIds, const QJsonObject &event)
{
    int sent = 0;
    // The total counts connections, not users: two users with two devices each can give 4. An id
    // listed twice gets the event twice.
    for (const QString &userId : userIds)
        sent += sendToUser(userId, event);
    return sent;
}

void RealtimeHub::onTextFrame(const QString &connectionId, const QString &text)
{
    const auto it = m_connections.find(connectionId);
    if (it == m_connections.end())
        return; // closing: late frames are dropped
    // Set before decoding, so even text that is no known frame keeps the connection from counting
    // as idle.
    it->lastHeard = Clock::now();
    const auto frame = ClientFrame::decode(text.toUtf8());
    if (!frame)
        return; // not a frame we know: ignored, the connection stays open
    // Pings are answered here and go no further, so clientFrame carries typing and read frames.
    if (frame->kind == ClientFrame::Kind::Ping) {
        send(connectionId, {{u"type"_s, u"pong"_s}});
        return;
    }
    const QString userId = it->info.userId; // receivers may change the table
    Q_EMIT clientFrame(userId, connectionId, *frame);
}
