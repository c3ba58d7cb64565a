#pragma once

#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>
#include <memory>

namespace mivo::test {

// A loopback port that passes every byte on to another port while it is up, and refuses and
// cuts every connection while it is down: the server seen through a network that comes and goes,
// or through a slow one that hands on what the server says only after a delay.
class TcpRelay
{
public:
    explicit TcpRelay(quint16 targetPort) : m_targetPort(targetPort)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] { accept(); });
    }

    QString httpUrl() const
    {
        return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
    }
    QString wsUrl() const { return QStringLiteral("ws://127.0.0.1:%1").arg(m_server.serverPort()); }

    // What the server sends from now on reaches the client this much later, in the order it
    // was sent.
    void setDelay(std::chrono::milliseconds delay) { m_delay = delay; }

    void setUp(bool up)
    {
        m_up = up;
        if (up)
            return;
        for (const Pair &pair : std::as_const(m_pairs)) {
            if (pair.client)
                pair.client->abort();
            if (pair.upstream)
                pair.upstream->abort();
        }
        m_pairs.clear();
    }

private:
    struct Pair
    {
        QPointer<QTcpSocket> client;
        QPointer<QTcpSocket> upstream;
    };

    void accept()
    {
        while (QTcpSocket *client = m_server.nextPendingConnection()) {
            if (!m_up) {
                client->abort();
                client->deleteLater();
                continue;
            }
            auto *upstream = new QTcpSocket(client);
            QObject::connect(client, &QTcpSocket::readyRead, upstream,
                             [client, upstream] { upstream->write(client->readAll()); });
            QObject::connect(upstream, &QTcpSocket::readyRead, client, [this, client, upstream] {
                later(client, [client, bytes = upstream->readAll()] { client->write(bytes); });
            });
            QObject::connect(client, &QTcpSocket::disconnected, upstream,
                             [upstream] { upstream->disconnectFromHost(); });
            QObject::connect(upstream, &QTcpSocket::disconnected, client, [this, client] {
                later(client, [client] { client->disconnectFromHost(); });
            });
            // Nothing listens behind the relay (the server is stopped): the connection is
            // refused, as it would be without the relay.
            // (Only a refusal: a server that answers and closes is passed on as it closed.)
            QObject::connect(upstream, &QTcpSocket::errorOccurred, client,
                             [client](QAbstractSocket::SocketError error) {
                                 if (error == QAbstractSocket::ConnectionRefusedError &&
                                     client->state() != QAbstractSocket::UnconnectedState)
                                     client->abort();
                             });
            QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
            upstream->connectToHost(QHostAddress::LocalHost, m_targetPort);
            m_pairs.append(Pair{client, upstream});
        }
    }

    // Runs `step` after the delay (at once without one); dropped when the client has gone.
    template<typename Step> void later(QTcpSocket *client, Step step) const
    {
        if (m_delay.count() == 0)
            step();
        else
            QTimer::singleShot(m_delay, Qt::PreciseTimer, client, std::move(step));
    }

    QTcpServer m_server;
    quint16 m_targetPort;
    std::chrono::milliseconds m_delay{0};
    bool m_up = true;
    QList<Pair> m_pairs;
};

} // namespace mivo::test
