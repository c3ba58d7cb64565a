/*
 * Sets up accounts and group conversations over REST, posts numbered messages as fast as allowed,
 * and receives them over realtime connections, all on the caller's event loop. makeWorld() must
 * come first, because its tokens, ids and member lists feed the posting and receiving sides. A
 * message's number is its place in the conversation's list of attempts and travels inside the
 * text, so live deliveries and the fetched history can be compared as plain lists of integers.
 * Completed posts start the next ones from their own callbacks, so progress needs a running loop
 * such as the one in waitUntil(). The /proc readers measure the server process from outside.
 */
#include "load_support.h"

#include "server_process.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace Load {

namespace {

// For blockingJson() this is Qt's transfer timeout, which starts again whenever bytes move; for
// HttpChannel it limits the whole exchange, connecting included.
constexpr int RequestTimeoutMs = 30000;

struct JsonAnswer
{
    // Stays 0 when no HTTP status arrived, for example after a refused connection.
    int status = 0;
    QJsonObject body;
};

// Sends one request and waits in a nested event loop, so other timers and sockets keep running
// meanwhile. The body is ignored for GET, and an empty token leaves out the Authorization header.
// An answer that is not a JSON object yields an empty body.
JsonAnswer blockingJson(QNetworkAccessManager &network, const QUrl &url, const QByteArray &verb,
                        const QJsonObject &body, const QString &token)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setTransferTimeout(RequestTimeoutMs);
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    QNetworkReply *reply =
        verb == "GET" ? network.get(request)
                      : network.sendCustomRequest(request, verb, QJsonDocument(body).toJson());
    QEventLoop loop;
    // finished is also emitted after errors and timeouts, so a failed request ends the wait too.
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    JsonAnswer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return answer;
}

// The upper bound is exclusive: 200 and 800 give 200 to 799. An empty range returns low, since
// bounded() needs low to be less than high.
int randomBetween(int low, int high)
{
    return high > low ? int(QRandomGenerator::global()->bounded(low, high)) : low;
}

} // namespace

// Runs the event loop until done() holds or the time is up, and returns whether it held. done() is
// called from a timer inside the loop, about every 10 ms, so it should be cheap. A condition that
// is never true turns this into a plain pause that still handles traffic.
bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    if (done())
        return true;
    // The loop sleeps between events, so waiting takes no processor time from the server.
    QEventLoop loop;
    QElapsedTimer elapsed;
    elapsed.start();
    bool met = false;
    QTimer check;
    check.setInterval(10);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        // The condition is tested before the time, so one that becomes true on the last tick still
        // counts as met.
        met = done();
        if (met || elapsed.elapsed() > timeoutMs)
            loop.quit();
    });
    check.start();
    loop.exec();
    return met;
}

// Reads the kernel's high-water mark of resident memory, which does not go down when memory is
// freed. Returns -1 if the process is gone or the line is absent.
long peakRssKiB(qint64 pid)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // "VmHWM:" is 6 characters long; what follows is padding, the number and the unit, so
        // "VmHWM:   51200 kB" gives 51200.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// User plus system time since the process began, so a caller measuring an interval subtracts an
// earlier reading. Returns -1 when the figures cannot be read.
double cpuSeconds(qint64 pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // Fields after the command name, which is in parentheses and may hold spaces.
    const QByteArray line = stat.readAll();
    // Searching for the last parenthesis copes with names that contain one themselves. The list
    // then starts at the third field of the stat line, so user and system time, fields 14 and 15,
    // are at indexes 11 and 12.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    // Both are in clock ticks: 250 and 50 at 100 ticks a second make 3.0 seconds.
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// Only the first figure, the average over one minute, is kept.
QString loadAverage()
{
    QFile file(u"/proc/loadavg"_s);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().split(' ').value(0))
                                          : u"?"_s;
}

// The values must be in ascending order and p between 0 and 1. The index is rounded down, with no
// interpolation: for 100 values and p 0.99 it is 0.99 * 99 = 98.01, so element 98. An empty list
// gives -1.
qint64 percentile(const std::vector<qint64> &sorted, double p)
{
    return sorted.empty() ? -1 : sorted[size_t(p * double(sorted.size() - 1))];
}

// Needs at least one conversation and at least as many accounts as conversations, because each
// conversation's first member creates it. Stops at the first failure with the reason in *error,
// which must not be null; what was already added on the server stays there.
std::optional<World> makeWorld(ServerProcess &server, QNetworkAccessManager &network, int accounts,
                               int conversations, QString *error)
{
    World world;
    for (int i = 0; i < accounts; ++i) {
        // The index is padded to four digits, so account 7 gets 15000000007 and no two accounts
        // share a number.
        const QString phone = u"1500000%1"_s.arg(i, 4, 10, QChar(u'0'));
        Account account;
        account.userId = server.addUser(u"+1"_s, phone, u"load-pass"_s, u"Load %1"_s.arg(i));
        account.token =
            blockingJson(
                network, server.url(u"/api/auth/login"_s), "POST",
                {{u"countryCode"_s, u"+1"_s}, {u"phone"_s, phone}, {u"password"_s, u"load-pass"_s}},
                {})
                .body.value(u"token"_s)
                .toString();
        if (account.userId.isEmpty() || account.token.isEmpty()) {
            *error = u"cannot add or sign in user %1"_s.arg(i);
            return std::nullopt;
        }
        world.accounts.push_back(account);
    }
    world.members.resize(conversations);
    // Deals accounts out in turn. With 220 accounts and 20 conversations, conversation 3 gets 3,
    // 23 and so on up to 203: ten of the first 200 and one of the last 20. The benchmark relies on
    // this to have one extra member per conversation.
    for (int i = 0; i < accounts; ++i)
        world.members[i % conversations].append(i);
    for (int c = 0; c < conversations; ++c) {
        QJsonArray others;
        // The first member signs the request as creator and is therefore left out of the list of
        // others.
        for (int i : world.members[c].mid(1))
            others.append(world.accounts[size_t(i)].userId);
        const QString creator = world.accounts[size_t(world.members[c].first())].token;
        const QString id = blockingJson(network, server.url(u"/api/conversations"_s), "POST",
                                        {{u"type"_s, u"group"_s},
                                         {u"name"_s, u"Load %1"_s.arg(c)},
                                         {u"memberIds"_s, others}},
                                        creator)
                               .body.value(u"conversation"_s)
                               .toObject()
                               .value(u"id"_s)
                               .toString();
        if (id.isEmpty()) {
            *error = u"cannot create conversation %1"_s.arg(c);
            return std::nullopt;
        }
        world.conversationIds.append(id);
    }
    return world;
}

// Must stay the counterpart of messageNumber(): "load" and 17 become "load #17".
QString messageText(const QString &tag, int number)
{
    return u"%1 #%2"_s.arg(tag).arg(number);
}

// Takes the digits after the last '#', so the tag may contain one. Returns -1 for text without a
// number, which callers treat as not being one of the numbered messages.
int messageNumber(const QString &text)
{
    const qsizetype hash = text.lastIndexOf(u'#');
    bool ok = false;
    const int number = hash < 0 ? -1 : text.mid(hash + 1).toInt(&ok);
    return ok ? number : -1;
}

// Pages backwards from the newest message and returns the numbers oldest first. Any status other
// than 200 discards the whole result, so a partial history is never mistaken for a complete one.
// Stored messages without a number appear as -1.
std::optional<QList<int>> fetchHistory(QNetworkAccessManager &network, const ServerProcess &server,
                                       const QString &conversationId, const QString &token)
{
    QList<QList<int>> pages; // newest page first
    QString before;
    for (;;) {
        QString path = u"/api/conversations/%1/messages?limit=200"_s.arg(conversationId);
        if (!before.isEmpty())
            path += u"&before="_s + before;
        const JsonAnswer answer = blockingJson(network, server.url(path), "GET", {}, token);
        if (answer.status != 200)
            return std::nullopt;
        const QJsonArray messages = answer.body.value(u"messages"_s).toArray();
        // An empty page marks the end, so there is one request more than there are pages: 1000
        // messages in full pages of 200 take six.
        if (messages.isEmpty())
            break;
        QList<int> page;
        for (const QJsonValue &message : messages)
            page.append(messageNumber(message.toObject().value(u"content"_s).toString()));
        pages.append(page);
        // Messages within a page run from oldest to newest, so the first one is the cursor for the
        // page before it.
        before = messages.first().toObject().value(u"id"_s).toString();
    }
    QList<int> history;
    for (auto it = pages.crbegin(); it != pages.crend(); ++it)
        history.append(*it);
    return history;
}

// HttpChannel ---------------------------------------------------------------------------------

HttpChannel::HttpChannel(quint16 port, QObject *parent) : QObject(parent), m_port(port)
{
    // One deadline covers connecting, sending and receiving; finish() stops it and the next post()
    // starts it afresh.
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(RequestTimeoutMs);
    connect(&m_deadline, &QTimer::timeout, this, [this] { fail(); });
}

// Sends one request over a kept connection, or opens a new one. Only one request may be pending;
// its callback gets the status and body, or status 0 if no full answer came.
void HttpChannel::post(const QByteArray &path, const QByteArray &token, const QByteArray &json,
                       Done done)
{
    Q_ASSERT(!m_done);
    m_done = std::move(done);
    m_buffer.clear();
    // The request is kept as a member because a new connection can send it only once connected is
    // emitted.
    m_request = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_port) +
                "\r\nContent-Type: application/json\r\nAuthorization: Bearer " + token +
                "\r\nContent-Length: " + QByteArray::number(json.size()) + "\r\n\r\n" + json;
    m_deadline.start();
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState) {
        m_socket->write(m_request);
        return;
    }
    if (m_socket) { // may be the sender of the signal that got us here
        m_socket->disconnect(this);
        m_socket.release()->deleteLater();
    }
    m_socket = std::make_unique<QTcpSocket>();
    QTcpSocket *socket = m_socket.get();
    connect(socket, &QTcpSocket::connected, this, [this] { m_socket->write(m_request); });
    connect(socket, &QTcpSocket::readyRead, this, &HttpChannel::onReadyRead);
    connect(socket, &QTcpSocket::errorOccurred, this, [this] { fail(); });
    connect(socket, &QTcpSocket::disconnected, this, [this] { fail(); });
    socket->connectToHost(QHostAddress::LocalHost, m_port);
}

// An answer may arrive in several pieces, so bytes gather in m_buffer and each call parses again
// from the start until head and body are complete.
void HttpChannel::onReadyRead()
{
    m_buffer += m_socket->readAll();
    if (!m_done)
        return;
    const qsizetype headEnd = m_buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    const QList<QByteArray> lines = m_buffer.left(headEnd).split('\n');
    // The code is the second word of the status line: "HTTP/1.1 201 Created" gives 201.
    const int status = lines.value(0).split(' ').value(1).toInt();
    qsizetype length = 0;
    bool closes = false;
    for (const QByteArray &line : lines.mid(1)) {
        const qsizetype colon = line.indexOf(':');
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed().toLower();
        if (name == "content-length")
            length = value.toLongLong();
        else if (name == "connection" && value == "close")
            closes = true;
    }
    // The 4 is the blank line that ends the head. With headEnd 120 and length 50, nothing is
    // reported before 174 bytes are there. Without a Content-Length the body counts as empty.
    if (m_buffer.size() < headEnd + 4 + length)
        return;
    const QByteArray body = m_buffer.mid(headEnd + 4, length);
    m_buffer.clear();
    // Disconnecting the signals keeps the coming close from reaching fail() and being charged to
    // the next request. deleteLater() is needed because this runs inside a signal of that same
    // socket.
    if (closes) {
        m_socket->disconnect(this);
        m_socket.release()->deleteLater();
    }
    finish(status, body);
}

// Errors, a dropped connection and the deadline all end here. If the connection closes while no
// request is pending, the socket is just dropped and the next post() opens another.
void HttpChannel::fail()
{
    // Whatever happened, this connection is not used again.
    if (m_socket) {
        // Must come before abort(), whose disconnected signal would otherwise call fail() again.
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket.release()->deleteLater();
    }
    if (m_done)
        finish(0, {});
}

void HttpChannel::finish(int status, const QByteArray &body)
{
    m_deadline.stop();
    // The callback may call post() on this same channel, which requires m_done to be empty. It is
    // therefore moved out and cleared before the call.
    Done done = std::move(m_done);
    m_done = nullptr;
    done(status, body);
}

// Poster --------------------------------------------------------------------------------------

Poster::Poster(quint16 port, const World &world, const QElapsedTimer &clock, QString tag,
               int inFlight, int perConversation)
    : m_world(world), m_clock(clock), m_tag(std::move(tag)), m_perConversation(perConversation)
{
    const int conversations = int(world.conversationIds.size());
    m_channels.resize(size_t(conversations));
    // Each conversation has its own inFlight channels, so a slow conversation does not hold up the
    // others.
    for (auto &channels : m_channels) {
        for (int slot = 0; slot < inFlight; ++slot)
            channels.push_back(std::make_unique<HttpChannel>(port));
    }
    m_attempts.resize(conversations);
    m_acceptedIn.fill(0, conversations);
    m_stopped.fill(false, conversations);
}

void Poster::start()
{
    for (int c = 0; c < int(m_channels.size()); ++c)
        pump(c);
}

// A conversation is done when it has enough accepted messages or was stopped after a failure, and
// none of its requests is pending. One that waits for a retry is still short of its count and so
// keeps this false.
bool Poster::finished() const
{
    for (size_t c = 0; c < m_channels.size(); ++c) {
        for (const auto &channel : m_channels[c]) {
            if (channel->busy())
                return false;
        }
        if (!m_stopped[qsizetype(c)] && m_acceptedIn[qsizetype(c)] < m_perConversation)
            return false;
    }
    return true;
}

// Fills the idle channels of one conversation. With 1000 wanted, 995 accepted and 3 in flight, it
// sends two more and stops at 995 + 5. Each accepted message calls it again, which keeps the
// channels occupied until the count is reached.
void Poster::pump(int c)
{
    int busy = 0;
    for (const auto &channel : m_channels[size_t(c)])
        busy += channel->busy() ? 1 : 0;
    for (const auto &channel : m_channels[size_t(c)]) {
        // Requests in flight are counted as if they will be accepted: no more than needed.
        if (m_stopped[c] || m_acceptedIn[c] + busy >= m_perConversation)
            return;
        if (!channel->busy()) {
            send(c, *channel);
            ++busy;
        }
    }
}

// Uses a new number for every attempt, also after a failure: a request whose answer was lost may
// still have been stored, and repeating its number would look like a doubled message.
void Poster::send(int c, HttpChannel &channel)
{
    const int number = int(m_attempts[c].size());
    // Recorded before posting, because the realtime delivery can arrive ahead of the HTTP answer
    // and its latency is computed from this entry. Status -1 means not answered yet.
    m_attempts[c].append(Attempt{m_clock.elapsed(), -1});
    // Members take turns as senders: with 11 members, message 13 comes from the one at position 2.
    const int sender = m_world.members[c].at(number % m_world.members[c].size());
    const QByteArray body = QJsonDocument(QJsonObject{{u"content"_s, messageText(m_tag, number)}})
                                .toJson(QJsonDocument::Compact);
    channel.post((u"/api/conversations/"_s + m_world.conversationIds[c] + u"/messages"_s).toUtf8(),
                 m_world.accounts[size_t(sender)].token.toUtf8(), body,
                 [this, c, number](int status, const QByteArray &) {
                     m_attempts[c][number].status = status;
                     if (status >= 200 && status < 300) {
                         ++m_accepted;
                         ++m_acceptedIn[c];
                         pump(c);
                         return;
                     }
                     ++m_failed;
                     // A negative delay means no retries: the conversation sends nothing more,
                     // though requests already in flight still finish and are counted.
                     if (m_retryDelayMs < 0) {
                         m_stopped[c] = true;
                         return;
                     }
                     // m_context ties the pending retry to an object, so the timer does not fire
                     // once that object is destroyed.
                     QTimer::singleShot(m_retryDelayMs, &m_context, [this, c] { pump(c); });
                 });
}

// RealtimeClient ------------------------------------------------------------------------------

RealtimeClient::RealtimeClient(QUrl url, OnMessage onMessage)
    : m_url(std::move(url)), m_onMessage(std::move(onMessage))
{
    connect(&m_socket, &QWebSocket::textMessageReceived, this, &RealtimeClient::onText);
    connect(&m_socket, &QWebSocket::disconnected, this, [this] {
        m_connected = false;
        if (m_reconnect)
            QTimer::singleShot(randomBetween(m_minDelayMs, m_maxDelayMs), this, [this] {
                // Checked again after the delay, since reconnecting may have been turned off or
                // the socket opened by someone else meanwhile.
                if (m_reconnect && m_socket.state() == QAbstractSocket::UnconnectedState)
                    open();
            });
    });
}

void RealtimeClient::open()
{
    m_socket.open(m_url);
}

// Takes effect at the next disconnect and does not open the connection itself. The delay is drawn
// at random so that many clients dropped together do not all return at once.
void RealtimeClient::setReconnect(int minDelayMs, int maxDelayMs)
{
    m_reconnect = true;
    m_minDelayMs = minDelayMs;
    m_maxDelayMs = maxDelayMs;
}

// Does nothing while there is no session, so callers need not check first.
void RealtimeClient::sendTyping(const QString &conversationId)
{
    if (m_connected)
        m_socket.sendTextMessage(
            u"{\"type\":\"typing\",\"conversationId\":\"%1\"}"_s.arg(conversationId));
}

// Sorts incoming frames by type; text that is not a JSON object matches none and is ignored.
void RealtimeClient::onText(const QString &text)
{
    const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString type = frame.value(u"type"_s).toString();
    if (type == u"connected"_s) {
        // Set by the server's own frame rather than by the socket opening, so connected means that
        // the session is established.
        m_connected = true;
        ++m_sessions;
    } else if (type == u"typing"_s) {
        ++m_typing;
    } else if (type == u"presence"_s) {
        ++m_presence;
    } else if (type == u"message"_s) {
        const QJsonObject message = frame.value(u"message"_s).toObject();
        // Edits and deletions also arrive as message frames; passing them on would count as a
        // second delivery of the same number.
        if (message.contains(u"_updated"_s) || message.contains(u"_deleted"_s))
            return;
        const int number = messageNumber(message.value(u"content"_s).toString());
        if (number >= 0)
            m_onMessage(message.value(u"conversation_id"_s).toString(), number);
    }
}

// StalledClient -------------------------------------------------------------------------------

StalledClient::StalledClient(quint16 port, QString token) : m_port(port), m_token(std::move(token))
{
}

// Opens a raw TCP connection, writes the WebSocket handshake by hand and never reads the answer.
// It calls itself again through a timer after each stall until stop().
void StalledClient::open()
{
    if (m_stopped)
        return;
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket.release()->deleteLater();
    }
    m_socket = std::make_unique<QTcpSocket>();
    QTcpSocket *socket = m_socket.get();
    // Qt stops taking bytes from the kernel once this much is buffered, so the kernel's buffers
    // fill and the server sees a peer that does not read.
    socket->setReadBufferSize(1024);
    // A small kernel buffer makes the stall begin after little traffic.
    socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
    // With its buffer full Qt no longer watches the socket and would not see the server go
    // away either, so each stall ends after a few seconds and a new one begins.
    QTimer::singleShot(randomBetween(2000, 5000), socket, [socket] { socket->abort(); });
    connect(socket, &QTcpSocket::connected, this, [this, socket] {
        // Counts TCP connections that were established, whether or not the server accepts the
        // upgrade.
        ++m_sessions;
        socket->write("GET /ws?token=" + m_token.toUtf8() +
                      " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_port) +
                      "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                      "Sec-WebSocket-Version: 13\r\n\r\n");
    });
    // A refused connection reports only the error, a closed one both: open again once.
    const auto again = [this, socket] {
        // Ignores signals from a socket that has been replaced, and a second signal from the
        // current one while a reopening is already scheduled.
        if (socket != m_socket.get() || m_reopening)
            return;
        m_reopening = true;
        QTimer::singleShot(randomBetween(200, 800), this, [this] {
            m_reopening = false;
            open();
        });
    };
    connect(socket, &QTcpSocket::disconnected, this, again);
    connect(socket, &QTcpSocket::errorOccurred, this, again);
    socket->connectToHost(QHostAddress::LocalHost, m_port);
}

void StalledClient::stop()
{
    // Set first so that a reopening already scheduled finds it and returns. Disconnecting before
    // abort() keeps the closing itself from scheduling another.
    m_stopped = true;
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

} // namespace Load
