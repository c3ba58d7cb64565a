#pragma once

#include "api_router.h"

class PasswordHasher;
class RealtimeHub;
class SessionRepository;
class UserRepository;

// /api/auth/*: login, the current account, password change and the account's live devices.
class AuthRoutes
{
public:
    static constexpr int MinimumPasswordLength = 6;

    AuthRoutes(UserRepository &users, SessionRepository &sessions, const PasswordHasher &hasher,
               RealtimeHub &hub);

    void registerOn(ApiRouter &router);

private:
    ApiResponse login(const ApiRequest &request);
    ApiResponse me(const ApiRequest &request) const;
    ApiResponse changePassword(const ApiRequest &request);
    ApiResponse devices(const ApiRequest &request) const;
    ApiResponse kickDevice(const ApiRequest &request);

    UserRepository &m_users;
    SessionRepository &m_sessions;
    const PasswordHasher &m_hasher;
    RealtimeHub &m_hub;
    // Verified against for unknown phone numbers, so both failures take the same time.
    QString m_decoyHash;
};
