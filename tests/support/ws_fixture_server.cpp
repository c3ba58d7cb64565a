/*
 * Serves WebSocket clients on loopback inside the test process. Accepting a client, driven by the
 * event loop, files its URL and hooks its frames into shared records, then applies the greeting
 * and close code set by that time. Sends, closes and state checks act on the newest client alone.
 */
#include "ws_fixture_server.h"

#include "test_utils.h"

#include <QHostAddress>

namespace mivo::test {

WsFixtureServer::WsFixtureServer()
    : m_server(QStringLiteral("mivo-fixture"), QWebSocketServer::NonSecureMode)
{
    // Port 0 lets the system pick a free port, which baseUrl() then reports.
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        qFatal("the WebSocket fixture cannot listen on loopback");
    QObject::connect(&m_server, &QWebSocketServer::newConnection, this, &WsFixtureServer::accept);
}

QString WsFixtureServer::baseUrl() const
{
    return QStringLiteral("ws://127.0.0.1:%1").arg(m_server.serverPort());
}

void WsFixtureServer::accept()
{
    // One signal may stand for several queued clients, so the queue is drained.
    while (QWebSocket *socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        m_connections.append(socket);
        m_requestUrls.append(socket->requestUrl());
        QObject::connect(socket, &QWebSocket::textMessageReceived, this,
                         [this](const QString &text) { m_received.append(text); });
        QObject::connect(socket, &QWebSocket::binaryMessageReceived, this,
                         [this] { ++m_binaryReceived; });
        // Deletion nulls the QPointer but keeps its list entry, so connectionCount() still counts
        // ended connections.
        QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        if (m_greeting)
            socket->sendTextMessage(*m_greeting);
        if (m_closeAtOnce)
            socket->close(static_cast<QWebSocketProtocol::CloseCode>(*m_closeAtOnce));
    }
}

QWebSocket *WsFixtureServer::latest() const
{
    // Null before the first client and after the newest is deleted; older open ones are not tried.
    return m_connections.isEmpty() ? nullptr : m_connections.constLast().data();
}

bool WsFixtureServer::isOpen() const
{
    const QWebSocket *socket = latest();
    return socket && socket->state() == QAbstractSocket::ConnectedState;
}

void WsFixtureServer::sendText(const QString &text)
{
    if (QWebSocket *socket = latest())
        socket->sendTextMessage(text);
}

void WsFixtureServer::sendBinary(const QByteArray &bytes)
{
    if (QWebSocket *socket = latest())
        socket->sendBinaryMessage(bytes);
}

void WsFixtureServer::close(int closeCode)
{
    if (QWebSocket *socket = latest())
        socket->close(static_cast<QWebSocketProtocol::CloseCode>(closeCode));
}

bool WsFixtureServer::waitForClosed(int timeoutMs)
{
    return waitFor(
        [this] {
            const QWebSocket *socket = latest();
            // A deleted socket counts as closed, and so does having had no client yet.
            return !socket || socket->state() == QAbstractSocket::UnconnectedState;
        },
        timeoutMs);
}

} // namespace mivo::test
