#pragma once

#include "realtime/client_frame.h"
#include "realtime/live_connection.h"
#include "storage/session_repository.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMultiHash>
#include <QObject>
#include <QPointer>
#include <QWebSocket>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Tracks every open realtime connection by user, answers keep-alive pings and delivers events.
// The hub owns the sockets it is given; a connection leaves the hub as soon as the server
// closes it or the peer goes away, so lists never show a closing connection.
class RealtimeHub : public QObject
{
    Q_OBJECT

public:
    static constexpr QWebSocketProtocol::CloseCode UnauthorizedClose =
        QWebSocketProtocol::CloseCode(4001);
    static constexpr QWebSocketProtocol::CloseCode KickedClose =
        QWebSocketProtocol::CloseCode(4003);

    using Clock = std::chrono::steady_clock;
    // Enough for bursts of large messages to a slow reader; a peer that stops reading reaches
    // it and is closed (1008) instead of growing the server's memory.
    static constexpr qint64 DefaultMaxUnsentBytes = 4 * 1024 * 1024;

    // Tests lower the limit with this variable (bytes).
    static constexpr const char *MaxUnsentEnvironmentVariable = "MIVO_DEVSERVER_UNSENT_LIMIT";
    static qint64 maxUnsentBytesFromEnvironment(); // 0 when unset or not a positive number

    explicit RealtimeHub(QObject *parent = nullptr);
    ~RealtimeHub() override;

    // Registers an authenticated socket and sends it {"type":"connected","connectionId":...}.
    QString attach(std::unique_ptr<QWebSocket> socket, const Session &session);
    // Turns a socket away with a close code; the hub disposes of it once it is closed.
    void refuse(std::unique_ptr<QWebSocket> socket, QWebSocketProtocol::CloseCode code,
                const QString &reason);

    // The user's live connections, oldest first.
    QList<LiveConnection> connectionsOf(const QString &userId) const;
    std::optional<LiveConnection> connection(const QString &connectionId) const;

    // Closes every connection opened with that session; returns how many were closed.
    int closeSession(const QByteArray &tokenHash, QWebSocketProtocol::CloseCode code,
                     const QString &reason);
    // Closes every connection `matches` picks; returns how many were closed.
    int closeMatching(const std::function<bool(const LiveConnection &)> &matches,
                      QWebSocketProtocol::CloseCode code, const QString &reason);

    bool send(const QString &connectionId, const QJsonObject &event);
    int sendToUser(const QString &userId, const QJsonObject &event);
    int sendToUsers(const QStringList &userIds, const QJsonObject &event);
    bool isOnline(const QString &userId) const { return m_connectionsByUser.contains(userId); }

    void setMaxUnsentBytes(qint64 bytes) { m_maxUnsentBytes = bytes; }
    // A WebSocket ping to every connection; a live peer answers with a pong, which counts as
    // hearing from it.
    void pingAll();
    // Closes (1001) every connection not heard from (no frame, no pong) since `cutoff`;
    // returns how many were closed.
    int closeSilentSince(Clock::time_point cutoff);

Q_SIGNALS:
    void connectionOpened(const QString &userId, const QString &connectionId);
    void connectionClosed(const QString &userId, const QString &connectionId);
    // The peer went away on its own, or the server gave up on it (it stopped reading or fell
    // silent), after connectionClosed; not sent when the server closes it for other reasons.
    void connectionDropped(const LiveConnection &connection);
    // A typing or read frame (pings are answered here), for features that react to client
    // frames; frames that decode to nothing never get this far.
    void clientFrame(const QString &userId, const QString &connectionId, const ClientFrame &frame);

private:
    struct Entry
    {
        LiveConnection info;
        QPointer<QWebSocket> socket;
        Clock::time_point lastHeard;
    };

    QWebSocket *adopt(std::unique_ptr<QWebSocket> socket);
    void onTextFrame(const QString &connectionId, const QString &text);
    std::optional<Entry> forget(const QString &connectionId);
    void heardFrom(const QString &connectionId);
    void closeSocket(QWebSocket *socket, QWebSocketProtocol::CloseCode code, const QString &reason);

    QHash<QString, Entry> m_connections;              // by connection id
    QMultiHash<QString, QString> m_connectionsByUser; // user id -> connection ids
    qint64 m_maxUnsentBytes = DefaultMaxUnsentBytes;
};
