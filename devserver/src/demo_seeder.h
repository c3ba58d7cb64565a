#pragma once

#include <QString>

class Database;
class PasswordHasher;
class UserRepository;

// Fills a new database with the demo accounts of a seed file, once per database: a flag in
// the meta table records that seeding happened, so deleted demo data does not come back.
//
// Seed format: {"users": [{"id", "countryCode", "phone", "password", "displayName", "role"}],
// "conversations": [...]}. "id" and "role" are optional; "conversations" is reserved.
class DemoSeeder
{
public:
    static constexpr const char *DefaultSeedFile = ":/mivo-devserver/seed/demo-users.json";

    DemoSeeder(Database &database, UserRepository &users, const PasswordHasher &hasher);

    // Returns false with a reason in *error when the seed cannot be read or applied.
    bool seedIfNeeded(const QString &seedFile, QString *error);

private:
    bool apply(const QByteArray &seed, QString *error);

    Database &m_database;
    UserRepository &m_users;
    const PasswordHasher &m_hasher;
};
