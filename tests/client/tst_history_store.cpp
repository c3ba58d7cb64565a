// The account's local history file: where it goes, who may read it, what it keeps and in which
// order, and what it does with a file it does not understand.
#include "history_store.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace mivo;

namespace {

Message message(const QString &id, qint64 createdAt, const QString &conversationId = u"c1"_qs)
{
    Message m;
    m.id = id;
    m.conversationId = conversationId;
    m.senderId = u"u1"_qs;
    m.content = u"text of "_qs + id;
    m.createdAt = createdAt;
    return m;
}

QStringList ids(const QList<Message> &messages)
{
    QStringList all;
    for (const Message &m : messages)
        all << m.id;
    return all;
}

} // namespace

class TestHistoryStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fileIsTheOwnersAndNamedByAHash();
    void conversationsKeepTheirOrderAndFields();
    void messagesInOrderWithPaging();
    void onlyTheNewestAreKept();
    void editsAndDeletions();
    void reopenedFileKeepsEverything();
    void aNewerFileIsLeftAlone();
};

void TestHistoryStore::fileIsTheOwnersAndNamedByAHash()
{
    QTemporaryDir dir;
    const QString hostile = u"../../etc/passwd"_qs;
    auto store = HistoryStore::open(dir.filePath(u"mivo"_qs), hostile);
    QVERIFY(store);
    const QFileInfo file(store->path());
    QCOMPARE(file.absolutePath(), QFileInfo(dir.filePath(u"mivo"_qs)).absoluteFilePath());
    QVERIFY(!file.fileName().contains(u"passwd"));
    QCOMPARE(file.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther
                                   | QFile::WriteOther),
             QFile::Permissions());
    QVERIFY(HistoryStore::pathFor(dir.path(), u"alice"_qs)
            != HistoryStore::pathFor(dir.path(), u"bob"_qs));

    store.reset();
    HistoryStore::remove(dir.filePath(u"mivo"_qs), hostile);
    QVERIFY(!QFileInfo::exists(file.filePath()));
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

    store->saveConversations({group, direct});
    QCOMPARE(store->conversations(), (QList<Conversation>{group, direct}));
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
    QCOMPARE(ids(store->newestMessages(u"c1"_qs, 2)), (QStringList{u"m2b"_qs, u"m3"_qs}));
    QCOMPARE(ids(store->messagesBefore(u"c1"_qs, u"m2b"_qs, 10)),
             (QStringList{u"m1"_qs, u"m2a"_qs}));
    QCOMPARE(ids(store->messagesBefore(u"c1"_qs, u"m3"_qs, 1)), QStringList{u"m2b"_qs});
    QVERIFY(store->messagesBefore(u"c1"_qs, u"unknown"_qs, 10).isEmpty());
    QVERIFY(store->messagesBefore(u"c1"_qs, u"x"_qs, 10).isEmpty()); // another chat's id
}

void TestHistoryStore::onlyTheNewestAreKept()
{
    QTemporaryDir dir;
    auto store = HistoryStore::open(dir.path(), u"alice"_qs);
    QList<Message> many;
    for (int i = 0; i < HistoryStore::keptPerConversation + 100; ++i)
        many << message(u"m"_qs + QString::number(i), i);
    store->saveMessages(many);
    store->saveMessages({message(u"other"_qs, 1, u"c2"_qs)});

    const QList<Message> kept = store->newestMessages(u"c1"_qs, 100000);
    QCOMPARE(kept.size(), HistoryStore::keptPerConversation);
    QCOMPARE(kept.first().id, u"m100"_qs);
    QCOMPARE(store->newestMessages(u"c2"_qs, 10).size(), 1);
}

void TestHistoryStore::editsAndDeletions()
{
    QTemporaryDir dir;
    auto store = HistoryStore::open(dir.path(), u"alice"_qs);
    store->saveMessages({message(u"m1"_qs, 1), message(u"m2"_qs, 2)});
    store->updateMessage(u"m1"_qs, u"changed"_qs, 42);
    store->removeMessage(u"m2"_qs);
    store->updateMessage(u"gone"_qs, u"nothing"_qs, 1);

    const QList<Message> left = store->newestMessages(u"c1"_qs, 10);
    QCOMPARE(ids(left), QStringList{u"m1"_qs});
    QCOMPARE(left.first().content, u"changed"_qs);
    QCOMPARE(left.first().editedAt, std::optional<qint64>(42));
}

void TestHistoryStore::reopenedFileKeepsEverything()
{
    QTemporaryDir dir;
    {
        auto store = HistoryStore::open(dir.path(), u"alice"_qs);
        store->saveMessages({message(u"m1"_qs, 5), message(u"m2"_qs, 5)});
    }
    auto store = HistoryStore::open(dir.path(), u"alice"_qs);
    QVERIFY(store);
    store->saveMessages({message(u"m3"_qs, 5)}); // after the others at the same time
    QCOMPARE(ids(store->newestMessages(u"c1"_qs, 10)),
             (QStringList{u"m1"_qs, u"m2"_qs, u"m3"_qs}));
    // Another account on the same device has its own file.
    auto other = HistoryStore::open(dir.path(), u"bob"_qs);
    QVERIFY(other->newestMessages(u"c1"_qs, 10).isEmpty());
}

void TestHistoryStore::aNewerFileIsLeftAlone()
{
    QTemporaryDir dir;
    const QString path = HistoryStore::pathFor(dir.path(), u"alice"_qs);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_qs, u"newer"_qs);
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery(db).exec(u"PRAGMA user_version = %1"_qs.arg(HistoryStore::schemaVersion + 1));
        db.close();
    }
    QSqlDatabase::removeDatabase(u"newer"_qs);

    QVERIFY(!HistoryStore::open(dir.path(), u"alice"_qs));
    QVERIFY(QFileInfo::exists(path));
}

QTEST_GUILESS_MAIN(TestHistoryStore)
#include "tst_history_store.moc"
