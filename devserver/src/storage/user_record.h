#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

struct UserRecord
{
    QString id;
    QString countryCode;
    QString phone;
    QString displayName;
    std::optional<QString> avatarUrl;
    QString role;
    std::optional<QString> ownerId;
    bool disabled = false;
};

// The account as the client sees it: the seven keys of its user record, absent values as null.
QJsonObject toJson(const UserRecord &user);

// Who reads a directory entry. Bots get no phone numbers: a bot's code runs wherever its owner
// put it, and a number is what lets someone reach a person outside this server.
enum class DirectoryReader
{
    Person,
    Bot
};

// How user lists and conversation members show an account, in snake case:
// {"id","display_name","phone","country_code","avatar_url","role","disabled" (1/0)}, without
// "phone" and "country_code" for a bot.
QJsonObject toDirectoryJson(const UserRecord &user, DirectoryReader reader);
