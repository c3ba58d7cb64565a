/*
 * Loads accounts from a JSON seed file into the database and then sets a flag in its metadata, all
 * within one transaction. A later run finds the flag and stops before it even opens the file. The
 * first entry that cannot be used ends the run and undoes the ones before it.
 */
#include "demo_seeder.h"

#include "database.h"
#include "json_fields.h"
#include "password_hasher.h"
#include "user_repository.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

using namespace Qt::StringLiterals;

namespace {
const QString SeededKey = u"demo_seeded"_s;
}

DemoSeeder::DemoSeeder(Database &database, UserRepository &users, const PasswordHasher &hasher)
    : m_database(database), m_users(users), m_hasher(hasher)
{
}

bool DemoSeeder::seedIfNeeded(const QString &seedFile, QString *error)
{
    if (!m_database.metaValue(SeededKey).isEmpty())
        return true;
    QFile file(seedFile);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = u"cannot read seed file %1: %2"_s.arg(seedFile, file.errorString());
        return false;
    }
    // The rollback below covers the accounts only if m_users writes through this same connection.
    QSqlDatabase db = m_database.connection();
    if (!db.transaction()) {
        *error = u"cannot start the seed transaction"_s;
        return false;
    }
    // The flag is written last: if the third of five users fails, the first two are rolled back
    // and the flag stays unset, so the next start tries again. *error must be empty on entry,
    // since an empty text here is taken to mean that setting the flag failed.
    if (!apply(file.readAll(), error) || !m_database.setMetaValue(SeededKey, u"1"_s)) {
        db.rollback();
        if (error->isEmpty())
            *error = u"cannot record that the seed was applied"_s;
        return false;
    }
    return db.commit();
}

bool DemoSeeder::apply(const QByteArray &seed, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(seed, &parseError);
    if (!document.isObject()) {
        *error = u"seed file is not a JSON object: %1"_s.arg(parseError.errorString());
        return false;
    }
    // A missing "users" key gives an empty array, so such a seed succeeds without accounts and is
    // still flagged as applied.
    const QJsonArray users = document.object().value(u"users"_s).toArray();
    for (const QJsonValue &value : users) {
        const QJsonObject entry = value.toObject();
        const auto countryCode = JsonFields::text(entry, u"countryCode"_s);
        const auto phone = JsonFields::text(entry, u"phone"_s);
        const auto password = JsonFields::text(entry, u"password"_s);
        const auto displayName = JsonFields::text(entry, u"displayName"_s);
        if (!countryCode || !phone || !password || !displayName) {
            *error = u"seed user needs countryCode, phone, password and displayName"_s;
            return false;
        }
        // A missing id is passed on as an empty string, while a missing or non-string role becomes
        // "member". The password is handed over only as a hash.
        NewUser user{
            .id = entry.value(u"id"_s).toString(),
            .countryCode = *countryCode,
            .phone = *phone,
            .displayName = *displayName,
            .role = entry.value(u"role"_s).toString(u"member"_s),
            .passwordHash = m_hasher.hash(*password),
        };
        // Any result but Created ends the whole seed, so no entry is skipped silently.
        if (m_users.create(user) != UserRepository::CreateResult::Created) {
            *error = u"cannot add seed user %1 %2"_s.arg(*countryCode, *phone);
            return false;
        }
    }
    return true;
}
