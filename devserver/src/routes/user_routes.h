#pragma once

#include "routes/api_router.h"

class UploadAddressRule;
class UserRepository;

// /api/users: the directory of accounts (bots included) and profile changes.
class UserRoutes
{
public:
    UserRoutes(UserRepository &users, const UploadAddressRule &uploadAddresses);

    void registerOn(ApiRouter &router);

private:
    ApiResponse list(const ApiRequest &request) const;
    ApiResponse updateProfile(const ApiRequest &request);

    UserRepository &m_users;
    const UploadAddressRule &m_uploadAddresses;
};
