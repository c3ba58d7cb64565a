/*
 * Turns an account's JSON object into a User, and a User back into JSON bytes. Reading passes both
 * a camel-case and a snake-case spelling for some names, while writing uses camel case alone.
 */
#include "user.h"

#include "json_read.h"
#include "json_writer.h"

namespace mivo {

namespace {

// An absent value becomes an explicit JSON null, so its member is still written; a present but
// empty string stays a string.
QJsonValue orNull(const std::optional<QString> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

} // namespace

User User::fromJson(const QJsonObject &json)
{
    using namespace json;
    User user;
    user.id = requiredText(json, u"id");
    user.countryCode = textOr(json, u"countryCode", u"country_code", {});
    user.phone = textOr(json, u"phone", {}, {});
    user.displayName = textOr(json, u"displayName", u"display_name", {});
    user.avatarUrl = optionalText(json, u"avatarUrl", u"avatar_url");
    // The same value as the field's initialiser in the struct: change both together.
    user.role = textOr(json, u"role", {}, QStringLiteral("member"));
    user.ownerId = optionalText(json, u"ownerId", u"owner_id");
    return user;
}

QByteArray User::toJson() const
{
    return OrderedJsonObject{{QStringLiteral("id"), id},
                             {QStringLiteral("countryCode"), countryCode},
                             {QStringLiteral("phone"), phone},
                             {QStringLiteral("displayName"), displayName},
                             {QStringLiteral("avatarUrl"), orNull(avatarUrl)},
                             {QStringLiteral("role"), role},
                             {QStringLiteral("ownerId"), orNull(ownerId)}}
        .toJson();
}

} // namespace mivo
