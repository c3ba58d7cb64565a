// The account's local history file: where it goes, who may read it, what it keeps and in which
// order, and what it does with a file it does not understand.
#include "history_store.h"
#include "message_builder.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace mivo;

namespace {

// The text is derived from the id, so "m1" reads "text of m1": each message has content of its
// own, and a search for "text of" finds every message whose text was not changed afterwards.
Message message(const QString &id, qint64 createdAt, const QString &conversationId = u"c1"_qs)
{
    return test::aMessage(id)
        .in(conversationId)
        .from(u"u1"_qs)
        .at(createdAt)
        .saying(u"text of "_qs + id);
}

// "b@2" is message b of time 2 in chat c1; "b@2*" the same message as edited on the server;
// "b@2/c2" one of chat c2.
Message timed(const QString &token)
{
    // The star is taken out of a copy before splitting, so "d@4*" gives id "d" and time 4, while
    // the token itself keeps the star for the check further down. "x@3/c2" splits into "x@3" and
    // chat "c2". A token without "@" would get time 0, as value(1) is then an empty text.
    const QStringList parts = QString(token).remove(u'*').split(u'/');
    const QStringList idAndTime = parts.at(0).split(u'@');
    Message m = message(idAndTime.at(0), idAndTime.value(1).toLongLong(),
                        parts.size() > 1 ? parts.at(1) : u"c1"_qs);
    if (token.contains(u'*'))
        m.content = u"edited"_qs;
    return m;
}

QList<Message> timedList(const QString &tokens)
{
    QList<Message> all;
    // Skipping empty parts makes an empty text an empty list. Without it, "" would yield one token
    // and so a message with an empty id.
    for (const QString &token : tokens.split(u' ', Qt::SkipEmptyParts))
        all << timed(token);
    return all;
}

// An empty token becomes no edge at all, which leaves that side of the span open. Otherwise the
// edge is made from a whole message, so it carries a place in the order and not only an id.
std::optional<SpanEdge> edge(const QString &token)
{
    if (token.isEmpty())
        return std::nullopt;
    return SpanEdge::at(timed(token));
}

QStringList ids(const QList<Message> &messages)
{
    QStringList all;
    for (const Message &m : messages)
        all << m.id;
    return all;
}

// Runs statements on a history file directly, as another version of the client would have;
// the first failure's text, or empty when all ran.
QString onFile(const QString &path, const QStringList &statements, int *userVersion = nullptr)
{
    // The connection and the query live in an inner block because Qt wants no object using a
    // connection when removeDatabase is called. The failure text is kept outside, so it outlives
    // them.
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_qs, u"raw"_qs);
        db.setDatabaseName(path);
        if (!db.open())
            failure = db.lastError().text();
        QSqlQuery query(db);
        for (const QString &statement : statements) {
            // Once something has failed, including the opening, the remaining statements are
            // skipped, so the text returned is that of the first failure and not of one that
            // followed from it.
            if (failure.isEmpty() && !query.exec(statement))
                failure = query.lastError().text();
        }
        // The version is read after the statements have run, so it shows what they left. The
        // caller's variable is written only on success; on failure it keeps the value it had.
        if (failure.isEmpty() && userVersion) {
            if (query.exec(u"PRAGMA user_version"_qs) && query.next())
                *userVersion = query.value(0).toInt();
            else
                failure = query.lastError().text();
        }
        // Assigning an empty query lets go of the last statement, which would otherwise still hold
        // the database when it is closed.
        query = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(u"raw"_qs);
    return failure;
}

// The ids of the messages holding `text` as LIKE finds them reading every kept message, newest
// first: what a search must answer, whatever way it takes.
QStringList scanned(const QString &path, const QString &text, const QString &inChat)
{
    QStringList found;
    {
        // This connection has a name of its own, apart from "raw", and reads the file beside the
        // store's. It sees only what the store has already written, so callers must make the store
        // write first.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_qs, u"scan"_qs);
        db.setDatabaseName(path);
        if (!db.open())
            return {u"cannot open"_qs};
        QSqlQuery scan(db);
        QString pattern = text.trimmed(); // as the search takes it
        // The backslash has to be doubled first: done last, it would also double the ones put
        // before "%" and "_", and those would be wildcards again. "100%_" becomes "100\%\_", which
        // LIKE then matches character by character.
        pattern.replace(u'\\', u"\\\\"_qs).replace(u'%', u"\\%"_qs).replace(u'_', u"\\_"_qs);
        // LIKE in SQLite ignores case for ASCII letters only, so "ok" finds "bOk" but "é" does not
        // find "É". Messages of equal time are ordered by seq, the later one first, so the order
        // is exact and can be compared as a list.
        scan.prepare(u"SELECT id FROM messages WHERE content LIKE ? ESCAPE '\\' AND "
                     u"(? = '' OR conversation_id = ?) ORDER BY created_at DESC, seq DESC"_qs);
        scan.addBindValue(QString(u'%' + pattern + u'%'));
        // A null text would be bound as NULL, which equals nothing.
        const QString chat = inChat.isEmpty() ? QStringLiteral("") : inChat;
        // Bound twice, once for each placeholder: the first turns the chat condition off when the
        // text is empty, the second names the chat.
        scan.addBindValue(chat);
        scan.addBindValue(chat);
        if (!scan.exec())
            return {scan.lastError().text()};
        while (scan.next())
            found << scan.value(0).toString();
        scan = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(u"scan"_qs);
    return found;
}

} // namespace

// QTest calls the private slots in the order they are declared and runs a test once for each row
// that the slot of the same name ending in _data adds. Each test opens its store in a temporary
// directory of its own, so none depends on what another left behind.
class TestHistoryStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fileIsTheOwnersAndNamedByAHash();
    void conversationsKeepTheirOrderAndFields();
    void messagesInOrderWithPaging();
    void onlyTheNewestAreKept();
    void editsAndDeletions();
    void savedMessagesReachTheFileWithinAFrame();
    void aPageDecidesTheSpanItCovers_data();
    void aPageDecidesTheSpanItCovers();
    void reopenedFileKeepsEverything();
    void aNewerFileIsLeftAlone();
    void aFileOfTheFirstVersionIsBroughtUpToDate();
    void usersKeptAsTheServerSentThemStillRead();
    void marksAndDraftsLeaveEachOtherAlone();
    void search_data();
    void search();
    void shortSearchFindsWhatAScanFinds_data();
    void shortSearchFindsWhatAScanFinds();
    void shortSearchBeyondTheNewest_data();
    void shortSearchBeyondTheNewest();
    void searchFollowsEditsAndDeletions();
    void unsentTextsWaitInOrder();
};

void TestHistoryStore::fileIsTheOwnersAndNamedByAHash()
{
    QTemporaryDir dir;
    // A user id that would climb out of the directory if it were used as a file name. The file
    // must still lie directly in "mivo", and its name must not show the id.
    const QString hostile = u"../../etc/passwd"_qs;
    // The "mivo" directory does not exist yet, so open has to create it.
    auto store = HistoryStore::open(dir.filePath(u"mivo"_qs), hostile);
    QVERIFY(store);
    const QFileInfo file(store->path());
    QCOMPARE(file.absolutePath(), QFileInfo(dir.filePath(u"mivo"_qs)).absoluteFilePath());
    QVERIFY(!file.fileName().contains(u"passwd"));
    // Masking leaves only the bits of group and others, and none may be set. The owner's bits are
    // not looked at.
    QCOMPARE(file.permissions() &
                 (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());
    QVERIFY(HistoryStore::pathFor(dir.path(), u"alice"_qs) !=
            HistoryStore::pathFor(dir.path(), u"bob"_qs));

    // The store is let go first, so that no open connection holds the file when it is removed. The
    // static exists below asks the disk again, as a QFileInfo object may answer from what it
    // remembered.
    store.reset();
    HistoryStore::remove(dir.filePath(u"mivo"_qs), hostile);
    QVERIFY(!QFileInfo::exists(file.filePath()));
    // An empty user id gives no store rather than a file shared by whoever has no id.
    QVERIFY(!HistoryStore::open(dir.path(), QString()));
}

void TestHistoryStore::conversationsKeepTheirOrderAndFields()
{
    QTemporaryDir dir;
    auto store = HistoryStore::open(dir.path(), u"alice"_qs);
    QVERIFY(store);
    Conversation direct;
    direct.id = u"d"_qs;
    direct.displayName = u"Bob 李"_qs;
    direct.lastMessage = u"hi"_qs;
    direct.lastMessageAt = 1700000000123;
    Conversation group;
    group.id = u"g"_qs;
    group.type = u"group"_qs;
    group.name = u"Trip"_qs;
    group.avatarUrl = u"/uploads/a.png"_qs;

    // The group comes first although only the direct chat has a last message time, so the order
    // read back must be the one given and not one worked out from the times.
    store->saveConversations({group, direct});
    QCOMPARE(store->conversations(), (QList<Conversation>{group, direct}));
    // Saving a list replaces the one before: the group is not in the second list, so it must be
    // gone from the file.
    store->saveConversations({direct});
    QCOMPARE(store->conversations(), QList<Conversation>{direct});
}

void TestHistoryStore::messagesInOrderWithPaging()
{
    QTemporaryDir dir;
    auto store = HistoryStore::open(dir.path(), u"alice"_qs);
    // Out of order, two at the same time, one in another chat.
    store->saveMessages({message(u"m3"_qs, 30), message(u"m1"_qs, 10), message(u"m2a"_qs, 20),
                         message(u"m2b"_qs, 20), message(u"x"_qs, 25, u"c2"_qs)});
    Message edited = message(u"m1"_qs, 10);
    edited.editedAt = 99;
    edited.mediaUrl = u"/u/f"_qs;
    store->saveMessages({edited}); // seen again: replaced, not moved

    const QList<Message> newest = store->newestMessages(u"c1"_qs, 10);
    QCOMPARE(ids(newest), (QStringList{u"m1"_qs, u"m2a"_qs, u"m2b"_qs, u"m3"_qs}));
    QCOMPARE(newest.first(), edited);
    // The limit counts from the newest end, yet the answer runs oldest first: of m1, m2a, m2b and
    // m3 the last two remain, in that order.
    QCOMPARE(ids(store->newestMessages(u"c1"_qs, 2)), (QStringList{u"m2b"_qs, u"m3"_qs}));
    // The anchor itself is left out. m2a has the same time as m2b but was saved before it, so it
    // still counts as earlier; comparing times alone would lose it.
    QCOMPARE(ids(store->messagesBefore(u"c1"_qs, u"m2b"_qs, 10)),
             (QStringList{u"m1"_qs, u"m2a"_qs}));
    // With a limit, the messages nearest the anchor are returned: m2b, not m1. That is what lets a
    // reader page backwards without gaps.
    QCOMPARE(ids(store->messagesBefore(u"c1"_qs, u"m3"_qs, 1)), QStringList{u"m2b"_qs});
    QVERIFY(store->messagesBefore(u"c1"_qs, u"unknown"_qs, 10).isEmpty());
    QVERIFY(store->messagesBefore(u"c1"_qs, u"x"_qs, 10).isEmpty()); // another chat's id
}

void TestHistoryStore::onlyTheNewestAreKept()
{
    QTemporaryDir dir;
    auto store = HistoryStore::open(dir.path(), u"alice"_qs);
    QList<Message> many;
    // Ids and times rise together from m0, with 100 more messages than a chat may keep. The oldest
    // hundred, m0 to m99, must go, which makes m100 the first one left.
    for (int i = 0; i < HistoryStore::keptPerConversation + 100; ++i)
        many << message(u"m"_qs + QString::number(i), i);
    store->saveMessages(many);
    store->saveMessages({message(u"other"_qs, 1, u"c2"_qs)});

    // The limit asked for must not be below the number kept per chat, or the size compared next
    // would show the limit and not what was kept.
    const QList<Message> kept = store->newestMessages(u"c1"_qs, 100000);
    QCOMPARE(kept.size(), HistoryStore::keptPerConversation);
    QCOMPARE(kept.first().id, u"m100"_qs);
    // The limit on kept messages holds for each chat by itself: "other" has time 1, older than
    // anything left in c1, and still stays.
    QCOMPARE(store->newestMessages(u"c2"_qs, 10).size(), 1);
}

void TestHistoryStore::editsAndDeletions()
{
    QTemporaryDir dir;
    auto store = HistoryStore::open(dir.path(), u"alice"_qs);
    store->saveMessages({message(u"m1"_qs, 1), message(u"m2"_qs, 2)});
    store->updateMessage(u"m1"_qs, u"changed"_qs, 42);
    store->removeMessage(u"m2"_qs);
    // Updating an id that is not kept must change nothing. If it added a row, the list below would
    // hold more than m1.
    store->updateMessage(u"gone"_qs, u"nothing"_qs, 1);

    const QList<Message> left = store->newestMessages(u"c1"_qs, 10);
    QCOMPARE(ids(left), QStringList{u"m1"_qs});
    QCOMPARE(left.first().content, u"changed"_qs);
    QCOMPARE(left.first().editedAt, std::optional<qint64>(42));
}

void TestHistoryStore::savedMessagesReachTheFileWithinAFrame()
{
    QTemporaryDir dir;
    auto store = HistoryStore::open(dir.path(), u"alice"_qs);
    store->saveMessages({message(u"m1"_qs, 1)});
    store->saveMessages({message(u"m2"_qs, 2)});
    store->saveReadingMark(u"c1"_qs, ReadingMark{2, 1});
    // Nothing else asks the store: the end of the frame writes them.
    QTest::qWait(100);
    const QString path = HistoryStore::pathFor(dir.path(), u"alice"_qs);
    int messages = 0;
    int marks = 0;
    {
        // The file is read through a connection of its own, because asking the store would itself
        // make it write what it had gathered and hide a write that never came.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_qs, u"raw"_qs);
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        if (query.exec(u"SELECT COUNT(*) FROM messages"_qs) && query.next())
            messages = query.value(0).toInt();
        // The condition checks the value as well as the row: the mark saved above has 1 as its
        // second number.
        if (query.exec(u"SELECT COUNT(*) FROM reading_marks WHERE unread = 1"_qs) && query.next())
            marks = query.value(0).toInt();
        query = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(u"raw"_qs);
    // Compared only after the connection is gone, since a failing QCOMPARE returns at once and
    // would leave "raw" registered for the next test that uses that name.
    QCOMPARE(messages, 2);
    QCOMPARE(marks, 1);
}

void TestHistoryStore::aPageDecidesTheSpanItCovers_data()
{
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QString>("after");  // empty: from the first message
    QTest::addColumn<QString>("before"); // empty: up to the newest
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("spared");
    QTest::addColumn<QString>("expected"); // what c1 keeps afterwards, oldest first

    // The span runs from b with no upper end. c lies inside and is not in the page, so it goes; d
    // is replaced by its edited form; a is older than the edge and stays. x has a time inside the
    // span but belongs to c2.
    QTest::newRow("newest page: deleted and edited inside, older kept stay")
        << "a@1 b@2 c@3 d@4 x@3/c2"
        << "b@2"
        << ""
        << "b@2 d@4*" << QStringList() << "a@1 b@2 d@4*";
    // x lies inside the open upper end and is missing from the page, which would normally delete
    // it. Being named as spared keeps it, after c by its time.
    QTest::newRow("newest page: an arrival it lacks is spared")
        << "a@1 b@2 x@9"
        << "b@2"
        << ""
        << "b@2 c@3" << QStringList{u"x"_qs} << "a@1 b@2 c@3 x@9";
    // With both edges open the whole chat is covered, so a and b go and only the page's c remains.
    QTest::newRow("a page that is the whole chat") << "a@1 b@2"
                                                   << ""
                                                   << ""
                                                   << "c@3" << QStringList() << "c@3";
    // c lies between b and e and is not in the page, so it is deleted. e is missing from the page
    // too, but as the upper edge it is outside the span and stays, as does a below the lower edge.
    QTest::newRow("older page: only between its first message and the anchor")
        << "a@1 b@2 c@3 d@4 e@5"
        << "b@2"
        << "e@5"
        << "b@2 d@4" << QStringList() << "a@1 b@2 d@4 e@5";
    // All four share time 5, so only the order they were saved in tells them apart. b stands
    // between a and d and is deleted; d, the upper edge, stays. Going by time alone could not
    // separate them.
    QTest::newRow("an edge of the same time decides by its place")
        << "a@5 b@5 c@5 d@5"
        << "a@5"
        << "d@5"
        << "a@5 c@5" << QStringList() << "a@5 c@5 d@5";
    // x is not kept, so it has no place among the messages of time 5, and nothing tells whether a
    // comes before or after it. a is therefore not deleted, and x is put after it.
    QTest::newRow("same time as an edge not kept: left to the next page")
        << "a@5 b@6"
        << "x@5"
        << ""
        << "x@5 b@6" << QStringList() << "a@5 x@5 b@6";
    // b was saved before a, but the page has a first. The messages have to be put in the page's
    // order, not merely left where they stood.
    QTest::newRow("a page orders messages of one time as the server does")
        << "b@5 a@5"
        << ""
        << ""
        << "a@5 b@5 c@5" << QStringList() << "a@5 b@5 c@5";
}

void TestHistoryStore::aPageDecidesTheSpanItCovers()
{
    QFETCH(QString, kept);
    QFETCH(QString, after);
    QFETCH(QString, before);
    QFETCH(QString, page);
    QFETCH(QStringList, spared);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    auto store = HistoryStore::open(dir.path(), u"alice"_qs);
    store->saveMessages(timedList(kept));

    // The spared ids are passed as a set; the two edges form one argument, lower first, and either
    // may be open.
    store->reconcileRun(u"c1"_qs, {edge(after), edge(before)}, timedList(page),
                        QSet<QString>(spared.begin(), spared.end()));

    // Whole messages are compared, not only ids, so a token with a star also checks that the
    // edited text replaced the kept one.
    QCOMPARE(store->newestMessages(u"c1"_qs, 100), timedList(expected));
    // Another chat's messages are never inside.
    QCOMPARE(store->newestMessages(u"c2"_qs, 100).size(), kept.count(u"/c2"_qs));
}

void TestHistoryStore::reopenedFileKeepsEverything()
{
    QTemporaryDir dir;
    {
        auto store = HistoryStore::open(dir.path(), u"alice"_qs);
        // Nothing reads these before the block ends, so destroying the store must write what it
        // still holds. Both have time 5, so their order can come back only from the sequence kept
        // in the file.
        store->saveMessages({message(u"m1"_qs, 5), message(u"m2"_qs, 5)});
    }
    auto store = HistoryStore::open(dir.path(), u"alice"_qs);
    QVERIFY(store);
    store->saveMessages({message(u"m3"_qs, 5)}); // after the others at the same time
    QCOMPARE(ids(store->newestMessages(u"c1"_qs, 10)), (QStringList{u"m1"_qs, u"m2"_qs, u"m3"_qs}));
    Contact u2;
    u2.user.id = u"u2"_qs;
    Contact u1;
    u1.user.id = u"u1"_qs;
    store->saveUsers({u2, u1});
    // u2 is saved before u1, so sorting by id would fail here: users come back in the order they
    // were given.
    QCOMPARE(store->users(), (QList<Contact>{u2, u1}));
    // Another account on the same device has its own file.
    auto other = HistoryStore::open(dir.path(), u"bob"_qs);
    QVERIFY(other->newestMessages(u"c1"_qs, 10).isEmpty());
}

void TestHistoryStore::aNewerFileIsLeftAlone()
{
    QTemporaryDir dir;
    const QString path = HistoryStore::pathFor(dir.path(), u"alice"_qs);
    // SQLite creates the file on opening, and it holds nothing but a version one above what this
    // client knows. That alone must make open refuse it.
    const QString failure =
        onFile(path, {u"PRAGMA user_version = %1"_qs.arg(HistoryStore::schemaVersion + 1)});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    QVERIFY(!HistoryStore::open(dir.path(), u"alice"_qs));
    QVERIFY(QFileInfo::exists(path));
}

void TestHistoryStore::aFileOfTheFirstVersionIsBroughtUpToDate()
{
    QTemporaryDir dir;
    const QString path = HistoryStore::pathFor(dir.path(), u"alice"_qs);
    // The first version's file, as that version wrote it.
    const QString written = onFile(
        path, {u"CREATE TABLE conversations (id TEXT PRIMARY KEY, position INTEGER NOT NULL, "
               "type TEXT NOT NULL, name TEXT, avatar_url TEXT, last_message TEXT, "
               "last_message_at INTEGER, display_name TEXT)"_qs,
               u"CREATE TABLE messages (id TEXT PRIMARY KEY, conversation_id TEXT NOT NULL, "
               "sender_id TEXT NOT NULL, sender_name TEXT, content TEXT NOT NULL, content_type "
               "TEXT NOT NULL, media_url TEXT, media_name TEXT, media_mime TEXT, created_at "
               "INTEGER NOT NULL, edited_at INTEGER, seq INTEGER NOT NULL)"_qs,
               u"CREATE INDEX messages_by_time ON messages (conversation_id, created_at, seq)"_qs,
               u"INSERT INTO conversations VALUES ('c1', 0, 'group', 'Trip', NULL, 'see you', "
               "5, NULL)"_qs,
               u"INSERT INTO messages VALUES ('m1', 'c1', 'u1', NULL, 'Dinner on Friday?', "
               "'text', NULL, NULL, NULL, 5, NULL, 1)"_qs,
               u"PRAGMA user_version = 1"_qs});
    QVERIFY2(written.isEmpty(), qPrintable(written));

    auto store = HistoryStore::open(dir.path(), u"alice"_qs);
    QVERIFY(store);
    QCOMPARE(store->conversations().size(), 1);
    QCOMPARE(ids(store->newestMessages(u"c1"_qs, 10)), QStringList{u"m1"_qs});
    // What the older version kept is found by the new search, and new messages follow on.
    QCOMPARE(ids(store->search(u"dinner"_qs)), QStringList{u"m1"_qs});
    // Two characters, found only at the very end of "Dinner on Friday?", so the messages already
    // in the file must also serve the search for short texts.
    QCOMPARE(ids(store->search(u"y?"_qs)), QStringList{u"m1"_qs});
    store->saveMessages({message(u"m2"_qs, 6)});
    QCOMPARE(ids(store->newestMessages(u"c1"_qs, 10)), (QStringList{u"m1"_qs, u"m2"_qs}));
    // Closed before the version is read, so the connection below looks at a file that nobody else
    // has open.
    store.reset();

    int version = 0;
    // With no statements to run, onFile only opens the file and reads its version.
    const QString read = onFile(path, {}, &version);
    QVERIFY2(read.isEmpty(), qPrintable(read));
    QCOMPARE(version, HistoryStore::schemaVersion);
}

void TestHistoryStore::usersKeptAsTheServerSentThemStillRead()
{
    // Earlier versions kept each user as the server's answer had it; a row that no longer
    // reads as a user is left out, and the others still show.
    QTemporaryDir dir;
    const QString path = HistoryStore::pathFor(dir.path(), u"alice"_qs);
    // Opened and closed once only to have the tables made, so that the rows below can be inserted
    // straight into users.
    HistoryStore::open(dir.path(), u"alice"_qs).reset();
    const QString written = onFile(
        path,
        {
            uR"(INSERT INTO users VALUES (0, '{"id":"bob","display_name":"Bob","phone":"555",)"
            uR"("country_code":"+1","avatar_url":"/a.png","role":"bot","owner_id":"alice","disabled":1}'))"_qs,
            uR"(INSERT INTO users VALUES (1, '{"id":5}'))"_qs,
            uR"(INSERT INTO users VALUES (2, 'not json'))"_qs,
            uR"(INSERT INTO users VALUES (3, '{"id":"carol"}'))"_qs,
        });
    QVERIFY2(written.isEmpty(), qPrintable(written));

    auto store = HistoryStore::open(dir.path(), u"alice"_qs);
    const QList<Contact> users = store->users();
    // Row 1 has a number as its id and row 2 is not JSON, so both are left out. Rows 0 and 3
    // remain, bob before carol.
    QCOMPARE(users.size(), 2);
    const Contact &bob = users[0];
    QCOMPARE(bob.user.displayName, u"Bob"_qs);
    // The one display_name in the row fills both the user's own name and the contact's.
    QCOMPARE(bob.displayName, std::optional<QString>(u"Bob"_qs));
    QCOMPARE(bob.user.countryCode, u"+1"_qs);
    QCOMPARE(bob.user.avatarUrl, std::optional<QString>(u"/a.png"_qs));
    QCOMPARE(bob.user.ownerId, std::optional<QString>(u"alice"_qs));
    // The row has "disabled" as the number 1 and not as true, and it must still read as disabled.
    QVERIFY(bob.isBot() && bob.disabled);
    // carol's row has nothing but an id, so her optional fields must be unset rather than empty
    // texts.
    QVERIFY(!users[1].displayName && !users[1].phone);
    // Written back in the new form, they read the same.
    store->saveUsers(users);
    QCOMPARE(store->users(), users);
}

void TestHistoryStore::marksAndDraftsLeaveEachOtherAlone()
{
    QTemporaryDir dir;
    {
        auto store = HistoryStore::open(dir.path(), u"alice"_qs);
        store->saveReadingMark(u"c1"_qs, ReadingMark{10, 2});
        store->saveDraft(u"c1"_qs, u"half a thought"_qs);
        // The mark is saved again after the draft of the same chat. Replacing the mark must not
        // wipe the draft, just as saving the draft must not have touched the mark.
        store->saveReadingMark(u"c1"_qs, ReadingMark{20, 0});
        store->saveDraft(u"c2"_qs, u"only a draft"_qs);
        store->saveDraft(u"c3"_qs, u"gone again"_qs);
        // Saving an empty draft removes it, which is why two drafts are expected below and not
        // three.
        store->saveDraft(u"c3"_qs, QString());
    }
    auto store = HistoryStore::open(dir.path(), u"alice"_qs);
    const QHash<QString, ReadingMark> marks = store->readingMarks();
    QCOMPARE(marks.value(u"c1"_qs), (ReadingMark{20, 0}));
    const QHash<QString, QString> drafts = store->drafts();
    QCOMPARE(drafts.size(), 2);
    QCOMPARE(drafts.value(u"c1"_qs), u"half a thought"_qs);
    QCOMPARE(drafts.value(u"c2"_qs), u"only a draft"_qs);
}

void TestHistoryStore::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("inChat");       // empty: every chat
    QTest::addColumn<QStringList>("expected"); // newest first

    // m2 has time 2 and m1 time 1, so the newer one comes first, although they are in different
    // chats.
    QTest::newRow("a word") << u"dinner"_qs << QString() << QStringList{u"m2"_qs, u"m1"_qs};
    QTest::newRow("any case") << u"DINNER"_qs << QString() << QStringList{u"m2"_qs, u"m1"_qs};
    QTest::newRow("part of a word") << u"inn"_qs << QString() << QStringList{u"m2"_qs, u"m1"_qs};
    QTest::newRow("in one chat") << u"dinner"_qs << u"c2"_qs << QStringList{u"m2"_qs};
    QTest::newRow("Chinese, two characters") << u"周末"_qs << QString() << QStringList{u"m3"_qs};
    QTest::newRow("Chinese, longer") << u"周末去爬山"_qs << QString() << QStringList{u"m3"_qs};
    QTest::newRow("Japanese") << u"ありがとう"_qs << QString() << QStringList{u"m4"_qs};
    QTest::newRow("two letters") << u"ok"_qs << QString() << QStringList{u"m5"_qs};
    QTest::newRow("a quote is just a character")
        << u"say \"hi\""_qs << QString() << QStringList{u"m6"_qs};
    QTest::newRow("percent and underscore are literal")
        << u"100%_"_qs << QString() << QStringList{u"m7"_qs};
    // Taken as a wildcard, this would match all seven messages; only m7 holds the character
    // itself.
    QTest::newRow("percent alone matches only a percent")
        << u"%"_qs << QString() << QStringList{u"m7"_qs};
    // Read as a query, this would find m1, m2 and m5. As plain text it stands in no message, so
    // nothing may come back.
    QTest::newRow("query syntax is literal") << u"dinner OR ok"_qs << QString() << QStringList();
    QTest::newRow("no match") << u"lunch"_qs << QString() << QStringList();
    // Only spaces are left as nothing after trimming, and nothing must find no message rather than
    // every one.
    QTest::newRow("blank") << u"  "_qs << QString() << QStringList();
}

void TestHistoryStore::search()
{
    QFETCH(QString, text);
    QFETCH(QString, inChat);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    auto store = HistoryStore::open(dir.path(), u"alice"_qs);
    // The answers alone would not show which way the search took, so a store without its text
    // index fails here at once.
    QVERIFY(store->hasTextIndex());
    const auto say = [](const char *id, qint64 at, const QString &content, const char *chat) {
        Message m = message(QString::fromLatin1(id), at, QString::fromLatin1(chat));
        m.content = content;
        return m;
    };
    store->saveMessages(
        {say("m1", 1, u"Dinner on Friday?"_qs, "c1"),
         say("m2", 2, u"The dinner was great"_qs, "c2"), say("m3", 3, u"周末去爬山吗？"_qs, "c1"),
         say("m4", 4, u"どうもありがとうございます"_qs, "c1"), say("m5", 5, u"ok"_qs, "c1"),
         say("m6", 6, u"did you say \"hi\" to her"_qs, "c1"),
         say("m7", 7, u"it is 100%_ sure"_qs, "c1")});
    // An empty chat in the row becomes no chat, which means searching them all; passing the empty
    // text on would ask for a chat with an empty id.
    QCOMPARE(ids(store->search(text, inChat.isEmpty() ? std::nullopt : std::optional(inChat))),
             expected);
}

// Texts of one or two characters are found through the text index where it can point to them;
// what comes back must be exactly what reading every message with LIKE finds.
void TestHistoryStore::shortSearchFindsWhatAScanFinds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("inChat"); // empty: every chat
    // Without this column a row would pass when search and scan both come back empty, for instance
    // because the scanned text had a slip in it.
    QTest::addColumn<bool>("found");     // whether anything is found at all

    QTest::newRow("a pair, also at the end and as a whole text") << u"ok"_qs << QString() << true;
    QTest::newRow("ASCII in any case") << u"OK"_qs << QString() << true;
    QTest::newRow("mixed case") << u"oK"_qs << QString() << true;
    QTest::newRow("in one chat") << u"ok"_qs << u"c2"_qs << true;
    QTest::newRow("one letter") << u"k"_qs << QString() << true;
    QTest::newRow("percent alone") << u"%"_qs << QString() << true;
    QTest::newRow("underscore alone") << u"_"_qs << QString() << true;
    QTest::newRow("percent and underscore") << u"%_"_qs << QString() << true;
    // As a wildcard the underscore would also match "a " in "that's a bOk"; literally it is found
    // in "a_b and 50% off" alone.
    QTest::newRow("underscore after a letter") << u"a_"_qs << QString() << true;
    QTest::newRow("backslash") << u"\\s"_qs << QString() << true;
    QTest::newRow("a quote") << u"\"h"_qs << QString() << true;
    QTest::newRow("spaces around") << u" h "_qs << QString() << true;
    QTest::newRow("Chinese pair") << u"周末"_qs << QString() << true;
    QTest::newRow("Chinese pair at the end") << u"爬山"_qs << QString() << true;
    QTest::newRow("Chinese pair, one chat") << u"周末"_qs << u"c1"_qs << true;
    QTest::newRow("Chinese, one character") << u"吗"_qs << QString() << true;
    QTest::newRow("kana and kanji") << u"語テ"_qs << QString() << true;
    // The texts hold both "ÉCOLE" and "école". LIKE folds ASCII letters only, so each of these two
    // rows may find just one of them, even if the index treats the letters as equal.
    QTest::newRow("accented capital matches itself only") << u"ÉC"_qs << QString() << true;
    QTest::newRow("accented small matches itself only") << u"éc"_qs << QString() << true;
    QTest::newRow("Greek in either case") << u"Ωm"_qs << QString() << true;
    QTest::newRow("an emoji") << u"😀"_qs << QString() << true;
    QTest::newRow("two emoji") << u"😀😀"_qs << QString() << true;
    QTest::newRow("a letter and an emoji") << u"a😀"_qs << QString() << true;
    QTest::newRow("an emoji, last only") << u"🎉"_qs << QString() << true;
    QTest::newRow("digits") << u"10"_qs << QString() << true;
    QTest::newRow("one character, next to last only") << u"Σ"_qs << QString() << true;
    QTest::newRow("one character, last only") << u"ÿ"_qs << QString() << true;
    QTest::newRow("final sigma, first and last") << u"ς"_qs << QString() << true;
    // The texts have a capital "Σ" and a final "ς" but no "σ". An index that folds case may point
    // to them, so the search has to check the real text and drop them.
    QTest::newRow("small sigma, its capital elsewhere") << u"σ"_qs << QString() << false;
    QTest::newRow("a mark, last only") << u"!"_qs << QString() << true;
    QTest::newRow("no pair like it") << u"zq"_qs << QString() << false;
    QTest::newRow("Chinese, nowhere") << u"北京"_qs << QString() << false;
}

void TestHistoryStore::shortSearchFindsWhatAScanFinds()
{
    QFETCH(QString, text);
    QFETCH(QString, inChat);
    QFETCH(bool, found);
    QTemporaryDir dir;
    auto store = HistoryStore::open(dir.path(), u"alice"_qs);
    QVERIFY(store->hasTextIndex());
    const QStringList texts = {
        u"ok"_qs,
        u"OK then"_qs,
        u"look here"_qs,
        u"that's a bOk"_qs,
        u"Ok"_qs,
        u"k"_qs,
        u"it is 100%_ sure"_qs,
        u"a_b and 50% off"_qs,
        u"back\\slash"_qs,
        u"say \"hi\" to her"_qs,
        u"周末去爬山吗"_qs,
        u"去爬山"_qs,
        u"周末"_qs,
        u"吗"_qs,
        u"ÉCOLE"_qs,
        u"école"_qs,
        u"Ωmega ωmega"_qs,
        u"日本語テキスト"_qs,
        u"emoji 😀 here"_qs,
        u"10 of 100"_qs,
        u"xyzΣ!"_qs,
        u"naïve ÿ"_qs,
        u"ςxyz λόγος"_qs,
        u"😀😀 twice, then a😀b"_qs,
        u"party 🎉"_qs,
    };
    QList<Message> messages;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        // Two chats, and times that tie now and then, so the order is checked too.
        Message m = message(u"m"_qs + QString::number(i), i / 3, i % 2 ? u"c2"_qs : u"c1"_qs);
        m.content = texts.at(i);
        messages << m;
    }
    store->saveMessages(messages);
    // Asked first: the store writes what it gathered before it reads, and the scan below reads
    // the file.
    const QStringList searched =
        ids(store->search(text, inChat.isEmpty() ? std::nullopt : std::optional(inChat)));

    const QStringList all = scanned(store->path(), text, inChat);
    // Checked against the row first, so that the comparison below is never between two lists that
    // are empty by mistake.
    QCOMPARE(!all.isEmpty(), found);
    QCOMPARE(searched, all);
}

// A short text in all chats whose characters are in many messages is looked for among the
// newest messages first; when they hold too few, the rest of the file is read too. One in few
// messages is looked for in those alone. Either way the answer is the newest matches, as a scan
// has them: here the newest messages hold some matches, and older ones many more, and every
// other message holds a "K" and an "É" (which the text index folds to "é" and LIKE does not).
void TestHistoryStore::shortSearchBeyondTheNewest_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("inChat"); // empty: every chat
    QTest::addColumn<int>("limit");

    QTest::newRow("in many, the newest suffice") << u"k"_qs << QString() << 100;
    // Only "école" matches "é": the index folds the "É" of the other texts to it, but LIKE does
    // not. That leaves some 40 matches among the newest messages, enough for 10 and too few for
    // the 100 of the next row.
    QTest::newRow("in many, found in few, the newest suffice") << u"é"_qs << QString() << 10;
    QTest::newRow("in many, found in few, older ones needed") << u"é"_qs << QString() << 100;
    QTest::newRow("a pair in few") << u"ok"_qs << QString() << 100;
    QTest::newRow("a pair in few, any case") << u"Ok"_qs << QString() << 100;
    QTest::newRow("accented capitals in few") << u"ÉC"_qs << QString() << 100;
    QTest::newRow("Chinese in few") << u"北"_qs << QString() << 100;
    QTest::newRow("in one chat") << u"ok"_qs << u"c2"_qs << 100;
    QTest::newRow("found nowhere") << u"zq"_qs << QString() << 100;
}

void TestHistoryStore::shortSearchBeyondTheNewest()
{
    QFETCH(QString, text);
    QFETCH(QString, inChat);
    QFETCH(int, limit);
    QTemporaryDir dir;
    auto store = HistoryStore::open(dir.path(), u"alice"_qs);
    // Past the newest the search reads first, over chats that each keep no more than they may.
    // The newest are cut off in the middle of three messages of one time.
    const int count = HistoryStore::newestFirstWindow + 601;
    // The messages are dealt evenly to three chats. Were there more than three chats may keep, the
    // oldest would be dropped, and with them the matches that lie beyond the newest.
    QVERIFY(count <= 3 * HistoryStore::keptPerConversation);
    const QStringList matching = {u"ok then"_qs, u"bOk"_qs, u"école"_qs, u"ÉCOLE"_qs, u"北京"_qs};
    QList<Message> messages;
    for (int i = 0; i < count; ++i) {
        // Times that tie in threes, so the order among equal times is checked too.
        Message m =
            message(u"m"_qs + QString::number(i), i / 3, u"c"_qs + QString::number(1 + i % 3));
        // Each text among the newest some 40 times, and among the older ones 60 times.
        const bool older = i < count - HistoryStore::newestFirstWindow;
        // Among the older ones every second message matches, among the newest every 23rd. Neither
        // 2 nor 23 shares a factor with the five texts, so i % 5 goes through all of them: 0, 2,
        // 4, 6, 8 pick texts 0, 2, 4, 1, 3.
        m.content = (older ? i % 2 == 0 : i % 23 == 0) ? matching.at(i % matching.size())
                                                       : u"plain ÉK words"_qs;
        messages << m;
    }
    store->saveMessages(messages);
    const QStringList searched =
        ids(store->search(text, inChat.isEmpty() ? std::nullopt : std::optional(inChat), limit));
    // The scan has no limit and lists all matches newest first, so cutting it after the first ones
    // gives exactly what a limited search must return.
    QCOMPARE(searched, scanned(store->path(), text, inChat).mid(0, limit));
}

void TestHistoryStore::searchFollowsEditsAndDeletions()
{
    QTemporaryDir dir;
    auto store = HistoryStore::open(dir.path(), u"alice"_qs);
    store->saveMessages({message(u"m1"_qs, 1), message(u"m2"_qs, 2)});
    store->updateMessage(u"m1"_qs, u"Picnic at noon"_qs, 9);
    QCOMPARE(ids(store->search(u"picnic"_qs)), QStringList{u"m1"_qs});
    QCOMPARE(ids(store->search(u"on"_qs)), QStringList{u"m1"_qs}); // only at the end
    // The words m1 had before the edit must no longer lead to it, so an edit has to take the old
    // text out of the index as well as put the new one in.
    QVERIFY(store->search(u"text of m1"_qs).isEmpty());
    store->removeMessage(u"m1"_qs);
    QVERIFY(store->search(u"picnic"_qs).isEmpty());
    QVERIFY(store->search(u"on"_qs).isEmpty());
    // m2 was never edited and would still answer to "text of", so the empty result shows that
    // forgetting a chat clears its messages from the search too.
    store->forgetMessages(u"c1"_qs);
    QVERIFY(store->search(u"text of"_qs).isEmpty());
}

void TestHistoryStore::unsentTextsWaitInOrder()
{
    QTemporaryDir dir;
    auto store = HistoryStore::open(dir.path(), u"alice"_qs);
    const UnsentMessage first{u"l1"_qs, u"c1"_qs, u"first"_qs, 10};
    UnsentMessage second{u"l2"_qs, u"c1"_qs, u"second"_qs, 20};
    const UnsentMessage elsewhere{u"l3"_qs, u"c2"_qs, u"elsewhere"_qs, 5};
    // Saved neither by time nor by chat: the times 20, 10 and 5 must come back as 5, 10, 20,
    // across both chats.
    store->saveUnsent(second);
    store->saveUnsent(first);
    store->saveUnsent(elsewhere);
    QCOMPARE(store->unsent(), (QList<UnsentMessage>{elsewhere, first, second}));

    // The server refused one: it keeps its place, now marked.
    second.refused = true;
    // Saving under an id that is already there replaces the entry, so l2 appears once below, with
    // its mark.
    store->saveUnsent(second);
    store->removeUnsent(u"l1"_qs);
    // The store is destroyed before the next one opens, so what is read afterwards, the refusal
    // included, comes from the file.
    store.reset();
    store = HistoryStore::open(dir.path(), u"alice"_qs);
    QCOMPARE(store->unsent(), (QList<UnsentMessage>{elsewhere, second}));
}

// Makes a main with a QCoreApplication, so the tests need no display but still have the event loop
// that qWait runs. The moc file is included below because a class with Q_OBJECT is defined in this
// source file and not in a header.
QTEST_GUILESS_MAIN(TestHistoryStore)
#include "tst_history_store.moc"
