// Library-level rules of sign-in sessions: how long an unused one lasts, when a use is written
// down, what ending an account's other sessions spares, what an upgrade does to sessions issued
// before, and how long a device that dropped off can still be found to sign it out.
#include "realtime/recent_connections.h"
#include "security/secrets.h"
#include "storage/database.h"
#include "storage/schema.h"
#include "storage/session_repository.h"
#include "storage/user_repository.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Coarser units convert to milliseconds on the way in, so ms(50s) gives 50000 and ms(2min) gives
// 120000.
qint64 ms(std::chrono::milliseconds duration)
{
    return qint64(duration.count());
}

// Wall-clock time since the Unix epoch, on the same scale as the last_used_at and created_at
// values written below.
qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// A fresh database with two accounts; repositories are declared after the database they borrow.
struct Storage
{
    // Members are destroyed in reverse order, so standing first keeps the directory in place until
    // the repositories and the database are gone.
    QTemporaryDir dir;
    Database database{dir.filePath(u"db.sqlite"_s)};
    std::unique_ptr<UserRepository> users;
    std::unique_ptr<SessionRepository> sessions;
    QString alice;
    QString bob;

    // Must succeed before anything else here is used. It stops at the first failing step, which
    // can leave the repositories null or an id empty.
    bool open()
    {
        QString error;
        if (!database.open(&error))
            return false;
        // Built only now because each repository takes the connection of a database that has
        // opened.
        users = std::make_unique<UserRepository>(database.connection());
        sessions = std::make_unique<SessionRepository>(database.connection());
        UserRecord created;
        // Walking pointers to the two members lets one loop body store each new id where the tests
        // read it.
        for (QString *id : {&alice, &bob}) {
            // The numbers must differ, 5550100 for alice and 5550101 for bob, because a second
            // account with the same country code and number is refused.
            const QString phone = QString::number(5550100 + (id == &bob ? 1 : 0));
            // The id is left empty for create() to choose and comes back in created. The hash is a
            // dummy, since no test here signs in with a password.
            if (users->create({{}, u"+1"_s, phone, u"Someone"_s, u"member"_s, u"x"_s}, &created) !=
                UserRepository::CreateResult::Created)
                return false;
            *id = created.id;
        }
        return true;
    }

    // Rewrites the row directly so that a test can age a session without waiting. By default a
    // failed QVERIFY leaves only this helper: the test is marked as failed, but its caller carries
    // on.
    void setLastUsed(const QByteArray &tokenHash, qint64 at)
    {
        QSqlQuery query(database.connection());
        query.prepare(u"UPDATE sessions SET last_used_at = :at WHERE token_hash = :hash"_s);
        query.bindValue(u":at"_s, at);
        // Bound as text on purpose. A QByteArray would be bound as a BLOB, which SQLite never
        // finds equal to a TEXT value.
        query.bindValue(u":hash"_s, QString::fromLatin1(tokenHash));
        QVERIFY(query.exec() && query.numRowsAffected() == 1);
    }

    // Gives -1 when the query fails or no row matches, a value that no timestamp in these tests
    // can have.
    qint64 lastUsed(const QByteArray &tokenHash)
    {
        QSqlQuery query(database.connection());
        query.prepare(u"SELECT last_used_at FROM sessions WHERE token_hash = :hash"_s);
        query.bindValue(u":hash"_s, QString::fromLatin1(tokenHash));
        return query.exec() && query.next() ? query.value(0).toLongLong() : -1;
    }
};

// The token hash is derived from the id, so each connection gets its own and a lookup that
// returned the wrong entry would show.
LiveConnection connection(const QString &id, const QString &userId)
{
    return {id, userId, Secrets::tokenHash(u"token of "_s + id), 1000};
}

} // namespace

// The first two tests work on m_storage. The upgrade test builds its own old database, and the
// dropped-connection tests need none because they pass every time in as an argument.
class DevServerSessionRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void idleSessionsExpireAndUsesAreRecordedSparingly_data();
    void idleSessionsExpireAndUsesAreRecordedSparingly();
    void endingOtherSessionsSparesOnlyTheKeptOne();
    void upgradeKeepsEarlierSessionsUsable();
    void droppedConnectionsAreForgottenAfterRetention();
    void droppedConnectionsKeepTheNewestPerAccount();

private:
    std::unique_ptr<Storage> m_storage;
};

// Qt Test calls this before each test function and again before each data row, so no row sees
// sessions or a disabled account left by another.
void DevServerSessionRulesTest::init()
{
    m_storage = std::make_unique<Storage>();
    QVERIFY(m_storage->open());
}

void DevServerSessionRulesTest::cleanup()
{
    // Removes the database file with its directory right after the test.
    m_storage.reset();
}

// The rows stay a minute away from the lifetime on either side because the clock moves on between
// backdating the session and checking it. A row exactly on the limit could go either way.
void DevServerSessionRulesTest::idleSessionsExpireAndUsesAreRecordedSparingly_data()
{
    QTest::addColumn<qint64>("idleMs");
    QTest::addColumn<bool>("disabled");
    QTest::addColumn<bool>("works");
    QTest::addColumn<bool>("useRecorded");
    const auto lifetime = ms(SessionRepository::IdleLifetime);
    QTest::newRow("just used") << qint64(0) << false << true << false;
    // Together with the next row this brackets the write threshold: a use 50 seconds after the
    // last one is not written, one after two minutes is.
    QTest::newRow("used under a minute ago") << ms(50s) << false << true << false;
    QTest::newRow("used two minutes ago") << ms(2min) << false << true << true;
    QTest::newRow("a minute short of the lifetime") << lifetime - ms(1min) << false << true << true;
    // A refused attempt must not be recorded, or it would bring the expired session back to life.
    QTest::newRow("a minute past the lifetime") << lifetime + ms(1min) << false << false << false;
    QTest::newRow("a year unused") << ms(std::chrono::days(365)) << false << false << false;
    QTest::newRow("account disabled") << qint64(0) << true << false << false;
}

void DevServerSessionRulesTest::idleSessionsExpireAndUsesAreRecordedSparingly()
{
    QFETCH(qint64, idleMs);
    QFETCH(bool, disabled);
    QFETCH(bool, works);
    QFETCH(bool, useRecorded);
    Storage &storage = *m_storage;
    const QString token = storage.sessions->create(storage.alice);
    QVERIFY(!token.isEmpty());
    const QByteArray hash = Secrets::tokenHash(token);
    const qint64 lastUsed = now() - idleMs;
    // create() stamps the session as new, so the idle time has to be written afterwards.
    storage.setLastUsed(hash, lastUsed);
    if (disabled)
        QVERIFY(storage.users->setDisabled(storage.alice, true));

    // Asking whether it still works (as the sweep does) is not a use.
    QCOMPARE(storage.sessions->isActive(hash), works);
    // If the check wrote a use, a regular sweep would keep every idle session alive for good.
    QCOMPARE(storage.lastUsed(hash), lastUsed);

    // The exact time that authenticate() records can't be predicted, so a time taken just before
    // it serves as the lower bound.
    const qint64 before = now();
    const auto session = storage.sessions->authenticate(token);
    QCOMPARE(session.has_value(), works);
    if (session)
        QCOMPARE(session->userId, storage.alice);
    if (useRecorded)
        QVERIFY(storage.lastUsed(hash) >= before);
    else
        QCOMPARE(storage.lastUsed(hash), lastUsed);
}

void DevServerSessionRulesTest::endingOtherSessionsSparesOnlyTheKeptOne()
{
    Storage &storage = *m_storage;
    QList<QByteArray> alice;
    for (int i = 0; i < 3; ++i)
        alice.append(Secrets::tokenHash(storage.sessions->create(storage.alice)));
    const QByteArray bob = Secrets::tokenHash(storage.sessions->create(storage.bob));

    // The second argument is the token hash of the session to spare, not the token itself.
    QVERIFY(storage.sessions->revokeAllOf(storage.alice, alice[0]));
    QVERIFY(storage.sessions->isActive(alice[0]));
    QVERIFY(!storage.sessions->isActive(alice[1]));
    QVERIFY(!storage.sessions->isActive(alice[2]));
    QVERIFY(storage.sessions->isActive(bob));

    // With nothing to keep, every session of the account ends.
    QVERIFY(storage.sessions->revokeAllOf(storage.alice));
    QVERIFY(!storage.sessions->isActive(alice[0]));
    QVERIFY(storage.sessions->isActive(bob));

    // The first call ends the session and the second finds nothing, so a caller can tell a real
    // sign-out from a repeated one.
    QCOMPARE(storage.sessions->revoke(bob), SessionRepository::RevokeResult::Revoked);
    QCOMPARE(storage.sessions->revoke(bob), SessionRepository::RevokeResult::NotFound);
}

void DevServerSessionRulesTest::upgradeKeepsEarlierSessionsUsable()
{
    // The schema as it was before sessions recorded their last use, with a session issued
    // long before the lifetime: its age is no sign that it went unused.
    constexpr int VersionBeforeLastUse = 2;
    QTemporaryDir dir;
    const QString path = dir.filePath(u"old.sqlite"_s);
    const QString token = Secrets::newToken();
    const QString connectionName = u"old-schema"_s;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, connectionName);
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        // Applies the migrations at index 0 and 1 only, which leaves the tables as version 2 had
        // them.
        for (int version = 0; version < VersionBeforeLastUse; ++version) {
            for (const QString &statement : Schema::migrations().at(version))
                QVERIFY2(query.exec(statement), qPrintable(statement));
        }
        QVERIFY(query.exec(u"PRAGMA user_version = %1"_s.arg(VersionBeforeLastUse)));
        // One day beyond the lifetime: if the upgrade took the creation time as the last use, this
        // session would already count as expired.
        const qint64 longAgo = now() - ms(SessionRepository::IdleLifetime) - ms(24h);
        QVERIFY(query.exec(u"INSERT INTO users (id, display_name, created_at) "
                           u"VALUES ('u-old', 'Old', %1)"_s.arg(longAgo)));
        query.prepare(u"INSERT INTO sessions (token_hash, user_id, created_at) "
                      u"VALUES (:hash, 'u-old', :at)"_s);
        query.bindValue(u":hash"_s, QString::fromLatin1(Secrets::tokenHash(token)));
        query.bindValue(u":at"_s, longAgo);
        QVERIFY(query.exec());
        db.close();
    }
    // Must come after the inner block, because Qt requires that no QSqlDatabase or QSqlQuery still
    // uses a connection when it is removed.
    QSqlDatabase::removeDatabase(connectionName);

    Database database(path);
    QString error;
    QVERIFY2(database.open(&error), qPrintable(error));
    SessionRepository sessions(database.connection());
    const auto session = sessions.authenticate(token);
    QVERIFY(session);
    QCOMPARE(session->userId, u"u-old"_s);
}

void DevServerSessionRulesTest::droppedConnectionsAreForgottenAfterRetention()
{
    RecentConnections recent;
    const qint64 closedAt = 1'000'000;
    const LiveConnection phone = connection(u"c-phone"_s, u"u-a"_s);
    recent.remember(phone, closedAt);

    // The limit is inclusive: the entry is still found at exactly closedAt plus the retention and
    // is gone one millisecond later.
    const auto found = recent.find(phone.id, closedAt + ms(RecentConnections::Retention));
    QVERIFY(found);
    QCOMPARE(found->userId, phone.userId);
    QCOMPARE(found->tokenHash, phone.tokenHash);
    QVERIFY(!recent.find(phone.id, closedAt + ms(RecentConnections::Retention) + 1));
    QVERIFY(!recent.find(u"c-unknown"_s, closedAt));
}

void DevServerSessionRulesTest::droppedConnectionsKeepTheNewestPerAccount()
{
    RecentConnections recent;
    recent.remember(connection(u"c-other"_s, u"u-b"_s), 1000);
    // A client reconnecting in a loop only pushes out its own account's oldest entries.
    const qsizetype count = RecentConnections::PerAccountLimit + 1;
    // With a limit of N this adds c-0 to c-N, one too many, so c-0 must go and c-1 becomes the
    // oldest one kept.
    for (qsizetype i = 0; i < count; ++i)
        recent.remember(connection(u"c-%1"_s.arg(i), u"u-a"_s), 1000 + i);
    const qint64 later = 1000 + count;
    QVERIFY(!recent.find(u"c-0"_s, later));
    QVERIFY(recent.find(u"c-1"_s, later));
    QVERIFY(recent.find(u"c-%1"_s.arg(count - 1), later));
    // This entry is as old as c-0, so its survival shows that c-0 fell to the account limit and
    // not to age.
    QVERIFY(recent.find(u"c-other"_s, later));
}

// Runs the tests on a QCoreApplication, without a GUI. The .moc include below is needed because
// the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(DevServerSessionRulesTest)
#include "tst_devserver_session_rules.moc"
