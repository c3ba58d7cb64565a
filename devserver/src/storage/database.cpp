#include "storage/database.h"

#include "security/private_files.h"
#include "storage/schema.h"

#include <QAtomicInt>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace {

QString nextConnectionName()
{
    // Qt keeps connections in a process-wide table, and adding a name again replaces the earlier
    // connection, so each Database needs its own. The counter hands out its old value: the first
    // name ends in 0, the next in 1.
    static QAtomicInt counter;
    return u"mivo-devserver-"_s + QString::number(counter.fetchAndAddRelaxed(1));
}

bool exec(QSqlDatabase &db, const QString &sql, QString *error)
{
    QSqlQuery query(db);
    if (query.exec(sql))
        return true;
    if (error)
        *error = query.lastError().text();
    return false;
}

} // namespace

Database::Database(QString filePath)
    : m_filePath(std::move(filePath)), m_connectionName(nextConnectionName())
{
}

Database::~Database()
{
    if (m_db.isOpen())
        m_db.close();
    // removeDatabase() expects that no handle to the connection is left, so the member is emptied
    // first.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

bool Database::open(QString *error)
{
    // SQLite gives the -wal and -shm files the database file's mode, so a file that is 0600
    // before SQLite first opens it keeps all three private.
    if (!QFile::exists(m_filePath)) {
        QFile created(m_filePath);
        if (created.open(QIODevice::WriteOnly))
            created.close();
    }
    PrivateFiles::restrictFile(m_filePath);

    m_db = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_connectionName);
    m_db.setDatabaseName(m_filePath);
    if (!m_db.open()) {
        if (error)
            *error = m_db.lastError().text();
        return false;
    }
    // WAL and a busy timeout let "user add" write while a server holds the same file open.
    for (const QString &pragma : {u"PRAGMA foreign_keys = ON"_s, u"PRAGMA journal_mode = WAL"_s,
                                  u"PRAGMA busy_timeout = 5000"_s}) {
        if (!exec(m_db, pragma, error))
            return false;
    }
    // Files an older server left with a wider mode.
    for (const char *suffix : {"-wal", "-shm"})
        PrivateFiles::restrictFile(m_filePath + QLatin1StringView(suffix));
    return migrate(error);
}

bool Database::migrate(QString *error)
{
    QSqlQuery versionQuery(m_db);
    if (!versionQuery.exec(u"PRAGMA user_version"_s) || !versionQuery.next()) {
        if (error)
            *error = versionQuery.lastError().text();
        return false;
    }
    const int current = versionQuery.value(0).toInt();
    versionQuery.finish();

    const auto &migrations = Schema::migrations();
    if (current > migrations.size()) {
        if (error)
            *error =
                u"database schema version %1 is newer than this server (%2)"_s.arg(current).arg(
                    migrations.size());
        return false;
    }
    // The stored version is also the index of the next migration: with three migrations, a new
    // file reports 0 and runs 0, 1 and 2, while a file at 2 runs only the last. The version number
    // commits together with its statements, so after a failure the next open resumes at the step
    // that failed.
    for (int version = current; version < migrations.size(); ++version) {
        if (!m_db.transaction()) {
            if (error)
                *error = m_db.lastError().text();
            return false;
        }
        for (const QString &statement : migrations[version]) {
            if (!exec(m_db, statement, error)) {
                m_db.rollback();
                return false;
            }
        }
        // PRAGMA takes no bound values; the number is ours, not input.
        if (!exec(m_db, u"PRAGMA user_version = "_s + QString::number(version + 1), error) ||
            !m_db.commit()) {
            m_db.rollback();
            return false;
        }
    }
    return true;
}

QString Database::metaValue(const QString &key) const
{
    QSqlQuery query(m_db);
    query.prepare(u"SELECT value FROM meta WHERE key = :key"_s);
    query.bindValue(u":key"_s, key);
    if (query.exec() && query.next())
        return query.value(0).toString();
    // A missing key and a failed query look the same to the caller: an empty string.
    return {};
}

bool Database::setMetaValue(const QString &key, const QString &value)
{
    QSqlQuery query(m_db);
    query.prepare(u"INSERT INTO meta (key, value) VALUES (:key, :value) "
                  u"ON CONFLICT (key) DO UPDATE SET value = excluded.value"_s);
    query.bindValue(u":key"_s, key);
    query.bindValue(u":value"_s, value);
    return query.exec();
}
