#pragma once

#include "api_router.h"

class AccountSecurity;
class PasswordHasher;
class RealtimeHub;
class RecentConnections;
class SessionRepository;
class UserRepository;

// /api/auth/*: login, the current account, password change and the account's devices. Ending
// a session here also closes its live connections (4003).
class AuthRoutes
{
public:
    static constexpr int MinimumPasswordLength = 6;

    AuthRoutes(UserRepository &users, SessionRepository &sessions, AccountSecurity &accounts,
               const PasswordHasher &hasher, RealtimeHub &hub,
               const RecentConnections &recentConnections);

    void registerOn(ApiRouter &router);

private:
    ApiResponse login(const ApiRequest &request);
    ApiResponse me(const ApiRequest &request) const;
    ApiResponse changePassword(const ApiRequest &request);
    ApiResponse devices(const ApiRequest &request) const;
    ApiResponse kickDevice(const ApiRequest &request);

    UserRepository &m_users;
    SessionRepository &m_sessions;
    AccountSecurity &m_accounts;
    const PasswordHasher &m_hasher;
    RealtimeHub &m_hub;
    const RecentConnections &m_recentConnections;
    // Verified against for unknown phone numbers, so both failures take the same time.
    QString m_decoyHash;
};
