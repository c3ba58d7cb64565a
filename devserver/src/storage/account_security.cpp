/*
 * Groups repository calls into one transaction each for password changes and account disabling.
 * The steps are chained with &&, so the first failure skips the rest and commit() is reached only
 * after the others succeed.
 */
#include "storage/account_security.h"

#include "storage/session_repository.h"
#include "storage/sql_support.h"
#include "storage/user_repository.h"

AccountSecurity::AccountSecurity(QSqlDatabase db, UserRepository &users,
                                 SessionRepository &sessions)
    : m_db(std::move(db)), m_users(users), m_sessions(sessions)
{
}

bool AccountSecurity::changePassword(const QString &userId, const QString &passwordHash,
                                     const QByteArray &keepTokenHash)
{
    // The repositories must write through the same connection as m_db, or their changes fall
    // outside this transaction.
    SqlSupport::Transaction transaction(m_db);
    return transaction.isOpen() && m_users.setPasswordHash(userId, passwordHash) &&
           m_sessions.revokeAllOf(userId, keepTokenHash) && transaction.commit();
}

bool AccountSecurity::setDisabled(const QString &userId, bool disabled)
{
    SqlSupport::Transaction transaction(m_db);
    // Enabling skips the revocation, because !disabled is then already true.
    return transaction.isOpen() && m_users.setDisabled(userId, disabled) &&
           (!disabled || m_sessions.revokeAllOf(userId)) && transaction.commit();
}
