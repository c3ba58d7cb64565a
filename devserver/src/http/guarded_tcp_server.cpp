#include "http/guarded_tcp_server.h"

#include "logging.h"

#include <QTimer>

#include <sys/socket.h>

using namespace Qt::StringLiterals;

GuardedTcpServer::GuardedTcpServer(RequestPolicy policy, QObject *parent)
    : QTcpServer(parent), m_policy(std::make_shared<const RequestPolicy>(std::move(policy)))
{
}

void GuardedTcpServer::incomingConnection(qintptr descriptor)
{
    auto *socket = new QTcpSocket(this); // QHttpServer deletes it when the connection ends
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    auto *guard = new ConnectionGuard(socket, m_policy);
    guard->watchBeforeReader();
    // QHttpServer takes the socket and connects its reader while this call runs.
    addPendingConnection(socket);
    guard->watchAfterReader();
}

ConnectionGuard::ConnectionGuard(QTcpSocket *socket, std::shared_ptr<const RequestPolicy> policy)
    : QObject(socket), m_socket(socket), m_policy(std::move(policy)), m_framing(*m_policy)
{
}

void ConnectionGuard::watchBeforeReader()
{
    connect(m_socket, &QTcpSocket::readyRead, this, &ConnectionGuard::inspectNewBytes);
}

void ConnectionGuard::watchAfterReader()
{
    connect(m_socket, &QTcpSocket::readyRead, this, &ConnectionGuard::rememberUnread);
}

void ConnectionGuard::inspectNewBytes()
{
    if (refuseUnclaimedUpgrade())
        return;
    const qint64 available = m_socket->bytesAvailable();
    if (available <= m_unreadSeen)
        return;
    const QByteArray unread = m_socket->peek(available);
    const auto refusal = m_framing.feed(QByteArrayView(unread).sliced(m_unreadSeen));
    m_unreadSeen = unread.size();
    if (refusal)
        refuse(*refusal);
    // After an upgrade the guard stays connected on purpose: handing the socket to the
    // WebSocket server disconnects every slot of it, this one included, so the guard only
    // hears from the connection again if Qt kept it as HTTP.
}

void ConnectionGuard::rememberUnread()
{
    if (refuseUnclaimedUpgrade())
        return;
    m_unreadSeen = m_socket->bytesAvailable();
}

bool ConnectionGuard::refuseUnclaimedUpgrade()
{
    if (!m_framing.upgraded())
        return false;
    // The guard no longer follows the stream, so it must not carry on as plain HTTP.
    refuse(Refusal{400, u"The WebSocket handshake was not taken up"_s});
    return true;
}

void ConnectionGuard::refuse(const Refusal &refusal)
{
    qCDebug(lcDevServer) << "refused" << refusal.status << refusal.message;
    // Nobody reads from this connection again: QHttpServer's reader runs after this slot in
    // the same emission and is skipped once disconnected.
    disconnect(m_socket, &QTcpSocket::readyRead, nullptr, nullptr);
    m_socket->write(refusal.toHttp());
    // Closing with unread bytes makes the kernel reset the connection, and a client still
    // sending its body would lose the answer. So the answer is followed by a half close, and
    // what the client still sends is dropped unread until it hangs up or the time is up.
    connect(m_socket, &QTcpSocket::readyRead, this,
            [this] { m_socket->skip(m_socket->bytesAvailable()); });
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this] {
        if (m_socket->bytesToWrite() == 0)
            ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
    });
    QTimer::singleShot(LingerTime, this, [this] { m_socket->abort(); });
    m_socket->skip(m_socket->bytesAvailable());
}
