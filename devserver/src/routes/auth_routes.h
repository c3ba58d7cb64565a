#pragma once

#include "routes/api_router.h"
#include "routes/login_throttle.h"
#include "storage/user_record.h"

#include <optional>

class AccountSecurity;
class PasswordHasher;
class PasswordWorker;
class RealtimeHub;
class RecentConnections;
class SessionRepository;
class UserRepository;

// /api/auth/*: login, the current account, password change and the account's devices. Ending
// a session here also closes its live connections (4003). Passwords are checked on the
// PasswordWorker's threads; failed sign-ins are throttled per phone number (whether or not an
// account has it, so the answers tell nothing about which numbers exist) and per address.
class AuthRoutes
{
public:
    static constexpr int MinimumPasswordLength = 6;
    // One person mistyping stays well below these; several people behind one address may
    // share the second.
    static constexpr LoginThrottle::Policy PhonePolicy{.freeAttempts = 5};
    static constexpr LoginThrottle::Policy AddressPolicy{.freeAttempts = 20};

    // `worker` is only used once requests arrive, so it may be constructed after this.
    AuthRoutes(UserRepository &users, SessionRepository &sessions, AccountSecurity &accounts,
               const PasswordHasher &hasher, PasswordWorker &worker, RealtimeHub &hub,
               const RecentConnections &recentConnections);

    void registerOn(ApiRouter &router);

private:
    ApiResponse login(const ApiRequest &request);
    ApiResponse me(const ApiRequest &request) const;
    ApiResponse changePassword(const ApiRequest &request);
    ApiResponse devices(const ApiRequest &request) const;
    ApiResponse kickDevice(const ApiRequest &request);
    ApiResponse finishLogin(const std::optional<UserRecord> &user, bool passwordOk,
                            const QString &phoneKey, const QString &addressKey);
    void finishPasswordChange(const QString &userId, const QByteArray &keep, const QString &newHash,
                              const ApiResponse::Reply &reply);

    UserRepository &m_users;
    SessionRepository &m_sessions;
    AccountSecurity &m_accounts;
    PasswordWorker &m_worker;
    RealtimeHub &m_hub;
    const RecentConnections &m_recentConnections;
    // Verified against for unknown phone numbers, so both failures take the same time.
    QString m_decoyHash;
    LoginThrottle m_phoneThrottle{PhonePolicy};
    LoginThrottle m_addressThrottle{AddressPolicy};
};
