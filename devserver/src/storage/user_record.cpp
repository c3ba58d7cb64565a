/*
 * Turns a user record into two JSON shapes: a camel-case one that includes the phone number, and a
 * snake-case directory entry that depends on the reader. Missing optional values go through
 * orNull().
 */
#include "storage/user_record.h"

#include "storage/json_fields.h"

using namespace Qt::StringLiterals;
using JsonFields::orNull;

QJsonObject toJson(const UserRecord &user)
{
    return {
        {u"id"_s, user.id},
        {u"countryCode"_s, user.countryCode},
        {u"phone"_s, user.phone},
        {u"displayName"_s, user.displayName},
        {u"avatarUrl"_s, orNull(user.avatarUrl)},
        {u"role"_s, user.role},
        {u"ownerId"_s, orNull(user.ownerId)},
    };
}

QJsonObject toDirectoryJson(const UserRecord &user, DirectoryReader reader)
{
    QJsonObject entry{
        {u"id"_s, user.id},
        {u"display_name"_s, user.displayName},
        {u"avatar_url"_s, orNull(user.avatarUrl)},
        {u"role"_s, user.role},
        {u"disabled"_s, user.disabled ? 1 : 0},
    };
    // For a bot these keys are left out altogether rather than set to null.
    if (reader == DirectoryReader::Person) {
        entry.insert(u"phone"_s, user.phone);
        entry.insert(u"country_code"_s, user.countryCode);
    }
    return entry;
}
