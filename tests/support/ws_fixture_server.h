#pragma once

#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

#include <optional>

namespace mivo::test {

// A WebSocket server on loopback that records what clients send and the address they asked
// for, and pushes exactly the frames, and ends connections with exactly the close codes, that a
// case needs.
class WsFixtureServer : public QObject
{
    Q_OBJECT

public:
    WsFixtureServer();

    // "ws://127.0.0.1:<port>", without a trailing slash.
    QString baseUrl() const;

    // A text frame sent to every new connection as soon as it is accepted.
    void setGreeting(std::optional<QString> text) { m_greeting = std::move(text); }
    // Ends every new connection at once (after the greeting), with this close code.
    void setCloseAtOnce(std::optional<int> closeCode) { m_closeAtOnce = closeCode; }

    int connectionCount() const { return int(m_connections.size()); }
    // The address of every accepted connection, as the client asked for it.
    const QList<QUrl> &requestUrls() const { return m_requestUrls; }
    // Every text frame received, from all connections, in arrival order.
    const QList<QString> &received() const { return m_received; }
    int binaryReceived() const { return m_binaryReceived; }

    // The latest connection, while it is open.
    bool isOpen() const;
    void sendText(const QString &text);
    void sendBinary(const QByteArray &bytes);
    void close(int closeCode);
    // Waits until the latest connection has ended.
    bool waitForClosed(int timeoutMs = 5000);

private:
    void accept();
    QWebSocket *latest() const;

    QWebSocketServer m_server;
    QList<QPointer<QWebSocket>> m_connections;
    QList<QUrl> m_requestUrls;
    QList<QString> m_received;
    int m_binaryReceived = 0;
    std::optional<QString> m_greeting;
    std::optional<int> m_closeAtOnce;
};

} // namespace mivo::test
