/*
 * Runs a prepared query and logs the database's error text if it fails.
 */
#include "sql_support.h"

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

} // namespace SqlSupport
