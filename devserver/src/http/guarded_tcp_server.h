#pragma once

#include "http/request_framing.h"
#include "http/request_policy.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <chrono>
#include <memory>

// Reads each request's header block before QHttpServer does and refuses, with a JSON error and
// a closed connection, what the policy rejects. Qt 6.4's QHttpServer buffers a whole request
// (body included) before any route runs, so this is the only place where a request can be
// refused before its body is read.
class GuardedTcpServer : public QTcpServer
{
    Q_OBJECT

public:
    explicit GuardedTcpServer(RequestPolicy policy, QObject *parent = nullptr);

    // For connections accepted from now on (open ones keep the policy they started with).
    void setPolicy(RequestPolicy policy)
    {
        m_policy = std::make_shared<const RequestPolicy>(std::move(policy));
    }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    std::shared_ptr<const RequestPolicy> m_policy;
};

// Watches one connection. It sees every byte before QHttpServer's reader does: its first slot
// is connected before QHttpServer connects its own, its second one after, to learn how much
// QHttpServer left unread (a pipelined request that arrived with the previous one).
class ConnectionGuard : public QObject
{
    Q_OBJECT

public:
    ConnectionGuard(QTcpSocket *socket, std::shared_ptr<const RequestPolicy> policy);

    void watchBeforeReader();
    void watchAfterReader();

    // How long a refused client may go on sending before the connection is dropped.
    static constexpr std::chrono::seconds LingerTime{5};

private:
    void inspectNewBytes();
    void rememberUnread();
    // Refuses the connection when it is still ours after an accepted upgrade request.
    bool refuseUnclaimedUpgrade();
    void refuse(const Refusal &refusal);

    QTcpSocket *m_socket; // the parent
    std::shared_ptr<const RequestPolicy> m_policy;
    RequestFraming m_framing;
    qint64 m_unreadSeen = 0; // bytes in the socket's buffer that were inspected already
};
