/*
 * Keeps conversations and their memberships, and builds the summaries shown in a member's list.
 * create() writes the conversation row, then the member rows, and calls remove() if one of those
 * fails. A direct conversation also stores a key from directKey(), which findDirect() rebuilds to
 * look the pair up. find() and listFor() share select(), which appends their condition to
 * SummarySelect, while memberIds() and contactsOf() share userIds(). Query failures are logged
 * through run() and reach callers as false, nullopt or an empty list.
 */
#include "storage/conversation_repository.h"

#include "security/secrets.h"
#include "storage/message_record.h"
#include "storage/sql_support.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;
using SqlSupport::nullable;
using SqlSupport::optionalInteger;
using SqlSupport::optionalText;

namespace {

bool run(QSqlQuery &query)
{
    return SqlSupport::exec(query, "conversations");
}

// One row per conversation with its member count and newest message that is not deleted.
const QString SummarySelect = uR"(
    SELECT c.id, c.type, c.name, c.avatar_url, c.created_at,
           (SELECT COUNT(*) FROM conversation_members x WHERE x.conversation_id = c.id),
           last.content, last.content_type, last.media_name, last.created_at
    FROM conversations c
    LEFT JOIN messages last ON last.seq = (
        SELECT m.seq FROM messages m
        WHERE m.conversation_id = c.id AND m.deleted_at IS NULL
        ORDER BY m.created_at DESC, m.seq DESC LIMIT 1)
)"_s;

} // namespace

ConversationRepository::ConversationRepository(QSqlDatabase db) : m_db(std::move(db)) {}

// Sorting the ids makes the key independent of argument order: u2, u1 and u1, u2 both give
// ["u1","u2"]. The text is stored, so a change of format would stop findDirect() from matching
// existing rows.
QString ConversationRepository::directKey(const QString &userA, const QString &userB)
{
    // JSON keeps the two ids apart whatever characters they hold.
    const QJsonArray pair = userA < userB ? QJsonArray{userA, userB} : QJsonArray{userB, userA};
    return QString::fromUtf8(QJsonDocument(pair).toJson(QJsonDocument::Compact));
}

std::optional<QString> ConversationRepository::create(const NewConversation &conversation)
{
    const QString id = conversation.id.isEmpty() ? Secrets::newIdentifier() : conversation.id;
    const qint64 createdAt =
        conversation.createdAt > 0 ? conversation.createdAt : QDateTime::currentMSecsSinceEpoch();
    // Stays NULL for groups, and for a direct conversation without exactly two members, so
    // findDirect() cannot match such rows.
    QVariant key;
    if (conversation.type == u"direct"_s && conversation.memberIds.size() == 2)
        key = directKey(conversation.memberIds[0], conversation.memberIds[1]);

    QSqlQuery query(m_db);
    query.prepare(u"INSERT INTO conversations (id, type, name, direct_key, created_by, "
                  u"created_at) VALUES (:id, :type, :name, :key, :by, :at)"_s);
    query.bindValue(u":id"_s, id);
    query.bindValue(u":type"_s, conversation.type);
    query.bindValue(u":name"_s, nullable(conversation.name));
    query.bindValue(u":key"_s, key);
    query.bindValue(u":by"_s, conversation.createdBy);
    query.bindValue(u":at"_s, createdAt);
    if (!run(query))
        return std::nullopt;

    QSqlQuery member(m_db);
    // Prepared once and rebound for each member. OR IGNORE skips a row that breaks a uniqueness
    // rule instead of failing the whole creation.
    member.prepare(u"INSERT OR IGNORE INTO conversation_members (conversation_id, user_id, role, "
                   u"joined_at) VALUES (:conversation, :user, :role, :at)"_s);
    for (qsizetype i = 0; i < conversation.memberIds.size(); ++i) {
        member.bindValue(u":conversation"_s, id);
        member.bindValue(u":user"_s, conversation.memberIds[i]);
        member.bindValue(u":role"_s, i == 0 ? u"owner"_s : u"member"_s);
        // The members share one joined_at, so memberIds() needs its rowid tie-break to return them
        // in the order given here.
        member.bindValue(u":at"_s, createdAt);
        if (!run(member)) {
            // Deletes the conversation row written above, so it does not linger without its full
            // member list.
            remove(id);
            return std::nullopt;
        }
    }
    return id;
}

std::optional<QString> ConversationRepository::findDirect(const QString &userA,
                                                          const QString &userB) const
{
    QSqlQuery query(m_db);
    query.prepare(u"SELECT id FROM conversations WHERE direct_key = :key"_s);
    query.bindValue(u":key"_s, directKey(userA, userB));
    if (run(query) && query.next())
        return query.value(0).toString();
    return std::nullopt;
}

// `where` lands straight after the joins of SummarySelect, so it may open with a JOIN of its own,
// as listFor() does. It becomes SQL text and must not carry outside values; those go through
// `bindValue`.
QList<ConversationRecord> ConversationRepository::select(const QString &where,
                                                         const QString &bindName,
                                                         const QString &bindValue) const
{
    QSqlQuery query(m_db);
    query.prepare(SummarySelect + where);
    query.bindValue(bindName, bindValue);
    QList<ConversationRecord> result;
    if (!run(query))
        return result;
    while (query.next()) {
        ConversationRecord record{
            .id = query.value(0).toString(),
            .type = query.value(1).toString(),
            .name = optionalText(query.value(2)),
            .avatarUrl = optionalText(query.value(3)),
            .lastMessage = std::nullopt,
            .lastMessageAt = optionalInteger(query.value(9)),
            .memberCount = query.value(5).toInt(),
            .createdAt = query.value(4).toLongLong(),
        };
        // Column 9 is NULL when the LEFT JOIN found no undeleted message; the conversation is
        // still returned, just without a preview.
        if (record.lastMessageAt) {
            record.lastMessage = MessageRules::previewText(
                query.value(7).toString(), query.value(6).toString(), optionalText(query.value(8)));
        }
        result.append(record);
    }
    return result;
}

std::optional<ConversationRecord> ConversationRepository::find(const QString &id) const
{
    const auto found = select(u"WHERE c.id = :id"_s, u":id"_s, id);
    return found.isEmpty() ? std::nullopt : std::optional<ConversationRecord>(found.first());
}

QList<ConversationRecord> ConversationRepository::listFor(const QString &userId) const
{
    // A conversation without messages sorts by its creation time: one created at 300 with none
    // comes after one created at 100 whose last message is from 500. Equal times fall back to the
    // id, which keeps the order stable.
    return select(u"JOIN conversation_members me ON me.conversation_id = c.id "
                  u"WHERE me.user_id = :user "
                  u"ORDER BY COALESCE(last.created_at, c.created_at) DESC, c.id"_s,
                  u":user"_s, userId);
}

bool ConversationRepository::isMember(const QString &conversationId, const QString &userId) const
{
    QSqlQuery query(m_db);
    query.prepare(u"SELECT 1 FROM conversation_members "
                  u"WHERE conversation_id = :conversation AND user_id = :user"_s);
    query.bindValue(u":conversation"_s, conversationId);
    query.bindValue(u":user"_s, userId);
    // A failed query answers false, so an error denies membership rather than granting it.
    return run(query) && query.next();
}

// `sql` must select the user id as its first column and name its placeholder :key, which takes a
// user or a conversation id depending on the query.
QStringList ConversationRepository::userIds(const QString &sql,
                                            const QString &userOrConversation) const
{
    QSqlQuery query(m_db);
    query.prepare(sql);
    query.bindValue(u":key"_s, userOrConversation);
    QStringList ids;
    if (run(query)) {
        while (query.next())
            ids.append(query.value(0).toString());
    }
    return ids;
}

QStringList ConversationRepository::memberIds(const QString &conversationId) const
{
    return userIds(u"SELECT user_id FROM conversation_members WHERE conversation_id = :key "
                   u"ORDER BY joined_at, rowid"_s,
                   conversationId);
}

QStringList ConversationRepository::contactsOf(const QString &userId) const
{
    // Joins the membership table to itself: `me` gives the user's conversations, `other` the
    // people in them. DISTINCT lists someone once even when three conversations are shared.
    return userIds(u"SELECT DISTINCT other.user_id FROM conversation_members me "
                   u"JOIN conversation_members other ON other.conversation_id = me.conversation_id "
                   u"WHERE me.user_id = :key AND other.user_id <> me.user_id"_s,
                   userId);
}

bool ConversationRepository::addMember(const QString &conversationId, const QString &userId)
{
    QSqlQuery query(m_db);
    // The role is left to the column's default. A row skipped by OR IGNORE still counts as
    // success.
    query.prepare(u"INSERT OR IGNORE INTO conversation_members (conversation_id, user_id, "
                  u"joined_at) VALUES (:conversation, :user, :at)"_s);
    query.bindValue(u":conversation"_s, conversationId);
    query.bindValue(u":user"_s, userId);
    query.bindValue(u":at"_s, QDateTime::currentMSecsSinceEpoch());
    return run(query);
}

bool ConversationRepository::removeMember(const QString &conversationId, const QString &userId)
{
    QSqlQuery query(m_db);
    query.prepare(u"DELETE FROM conversation_members "
                  u"WHERE conversation_id = :conversation AND user_id = :user"_s);
    query.bindValue(u":conversation"_s, conversationId);
    query.bindValue(u":user"_s, userId);
    // True also when the user was not a member, since deleting no row is not an error.
    return run(query);
}

bool ConversationRepository::remove(const QString &conversationId)
{
    QSqlQuery query(m_db);
    query.prepare(u"DELETE FROM conversations WHERE id = :id"_s);
    query.bindValue(u":id"_s, conversationId);
    return run(query);
}

bool ConversationRepository::setLastRead(const QString &conversationId, const QString &userId,
                                         const QString &messageId)
{
    QSqlQuery query(m_db);
    // Changes an existing membership only; for a non-member no row matches and the result is still
    // true.
    query.prepare(u"UPDATE conversation_members SET last_read_message_id = :message "
                  u"WHERE conversation_id = :conversation AND user_id = :user"_s);
    query.bindValue(u":message"_s, messageId);
    query.bindValue(u":conversation"_s, conversationId);
    query.bindValue(u":user"_s, userId);
    return run(query);
}
