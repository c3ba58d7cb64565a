#include "history_store.h"

#include "client_log.h"
#include "decode_error.h"
#include "history_sql.h"
#include "server_address.h"
#include "variant_or_null.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QUrl>
#include <QVariant>

#include <algorithm>
#include <atomic>

namespace mivo {

using namespace history_sql;

namespace {

bool hasTable(const QSqlDatabase &db, const QString &name)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = ?"));
    query.bindValue(0, name);
    return exec(query) && query.next();
}

// A trigram index finds any run of three or more characters, in any script, ignoring case. The
// system's SQLite may lack it (it is a build option); searches then read the messages instead.
bool ensureTextIndex(const QSqlDatabase &db)
{
    if (hasTable(db, QStringLiteral("message_text")))
        return true;
    QSqlDatabase handle = db;
    Transaction transaction(handle);
    const QStringList statements = {
        QStringLiteral("CREATE VIRTUAL TABLE message_text USING fts5(content, content='messages', "
                       "content_rowid='rowid', tokenize='trigram')"),
        QStringLiteral("CREATE TRIGGER message_text_insert AFTER INSERT ON messages BEGIN "
                       "INSERT INTO message_text(rowid, content) VALUES (new.rowid, "
                       "new.content); END"),
        QStringLiteral("CREATE TRIGGER message_text_delete AFTER DELETE ON messages BEGIN "
                       "INSERT INTO message_text(message_text, rowid, content) VALUES "
                       "('delete', old.rowid, old.content); END"),
        QStringLiteral("CREATE TRIGGER message_text_update AFTER UPDATE OF content ON messages "
                       "BEGIN INSERT INTO message_text(message_text, rowid, content) VALUES "
                       "('delete', old.rowid, old.content); INSERT INTO message_text(rowid, "
                       "content) VALUES (new.rowid, new.content); END"),
        // Messages kept before the index existed.
        QStringLiteral("INSERT INTO message_text(message_text) VALUES ('rebuild')"),
    };
    for (const QString &statement : statements) {
        QSqlQuery query(db);
        query.prepare(statement);
        if (!query.exec()) {
            qCWarning(lcClient) << "local history without a text index:"
                                << query.lastError().text();
            transaction.fail();
            return false;
        }
    }
    return true;
}

// Indexes beside the schema's versions: made when missing, so a file of any version gets them,
// and one that lacks them still works, only slower. Without them the first write reads every kept
// message for the next sequence number, and a search for two characters does too. True when
// texts of two characters can be looked up through the text index.
bool ensureLookupIndexes(const QSqlDatabase &db, bool hasTextIndex)
{
    exec(db, QStringLiteral("CREATE INDEX IF NOT EXISTS messages_by_seq ON messages (seq)"));
    // The last two characters of each text, folded as LIKE folds them: the one place a text of
    // two characters can be that the text index cannot point to (see HistoryStore::search).
    const bool ending =
        exec(db, QStringLiteral("CREATE INDEX IF NOT EXISTS messages_by_ending ON messages "
                                "(lower(substr(content, -2)))"));
    return hasTextIndex && ending;
}

} // namespace

QString HistoryStore::pathFor(const QString &directory, const QString &userId,
                              const QString &server)
{
    const QString origin = serverOrigin(server);
    const QByteArray digest =
        QCryptographicHash::hash((origin + u'\n' + userId).toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(32);
    // The server's host and port stay readable in the name; the account is only a digest.
    QString host = QUrl(origin).host(QUrl::FullyEncoded);
    if (const int port = QUrl(origin).port(); port > 0)
        host += u'-' + QString::number(port);
    for (QChar &c : host)
        if (!c.isLetterOrNumber() && c != u'.' && c != u'-')
            c = u'_';
    const QString prefix = host.isEmpty() ? QStringLiteral("history-") : u"history-" + host + u'-';
    return QDir(directory).filePath(prefix + QString::fromLatin1(digest) + u".sqlite");
}

std::unique_ptr<HistoryStore> HistoryStore::open(const QString &directory, const QString &userId,
                                                 const QString &server)
{
    if (directory.isEmpty() || userId.isEmpty())
        return nullptr;
    if (!QDir().mkpath(directory))
        return nullptr;
    QFile::setPermissions(directory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString path = pathFor(directory, userId, server);
    {
        // Created before SQLite sees it, so it is never readable by others, not even briefly;
        // SQLite's journal files take the same permissions.
        QFile file(path);
        if (!file.exists() && !file.open(QIODevice::WriteOnly))
            return nullptr;
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    }

    static std::atomic<int> serial{0};
    const QString name = u"mivo-history-" + QString::number(++serial);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open()) {
            qCWarning(lcClient) << "local history cannot open:" << db.lastError().text();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            return nullptr;
        }
    }
    std::unique_ptr<HistoryStore> store(new HistoryStore(path, name));
    if (!store->migrate())
        return nullptr;
    return store;
}

void HistoryStore::remove(const QString &directory, const QString &userId, const QString &server)
{
    removeFiles(pathFor(directory, userId, server));
}

void HistoryStore::removeFiles(const QString &path)
{
    for (const QString &suffix :
         {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")})
        QFile::remove(path + suffix);
}

void HistoryStore::write(const QString &statement, const QVariantList &values)
{
    writeGathered();
    QSqlQuery &query = prepared(statement);
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values.at(i));
    exec(query);
}

QSqlQuery &HistoryStore::prepared(const QString &statement) const
{
    std::unique_ptr<QSqlQuery> &query = m_prepared[statement];
    if (!query) {
        query = std::make_unique<QSqlQuery>(database(m_connectionName));
        query->prepare(statement);
    }
    return *query;
}

HistoryStore::HistoryStore(QString path, QString connectionName)
    : m_path(std::move(path)), m_connectionName(std::move(connectionName)),
      m_gatherTimer(std::make_unique<QTimer>())
{
    // About a frame: a burst of arriving messages costs one transaction per frame, not one each.
    m_gatherTimer->setSingleShot(true);
    m_gatherTimer->setInterval(16);
    QObject::connect(m_gatherTimer.get(), &QTimer::timeout, m_gatherTimer.get(),
                     [this] { writeGathered(); });
}

HistoryStore::~HistoryStore()
{
    writeGathered();
    m_prepared.clear();
    {
        QSqlDatabase db = database(m_connectionName);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

bool HistoryStore::migrate()
{
    QSqlDatabase db = database(m_connectionName);
    // Short writes that do not wait for the disk on every commit, and readers never blocked.
    exec(db, QStringLiteral("PRAGMA journal_mode=WAL"));
    exec(db, QStringLiteral("PRAGMA synchronous=NORMAL"));

    QSqlQuery version(db);
    version.prepare(QStringLiteral("PRAGMA user_version"));
    if (!exec(version) || !version.next())
        return false;
    const int found = version.value(0).toInt();
    if (found > schemaVersion) {
        // Written by a newer version of the client: left alone, and not used.
        qCWarning(lcClient) << "local history is of a newer version:" << found;
        return false;
    }

    // Each step brings a file from the version before it to its own; a step is one transaction.
    static const QList<QStringList> steps = {
        {
            QStringLiteral("CREATE TABLE conversations (id TEXT PRIMARY KEY, position INTEGER "
                           "NOT NULL, type TEXT NOT NULL, name TEXT, avatar_url TEXT, "
                           "last_message TEXT, last_message_at INTEGER, display_name TEXT)"),
            QStringLiteral("CREATE TABLE messages (id TEXT PRIMARY KEY, conversation_id TEXT NOT "
                           "NULL, sender_id TEXT NOT NULL, sender_name TEXT, content TEXT NOT "
                           "NULL, content_type TEXT NOT NULL, media_url TEXT, media_name TEXT, "
                           "media_mime TEXT, created_at INTEGER NOT NULL, edited_at INTEGER, "
                           "seq INTEGER NOT NULL)"),
            QStringLiteral("CREATE INDEX messages_by_time ON messages (conversation_id, "
                           "created_at, seq)"),
        },
        // Version 2: search. The index itself is made below, where this SQLite can make one.
        {},
        {
            QStringLiteral("CREATE TABLE unsent (local_id TEXT PRIMARY KEY, conversation_id TEXT "
                           "NOT NULL, content TEXT NOT NULL, created_at INTEGER NOT NULL)"),
        },
        {
            QStringLiteral("CREATE TABLE users (position INTEGER PRIMARY KEY, json TEXT NOT NULL)"),
        },
        {
            QStringLiteral("CREATE TABLE reading_marks (conversation_id TEXT PRIMARY KEY, "
                           "seen_at INTEGER NOT NULL, unread INTEGER NOT NULL, draft TEXT NOT "
                           "NULL)"),
        },
        {
            QStringLiteral("ALTER TABLE unsent ADD COLUMN refused INTEGER NOT NULL DEFAULT 0"),
        },
    };
    for (int step = found; step < schemaVersion; ++step) {
        Transaction transaction(db);
        for (const QString &statement : steps.at(step)) {
            if (!exec(db, statement)) {
                transaction.fail();
                return false;
            }
        }
        if (!exec(db, QStringLiteral("PRAGMA user_version = %1").arg(step + 1))) {
            transaction.fail();
            return false;
        }
    }

    m_hasTextIndex = ensureTextIndex(db);
    m_findsPairs = ensureLookupIndexes(db, m_hasTextIndex);
    // The last character of each text, folded as LIKE folds them, for texts of one character.
    m_findsSingles = exec(db, QStringLiteral("CREATE INDEX IF NOT EXISTS messages_by_last ON "
                                             "messages (lower(substr(content, -1)))"));
    // Every kept message, newest first: a short text found in many messages is answered from
    // the newest of them, without reading the rest (see HistoryStore::search).
    m_walksNewest = exec(db, QStringLiteral("CREATE INDEX IF NOT EXISTS messages_by_newest ON "
                                            "messages (created_at, seq)"));
    // Nothing else is read here: a start reads the list and the marks, and what only writes or
    // searches need (the next sequence number, the mapped file, the terms of the text index) is
    // read when first needed, so the kept messages cost the start nothing.
    return true;
}

std::optional<qint64> HistoryStore::takeSeq() const
{
    if (!m_nextSeq) {
        QSqlQuery last(database(m_connectionName));
        last.prepare(QStringLiteral("SELECT IFNULL(MAX(seq), 0) + 1 FROM messages"));
        if (!exec(last) || !last.next())
            return std::nullopt;
        m_nextSeq = last.value(0).toLongLong();
    }
    return (*m_nextSeq)++;
}

bool HistoryStore::prepareSearch() const
{
    if (m_searchPrepared)
        return m_findsPairs;
    m_searchPrepared = true;
    const QSqlDatabase db = database(m_connectionName);
    // A search visits messages all over the file; mapped, it reads them without a system call
    // each. The pages are the file's, shared and given back under pressure, not this process's.
    // Mapped here rather than at opening: mapping and unmapping the whole file costs a start
    // that never searches.
    exec(db, QStringLiteral("PRAGMA mmap_size=1073741824"));
    // The terms of the text index with the messages they occur in; this connection's alone.
    m_findsPairs =
        m_findsPairs &&
        exec(db, QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS temp.message_terms USING "
                                "fts5vocab(main, message_text, instance)"));
    return m_findsPairs;
}

QHash<QString, ReadingMark> HistoryStore::readingMarks() const
{
    writeGathered();
    QSqlQuery query(database(m_connectionName));
    query.prepare(QStringLiteral("SELECT conversation_id, seen_at, unread FROM reading_marks"));
    QHash<QString, ReadingMark> marks;
    if (!exec(query))
        return marks;
    while (query.next()) {
        marks.insert(query.value(0).toString(),
                     ReadingMark{query.value(1).toLongLong(), query.value(2).toInt()});
    }
    return marks;
}

void HistoryStore::saveReadingMark(const QString &conversationId, const ReadingMark &mark)
{
    m_gatheredMarks.insert(conversationId, mark);
    if (!m_gatherTimer->isActive())
        m_gatherTimer->start();
}

bool HistoryStore::writeMarks(const QHash<QString, ReadingMark> &marks) const
{
    if (marks.isEmpty())
        return true;
    // A conversation's mark and draft share a row; each write leaves the other as it is.
    QSqlQuery &upsert = prepared(
        QStringLiteral("INSERT INTO reading_marks (conversation_id, seen_at, unread, draft) "
                       "VALUES (?, ?, ?, '') ON CONFLICT (conversation_id) DO UPDATE SET "
                       "seen_at = excluded.seen_at, unread = excluded.unread"));
    for (auto mark = marks.cbegin(); mark != marks.cend(); ++mark) {
        upsert.bindValue(0, mark.key());
        upsert.bindValue(1, mark->seenAt);
        upsert.bindValue(2, mark->unread);
        if (!exec(upsert))
            return false;
    }
    return true;
}

QHash<QString, QString> HistoryStore::drafts() const
{
    QSqlQuery query(database(m_connectionName));
    query.prepare(
        QStringLiteral("SELECT conversation_id, draft FROM reading_marks WHERE draft != ''"));
    QHash<QString, QString> drafts;
    if (!exec(query))
        return drafts;
    while (query.next())
        drafts.insert(query.value(0).toString(), query.value(1).toString());
    return drafts;
}

void HistoryStore::saveDraft(const QString &conversationId, const QString &text)
{
    write(QStringLiteral("INSERT INTO reading_marks (conversation_id, seen_at, unread, draft) "
                         "VALUES (?, 0, 0, ?) ON CONFLICT (conversation_id) DO UPDATE SET "
                         "draft = excluded.draft"),
          // A null text would be bound as NULL.
          {conversationId, text.isNull() ? QStringLiteral("") : text});
}

QList<Conversation> HistoryStore::conversations() const
{
    QSqlQuery query(database(m_connectionName));
    query.prepare(QStringLiteral("SELECT id, type, name, avatar_url, last_message, "
                                 "last_message_at, display_name FROM conversations ORDER BY "
                                 "position"));
    QList<Conversation> list;
    if (!exec(query))
        return list;
    while (query.next()) {
        Conversation conversation;
        conversation.id = query.value(0).toString();
        conversation.type = query.value(1).toString();
        conversation.name = optionalText(query.value(2));
        conversation.avatarUrl = optionalText(query.value(3));
        conversation.lastMessage = optionalText(query.value(4));
        conversation.lastMessageAt = optionalNumber(query.value(5));
        conversation.displayName = optionalText(query.value(6));
        list.append(conversation);
    }
    return list;
}

void HistoryStore::saveConversations(const QList<Conversation> &conversations)
{
    QSqlDatabase db = database(m_connectionName);
    Transaction transaction(db);
    if (!exec(db, QStringLiteral("DELETE FROM conversations"))) {
        transaction.fail();
        return;
    }
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT OR REPLACE INTO conversations (id, position, type, "
                                  "name, avatar_url, last_message, last_message_at, "
                                  "display_name) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    int position = 0;
    for (const Conversation &conversation : conversations) {
        insert.bindValue(0, conversation.id);
        insert.bindValue(1, position++);
        insert.bindValue(2, conversation.type);
        insert.bindValue(3, variantOrNull(conversation.name));
        insert.bindValue(4, variantOrNull(conversation.avatarUrl));
        insert.bindValue(5, variantOrNull(conversation.lastMessage));
        insert.bindValue(6, variantOrNull(conversation.lastMessageAt));
        insert.bindValue(7, variantOrNull(conversation.displayName));
        if (!exec(insert)) {
            transaction.fail();
            return;
        }
    }
}

QList<UnsentMessage> HistoryStore::unsent() const
{
    QSqlQuery query(database(m_connectionName));
    query.prepare(QStringLiteral("SELECT local_id, conversation_id, content, created_at, refused "
                                 "FROM unsent ORDER BY created_at, rowid"));
    QList<UnsentMessage> waiting;
    if (!exec(query))
        return waiting;
    while (query.next())
        waiting.append({query.value(0).toString(), query.value(1).toString(),
                        query.value(2).toString(), query.value(3).toLongLong(),
                        query.value(4).toBool()});
    return waiting;
}

void HistoryStore::saveUnsent(const UnsentMessage &message)
{
    // Updated in place: the row keeps its place among texts written in the same millisecond.
    write(QStringLiteral("INSERT INTO unsent (local_id, conversation_id, content, created_at, "
                         "refused) VALUES (?, ?, ?, ?, ?) ON CONFLICT (local_id) DO UPDATE SET "
                         "content = excluded.content, refused = excluded.refused"),
          {message.localId, message.conversationId, message.content, message.createdAt,
           int(message.refused)});
}

void HistoryStore::removeUnsent(const QString &localId)
{
    write(QStringLiteral("DELETE FROM unsent WHERE local_id = ?"), {localId});
}

QList<Contact> HistoryStore::users() const
{
    QSqlQuery query(database(m_connectionName));
    query.prepare(QStringLiteral("SELECT json FROM users ORDER BY position"));
    QList<Contact> users;
    if (!exec(query))
        return users;
    // Earlier versions kept each user as the server sent it; a contact is written in a form
    // that reads back the same way, so both kinds of row read alike.
    while (query.next()) {
        const QJsonDocument document = QJsonDocument::fromJson(query.value(0).toByteArray());
        try {
            if (!document.isObject())
                throw DecodeError(QStringLiteral("not an object"));
            users.append(Contact::fromJson(document.object()));
        } catch (const DecodeError &failure) {
            qCWarning(lcClient) << "kept user dropped:" << failure.what();
        }
    }
    return users;
}

void HistoryStore::saveUsers(const QList<Contact> &users)
{
    QSqlDatabase db = database(m_connectionName);
    Transaction transaction(db);
    if (!exec(db, QStringLiteral("DELETE FROM users"))) {
        transaction.fail();
        return;
    }
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO users (position, json) VALUES (?, ?)"));
    int position = 0;
    for (const Contact &user : users) {
        insert.bindValue(0, position++);
        insert.bindValue(1, QString::fromUtf8(user.toJson()));
        if (!exec(insert)) {
            transaction.fail();
            return;
        }
    }
}

} // namespace mivo
