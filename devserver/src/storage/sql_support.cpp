/*
 * Runs queries with uniform failure logging and wraps a transaction in a scope. The m_open flag
 * decides whether the destructor still has something to roll back.
 */
#include "storage/sql_support.h"

#include "logging.h"

#include <QSqlError>

namespace SqlSupport {

bool exec(QSqlQuery &query, const char *what)
{
    if (query.exec())
        return true;
    qCWarning(lcDevServer) << what << "query failed:" << query.lastError().text();
    return false;
}

Transaction::Transaction(QSqlDatabase db) : m_db(std::move(db)), m_open(m_db.transaction())
{
    if (!m_open)
        qCWarning(lcDevServer) << "cannot start a transaction:" << m_db.lastError().text();
}

Transaction::~Transaction()
{
    if (m_open)
        m_db.rollback();
}

bool Transaction::commit()
{
    if (!m_open)
        return false;
    if (m_db.commit()) {
        // Clearing the flag keeps the destructor from rolling back after success, and makes a
        // second commit() return false.
        m_open = false;
        return true;
    }
    qCWarning(lcDevServer) << "cannot commit:" << m_db.lastError().text();
    return false; // still open: the destructor rolls back
}

} // namespace SqlSupport
