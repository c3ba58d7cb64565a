#pragma once

#include "conversation.h"
#include "json_writer.h"
#include "message.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QWebSocket;

namespace mivo {

// A running timer; destroying it cancels it, so an owner never sees a tick after letting go.
class WsTimer
{
public:
    virtual ~WsTimer() = default;
};

// Where the realtime client gets its timers from. The default one uses QTimer; tests hand in one
// that runs on virtual time, so the whole reconnection schedule can be checked without waiting.
class WsTimerSource
{
public:
    virtual ~WsTimerSource() = default;
    // Calls `fire` after `interval`, and again every `interval` when `repeating`.
    virtual std::unique_ptr<WsTimer> start(std::chrono::milliseconds interval, bool repeating,
                                           std::function<void()> fire) = 0;
};

// The one WebSocket connection to the server for the signed-in user.
//
// Pushed events arrive as decoded records, emitted synchronously in the order their frames came
// in; an event that does not decode is dropped with a warning. Every 30 seconds the client sends
// a "ping" frame and a WebSocket ping: when neither a pong nor any frame has come back 10
// seconds later, the connection counts as dead and is replaced like after any drop. It
// reconnects by itself after 1, 2, 4, 8, 16, then every 30
// seconds; the delay starts again at 1 second only after a "connected" event. It stops for good
// on stop() or when the server closes with code 4003 (the login was ended elsewhere), which
// emits kicked() once. Frames to send are dropped while there is no open connection, never
// queued. An instance is used for one series of connections: after stopping, make a new one.
class WsClient : public QObject
{
    Q_OBJECT

public:
    static constexpr int KickedCloseCode = 4003;
    static constexpr std::chrono::seconds PingInterval{30};
    static constexpr std::chrono::seconds PongTimeout{10};
    // The wait before the next attempt, given the attempts made since the last "connected".
    static std::chrono::seconds reconnectDelay(int attempts);

    WsClient(QString baseUrl, QString token, QObject *parent = nullptr);
    WsClient(QString baseUrl, QString token, std::shared_ptr<WsTimerSource> timers,
             QObject *parent = nullptr);
    ~WsClient() override;

    // Opens the connection; does nothing once stopped. (This hides the static QObject::connect
    // inside this class: spell that one out as QObject::connect.)
    void connect();
    // The final disconnect: closes the connection, cancels any pending attempt, and makes every
    // later connect() a no-op. (Named so as not to hide QObject::disconnect.)
    void stop();
    bool isStopped() const { return m_stopped; }
    // The handshake is done and the connection has not ended: a frame sent now goes out.
    bool isOpen() const;

    void sendTyping(const QString &conversationId);
    void sendRead(const QString &conversationId, const QString &messageId);
    // One text frame as it arrived on the wire; tests and the fuzzer feed frames here too.
    void handleTextFrame(const QString &text) { onData(text); }

    // What the server called this connection in its latest "connected" event (none before the
    // first one, or when that event carried no id); kept across reconnections.
    const std::optional<QString> &connectionId() const { return m_connectionId; }

Q_SIGNALS:
    void connected();
    // A connection or an attempt ended (other than by stop() or a kick); the next attempt is
    // scheduled already.
    void connectionLost();
    // The next attempt will be made after this long.
    void reconnectScheduled(std::chrono::milliseconds delay);
    void messageReceived(const mivo::Message &message);
    void messageEdited(const QString &messageId, const QString &content, qint64 editedAt);
    void messageDeleted(const QString &messageId);
    void typingReceived(const QString &conversationId, const QString &userId);
    void presenceReceived(const QString &userId, const QString &status);
    void readReceived(const QString &conversationId, const QString &userId,
                      const QString &messageId);
    void conversationCreated(const mivo::Conversation &conversation);
    void conversationRemoved(const QString &conversationId);
    void kicked();

private:
    struct DeleteLater
    {
        void operator()(QObject *object) const;
    };

    void scheduleReconnect();
    void cancelReconnect();
    void send(const OrderedJsonObject &frame);
    void onData(const QString &text);
    void routeMessage(const QJsonObject &json);
    void routeConversation(const QJsonObject &json);
    void ping();
    void heardFromServer() { m_pongDeadline.reset(); }
    void onClose(std::optional<int> closeCode);
    void cleanup();

    QString m_baseUrl;
    QString m_token;
    std::shared_ptr<WsTimerSource> m_timers;
    std::unique_ptr<QWebSocket, DeleteLater> m_channel;
    std::unique_ptr<WsTimer> m_pingTimer;
    std::unique_ptr<WsTimer> m_pongDeadline;
    std::unique_ptr<WsTimer> m_reconnectTimer;
    int m_reconnectAttempts = 0;
    bool m_stopped = false;
    std::optional<QString> m_connectionId;
};

} // namespace mivo
