#pragma once

#include <QJsonObject>
#include <QString>

class Database;
class PasswordHasher;
class UserRepository;

// Fills a new database with the demo data of a seed file, once per database: a flag in the
// meta table records that seeding happened, so deleted demo data does not come back.
//
// Seed format:
//   "users": [{"id"?, "countryCode", "phone", "password", "displayName", "role"?}]
//   "bots": [{"id"?, "owner", "displayName", "webhookUrl"?}] (token and secret are generated)
//   "conversations": [{"id"?, "type", "name"?, "members": [user ids],
//       "messages": [{"from", "minutesAgo", "content"?, "contentType"?, "mediaUrl"?,
//                     "mediaName"?, "mediaMime"?, "editedMinutesAgo"?}]}]
// Times count back from the moment of seeding, so the demo history always looks recent.
class DemoSeeder
{
public:
    static constexpr const char *DefaultSeedFile = ":/mivo-devserver/seed/demo-users.json";

    DemoSeeder(Database &database, UserRepository &users, const PasswordHasher &hasher);

    // Returns false with a reason in *error when the seed cannot be read or applied.
    bool seedIfNeeded(const QString &seedFile, QString *error);

private:
    bool apply(const QByteArray &seed, QString *error);
    bool addUsers(const QJsonArray &users, QString *error);
    bool addBots(const QJsonArray &bots, QString *error);
    bool addConversations(const QJsonArray &conversations, qint64 now, QString *error);

    Database &m_database;
    UserRepository &m_users;
    const PasswordHasher &m_hasher;
};
