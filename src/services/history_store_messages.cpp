#include "history_store.h"

#include "history_sql.h"
#include "variant_or_null.h"

#include <QSet>
#include <QTimer>
#include <QVariantList>

#include <algorithm>

namespace mivo {

using namespace history_sql;

QList<Message> HistoryStore::newestMessages(const QString &conversationId, int limit) const
{
    writeGathered();
    QSqlQuery &query =
        prepared(u"SELECT " + messageColumns +
                 u" FROM messages WHERE conversation_id = ? ORDER BY created_at DESC, seq DESC "
                 u"LIMIT ?");
    query.bindValue(0, conversationId);
    query.bindValue(1, limit);
    return messagesOf(query);
}

QList<Message> HistoryStore::messagesBefore(const QString &conversationId, const QString &messageId,
                                            int limit) const
{
    writeGathered();
    QSqlQuery &query =
        prepared(u"SELECT " + messageColumns +
                 u" FROM messages WHERE conversation_id = ? AND (created_at, seq) < "
                 u"(SELECT created_at, seq FROM messages WHERE id = ? AND conversation_id = ?) "
                 u"ORDER BY created_at DESC, seq DESC LIMIT ?");
    query.bindValue(0, conversationId);
    query.bindValue(1, messageId);
    query.bindValue(2, conversationId);
    query.bindValue(3, limit);
    return messagesOf(query);
}

void HistoryStore::saveMessages(const QList<Message> &messages)
{
    if (messages.isEmpty())
        return;
    m_gathered.append(messages);
    if (!m_gatherTimer->isActive())
        m_gatherTimer->start();
}

void HistoryStore::writeGathered() const
{
    m_gatherTimer->stop();
    if (m_gathered.isEmpty() && m_gatheredMarks.isEmpty())
        return;
    const QList<Message> messages = std::exchange(m_gathered, {});
    const QHash<QString, ReadingMark> marks = std::exchange(m_gatheredMarks, {});
    Transaction transaction(database(m_connectionName));
    const bool wrote = messages.isEmpty() || (upsertMessages(messages) && trimKept(messages));
    if (!wrote || !writeMarks(marks))
        transaction.fail();
}

bool HistoryStore::upsertMessages(const QList<Message> &messages) const
{
    // The sequence breaks ties between equal times: the order in which messages arrived.
    // A message seen again keeps its place among equal times; a new one goes after them.
    QSqlQuery &upsert = prepared(QStringLiteral(
        "INSERT INTO messages (id, conversation_id, sender_id, sender_name, content, "
        "content_type, media_url, media_name, media_mime, created_at, edited_at, seq) VALUES "
        "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
        "ON CONFLICT(id) DO UPDATE SET conversation_id = excluded.conversation_id, sender_id = "
        "excluded.sender_id, sender_name = excluded.sender_name, content = excluded.content, "
        "content_type = excluded.content_type, media_url = excluded.media_url, media_name = "
        "excluded.media_name, media_mime = excluded.media_mime, created_at = "
        "excluded.created_at, edited_at = excluded.edited_at"));
    for (const Message &message : messages) {
        upsert.bindValue(0, message.id);
        upsert.bindValue(1, message.conversationId);
        upsert.bindValue(2, message.senderId);
        upsert.bindValue(3, variantOrNull(message.senderName));
        upsert.bindValue(4, message.content);
        upsert.bindValue(5, message.contentType);
        upsert.bindValue(6, variantOrNull(message.mediaUrl));
        upsert.bindValue(7, variantOrNull(message.mediaName));
        upsert.bindValue(8, variantOrNull(message.mediaMime));
        upsert.bindValue(9, message.createdAt);
        upsert.bindValue(10, variantOrNull(message.editedAt));
        const std::optional<qint64> seq = takeSeq();
        if (!seq)
            return false;
        upsert.bindValue(11, *seq);
        if (!exec(upsert))
            return false;
    }
    return true;
}

bool HistoryStore::trimKept(const QList<Message> &messages) const
{
    QStringList touched;
    for (const Message &message : messages) {
        if (!touched.contains(message.conversationId))
            touched.append(message.conversationId);
    }
    // Everything before the last message kept; (created_at, seq) orders the messages fully, and
    // with fewer kept than the limit the comparison is with NULL and removes nothing.
    QSqlQuery &trim = prepared(QStringLiteral(
        "DELETE FROM messages WHERE conversation_id = ? AND (created_at, seq) < (SELECT "
        "created_at, seq FROM messages WHERE conversation_id = ? ORDER BY created_at DESC, seq "
        "DESC LIMIT 1 OFFSET ?)"));
    for (const QString &conversationId : touched) {
        trim.bindValue(0, conversationId);
        trim.bindValue(1, conversationId);
        trim.bindValue(2, keptPerConversation - 1);
        if (!exec(trim))
            return false;
    }
    return true;
}

bool HistoryStore::orderTies(const QSqlDatabase &db, const QList<Message> &page)
{
    // Messages of one page that share a time take the page's order among themselves, using
    // the sequence numbers they already have, so a later page's edge finds them where the
    // server has them.
    QSqlQuery read(db);
    read.prepare(QStringLiteral("SELECT seq FROM messages WHERE id = ?"));
    QSqlQuery renumber(db);
    renumber.prepare(QStringLiteral("UPDATE messages SET seq = ? WHERE id = ?"));
    for (qsizetype first = 0; first < page.size();) {
        qsizetype end = first + 1;
        while (end < page.size() && page.at(end).createdAt == page.at(first).createdAt)
            ++end;
        if (end - first > 1) {
            QList<qint64> seqs;
            for (qsizetype i = first; i < end; ++i) {
                read.bindValue(0, page.at(i).id);
                if (!exec(read) || !read.next())
                    return false;
                seqs.append(read.value(0).toLongLong());
            }
            std::sort(seqs.begin(), seqs.end());
            for (qsizetype i = first; i < end; ++i) {
                renumber.bindValue(0, seqs.at(i - first));
                renumber.bindValue(1, page.at(i).id);
                if (!exec(renumber))
                    return false;
            }
        }
        first = end;
    }
    return true;
}

void HistoryStore::reconcileRun(const QString &conversationId, const MessageSpan &span,
                                const QList<Message> &page, const QSet<QString> &spared)
{
    writeGathered();
    QSqlDatabase db = database(m_connectionName);
    Transaction transaction(db);
    // An edge that is kept decides by its place; one that is not, by its time alone, and then
    // a message of the same time is outside (see SpanEdge).
    QString statement = QStringLiteral("SELECT id FROM messages WHERE conversation_id = ?");
    QVariantList values{conversationId};
    if (span.after) {
        statement += u" AND (created_at > ? OR (created_at = ? AND seq > IFNULL((SELECT seq "
                     u"FROM messages WHERE id = ? AND conversation_id = ?), "
                     u"9223372036854775807)))"_qs;
        values << span.after->createdAt << span.after->createdAt << span.after->id
               << conversationId;
    }
    if (span.before) {
        statement += u" AND (created_at < ? OR (created_at = ? AND seq < IFNULL((SELECT seq "
                     u"FROM messages WHERE id = ? AND conversation_id = ?), -1)))"_qs;
        values << span.before->createdAt << span.before->createdAt << span.before->id
               << conversationId;
    }
    QSqlQuery inside(db);
    inside.prepare(statement);
    for (qsizetype i = 0; i < values.size(); ++i)
        inside.bindValue(int(i), values.at(i));
    if (!exec(inside)) {
        transaction.fail();
        return;
    }
    QSet<QString> held;
    for (const Message &message : page)
        held.insert(message.id);
    QStringList gone;
    while (inside.next()) {
        const QString id = inside.value(0).toString();
        if (!held.contains(id) && !spared.contains(id))
            gone.append(id);
    }
    inside.finish();
    QSqlQuery remove(db);
    remove.prepare(QStringLiteral("DELETE FROM messages WHERE id = ?"));
    for (const QString &id : std::as_const(gone)) {
        remove.bindValue(0, id);
        if (!exec(remove)) {
            transaction.fail();
            return;
        }
    }
    if (!upsertMessages(page) || !orderTies(db, page) || !trimKept(page))
        transaction.fail();
}

void HistoryStore::updateMessage(const QString &messageId, const QString &content, qint64 editedAt)
{
    write(QStringLiteral("UPDATE messages SET content = ?, edited_at = ? WHERE id = ?"),
          {content, editedAt, messageId});
}

void HistoryStore::removeMessage(const QString &messageId)
{
    write(QStringLiteral("DELETE FROM messages WHERE id = ?"), {messageId});
}

void HistoryStore::forgetMessages(const QString &conversationId)
{
    write(QStringLiteral("DELETE FROM messages WHERE conversation_id = ?"), {conversationId});
}

namespace {

// The highest code point: a run of the text index that starts with a text lies between the
// text and the text followed by this.
const QString highest = QString(QChar(0xdbff)) + QChar(0xdfff);

// The ways the text index may have folded a character that LIKE takes as `c`: ASCII letters in
// either case, as both fold them; any other character is only ever itself to LIKE, and the
// index folds it by its own table of Unicode, which makes it one of these.
QStringList foldsOf(char32_t c)
{
    if (c < 0x80)
        return {QString(QChar(char16_t(c)).toLower())};
    QStringList folds;
    for (const char32_t folded : {c, QChar::toLower(c), QChar::toCaseFolded(c)}) {
        const QString text = QString::fromUcs4(&folded, 1);
        if (!folds.contains(text))
            folds << text;
    }
    return folds;
}

// The starts of the index's runs that may hold `characters`, in every way they may have been
// folded.
QStringList foldedStarts(const QList<uint> &characters)
{
    QStringList starts{QString()};
    for (const uint c : characters) {
        QStringList longer;
        for (const QString &start : std::as_const(starts)) {
            for (const QString &fold : foldsOf(c))
                longer << start + fold;
        }
        starts = longer;
    }
    return starts;
}

QString likePattern(const QString &needle)
{
    QString pattern = needle;
    pattern.replace(u'\\', u"\\\\"_qs).replace(u'%', u"\\%"_qs).replace(u'_', u"\\_"_qs);
    return u'%' + pattern + u'%';
}

} // namespace

QList<Message> HistoryStore::search(const QString &text,
                                    const std::optional<QString> &conversationId, int limit) const
{
    writeGathered();
    const QString needle = text.trimmed();
    if (needle.isEmpty() || limit <= 0)
        return {};
    const bool narrows = prepareSearch();
    const QSqlDatabase db = database(m_connectionName);
    const auto run = [](QSqlQuery &query, const QVariantList &values) {
        for (qsizetype i = 0; i < values.size(); ++i)
            query.bindValue(int(i), values.at(i));
        QList<Message> found;
        if (!exec(query))
            return found;
        while (query.next())
            found.append(messageFrom(query));
        return found;
    };

    // The index matches runs of three characters or more; characters, not UTF-16 units: two
    // emoji are too short for it.
    const QList<uint> characters = needle.toUcs4();
    if (m_hasTextIndex && characters.size() >= 3) {
        QSqlQuery query(db);
        query.prepare(u"SELECT " + prefixed(messageColumns, u"m.") +
                      u" FROM message_text JOIN messages m ON m.rowid = message_text.rowid "
                      u"WHERE message_text MATCH ?" +
                      (conversationId ? u" AND m.conversation_id = ?"_qs : QString()) +
                      u" ORDER BY m.created_at DESC, m.seq DESC LIMIT ?");
        // One quoted phrase: the text is matched as it is, never read as query syntax.
        QVariantList values{QString(u'"' + QString(needle).replace(u'"', u"\"\""_qs) + u'"')};
        if (conversationId)
            values << *conversationId;
        values << limit;
        return run(query, values);
    }

    // Shorter texts are looked for by LIKE. In one chat, its messages are read newest first
    // until enough are found: there are never more than the kept number of them.
    const QString pattern = likePattern(needle);
    if (conversationId) {
        QSqlQuery query(db);
        query.prepare(u"SELECT " + messageColumns +
                      u" FROM messages WHERE conversation_id = ? AND content LIKE ? ESCAPE '\\' "
                      u"ORDER BY created_at DESC, seq DESC LIMIT ?");
        return run(query, {*conversationId, pattern, limit});
    }
    // In all chats, the text index can point to the messages that may hold one or two
    // characters: a character anywhere but in the last two of a text begins one of its indexed
    // runs of three; a pair anywhere but at the end does too. The last two characters of each
    // text and its last one are indexed as LIKE folds them.
    QString candidates;
    QVariantList candidateValues;
    if (narrows && (characters.size() == 2 || (characters.size() == 1 && m_findsSingles))) {
        QStringList parts;
        for (const QString &start : foldedStarts(characters)) {
            parts << u"SELECT doc FROM temp.message_terms WHERE term >= ? AND term <= ?"_qs;
            // Runs are of three characters: the start, then the highest ones.
            candidateValues << start << QString(start + highest.repeated(3 - characters.size()));
        }
        if (characters.size() == 2) {
            parts << u"SELECT rowid FROM messages WHERE lower(substr(content, -2)) = lower(?)"_qs;
            candidateValues << needle;
        } else {
            parts << u"SELECT rowid FROM messages WHERE lower(substr(content, -2)) >= lower(?) "
                     u"AND lower(substr(content, -2)) <= lower(?) || ?"_qs
                  << u"SELECT rowid FROM messages WHERE lower(substr(content, -1)) = lower(?)"_qs;
            candidateValues << needle << needle << highest << needle;
        }
        candidates = parts.join(u" UNION ALL "_qs);
    }
    // When they are fewer than the newest messages read below, reading them is the shorter way.
    bool fewCandidates = false;
    if (!candidates.isEmpty()) {
        QSqlQuery count(db);
        count.prepare(u"SELECT count(*) FROM (" + candidates + u" LIMIT ?)");
        const QVariantList values = candidateValues + QVariantList{newestFirstWindow};
        for (qsizetype i = 0; i < values.size(); ++i)
            count.bindValue(int(i), values.at(i));
        fewCandidates = exec(count) && count.next() && count.value(0).toInt() < newestFirstWindow;
    }
    // Otherwise the newest messages are read first: a text as short as this is often in many
    // of them, and when those hold enough, they are the answer, as they are the newest. They
    // are read newest first down to the oldest of them, stopping once enough are found; with
    // fewer kept than that, there is no oldest of them, and the search below reads all.
    if (m_walksNewest && !fewCandidates) {
        QSqlQuery query(db);
        query.prepare(u"SELECT " + messageColumns +
                      u" FROM messages WHERE content LIKE ? ESCAPE '\\' AND (created_at, seq) "
                      u">= (SELECT created_at, seq FROM messages ORDER BY created_at DESC, seq "
                      u"DESC LIMIT 1 OFFSET ?) ORDER BY created_at DESC, seq DESC LIMIT ?");
        QList<Message> found = run(query, {pattern, newestFirstWindow - 1, limit});
        if (found.size() >= limit)
            return found;
    }
    // Too few there: the rest of the file too, through the messages the text index points to
    // where it can, else all of them.
    QSqlQuery query(db);
    if (!candidates.isEmpty()) {
        // Those messages alone are read, and LIKE decides among them exactly as the scan below
        // would.
        query.prepare(u"SELECT " + messageColumns + u" FROM messages m WHERE m.rowid IN (" +
                      candidates +
                      u") AND m.content LIKE ? ESCAPE '\\' ORDER BY m.created_at DESC, m.seq "
                      u"DESC LIMIT ?");
        return run(query, candidateValues + QVariantList{pattern, limit});
    }
    // Read in the file's order and sorted after: walking the newest-first index to the end would
    // visit the same messages in an order all over the file.
    query.prepare(u"SELECT " + messageColumns +
                  u" FROM messages m NOT INDEXED WHERE m.content LIKE ? ESCAPE '\\' ORDER BY "
                  u"m.created_at DESC, m.seq DESC LIMIT ?");
    return run(query, {pattern, limit});
}

} // namespace mivo
