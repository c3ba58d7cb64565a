/*
 * Lists the accounts and lets people change their own name and picture. updateProfile gathers the
 * wanted changes in a ProfileChange, checks all of them and only then writes, so a refused request
 * changes nothing. It answers with the account read back after the write. Bots may read the list
 * but cannot reach the profile route.
 */
#include "routes/user_routes.h"

#include "routes/text_limits.h"
#include "routes/upload_address_rule.h"
#include "storage/json_fields.h"
#include "storage/user_repository.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;
using Status = ApiResponse::Status;

UserRoutes::UserRoutes(UserRepository &users, const UploadAddressRule &uploadAddresses)
    : m_users(users), m_uploadAddresses(uploadAddresses)
{
}

void UserRoutes::registerOn(ApiRouter &router)
{
    router.add(QHttpServerRequest::Method::Get, u"/api/users"_s, ApiRouter::Access::SignedInOrBot,
               this, &UserRoutes::list);
    router.add(QHttpServerRequest::Method::Put, u"/api/users/:id"_s, ApiRouter::Access::SignedIn,
               this, &UserRoutes::updateProfile);
}

ApiResponse UserRoutes::list(const ApiRequest &request) const
{
    // Everyone, the caller and disabled accounts included: the client filters what it shows.
    const auto reader = request.session.bot ? DirectoryReader::Bot : DirectoryReader::Person;
    // The kind of reader is passed along with each account, so toDirectoryJson can give bots and
    // people different views.
    QJsonArray users;
    for (const UserRecord &user : m_users.listAll())
        users.append(toDirectoryJson(user, reader));
    return ApiResponse::ok({{u"users"_s, users}});
}

ApiResponse UserRoutes::updateProfile(const ApiRequest &request)
{
    const QString userId = request.param(u"id"_s);
    // Checked before ownership, so an unknown id and another person's id get different answers.
    // That gives nothing away, as the directory lists every account.
    if (!m_users.findById(userId))
        return ApiResponse::error(Status::NotFound, u"User not found"_s);
    if (userId != request.session.userId)
        return ApiResponse::error(Status::Forbidden, u"You can only change your own profile"_s);

    ProfileChange change;
    // An absent key leaves the field unset, meaning "no change". A key that is present must bring
    // a usable name, because a name cannot be removed the way an avatar can.
    if (request.body.contains(u"displayName"_s)) {
        change.displayName = JsonFields::text(request.body, u"displayName"_s);
        if (!change.displayName || change.displayName->trimmed().isEmpty())
            return ApiResponse::error(Status::BadRequest,
                                      u"displayName must be a non-empty text"_s);
    }
    if (request.body.contains(u"avatarUrl"_s)) {
        // null takes the avatar away.
        bool wrongType = false;
        change.avatarUrl = JsonFields::text(request.body, u"avatarUrl"_s, &wrongType);
        if (wrongType)
            return ApiResponse::error(Status::BadRequest, u"avatarUrl must be a text or null"_s);
        // An empty avatarUrl alone could mean "leave it" or "take it away"; this flag marks the
        // second.
        change.changeAvatar = true;
    }
    // Fields that were not sent have no value and pass. A name of exactly 64 code units is still
    // accepted.
    for (const auto &problem :
         {TextLimits::tooLong(u"displayName"_s, change.displayName, TextLimits::DisplayName),
          TextLimits::tooLong(u"avatarUrl"_s, change.avatarUrl, TextLimits::Url)}) {
        if (problem)
            return ApiResponse::error(Status::BadRequest, *problem);
    }
    // An empty text stays allowed: clients show no picture for it, as for null.
    if (change.avatarUrl && !change.avatarUrl->isEmpty()) {
        if (const auto problem = m_uploadAddresses.problemWith(u"avatarUrl"_s, *change.avatarUrl))
            return ApiResponse::error(Status::BadRequest, *problem);
    }

    if (!m_users.updateProfile(userId, change))
        return ApiResponse::error(Status::InternalServerError, u"Could not update the profile"_s);
    // Read again so that the answer shows what is stored, not what was asked for; the account may
    // also be gone by now.
    const auto updated = m_users.findById(userId);
    if (!updated)
        return ApiResponse::error(Status::NotFound, u"User not found"_s);
    return ApiResponse::ok({{u"user"_s, toJson(*updated)}});
}
