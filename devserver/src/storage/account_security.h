#pragma once

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>

class SessionRepository;
class UserRepository;

// Account changes that sign devices out. Each is one transaction, so a failure never leaves a
// new password with the old sessions still working, nor a disabled account still signed in.
class AccountSecurity
{
public:
    AccountSecurity(QSqlDatabase db, UserRepository &users, SessionRepository &sessions);

    // Sets the new password and ends every session of the account but `keepTokenHash`.
    bool changePassword(const QString &userId, const QString &passwordHash,
                        const QByteArray &keepTokenHash);
    // Disabling ends all the account's sessions, so enabling it again means signing in anew.
    bool setDisabled(const QString &userId, bool disabled);

private:
    QSqlDatabase m_db;
    UserRepository &m_users;
    SessionRepository &m_sessions;
};
