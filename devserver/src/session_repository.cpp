/*
 * Issues, checks and ends login sessions in the sessions table. create() returns the plain token
 * but stores only its hash, so authenticate() hashes what the client presents and looks that up.
 * The Session it returns carries the same hash, which is the value revoke() takes.
 */
#include "session_repository.h"

#include "logging.h"
#include "secrets.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

SessionRepository::SessionRepository(QSqlDatabase db) : m_db(std::move(db)) {}

QString SessionRepository::create(const QString &userId)
{
    const QString token = Secrets::newToken();
    QSqlQuery query(m_db);
    query.prepare(u"INSERT INTO sessions (token_hash, user_id, created_at) "
                  u"VALUES (:hash, :user, :now)"_s);
    query.bindValue(u":hash"_s, QString::fromLatin1(Secrets::tokenHash(token)));
    query.bindValue(u":user"_s, userId);
    query.bindValue(u":now"_s, QDateTime::currentMSecsSinceEpoch());
    if (!query.exec()) {
        qCWarning(lcDevServer) << "cannot store session:" << query.lastError().text();
        return {};
    }
    return token;
}

std::optional<Session> SessionRepository::authenticate(const QString &token) const
{
    if (token.isEmpty())
        return std::nullopt;
    // The lookup is by hash, so a timing difference could only reveal bits of a SHA-256 digest.
    const QByteArray hash = Secrets::tokenHash(token);
    QSqlQuery query(m_db);
    // The join on disabled = 0 makes a disabled account's tokens stop working even while their
    // rows still exist.
    query.prepare(u"SELECT s.user_id FROM sessions s JOIN users u ON u.id = s.user_id "
                  u"WHERE s.token_hash = :hash AND u.disabled = 0"_s);
    query.bindValue(u":hash"_s, QString::fromLatin1(hash));
    // A failed query and an unknown token look the same to the caller: not signed in.
    if (!query.exec() || !query.next())
        return std::nullopt;
    return Session{query.value(0).toString(), hash};
}

bool SessionRepository::revoke(const QByteArray &tokenHash)
{
    QSqlQuery query(m_db);
    query.prepare(u"DELETE FROM sessions WHERE token_hash = :hash"_s);
    query.bindValue(u":hash"_s, QString::fromLatin1(tokenHash));
    // True means the statement ran, even if no row matched.
    return query.exec();
}
