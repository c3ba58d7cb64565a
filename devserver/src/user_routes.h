#pragma once

#include "api_router.h"

class UserRepository;

// /api/users/*: profile changes.
class UserRoutes
{
public:
    explicit UserRoutes(UserRepository &users);

    void registerOn(ApiRouter &router);

private:
    ApiResponse updateProfile(const ApiRequest &request);

    UserRepository &m_users;
};
