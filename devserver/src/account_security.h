#pragma once

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>

class SessionRepository;
class UserRepository;

// Account changes that sign devices out. Each is one transaction, so a failure never leaves a
// new password with the old sessions still working.
class AccountSecurity
{
public:
    AccountSecurity(QSqlDatabase db, UserRepository &users, SessionRepository &sessions);

    // Sets the new password and ends every session of the account but `keepTokenHash`.
    bool changePassword(const QString &userId, const QString &passwordHash,
                        const QByteArray &keepTokenHash);

private:
    QSqlDatabase m_db;
    UserRepository &m_users;
    SessionRepository &m_sessions;
};
