/*
 * Sends HTTP requests and records WebSocket frames for tests, blocking the caller while the Qt
 * event loop keeps running. The HttpClient verbs all pass through send(), which goes through
 * QNetworkAccessManager, while rawHttpRequest() writes its own bytes to a TCP socket.
 * RecordingSocket appends each incoming text frame to one growing list, and its wait functions
 * search that list. Every wait is bounded by WaitTimeoutMs, and a timeout shows up as an empty or
 * false result.
 */
#include "test_clients.h"

#include <QJsonDocument>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>

using namespace Qt::StringLiterals;

// Compares names without regard to case and returns the first match. A missing header and one with
// an empty value both give an empty array. rawHttpRequest() does not fill the header list.
QByteArray HttpResult::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers) {
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

HttpResult HttpClient::send(const QByteArray &method, const QString &path, const QString &token,
                            const std::optional<QByteArray> &body, const RawHeaders &headers)
{
    QUrl url = m_base;
    // Paths are sent exactly as written, percent escapes included.
    url.setPath(path.section(u'?', 0, 0), QUrl::TolerantMode);
    // Only the first '?' splits the path: "/a?x=1?2" gives path "/a" and query "x=1?2".
    if (path.contains(u'?'))
        url.setQuery(path.section(u'?', 1));
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    // Caller headers come last, so one with the same name replaces the defaults above,
    // Authorization included.
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    // An absent body differs from an empty one: only a set optional is passed on as data.
    // Returning early on a timeout destroys the reply, which drops the request.
    std::unique_ptr<QNetworkReply> reply(body ? m_network.sendCustomRequest(request, method, *body)
                                              : m_network.sendCustomRequest(request, method));
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, WaitTimeoutMs))
        return {};

    HttpResult result;
    // Without an HTTP response, for instance on a refused connection, the attribute is invalid and
    // the status becomes 0.
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.raw = reply->readAll();
    for (const auto &pair : reply->rawHeaderPairs())
        result.headers.append({pair.first, pair.second});
    const QJsonDocument document = QJsonDocument::fromJson(result.raw);
    // An array, broken JSON and "{}" all leave `body` empty; this flag tells the real object
    // apart.
    result.bodyIsObject = document.isObject();
    result.body = document.object();
    return result;
}

HttpResult HttpClient::get(const QString &path, const QString &token)
{
    return send("GET", path, token);
}

HttpResult HttpClient::post(const QString &path, const QJsonObject &body, const QString &token)
{
    return send("POST", path, token, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

HttpResult HttpClient::put(const QString &path, const QJsonObject &body, const QString &token)
{
    return send("PUT", path, token, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

HttpResult HttpClient::del(const QString &path, const QString &token)
{
    return send("DELETE", path, token);
}

QString HttpClient::login(const QString &countryCode, const QString &phone, const QString &password)
{
    const HttpResult result =
        post(u"/api/auth/login"_s,
             {{u"countryCode"_s, countryCode}, {u"phone"_s, phone}, {u"password"_s, password}});
    return result.status == 200 ? result.body.value(u"token"_s).toString() : QString();
}

// The target goes out exactly as given, with no QUrl parsing or normalising in between.
HttpResult rawHttpRequest(quint16 port, const QByteArray &method, const QByteArray &target,
                          const QString &token, const QByteArray &body)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; },
                         WaitTimeoutMs))
        return {};
    QByteArray request =
        method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
        "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
        "\r\n";
    if (!token.isEmpty())
        request += "Authorization: Bearer " + token.toUtf8() + "\r\n";
    socket.write(request + "\r\n" + body);

    // Read until the headers and as many body bytes as Content-Length announces are in.
    QByteArray answer;
    static const QRegularExpression lengthHeader(u"content-length:\\s*(\\d+)"_s,
                                                 QRegularExpression::CaseInsensitiveOption);
    // Each poll also drains the socket into `answer`, so the data builds up across calls.
    const auto complete = [&] {
        answer += socket.readAll();
        const qsizetype headerEnd = answer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return false;
        const auto match = lengthHeader.match(QString::fromLatin1(answer.first(headerEnd)));
        // The 4 is the blank-line separator: with headerEnd at 100 and a length of 20, at least
        // 124 bytes are needed. An answer without Content-Length never completes and runs into the
        // timeout.
        return match.hasMatch() && answer.size() - headerEnd - 4 >= match.captured(1).toInt();
    };
    if (!QTest::qWaitFor(complete, WaitTimeoutMs))
        return {};

    HttpResult result;
    const qsizetype headerEnd = answer.indexOf("\r\n\r\n");
    // "HTTP/1.1 " takes 9 characters, so the three digits start at index 9.
    result.status = answer.mid(9, 3).toInt(); // "HTTP/1.1 200 ..."
    result.raw = answer.mid(headerEnd + 4);
    const QJsonDocument document = QJsonDocument::fromJson(result.raw);
    result.bodyIsObject = document.isObject();
    result.body = document.object();
    return result;
}

RecordingSocket::RecordingSocket(const QUrl &url)
{
    // Handlers are connected before open() so that no early frame is missed. Text that is not a
    // JSON object is still recorded, as an empty object, which keeps indexes equal to arrival
    // order.
    connect(&m_socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
        m_frames.append(QJsonDocument::fromJson(text.toUtf8()).object());
    });
    connect(&m_socket, &QWebSocket::disconnected, this, [this] {
        m_closed = true;
        m_closeCode = int(m_socket.closeCode());
    });
    m_socket.open(url);
}

QString RecordingSocket::waitConnected()
{
    const auto frame = waitForFrame(u"connected"_s);
    return frame ? frame->value(u"connectionId"_s).toString() : QString();
}

std::optional<QJsonObject> RecordingSocket::waitForFrame(const QString &type, qsizetype from)
{
    std::optional<QJsonObject> found;
    // The result is in `found`; a timeout or a close leaves it empty.
    [[maybe_unused]] const bool done = QTest::qWaitFor(
        [&] {
            // Frames that arrived before the call count too, starting at index `from`. Nothing is
            // removed, so repeating the same wait returns the same frame.
            for (qsizetype i = from; i < m_frames.size(); ++i) {
                if (m_frames[i].value(u"type"_s).toString() == type) {
                    found = m_frames[i];
                    return true;
                }
            }
            // Checked after the scan, so a frame received just before the close is still found,
            // and a closed socket ends the wait early.
            return m_closed;
        },
        WaitTimeoutMs);
    return found;
}

QList<QJsonObject> RecordingSocket::framesOfType(const QString &type, qsizetype from) const
{
    QList<QJsonObject> result;
    for (qsizetype i = from; i < m_frames.size(); ++i) {
        if (m_frames[i].value(u"type"_s).toString() == type)
            result.append(m_frames[i]);
    }
    return result;
}

bool RecordingSocket::sync()
{
    // Starting at the current size ignores pongs from earlier calls. With 3 frames recorded the
    // search begins at index 3, and whatever the server sent ahead of the new pong is in the list
    // by the time this returns.
    const qsizetype from = m_frames.size();
    sendJson({{u"type"_s, u"ping"_s}});
    return waitForFrame(u"pong"_s, from).has_value();
}

bool RecordingSocket::waitClosed()
{
    // m_closed is not cleared again here, so this returns at once when the socket has already
    // closed.
    return QTest::qWaitFor([this] { return m_closed; }, WaitTimeoutMs);
}

void RecordingSocket::sendJson(const QJsonObject &object)
{
    m_socket.sendTextMessage(
        QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

// Sends the text unchanged, so a test can also send something that is not valid JSON.
void RecordingSocket::sendText(const QString &text)
{
    m_socket.sendTextMessage(text);
}
