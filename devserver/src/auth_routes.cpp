/*
 * Answers the account requests: signing in, reading the current account, changing the password,
 * and listing or signing out devices. registerOn binds each path to a handler; the handlers behind
 * a sign-in take the user from request.session, not from the request body. Stored sessions and
 * live connections are two separate states, so the handlers that end sessions change the stored
 * side first and close connections through the hub only once that has not failed.
 */
#include "auth_routes.h"

#include "account_security.h"
#include "json_fields.h"
#include "password_hasher.h"
#include "realtime_hub.h"
#include "recent_connections.h"
#include "secrets.h"
#include "session_repository.h"
#include "user_repository.h"

#include <QDateTime>
#include <QJsonArray>

using namespace Qt::StringLiterals;
using Status = ApiResponse::Status;
using Method = QHttpServerRequest::Method;
using Access = ApiRouter::Access;

// The decoy is the hash of a fresh random token, made once here by the same hasher that login
// verifies with. The other members are references, so the objects passed in must outlive this one.
AuthRoutes::AuthRoutes(UserRepository &users, SessionRepository &sessions,
                       AccountSecurity &accounts, const PasswordHasher &hasher, RealtimeHub &hub,
                       const RecentConnections &recentConnections)
    : m_users(users), m_sessions(sessions), m_accounts(accounts), m_hasher(hasher), m_hub(hub),
      m_recentConnections(recentConnections), m_decoyHash(hasher.hash(Secrets::newToken()))
{
}

// The router is given this object's address along with each handler, so this object must stay
// alive and in place for as long as the router serves requests.
void AuthRoutes::registerOn(ApiRouter &router)
{
    router.add(Method::Post, u"/api/auth/login"_s, Access::Public, this, &AuthRoutes::login);
    router.add(Method::Get, u"/api/auth/me"_s, Access::SignedIn, this, &AuthRoutes::me);
    router.add(Method::Put, u"/api/auth/password"_s, Access::SignedIn, this,
               &AuthRoutes::changePassword);
    router.add(Method::Get, u"/api/auth/devices"_s, Access::SignedIn, this, &AuthRoutes::devices);
    router.add(Method::Delete, u"/api/auth/devices/:id"_s, Access::SignedIn, this,
               &AuthRoutes::kickDevice);
}

ApiResponse AuthRoutes::login(const ApiRequest &request)
{
    const auto countryCode = JsonFields::text(request.body, u"countryCode"_s);
    const auto phone = JsonFields::text(request.body, u"phone"_s);
    const auto password = JsonFields::text(request.body, u"password"_s);
    if (!countryCode || !phone || !password)
        return ApiResponse::error(Status::BadRequest,
                                  u"countryCode, phone and password are required"_s);

    const auto user = m_users.findByPhone(*countryCode, *phone);
    const QString storedHash = user ? m_users.passwordHash(user->id) : m_decoyHash;
    // Runs even when no account matched, and both failures share one message below, so neither the
    // timing nor the text tells a caller whether a phone number is registered.
    const bool passwordOk = m_hasher.verify(*password, storedHash);
    if (!user || !passwordOk)
        return ApiResponse::error(Status::Unauthorized, u"Invalid phone number or password"_s);
    // Checked only after the password matched: a caller with a wrong password gets the general 401
    // and does not learn that the account is disabled.
    if (user->disabled)
        return ApiResponse::error(Status::Forbidden, u"This account is disabled"_s);

    const QString token = m_sessions.create(user->id);
    if (token.isEmpty())
        return ApiResponse::error(Status::InternalServerError, u"Could not sign in"_s);
    return ApiResponse::ok({{u"token"_s, token}, {u"user"_s, toJson(*user)}});
}

ApiResponse AuthRoutes::me(const ApiRequest &request) const
{
    // Reads the account anew, so a session whose user can no longer be found gets 401 instead of
    // an empty answer.
    const auto user = m_users.findById(request.session.userId);
    if (!user)
        return ApiResponse::error(Status::Unauthorized, u"Unauthorized"_s);
    return ApiResponse::ok({{u"user"_s, toJson(*user)}});
}

ApiResponse AuthRoutes::changePassword(const ApiRequest &request)
{
    const auto oldPassword = JsonFields::text(request.body, u"oldPassword"_s);
    const auto newPassword = JsonFields::text(request.body, u"newPassword"_s);
    if (!oldPassword || !newPassword)
        return ApiResponse::error(Status::BadRequest,
                                  u"oldPassword and newPassword are required"_s);
    // Counted in characters, so a password of six emoji is six long.
    if (newPassword->toUcs4().size() < MinimumPasswordLength)
        return ApiResponse::error(
            Status::BadRequest,
            u"New password must be at least %1 characters"_s.arg(MinimumPasswordLength));

    const QString userId = request.session.userId;
    if (!m_hasher.verify(*oldPassword, m_users.passwordHash(userId)))
        return ApiResponse::error(Status::BadRequest, u"Current password is incorrect"_s);
    // Whoever knew the old password is signed out everywhere but here.
    const QByteArray keep = request.session.tokenHash;
    // Stored first: if this fails, the handler returns before any connection is closed, and the
    // other devices stay connected.
    if (!m_accounts.changePassword(userId, m_hasher.hash(*newPassword), keep))
        return ApiResponse::error(Status::InternalServerError, u"Could not change password"_s);
    m_hub.closeMatching(
        [&](const LiveConnection &connection) {
            // Compares sessions, not connections. With two connections opened on this request's
            // token and one on another, only the last is closed.
            return connection.userId == userId && connection.tokenHash != keep;
        },
        RealtimeHub::KickedClose, u"Password changed"_s);
    return ApiResponse::ok({{u"ok"_s, true}});
}

ApiResponse AuthRoutes::devices(const ApiRequest &request) const
{
    QJsonArray list;
    const auto connections = m_hub.connectionsOf(request.session.userId);
    for (const LiveConnection &connection : connections) {
        // JSON numbers are doubles in Qt, which hold whole numbers exactly up to 2^53.
        list.append(QJsonObject{{u"id"_s, connection.id},
                                {u"connectedAt"_s, double(connection.connectedAt)}});
    }
    return ApiResponse::ok({{u"devices"_s, list}});
}

ApiResponse AuthRoutes::kickDevice(const ApiRequest &request)
{
    // The device may have lost its connection since the list was fetched; its session still
    // has to end.
    const QString id = request.param(u"id"_s);
    auto device = m_hub.connection(id);
    if (!device)
        device = m_recentConnections.find(id, QDateTime::currentMSecsSinceEpoch());
    // Another user's device gets the same answer as an unknown id, so ids cannot be probed across
    // accounts.
    if (!device || device->userId != request.session.userId)
        return ApiResponse::error(Status::NotFound, u"Device not found"_s);

    // The device has to sign in again: its token stops working for REST and for any other
    // realtime connection opened with it.
    const auto revoked = m_sessions.revoke(device->tokenHash);
    if (revoked == SessionRepository::RevokeResult::Failed)
        return ApiResponse::error(Status::InternalServerError, u"Could not sign the device out"_s);
    const int closed = m_hub.closeSession(device->tokenHash, RealtimeHub::KickedClose,
                                          u"Signed out from another device"_s);
    // A missing session alone is not an error: if it had already ended but two of its connections
    // were still open, closed is 2 and the request succeeds.
    if (revoked == SessionRepository::RevokeResult::NotFound && closed == 0)
        return ApiResponse::error(Status::NotFound, u"Device not found"_s); // signed out already
    return ApiResponse::ok({{u"ok"_s, true}});
}
