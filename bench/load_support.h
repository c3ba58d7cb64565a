#pragma once

// What the load and fault benchmarks share: accounts and group conversations set up on a
// running development server, realtime clients that record what reaches them, REST posting
// with a fixed number of requests in flight per conversation, and reading a conversation's
// whole history back.

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;
class ServerProcess;

namespace Load {

// Runs the event loop until `done` or the deadline; true when done.
bool waitUntil(const std::function<bool()> &done, int timeoutMs);
// The server's peak resident memory (VmHWM), -1 when unknown.
long peakRssKiB(qint64 pid);
// Processor time the process has used so far (user + system), -1 when unknown.
double cpuSeconds(qint64 pid);
// The first figure of /proc/loadavg: how busy the machine was besides this run.
QString loadAverage();
// p in [0, 1] of sorted values; -1 when empty.
qint64 percentile(const std::vector<qint64> &sorted, double p);

struct Account
{
    QString userId;
    QString token;
};

// `accounts` people, signed in, and `conversations` groups: group c holds the accounts i with
// i % conversations == c.
struct World
{
    std::vector<Account> accounts;
    QStringList conversationIds;
    QList<QList<int>> members; // by conversation, account indexes

    int conversationOf(int account) const { return account % int(conversationIds.size()); }
};
std::optional<World> makeWorld(ServerProcess &server, QNetworkAccessManager &network, int accounts,
                               int conversations, QString *error);

// Message texts are "<tag> #<number>"; the number is unique within a conversation.
QString messageText(const QString &tag, int number);
int messageNumber(const QString &text); // -1 when the text is not one of ours

// A conversation's whole history, oldest first, as message numbers (paged backwards with
// "before", so nothing depends on the page size).
std::optional<QList<int>> fetchHistory(QNetworkAccessManager &network, const ServerProcess &server,
                                       const QString &conversationId, const QString &token);

// One keep-alive HTTP/1.1 connection carrying one request at a time. Unlike
// QNetworkAccessManager it never sends a request twice and has no per-host connection cap, so
// a benchmark knows exactly what reached the server and controls how much is in flight.
class HttpChannel : public QObject
{
public:
    // status is 0 when there was no answer (refused, cut off, timed out): the request may or
    // may not have been carried out.
    using Done = std::function<void(int status, const QByteArray &body)>;

    HttpChannel(quint16 port, QObject *parent = nullptr);
    bool busy() const { return bool(m_done); }
    void post(const QByteArray &path, const QByteArray &token, const QByteArray &json, Done done);

private:
    void onReadyRead();
    void fail();
    void finish(int status, const QByteArray &body);

    quint16 m_port;
    std::unique_ptr<QTcpSocket> m_socket;
    QByteArray m_request;
    QByteArray m_buffer;
    Done m_done;
    QTimer m_deadline;
};

// Posts messages to every conversation with `inFlight` requests at a time per conversation
// until `perConversation` of them were accepted (2xx) in each. A request without an accepted
// answer is counted as failed; with retryDelayMs >= 0 another message (a new number) is posted
// in its place after that delay, otherwise the conversation sends nothing more.
class Poster
{
public:
    struct Attempt
    {
        qint64 sentMs = 0;
        int status = -1; // -1 while in flight, 0 without an answer
    };

    Poster(quint16 port, const World &world, const QElapsedTimer &clock, QString tag, int inFlight,
           int perConversation);
    void setRetryDelay(int ms) { m_retryDelayMs = ms; }
    void start();
    bool finished() const;

    int accepted() const { return m_accepted; }
    int failed() const { return m_failed; }
    // By conversation, indexed by message number.
    const QList<Attempt> &attempts(int conversation) const { return m_attempts[conversation]; }

private:
    void pump(int conversation);
    void send(int conversation, HttpChannel &channel);

    const World &m_world;
    const QElapsedTimer &m_clock;
    QString m_tag;
    int m_perConversation;
    int m_retryDelayMs = -1;
    QObject m_context;
    std::vector<std::vector<std::unique_ptr<HttpChannel>>> m_channels; // by conversation
    QList<QList<Attempt>> m_attempts;
    QList<int> m_acceptedIn;
    QList<bool> m_stopped;
    int m_accepted = 0;
    int m_failed = 0;
};

// A realtime client of one account that records every message pushed to it. With
// setReconnect(), a lost connection is opened again after a delay.
class RealtimeClient : public QObject
{
public:
    // (conversation id, message number) for every pushed message of ours.
    using OnMessage = std::function<void(const QString &, int)>;

    RealtimeClient(QUrl url, OnMessage onMessage);
    void open();
    // Both count as no longer connected at once: a closing socket takes nothing more.
    void abort()
    {
        m_connected = false;
        m_socket.abort();
    }
    void close()
    {
        m_connected = false;
        m_socket.close();
    }
    void setReconnect(int minDelayMs, int maxDelayMs);
    void stopReconnecting() { m_reconnect = false; }
    bool connected() const { return m_connected; }
    bool idle() const { return m_socket.state() == QAbstractSocket::UnconnectedState; }
    void sendTyping(const QString &conversationId);

    int sessions() const { return m_sessions; }
    int typingEvents() const { return m_typing; }
    int presenceEvents() const { return m_presence; }

private:
    void onText(const QString &text);

    QUrl m_url;
    OnMessage m_onMessage;
    QWebSocket m_socket;
    bool m_connected = false;
    bool m_reconnect = false;
    int m_minDelayMs = 0;
    int m_maxDelayMs = 0;
    int m_sessions = 0;
    int m_typing = 0;
    int m_presence = 0;
};

// A realtime client that completes the handshake and then never reads: the server's unsent
// data for it grows until the server gives up on it. Each stall lasts a few seconds at most;
// then, or when the connection goes, it opens a new one.
class StalledClient : public QObject
{
public:
    StalledClient(quint16 port, QString token);
    void open();
    void stop();
    int sessions() const { return m_sessions; }

private:
    quint16 m_port;
    QString m_token;
    std::unique_ptr<QTcpSocket> m_socket;
    bool m_stopped = false;
    bool m_reopening = false;
    int m_sessions = 0;
};

} // namespace Load
