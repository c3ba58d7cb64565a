#pragma once

// What the parts of the local history share: its connection, statements and row readers.
// Internal to the history store's own files.

#include "client_log.h"
#include "message.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <optional>

namespace mivo::history_sql {

inline QSqlDatabase database(const QString &connectionName)
{
    return QSqlDatabase::database(connectionName, false);
}

inline std::optional<QString> optionalText(const QVariant &value)
{
    return value.isNull() ? std::nullopt : std::optional(value.toString());
}

inline std::optional<qint64> optionalNumber(const QVariant &value)
{
    return value.isNull() ? std::nullopt : std::optional(value.toLongLong());
}

inline bool exec(QSqlQuery &query)
{
    if (query.exec())
        return true;
    qCWarning(lcClient) << "local history:" << query.lastError().text()
                        << query.lastQuery().left(60);
    return false;
}

inline bool exec(const QSqlDatabase &db, const QString &statement)
{
    QSqlQuery query(db);
    query.prepare(statement);
    return exec(query);
}

// One transaction that commits when it goes out of scope, unless told it failed.
class Transaction
{
public:
    explicit Transaction(QSqlDatabase db) : m_db(std::move(db)) { m_open = m_db.transaction(); }
    ~Transaction()
    {
        if (!m_open)
            return;
        if (m_failed)
            m_db.rollback();
        else
            m_db.commit();
    }
    void fail() { m_failed = true; }

private:
    QSqlDatabase m_db;
    bool m_open = false;
    bool m_failed = false;
};

inline const QString messageColumns = QStringLiteral(
    "id, conversation_id, sender_id, sender_name, content, content_type, media_url, media_name, "
    "media_mime, created_at, edited_at");

// "a, b" as "m.a, m.b", for a query that joins another table with columns of the same names.
inline QString prefixed(const QString &columns, QStringView prefix)
{
    QStringList names = columns.split(u", "_qs);
    for (QString &name : names)
        name.prepend(prefix);
    return names.join(u", "_qs);
}

inline Message messageFrom(const QSqlQuery &row)
{
    Message message;
    message.id = row.value(0).toString();
    message.conversationId = row.value(1).toString();
    message.senderId = row.value(2).toString();
    message.senderName = optionalText(row.value(3));
    message.content = row.value(4).toString();
    message.contentType = row.value(5).toString();
    message.mediaUrl = optionalText(row.value(6));
    message.mediaName = optionalText(row.value(7));
    message.mediaMime = optionalText(row.value(8));
    message.createdAt = row.value(9).toLongLong();
    message.editedAt = optionalNumber(row.value(10));
    return message;
}

inline QList<Message> messagesOf(QSqlQuery &query)
{
    QList<Message> messages;
    if (!exec(query))
        return messages;
    while (query.next())
        messages.append(messageFrom(query));
    query.finish();
    // Read newest first to apply the limit; handed out oldest first.
    std::reverse(messages.begin(), messages.end());
    return messages;
}

} // namespace mivo::history_sql
