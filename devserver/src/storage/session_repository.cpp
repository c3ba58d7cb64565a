/*
 * Stores login sessions keyed by a hash of their token, so the plain token exists only in what
 * create() hands back. authenticate() hashes the presented token, looks the row up through
 * findActive() and refreshes its last use through recordUse(). isActive() shares that lookup but
 * writes nothing, so polling it does not extend a session. Expiry is judged at read time from
 * last_used_at; an idle row stops matching but is not deleted here.
 */
#include "storage/session_repository.h"

#include "security/secrets.h"
#include "storage/sql_support.h"

#include <QDateTime>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace {

bool run(QSqlQuery &query)
{
    return SqlSupport::exec(query, "sessions");
}

qint64 milliseconds(std::chrono::milliseconds duration)
{
    return qint64(duration.count());
}

} // namespace

SessionRepository::SessionRepository(QSqlDatabase db) : m_db(std::move(db)) {}

QString SessionRepository::create(const QString &userId)
{
    // The token leaves this method only if the row was written; after a failed INSERT the caller
    // gets an empty string, which authenticate() rejects before any query.
    const QString token = Secrets::newToken();
    QSqlQuery query(m_db);
    query.prepare(u"INSERT INTO sessions (token_hash, user_id, created_at, last_used_at) "
                  u"VALUES (:hash, :user, :now, :now)"_s);
    query.bindValue(u":hash"_s, QString::fromLatin1(Secrets::tokenHash(token)));
    query.bindValue(u":user"_s, userId);
    // The placeholder occurs twice in the statement, so a new session counts as used at the moment
    // it is created.
    query.bindValue(u":now"_s, QDateTime::currentMSecsSinceEpoch());
    return run(query) ? token : QString();
}

std::optional<SessionRepository::ActiveSession>
SessionRepository::findActive(const QByteArray &tokenHash, qint64 now) const
{
    // The lookup is by hash, so a timing difference could only reveal bits of a SHA-256 digest.
    QSqlQuery query(m_db);
    // The join makes disabling an account cut off its sessions at once, without touching the rows.
    // Enabling it again revives those still within the idle limit.
    query.prepare(u"SELECT s.user_id, s.last_used_at FROM sessions s "
                  u"JOIN users u ON u.id = s.user_id "
                  u"WHERE s.token_hash = :hash AND u.disabled = 0 AND s.last_used_at >= :cutoff"_s);
    query.bindValue(u":hash"_s, QString::fromLatin1(tokenHash));
    // The limit is inclusive: 30 days are 2,592,000,000 ms, and a session last used exactly that
    // long ago still matches, while one a millisecond older does not.
    query.bindValue(u":cutoff"_s, now - milliseconds(IdleLifetime));
    if (!run(query) || !query.next())
        return std::nullopt;
    return ActiveSession{query.value(0).toString(), query.value(1).toLongLong()};
}

std::optional<Session> SessionRepository::authenticate(const QString &token)
{
    if (token.isEmpty())
        return std::nullopt;
    const QByteArray hash = Secrets::tokenHash(token);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const auto session = findActive(hash, now);
    if (!session)
        return std::nullopt;
    // With a one-minute interval, a use 59,999 ms after the recorded one is not written and one at
    // 60,000 ms is. The stored time can therefore lag by about a minute, which is negligible
    // against 30 days.
    if (now - session->lastUsedAt >= milliseconds(UseRecordInterval))
        recordUse(hash, now);
    return Session{session->userId, hash};
}

void SessionRepository::recordUse(const QByteArray &tokenHash, qint64 now)
{
    // A failed write is logged and otherwise ignored: the request itself is fine.
    QSqlQuery query(m_db);
    query.prepare(u"UPDATE sessions SET last_used_at = :now WHERE token_hash = :hash"_s);
    query.bindValue(u":now"_s, now);
    query.bindValue(u":hash"_s, QString::fromLatin1(tokenHash));
    run(query);
}

bool SessionRepository::isActive(const QByteArray &tokenHash) const
{
    return findActive(tokenHash, QDateTime::currentMSecsSinceEpoch()).has_value();
}

SessionRepository::RevokeResult SessionRepository::revoke(const QByteArray &tokenHash)
{
    QSqlQuery query(m_db);
    query.prepare(u"DELETE FROM sessions WHERE token_hash = :hash"_s);
    query.bindValue(u":hash"_s, QString::fromLatin1(tokenHash));
    if (!run(query))
        return RevokeResult::Failed;
    // The affected row count separates a session that was ended from one that was not there, since
    // the DELETE succeeds in both cases.
    return query.numRowsAffected() > 0 ? RevokeResult::Revoked : RevokeResult::NotFound;
}

bool SessionRepository::revokeAllOf(const QString &userId, const QByteArray &keep)
{
    QSqlQuery query(m_db);
    // An empty hash binds as NULL, and "<> NULL" would match nothing.
    query.prepare(u"DELETE FROM sessions WHERE user_id = :user "
                  u"AND token_hash <> COALESCE(:keep, '')"_s);
    query.bindValue(u":user"_s, userId);
    query.bindValue(u":keep"_s, QString::fromLatin1(keep));
    // True means the statement ran, even if the account had no other sessions to end.
    return run(query);
}
