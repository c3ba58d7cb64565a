/*
 * Reads and changes accounts in the users table. The lookups that return records go through
 * find(), which owns the column list, and the callers supply only the rest of the statement.
 * Password hashes are kept out of UserRecord and are fetched by passwordHash() alone. Writes
 * report failure through their return value, after run() has logged it.
 */
#include "storage/user_repository.h"

#include "security/secrets.h"
#include "storage/sql_support.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace {

using SqlSupport::nullable;
using SqlSupport::optionalText;

bool run(QSqlQuery &query)
{
    return SqlSupport::exec(query, "users");
}

} // namespace

UserRepository::UserRepository(QSqlDatabase db) : m_db(std::move(db)) {}

// The text is appended to the SELECT as it is, so it must name the users table "u" and carry
// values only as placeholders listed in bindings. A failed query gives an empty list, the same as
// no match.
QList<UserRecord> UserRepository::find(const QString &fromWhereOrder,
                                       const QList<std::pair<QString, QString>> &bindings,
                                       int limit) const
{
    QSqlQuery query(m_db);
    query.prepare(u"SELECT u.id, u.country_code, u.phone, u.display_name, u.avatar_url, u.role, "
                  u"u.owner_id, u.disabled "_s +
                  fromWhereOrder);
    for (const auto &[name, value] : bindings)
        query.bindValue(name, value);
    QList<UserRecord> users;
    if (!run(query))
        return users;
    while (query.next() && (limit < 0 || users.size() < limit)) {
        // The indexes follow the column order in the SELECT above; adding or moving a column means
        // changing both.
        users.append(UserRecord{
            .id = query.value(0).toString(),
            .countryCode = query.value(1).toString(),
            .phone = query.value(2).toString(),
            .displayName = query.value(3).toString(),
            .avatarUrl = optionalText(query.value(4)),
            .role = query.value(5).toString(),
            .ownerId = optionalText(query.value(6)),
            .disabled = query.value(7).toBool(),
        });
    }
    return users;
}

std::optional<UserRecord>
UserRepository::findOne(const QString &where,
                        const QList<std::pair<QString, QString>> &bindings) const
{
    const QList<UserRecord> users = find(u"FROM users u WHERE "_s + where, bindings, 1);
    return users.isEmpty() ? std::nullopt : std::optional<UserRecord>(users.first());
}

QList<UserRecord> UserRepository::listAll() const
{
    // The comparison yields 0 for people and 1 for bots, which puts people first. The id settles
    // equal names, so the order is stable between calls.
    return find(u"FROM users u ORDER BY u.role = 'bot', u.display_name COLLATE NOCASE, u.id"_s, {});
}

QList<UserRecord> UserRepository::membersOf(const QString &conversationId) const
{
    // The rowid breaks ties between members who joined in the same millisecond or were added
    // together with one timestamp.
    return find(u"FROM conversation_members m JOIN users u ON u.id = m.user_id "
                u"WHERE m.conversation_id = :conversation ORDER BY m.joined_at, m.rowid"_s,
                {{u":conversation"_s, conversationId}});
}

std::optional<UserRecord> UserRepository::findById(const QString &id) const
{
    return findOne(u"u.id = :id"_s, {{u":id"_s, id}});
}

std::optional<UserRecord> UserRepository::findByPhone(const QString &countryCode,
                                                      const QString &phone) const
{
    return findOne(u"u.country_code = :cc AND u.phone = :phone"_s,
                   {{u":cc"_s, countryCode}, {u":phone"_s, phone}});
}

// An empty string stands for an unknown user, a failed query or a missing hash alike, so callers
// must treat it as having no usable password.
QString UserRepository::passwordHash(const QString &userId) const
{
    QSqlQuery query(m_db);
    query.prepare(u"SELECT password_hash FROM users WHERE id = :id"_s);
    query.bindValue(u":id"_s, userId);
    if (run(query) && query.next())
        return query.value(0).toString();
    return {};
}

UserRepository::CreateResult UserRepository::create(const NewUser &user, UserRecord *created)
{
    // A taken phone number or a taken caller-chosen id is reported as AlreadyExists. Generated ids
    // are not looked up, and whatever the INSERT itself rejects comes back as Failed.
    if (findByPhone(user.countryCode, user.phone) || (!user.id.isEmpty() && findById(user.id)))
        return CreateResult::AlreadyExists;

    const QString id = user.id.isEmpty() ? Secrets::newIdentifier() : user.id;
    QSqlQuery query(m_db);
    query.prepare(u"INSERT INTO users (id, country_code, phone, display_name, role, "
                  u"password_hash, created_at) VALUES (:id, :cc, :phone, :name, :role, :hash, "
                  u":now)"_s);
    query.bindValue(u":id"_s, id);
    query.bindValue(u":cc"_s, user.countryCode);
    query.bindValue(u":phone"_s, user.phone);
    query.bindValue(u":name"_s, user.displayName);
    query.bindValue(u":role"_s, user.role);
    query.bindValue(u":hash"_s, user.passwordHash);
    query.bindValue(u":now"_s, QDateTime::currentMSecsSinceEpoch());
    if (!run(query))
        return CreateResult::Failed;
    // The row is read back instead of copied from the input, so the result also holds the chosen
    // id and the columns the INSERT left to the database, such as disabled.
    if (created) {
        const auto stored = findById(id);
        if (!stored)
            return CreateResult::Failed;
        *created = *stored;
    }
    return CreateResult::Created;
}

bool UserRepository::updateProfile(const QString &userId, const ProfileChange &change)
{
    QStringList assignments;
    if (change.displayName)
        assignments << u"display_name = :name"_s;
    if (change.changeAvatar)
        assignments << u"avatar_url = :avatar"_s;
    // With nothing to change, the SET list would be empty and the SQL invalid, so this counts as
    // success without a query.
    if (assignments.isEmpty())
        return true;

    QSqlQuery query(m_db);
    // Only fixed fragments are joined here. Changing both fields gives "display_name = :name,
    // avatar_url = :avatar", and the bindings below repeat the same conditions so that each
    // placeholder present gets its value.
    query.prepare(u"UPDATE users SET "_s + assignments.join(u", "_s) + u" WHERE id = :id"_s);
    if (change.displayName)
        query.bindValue(u":name"_s, *change.displayName);
    if (change.changeAvatar)
        query.bindValue(u":avatar"_s, nullable(change.avatarUrl));
    query.bindValue(u":id"_s, userId);
    return run(query);
}

bool UserRepository::setPasswordHash(const QString &userId, const QString &passwordHash)
{
    QSqlQuery query(m_db);
    query.prepare(u"UPDATE users SET password_hash = :hash WHERE id = :id"_s);
    query.bindValue(u":hash"_s, passwordHash);
    query.bindValue(u":id"_s, userId);
    // The row count turns an unknown user into false. updateProfile() has no such check and
    // returns true for one.
    return run(query) && query.numRowsAffected() == 1;
}

bool UserRepository::setDisabled(const QString &userId, bool disabled)
{
    QSqlQuery query(m_db);
    query.prepare(u"UPDATE users SET disabled = :disabled WHERE id = :id"_s);
    query.bindValue(u":disabled"_s, disabled ? 1 : 0);
    query.bindValue(u":id"_s, userId);
    return run(query) && query.numRowsAffected() == 1;
}
