#pragma once

#include "api_router.h"

class UserRepository;

// /api/users: the directory of accounts (bots included) and profile changes.
class UserRoutes
{
public:
    explicit UserRoutes(UserRepository &users);

    void registerOn(ApiRouter &router);

private:
    ApiResponse list(const ApiRequest &request) const;
    ApiResponse updateProfile(const ApiRequest &request);

    UserRepository &m_users;
};
