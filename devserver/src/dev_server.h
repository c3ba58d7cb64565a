#pragma once

#include "api_router.h"
#include "auth_routes.h"
#include "realtime_hub.h"
#include "session_repository.h"
#include "user_repository.h"
#include "user_routes.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QObject>

class Database;
class PasswordHasher;

// Serves the REST interface and the realtime WebSocket ("/ws?token=...") on one port.
class DevServer : public QObject
{
    Q_OBJECT

public:
    DevServer(Database &database, const PasswordHasher &hasher, QObject *parent = nullptr);

    // Returns the port actually bound (useful with port 0), or 0 on failure.
    quint16 listen(const QHostAddress &address, quint16 port);

    RealtimeHub &hub() { return m_hub; }

private:
    void acceptWebSockets();

    UserRepository m_users;
    SessionRepository m_sessions;
    RealtimeHub m_hub;
    ApiRouter m_router;
    AuthRoutes m_authRoutes;
    UserRoutes m_userRoutes;
    QHttpServer m_http; // declared last: destroyed first, so no request outlives the routes
};
