/*
 * Serves canned HTTP answers to tests from a loopback port. Bytes from each connection go through
 * serve(), which collects them until a whole request is there, records it, and then cuts the
 * connection, parks it in m_waiting or passes it to answer(). Parked connections are finished
 * later by release(), releaseFirst() or dropAnswers(). Each answer closes its connection, so a
 * client needs a new one per request.
 */
#include "fixture_server.h"

#include <QTcpSocket>

namespace mivo::test {

// Returns the first match in wire order. A missing header and an empty one both give an empty
// value; hasHeader() tells them apart.
QByteArray FixtureServer::Request::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool FixtureServer::Request::hasHeader(const QByteArray &name) const
{
    for (const auto &entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

FixtureServer::FixtureServer()
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QString FixtureServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

QString FixtureServer::closedUrl()
{
    FixtureServer probe; // takes a free port and gives it back when it goes
    return probe.baseUrl();
}

void FixtureServer::serve(QTcpSocket *socket)
{
    QByteArray buffered = socket->property("buffer").toByteArray() + socket->readAll();
    const qsizetype headerEnd = buffered.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        socket->setProperty("buffer", buffered);
        return;
    }
    Request request;
    const QList<QByteArray> lines = buffered.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.append(
                {lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
    }
    // Without a Content-Length header this is 0, and the request counts as complete right after
    // its head.
    const qsizetype length = request.header("Content-Length").toLongLong();
    // The 4 is the blank line's "\r\n\r\n": a head ending at 100 with a 20 byte body needs 124
    // bytes. Until then the bytes are kept and parsed afresh on the next read.
    if (buffered.size() < headerEnd + 4 + length) {
        socket->setProperty("buffer", buffered);
        return;
    }
    request.body = buffered.mid(headerEnd + 4, length);
    socket->setProperty("buffer", QByteArray());
    m_requests.append(request);
    // Kept on the socket because a held request is answered later, when answer() must still find
    // its target.
    socket->setProperty("target", request.target);
    if (m_dropping)
        socket->abort();
    else if (m_held)
        m_waiting.append(socket);
    else
        answer(socket);
}

void FixtureServer::release()
{
    m_held = false;
    const auto waiting = std::exchange(m_waiting, {});
    for (const QPointer<QTcpSocket> &socket : waiting) {
        // A client that hung up while waiting has had its socket deleted, which leaves this
        // pointer null.
        if (socket)
            answer(socket);
    }
}

void FixtureServer::releaseFirst()
{
    while (!m_waiting.isEmpty()) {
        const QPointer<QTcpSocket> socket = m_waiting.takeFirst();
        if (socket) {
            answer(socket);
            return;
        }
    }
}

void FixtureServer::dropAnswers()
{
    m_held = false;
    m_dropping = true;
    const auto waiting = std::exchange(m_waiting, {});
    for (const QPointer<QTcpSocket> &socket : waiting) {
        if (socket)
            socket->abort();
    }
}

// Takes an answer queued for this target first, then the next general one. With both queues empty
// the default Answer goes out: status 200 with "{}".
void FixtureServer::answer(QTcpSocket *socket)
{
    Answer answer;
    auto byTarget = m_answersByTarget.find(socket->property("target").toByteArray());
    if (byTarget != m_answersByTarget.end() && !byTarget->second.empty()) {
        answer = byTarget->second.front();
        byTarget->second.pop_front();
    } else if (!m_answers.empty()) {
        answer = m_answers.front();
        m_answers.pop_front();
    }
    QByteArray reply =
        "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + answer.reason + "\r\n";
    if (!answer.contentType.isEmpty())
        reply += "Content-Type: " + answer.contentType + "\r\n";
    reply += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    reply += "Connection: close\r\n\r\n" + answer.body;
    socket->write(reply);
    socket->disconnectFromHost();
}

} // namespace mivo::test
