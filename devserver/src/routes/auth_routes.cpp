/*
 * Serves sign-in, the signed-in user's profile, password changes and the device list. Password
 * checks and hashing go through the worker, so login and password change answer with a deferred
 * response and finish in a callback, which copies what it needs because the request is gone by
 * then. Both share the throttle keyed by phone number, and both count the attempt before the check
 * starts. Ending a session takes two steps: the stored session is ended first, then the hub closes
 * the sockets opened with it.
 */
#include "routes/auth_routes.h"

#include "realtime/realtime_hub.h"
#include "realtime/recent_connections.h"
#include "security/password_hasher.h"
#include "security/password_worker.h"
#include "security/secrets.h"
#include "storage/account_security.h"
#include "storage/json_fields.h"
#include "storage/session_repository.h"
#include "storage/user_repository.h"

#include <QDateTime>
#include <QHostAddress>
#include <QJsonArray>

#include <algorithm>

using namespace Qt::StringLiterals;
using Status = ApiResponse::Status;
using Method = QHttpServerRequest::Method;
using Access = ApiRouter::Access;

namespace {

// One IPv6 host usually owns a whole /64: counting single addresses there would let it pick a
// fresh one for every guess.
QString addressKey(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    if (isV4)
        return QHostAddress(v4).toString();
    Q_IPV6ADDR bytes = address.toIPv6Address();
    // Clears the lower 64 bits: 2001:db8:1:2:aaaa::5 and 2001:db8:1:2:bbbb::9 both become
    // "2001:db8:1:2::/64".
    std::fill(std::begin(bytes.c) + 8, std::end(bytes.c), quint8(0));
    return QHostAddress(bytes).toString() + u"/64"_s;
}

QString phoneKey(const QString &countryCode, const QString &phone)
{
    // The separator keeps the two parts apart: without it, "1" with "234" and "12" with "34" would
    // give the same key.
    return countryCode + u'\n' + phone;
}

ApiResponse tooManyAttempts(std::chrono::seconds wait)
{
    const qint64 count = wait.count();
    ApiResponse response =
        ApiResponse::error(Status::TooManyRequests,
                           u"Too many failed attempts. Try again in %1 %2."_s.arg(
                               QString::number(count), count == 1 ? u"second"_s : u"seconds"_s));
    response.headers.append({"Retry-After", QByteArray::number(qint64(wait.count()))});
    return response;
}

} // namespace

// The decoy hash is made once, from a random token, by the same hasher; login checks against it
// when the phone number is unknown. Callbacks hold `this`, so the object must outlive any password
// work still in flight as well as the router.
AuthRoutes::AuthRoutes(UserRepository &users, SessionRepository &sessions,
                       AccountSecurity &accounts, const PasswordHasher &hasher,
                       PasswordWorker &worker, RealtimeHub &hub,
                       const RecentConnections &recentConnections)
    : m_users(users), m_sessions(sessions), m_accounts(accounts), m_worker(worker), m_hub(hub),
      m_recentConnections(recentConnections), m_decoyHash(hasher.hash(Secrets::newToken()))
{
}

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

    const QString attemptKey = phoneKey(*countryCode, *phone);
    const QString address = addressKey(request.http.remoteAddress());
    const auto now = LoginThrottle::Clock::now();
    // An empty optional compares less than any value, so this picks the longer wait and is empty
    // only when neither throttle holds the caller back. With 30 seconds for the phone and none for
    // the address, the result is 30 seconds.
    const auto wait =
        std::max(m_phoneThrottle.waitFor(attemptKey, now), m_addressThrottle.waitFor(address, now));
    if (wait)
        return tooManyAttempts(*wait);
    // Counted before the check, so parallel guesses cannot all slip in before the first fails.
    m_phoneThrottle.recordAttempt(attemptKey, now);
    m_addressThrottle.recordAttempt(address, now);

    const auto user = m_users.findByPhone(*countryCode, *phone);
    // An unknown number still goes through a full hash check, so the response time does not tell
    // whether the account exists.
    const QString storedHash = user ? m_users.passwordHash(user->id) : m_decoyHash;
    return ApiResponse::deferred([this, user, password = *password, storedHash, attemptKey,
                                  address](const ApiResponse::Reply &reply) {
        m_worker.verify(password, storedHash, [this, user, attemptKey, address, reply](bool ok) {
            reply(finishLogin(user, ok, attemptKey, address));
        });
    });
}

// Runs once the password check is done. Until the password has proved right, an unknown number and
// a wrong password get the same answer; only someone who knows the password learns that the
// account is disabled.
ApiResponse AuthRoutes::finishLogin(const std::optional<UserRecord> &user, bool passwordOk,
                                    const QString &phoneKey, const QString &addressKey)
{
    if (!user || !passwordOk)
        return ApiResponse::error(Status::Unauthorized, u"Invalid phone number or password"_s);
    m_phoneThrottle.clear(phoneKey);
    m_addressThrottle.forgive(addressKey);
    // Read again: the account may have been disabled while the password was being checked.
    const auto current = m_users.findById(user->id);
    if (!current)
        return ApiResponse::error(Status::Unauthorized, u"Invalid phone number or password"_s);
    if (current->disabled)
        return ApiResponse::error(Status::Forbidden, u"This account is disabled"_s);

    const QString token = m_sessions.create(current->id);
    // An empty token means that no session was created, so there is nothing to hand out.
    if (token.isEmpty())
        return ApiResponse::error(Status::InternalServerError, u"Could not sign in"_s);
    return ApiResponse::ok({{u"token"_s, token}, {u"user"_s, toJson(*current)}});
}

ApiResponse AuthRoutes::me(const ApiRequest &request) const
{
    const auto user = m_users.findById(request.session.userId);
    // The session can be valid while its user record is no longer found; the client is then told
    // to sign in again.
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
    const auto user = m_users.findById(userId);
    if (!user)
        return ApiResponse::error(Status::Unauthorized, u"Unauthorized"_s);
    // A stolen session must not become a way around the sign-in throttle.
    const QString phone = phoneKey(user->countryCode, user->phone);
    // This is the same counter that login uses, so wrong guesses made here also hold back sign-in
    // for that phone number, and the other way round.
    const auto now = LoginThrottle::Clock::now();
    if (const auto wait = m_phoneThrottle.waitFor(phone, now))
        return tooManyAttempts(*wait);
    m_phoneThrottle.recordAttempt(phone, now);

    // The hash of the caller's own session token, which marks the one session that survives the
    // change.
    const QByteArray keep = request.session.tokenHash;
    return ApiResponse::deferred(
        [this, userId, phone, keep, oldPassword = *oldPassword, newPassword = *newPassword,
         storedHash = m_users.passwordHash(userId)](const ApiResponse::Reply &reply) {
            m_worker.verify(oldPassword, storedHash, [=, this](bool ok) {
                if (!ok) {
                    reply(
                        ApiResponse::error(Status::BadRequest, u"Current password is incorrect"_s));
                    // The attempt recorded earlier stays counted; only a correct old password
                    // clears it.
                    return;
                }
                m_phoneThrottle.clear(phone);
                // Hashing is a second trip through the worker, started only after the old password
                // has been confirmed, so a wrong one costs no extra hash. The reply travels
                // through both callbacks and is called once on either path.
                m_worker.hash(newPassword, [=, this](const QString &newHash) {
                    finishPasswordChange(userId, keep, newHash, reply);
                });
            });
        });
}

void AuthRoutes::finishPasswordChange(const QString &userId, const QByteArray &keep,
                                      const QString &newHash, const ApiResponse::Reply &reply)
{
    // Whoever knew the old password is signed out everywhere but here.
    if (!m_accounts.changePassword(userId, newHash, keep)) {
        reply(ApiResponse::error(Status::InternalServerError, u"Could not change password"_s));
        return;
    }
    // Matching on the user as well as the token limits this to the account's own connections, and
    // the socket opened with the kept session stays up.
    m_hub.closeMatching(
        [&](const LiveConnection &connection) {
            return connection.userId == userId && connection.tokenHash != keep;
        },
        RealtimeHub::KickedClose, u"Password changed"_s);
    reply(ApiResponse::ok({{u"ok"_s, true}}));
}

ApiResponse AuthRoutes::devices(const ApiRequest &request) const
{
    QJsonArray list;
    const auto connections = m_hub.connectionsOf(request.session.userId);
    for (const LiveConnection &connection : connections) {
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
    // Live connections are asked first; the recently closed ones only fill in when the id is no
    // longer open.
    auto device = m_hub.connection(id);
    if (!device)
        device = m_recentConnections.find(id, QDateTime::currentMSecsSinceEpoch());
    // A device of another user gets the same answer as an unknown id, so the reply does not reveal
    // that the id exists.
    if (!device || device->userId != request.session.userId)
        return ApiResponse::error(Status::NotFound, u"Device not found"_s);

    // The device has to sign in again: its token stops working for REST and for any other
    // realtime connection opened with it.
    const auto revoked = m_sessions.revoke(device->tokenHash);
    // Stops before the sockets are touched: closing them while the token still works would report
    // a sign-out that the device could undo by reconnecting.
    if (revoked == SessionRepository::RevokeResult::Failed)
        return ApiResponse::error(Status::InternalServerError, u"Could not sign the device out"_s);
    const int closed = m_hub.closeSession(device->tokenHash, RealtimeHub::KickedClose,
                                          u"Signed out from another device"_s);
    // Either effect counts as success: a session already gone from storage but with one socket
    // still open gives closed == 1 and an ok answer.
    if (revoked == SessionRepository::RevokeResult::NotFound && closed == 0)
        return ApiResponse::error(Status::NotFound, u"Device not found"_s); // signed out already
    return ApiResponse::ok({{u"ok"_s, true}});
}
