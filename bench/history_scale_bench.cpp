// The local history at its largest: 1,000 conversations each keeping 2,000 messages. Fills such a
// file (one transaction, prepared statements, texts of words and of Chinese), then reports
//   - search: the median answer of HistoryStore::search for a word, a Chinese word of two
//     characters, a longer Chinese text, one or two letters, one Chinese character and texts
//     found nowhere; beside each, the search as it was before (see OldSearch) on the same file
//     in the same run, and whether both return the same rows;
//   - start-up: opening the file and reading what a session reads from it at start (the list,
//     reading marks, drafts, users), against a file with the same list and no messages; and
//     the whole-table read of the next sequence number that opening did before it had an index;
//   - the file's size on disk.
// Driven by bench/history_scale.sh.
//   mivo-history-scale-bench DIR [conversations] [messages-per-conversation] [repetitions]
#include "conversation.h"
#include "history_store.h"
#include "message.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace mivo;

namespace {

const QString user = QStringLiteral("bench");
constexpr qint64 firstTime = 1'700'000'000'000;

double medianMs(int repetitions, const std::function<void()> &work)
{
    QList<double> times;
    for (int i = 0; i < repetitions; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times << timer.nsecsElapsed() / 1e6;
    }
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

QList<Conversation> conversationList(int count)
{
    QList<Conversation> list;
    for (int c = 0; c < count; ++c) {
        Conversation conversation;
        conversation.id = u"c" + QString::number(c);
        conversation.type = QStringLiteral("group");
        conversation.name = u"Group " + QString::number(c);
        conversation.lastMessage = QStringLiteral("see you");
        conversation.lastMessageAt = firstTime + c;
        list << conversation;
    }
    return list;
}

// Words of 3 to 9 letters, "meeting" among them, and Chinese words of two characters, "会议"
// among them; a quarter of the messages are Chinese, the rest English-like.
struct Texts
{
    QStringList words;
    QStringList chinese;
    QRandomGenerator random{20261218};

    Texts()
    {
        for (int i = 0; i < 2000; ++i) {
            QString word;
            const int length = 3 + int(random.bounded(7));
            for (int j = 0; j < length; ++j)
                word += QChar(u'a' + random.bounded(26));
            words << word;
        }
        words[0] = QStringLiteral("meeting");
        for (int i = 0; i < 3000; ++i)
            chinese << QString(QChar(0x4e00 + random.bounded(3000))) +
                           QChar(0x4e00 + random.bounded(3000));
        chinese[0] = QStringLiteral("会议");
    }

    QString next(int index)
    {
        QString text;
        if (index % 4 == 0) {
            const int count = 2 + int(random.bounded(8));
            for (int i = 0; i < count; ++i)
                text += chinese.at(random.bounded(int(chinese.size())));
        } else {
            const int count = 3 + int(random.bounded(13));
            for (int i = 0; i < count; ++i) {
                if (i)
                    text += u' ';
                text += words.at(random.bounded(int(words.size())));
            }
        }
        return text;
    }
};

bool fill(const QString &path, int conversations, int perConversation)
{
    const QString name = QStringLiteral("bench-fill");
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open() || !db.transaction())
            return false;
        // Filled faster than message by message: the text index is rebuilt once at the end, by
        // the store's own trigger statement, and the lookup indexes the store adds when missing
        // are made again when it next opens the file.
        QSqlQuery ddl(db);
        QString trigger;
        if (ddl.exec(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND "
                                    "name = 'message_text_insert'")) &&
            ddl.next())
            trigger = ddl.value(0).toString();
        for (const QString &statement :
             {QStringLiteral("DROP TRIGGER IF EXISTS message_text_insert"),
              QStringLiteral("DROP INDEX IF EXISTS messages_by_seq"),
              QStringLiteral("DROP INDEX IF EXISTS messages_by_ending")})
            ddl.exec(statement);
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral(
            "INSERT INTO messages (id, conversation_id, sender_id, sender_name, content, "
            "content_type, created_at, seq) VALUES (?, ?, ?, ?, ?, 'text', ?, ?)"));
        Texts texts;
        qint64 seq = 1;
        for (int c = 0; c < conversations && ok; ++c) {
            const QString conversationId = u"c" + QString::number(c);
            for (int m = 0; m < perConversation; ++m) {
                insert.bindValue(0, QString(conversationId + u'-' + QString::number(m)));
                insert.bindValue(1, conversationId);
                insert.bindValue(2, QString(u"u" + QString::number(m % 5)));
                insert.bindValue(3, QString(u"User " + QString::number(m % 5)));
                insert.bindValue(4, texts.next(m));
                insert.bindValue(5, firstTime + qint64(m) * 60'000 + c);
                insert.bindValue(6, seq++);
                if (!insert.exec()) {
                    std::fprintf(stderr, "fill: %s\n", qPrintable(insert.lastError().text()));
                    ok = false;
                    break;
                }
            }
        }
        insert = QSqlQuery();
        if (ok && !trigger.isEmpty())
            ok = ddl.exec(
                     QStringLiteral("INSERT INTO message_text(message_text) VALUES ('rebuild')")) &&
                 ddl.exec(trigger);
        ddl = QSqlQuery();
        ok = db.commit() && ok;
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// What a session reads from the file when it starts.
void startUp(const QString &directory)
{
    auto store = HistoryStore::open(directory, user);
    if (!store)
        qFatal("cannot open the history in %s", qPrintable(directory));
    const auto list = store->conversations();
    const auto marks = store->readingMarks();
    const auto drafts = store->drafts();
    const auto users = store->users();
    if (list.isEmpty())
        qFatal("no list kept");
    Q_UNUSED(marks);
    Q_UNUSED(drafts);
    Q_UNUSED(users);
}

qint64 sizeOnDisk(const QString &path)
{
    qint64 size = 0;
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        size += QFileInfo(path + suffix).size();
    return size;
}

// The search as it was before this file was tuned for size: the same statements, except that
// two characters were looked for by LIKE over every kept message, on a connection without a
// mapped file. Its own connection, on the same file, in the same run.
struct OldSearch
{
    QSqlDatabase db;
    explicit OldSearch(const QString &path)
    {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-old"));
        db.setDatabaseName(path);
        if (!db.open())
            qFatal("cannot open %s", qPrintable(path));
    }
    ~OldSearch()
    {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("bench-old"));
    }
    QStringList ids(const QString &text)
    {
        QSqlQuery query(db);
        if (text.size() >= 3) {
            query.prepare(QStringLiteral(
                "SELECT m.id FROM message_text JOIN messages m ON m.rowid = message_text.rowid "
                "WHERE message_text MATCH ? ORDER BY m.created_at DESC, m.seq DESC LIMIT 100"));
            query.bindValue(0, QString(u'"' + QString(text).replace(u'"', u"\"\""_qs) + u'"'));
        } else {
            QString pattern = text;
            pattern.replace(u'\\', u"\\\\"_qs).replace(u'%', u"\\%"_qs).replace(u'_', u"\\_"_qs);
            // The file had no index of all messages by time then: they were read in the file's
            // order and sorted.
            query.prepare(QStringLiteral("SELECT id FROM messages m NOT INDEXED WHERE m.content "
                                         "LIKE ? ESCAPE '\\' ORDER BY m.created_at DESC, m.seq "
                                         "DESC LIMIT 100"));
            query.bindValue(0, QString(u'%' + pattern + u'%'));
        }
        QStringList found;
        if (!query.exec())
            qFatal("old search: %s", qPrintable(query.lastError().text()));
        while (query.next())
            found << query.value(0).toString();
        return found;
    }
};

QStringList idsOf(const QList<Message> &messages)
{
    QStringList ids;
    for (const Message &m : messages)
        ids << m.id;
    return ids;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: %s DIR [conversations] [messages] [repetitions]\n",
                     qPrintable(args.at(0)));
        return 2;
    }
    const QDir work(args.at(1));
    const int conversations = args.value(2, QStringLiteral("1000")).toInt();
    const int perConversation = args.value(3, QStringLiteral("2000")).toInt();
    const int repetitions = args.value(4, QStringLiteral("15")).toInt();
    const QString full = work.filePath(QStringLiteral("full"));
    const QString listOnly = work.filePath(QStringLiteral("list-only"));
    const QList<Conversation> list = conversationList(conversations);

    QString fullPath;
    for (const QString &directory : {full, listOnly}) {
        auto store = HistoryStore::open(directory, user);
        if (!store)
            return 1;
        store->saveConversations(list);
        if (directory == full)
            fullPath = store->path();
    }
    if (!QFileInfo::exists(fullPath + u".filled")) {
        QElapsedTimer timer;
        timer.start();
        if (!fill(fullPath, conversations, perConversation))
            return 1;
        QFile marker(fullPath + u".filled");
        if (!marker.open(QIODevice::WriteOnly))
            return 1;
        std::printf("filled %d x %d messages in %.1f s\n", conversations, perConversation,
                    timer.elapsed() / 1000.0);
    }

    // Opened once first, so indexes a newer client adds are in place before anything is timed.
    startUp(full);
    startUp(listOnly);
    std::printf("file size: %.1f MiB kept, %.1f MiB with the list alone\n",
                sizeOnDisk(fullPath) / 1048576.0,
                sizeOnDisk(HistoryStore::pathFor(listOnly, user)) / 1048576.0);

    // Interleaved, so a busy moment of the machine spreads over both.
    QList<double> kept, empty;
    for (int i = 0; i < repetitions; ++i) {
        kept << medianMs(1, [&] { startUp(full); });
        empty << medianMs(1, [&] { startUp(listOnly); });
    }
    std::sort(kept.begin(), kept.end());
    std::sort(empty.begin(), empty.end());
    const double keptMs = kept.at(kept.size() / 2), emptyMs = empty.at(empty.size() / 2);
    std::printf("start-up (open + list, marks, drafts, users), median of %d:\n", repetitions);
    std::printf("  %d x %d messages kept  %8.2f ms\n", conversations, perConversation, keptMs);
    std::printf("  same list, no messages %8.2f ms   ratio %.2f\n", emptyMs, keptMs / emptyMs);
    {
        OldSearch old(fullPath);
        const double seqScan = medianMs(repetitions, [&] {
            QSqlQuery query(old.db);
            query.exec(QStringLiteral("SELECT IFNULL(MAX(seq), 0) + 1 FROM messages NOT INDEXED"));
            query.next();
        });
        std::printf("  the next sequence number read without its index: %.2f ms more\n", seqScan);
    }

    auto store = HistoryStore::open(full, user);
    OldSearch old(fullPath);
    std::printf("search, all chats, newest 100, median of %d (ms):\n", repetitions);
    std::printf("  %-22s %8s %6s %8s %6s %6s\n", "text", "search", "rows", "before", "ratio",
                "same");
    const QList<std::pair<const char *, QString>> needles = {
        {"word", QStringLiteral("meeting")},
        {"Chinese, 2 characters", QStringLiteral("会议")},
        {"Chinese, 4 characters", store->search(QStringLiteral("会议")).value(0).content.left(4)},
        {"no match, word", QStringLiteral("zqxjv")},
        {"no match, Chinese 2", QStringLiteral("北京")},
        {"two letters", QStringLiteral("ee")},
        {"two letters, any case", QStringLiteral("eE")},
        {"one letter", QStringLiteral("e")},
        {"one Chinese character", QStringLiteral("会")},
        {"no match, one letter", QStringLiteral("é")},
    };
    for (const auto &[label, needle] : needles) {
        QList<Message> found;
        QStringList before;
        // Interleaved, so a busy moment of the machine spreads over both.
        QList<double> now, then;
        for (int i = 0; i < repetitions; ++i) {
            now << medianMs(1, [&] { found = store->search(needle); });
            then << medianMs(1, [&] { before = old.ids(needle); });
        }
        std::sort(now.begin(), now.end());
        std::sort(then.begin(), then.end());
        const double nowMs = now.at(now.size() / 2), thenMs = then.at(then.size() / 2);
        std::printf("  %-22s %8.2f %6lld %8.2f %6.2f %6s\n", label, nowMs,
                    static_cast<long long>(found.size()), thenMs, nowMs / thenMs,
                    idsOf(found) == before ? "yes" : "NO");
    }
    return 0;
}
