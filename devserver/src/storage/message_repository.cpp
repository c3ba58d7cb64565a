/*
 * Reads and writes the messages table through prepared statements. Full records come from one
 * shared SELECT and one row reader, while position() fetches just the sort key that a caller puts
 * into a MessagePage for page(). Order within a conversation is (created_at, seq), where seq
 * settles equal times. Deleting blanks a row but keeps it, so the reads that return records, and
 * both updates, filter on deleted_at.
 */
#include "storage/message_repository.h"

#include "security/secrets.h"
#include "storage/sql_support.h"

#include <QDateTime>

#include <algorithm>

using namespace Qt::StringLiterals;
using SqlSupport::nullable;
using SqlSupport::optionalInteger;
using SqlSupport::optionalText;

namespace {

bool run(QSqlQuery &query)
{
    return SqlSupport::exec(query, "messages");
}

// The LEFT JOIN keeps messages whose sender is gone; an inner join would drop them. readMessage()
// reads these columns by index, so a change to the list or its order must be made there as well.
// The trailing space lets callers append their WHERE directly.
const QString MessageSelect =
    u"SELECT m.id, m.conversation_id, m.sender_id, u.display_name, m.content, m.content_type, "
    u"m.media_url, m.media_name, m.media_mime, m.created_at, m.edited_at "
    u"FROM messages m LEFT JOIN users u ON u.id = m.sender_id "_s;

MessageRecord readMessage(const QSqlQuery &query)
{
    return MessageRecord{
        .id = query.value(0).toString(),
        .conversationId = query.value(1).toString(),
        .senderId = optionalText(query.value(2)),
        .senderName = optionalText(query.value(3)),
        .content = query.value(4).toString(),
        .contentType = query.value(5).toString(),
        .mediaUrl = optionalText(query.value(6)),
        .mediaName = optionalText(query.value(7)),
        .mediaMime = optionalText(query.value(8)),
        .createdAt = query.value(9).toLongLong(),
        .editedAt = optionalInteger(query.value(10)),
    };
}

} // namespace

MessageRepository::MessageRepository(QSqlDatabase db) : m_db(std::move(db)) {}

// The row is read back through find() instead of being built from the input, so the result carries
// the sender's current display name and the id and time chosen here. A refused insert, for example
// a duplicate id or an unknown conversation, gives nullopt.
std::optional<MessageRecord> MessageRepository::insert(const NewMessage &message)
{
    const QString id = message.id.isEmpty() ? Secrets::newIdentifier() : message.id;
    QSqlQuery query(m_db);
    query.prepare(u"INSERT INTO messages (id, conversation_id, sender_id, content, content_type, "
                  u"media_url, media_name, media_mime, created_at, edited_at) VALUES (:id, "
                  u":conversation, :sender, :content, :type, :url, :name, :mime, :at, :edited)"_s);
    query.bindValue(u":id"_s, id);
    query.bindValue(u":conversation"_s, message.conversationId);
    query.bindValue(u":sender"_s, message.senderId);
    query.bindValue(u":content"_s, message.content);
    query.bindValue(u":type"_s, message.contentType);
    query.bindValue(u":url"_s, nullable(message.mediaUrl));
    query.bindValue(u":name"_s, nullable(message.mediaName));
    query.bindValue(u":mime"_s, nullable(message.mediaMime));
    query.bindValue(u":at"_s, message.createdAt > 0 ? message.createdAt
                                                    : QDateTime::currentMSecsSinceEpoch());
    query.bindValue(u":edited"_s, message.editedAt ? QVariant(*message.editedAt) : QVariant());
    if (!run(query))
        return std::nullopt;
    return find(id);
}

std::optional<MessageRecord> MessageRepository::find(const QString &id) const
{
    QSqlQuery query(m_db);
    query.prepare(MessageSelect + u"WHERE m.id = :id AND m.deleted_at IS NULL"_s);
    query.bindValue(u":id"_s, id);
    if (run(query) && query.next())
        return readMessage(query);
    return std::nullopt;
}

// There is no deleted_at filter, so the id of a deleted message still works as an anchor. page()
// compares only time and seq, so it is for the caller to check that the returned conversation id
// is the one being paged.
std::optional<MessagePosition> MessageRepository::position(const QString &id) const
{
    QSqlQuery query(m_db);
    query.prepare(u"SELECT conversation_id, created_at, seq FROM messages WHERE id = :id"_s);
    query.bindValue(u":id"_s, id);
    if (run(query) && query.next())
        return MessagePosition{query.value(0).toString(), query.value(1).toLongLong(),
                               query.value(2).toLongLong()};
    return std::nullopt;
}

QList<MessageRecord> MessageRepository::page(const QString &conversationId,
                                             const MessagePage &page) const
{
    QString sql = MessageSelect + u"WHERE m.conversation_id = :conversation "
                                  u"AND m.deleted_at IS NULL "_s;
    // With an anchor at time 1000 and seq 7, a row at (1000, 6) or (999, 9) is older and one at
    // (1000, 8) is not. Comparing time alone would skip or repeat messages that share a
    // millisecond.
    if (page.before)
        sql += u"AND (m.created_at < :beforeAt OR (m.created_at = :beforeAt "
               u"AND m.seq < :beforeSeq)) "_s;
    if (page.after)
        sql += u"AND (m.created_at > :afterAt OR (m.created_at = :afterAt "
               u"AND m.seq > :afterSeq)) "_s;
    // Without `after` the page is cut from the newest end, then turned around.
    const bool newestFirst = !page.after;
    // For messages at times 1 to 5 and a limit of 2, no anchor selects 5 and 4, which are reversed
    // to 4, 5 at the end; with `after` at 2 the ascending order selects 3, 4 directly.
    sql += newestFirst ? u"ORDER BY m.created_at DESC, m.seq DESC LIMIT :limit"_s
                       : u"ORDER BY m.created_at ASC, m.seq ASC LIMIT :limit"_s;

    QSqlQuery query(m_db);
    query.prepare(sql);
    query.bindValue(u":conversation"_s, conversationId);
    // The anchor placeholders exist only when their clause was appended, so they are bound under
    // the same condition. The time appears twice in the clause but is bound once by name.
    if (page.before) {
        query.bindValue(u":beforeAt"_s, page.before->createdAt);
        query.bindValue(u":beforeSeq"_s, page.before->seq);
    }
    if (page.after) {
        query.bindValue(u":afterAt"_s, page.after->createdAt);
        query.bindValue(u":afterSeq"_s, page.after->seq);
    }
    query.bindValue(u":limit"_s, page.limit);
    QList<MessageRecord> messages;
    // A failed query returns an empty list, which the caller cannot tell from a page without
    // messages.
    if (!run(query))
        return messages;
    while (query.next())
        messages.append(readMessage(query));
    if (newestFirst)
        std::reverse(messages.begin(), messages.end());
    return messages;
}

bool MessageRepository::edit(const QString &id, const QString &content, qint64 editedAt)
{
    QSqlQuery query(m_db);
    query.prepare(u"UPDATE messages SET content = :content, edited_at = :at "
                  u"WHERE id = :id AND deleted_at IS NULL"_s);
    query.bindValue(u":content"_s, content);
    query.bindValue(u":at"_s, editedAt);
    query.bindValue(u":id"_s, id);
    // False covers a failed statement, an unknown id and a deleted message alike. SQLite counts
    // matched rows, so saving unchanged text still succeeds.
    return run(query) && query.numRowsAffected() == 1;
}

bool MessageRepository::markDeleted(const QString &id, qint64 deletedAt)
{
    // The text goes with the message; only the row's place in the order stays.
    QSqlQuery query(m_db);
    // The content becomes an empty string because its column is NOT NULL. A second delete matches
    // no row, so it returns false and the first deletion time stays.
    query.prepare(u"UPDATE messages SET deleted_at = :at, content = '', media_url = NULL, "
                  u"media_name = NULL, media_mime = NULL WHERE id = :id AND deleted_at IS NULL"_s);
    query.bindValue(u":at"_s, deletedAt);
    query.bindValue(u":id"_s, id);
    return run(query) && query.numRowsAffected() == 1;
}
