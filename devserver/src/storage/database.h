#pragma once

#include <QSqlDatabase>
#include <QString>

// Owns one SQLite connection and brings its schema up to date. Repositories borrow the
// connection; they must be gone before the Database is destroyed.
class Database
{
public:
    explicit Database(QString filePath);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Opens (creating the file if needed) and applies pending migrations.
    bool open(QString *error);

    QSqlDatabase connection() const { return m_db; }
    QString filePath() const { return m_filePath; }

    QString metaValue(const QString &key) const;
    bool setMetaValue(const QString &key, const QString &value);

private:
    bool migrate(QString *error);

    QString m_filePath;
    QString m_connectionName;
    QSqlDatabase m_db;
};
