// The mivo-devserver executable: its output, "user add", persistence and what it stores.
#include "demo_accounts.h"
#include "server_process.h"
#include "test_clients.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// The password goes to standard input.
QStringList userAdd(const QString &dataDir, const QString &cc, const QString &phone,
                    const QString &name)
{
    // Callers depend on this order. userAddThenLogin replaces the last entry, and rows of the
    // refusal table cut it off with mid(0, size() - 1), so "--password-stdin" has to stay last.
    return {u"user"_s,    u"add"_s, u"--data"_s, dataDir, u"--country-code"_s,  cc,
            u"--phone"_s, phone,    u"--name"_s, name,    u"--password-stdin"_s};
}

// "user disable" or "user enable" for one account.
QStringList userSwitch(const QString &action, const QString &dataDir, const QString &cc,
                       const QString &phone)
{
    // The order matters here too: the first six entries end with the country code, and the
    // "disable without phone" row keeps just those, dropping "--phone" and its value.
    return {u"user"_s, action, u"--data"_s, dataDir, u"--country-code"_s, cc, u"--phone"_s, phone};
}
} // namespace

// Runs the server executable as a separate process and judges it by exit codes, printed text, HTTP
// and WebSocket answers, and the database it leaves. The class has no fields, so the tests share
// no state and can run singly or in any order. Where a test has both a QTemporaryDir and a
// ServerProcess, the folder is declared first, so it is destroyed last, after the process object
// that uses it.
class DevServerCliTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void printsListeningLineFirst();
    void createsMissingDataFolder();
    void busyPortFails();
    void userAddThenLogin_data();
    void userAddThenLogin();
    void userCommandsRefuse_data();
    void userCommandsRefuse();
    void disableAndEnableWhileServing();
    void dataPersistsAcrossRestart();
    void storesOnlySaltedHashesAndTokenDigests();
    void helpDocumentsCommands();
    void latencyHoldsAnswersBack();
    void aHeldAnswerHoldsUpNothingElse();
};

void DevServerCliTest::printsListeningLineFirst()
{
    QTemporaryDir dir;
    ServerProcess server(dir.path());
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    QCOMPARE(server.firstLine(), u"listening on 127.0.0.1:%1"_s.arg(server.port()));
    // The printed port is the one actually serving.
    HttpClient http(server.url(QString()));
    // Without a token the expected answer is 401. It needs no account or login, and still proves
    // that an HTTP server is answering on the printed port.
    QCOMPARE(http.get(u"/api/auth/me"_s).status, 401);
    QVERIFY(server.stop());
}

void DevServerCliTest::createsMissingDataFolder()
{
    QTemporaryDir dir;
    // Only the temporary folder exists at this point; "a", "b" and "data" are all missing, so
    // creating just the last level would not be enough.
    const QString nested = dir.filePath(u"a/b/data"_s);
    ServerProcess server(nested);
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    QVERIFY(QFile::exists(nested + u"/mivo.sqlite"_s));
    QVERIFY(server.stop());
}

void DevServerCliTest::busyPortFails()
{
    QTcpServer occupied;
    // With no port given, the system picks a free one. The socket stays open until the test
    // returns, so the port is still taken while the server tries to bind it.
    QVERIFY(occupied.listen(QHostAddress::LocalHost));
    QTemporaryDir dir;
    const CommandResult result = runDevServer(
        {u"--listen"_s, u"127.0.0.1:%1"_s.arg(occupied.serverPort()), u"--data"_s, dir.path()});
    QCOMPARE(result.exitCode, 1);
    // Standard output is where the listening line is announced, so a failed start must leave it
    // empty; the reason goes to standard error.
    QVERIFY(result.out.isEmpty());
    QVERIFY2(result.err.contains(u"cannot listen on 127.0.0.1:%1"_s.arg(occupied.serverPort())),
             qPrintable(result.err));
}

void DevServerCliTest::userAddThenLogin_data()
{
    QTest::addColumn<bool>("fromFile"); // else standard input
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("password");
    // The line break ends the password and is not part of it: ten bytes go in, and the nine
    // characters "s3cret-pw" must sign in.
    QTest::newRow("standard input") << false << QByteArray("s3cret-pw\n") << u"s3cret-pw"_s;
    // Nothing is trimmed, as at sign-in.
    QTest::newRow("no line break, spaces kept") << false << QByteArray(" pad pw ") << u" pad pw "_s;
    // Both characters of the CRLF are dropped and the second line is ignored. A leftover carriage
    // return would become part of the password, and the login below would fail.
    QTest::newRow("file: first line, CRLF")
        << true << QByteArray("s3cret-pw\r\nnot this\n") << u"s3cret-pw"_s;
    // The text goes beyond Latin-1, so the bytes have to be decoded as UTF-8 for the stored
    // password to match the one sent at login.
    QTest::newRow("file: UTF-8") << true << QString(u"密码-pässword\n"_s).toUtf8()
                                 << u"密码-pässword"_s;
}

void DevServerCliTest::userAddThenLogin()
{
    QFETCH(bool, fromFile);
    QFETCH(QByteArray, input);
    QFETCH(QString, password);
    QTemporaryDir dir;
    QStringList arguments = userAdd(dir.path(), u"+1"_s, u"5550100"_s, u"Dee Tester"_s);
    if (fromFile) {
        QFile file(dir.filePath(u"password.txt"_s));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(input) == input.size());
        // Closing flushes QFile's buffer. Without it the child process could find the file still
        // empty.
        file.close();
        // The last entry, "--password-stdin", becomes "--password-file", and the path is appended
        // as its value.
        arguments.replace(arguments.size() - 1, u"--password-file"_s);
        arguments.append(file.fileName());
        // Standard input is left empty, so in the file rows the password can only come from the
        // file.
        input.clear();
    }
    const CommandResult added = runDevServer(arguments, input);
    QCOMPARE(added.exitCode, 0);
    QVERIFY2(added.out.startsWith(u"added user "_s), qPrintable(added.out));
    QVERIFY(added.out.contains(u"+1 5550100 (Dee Tester)"_s));

    // The server starts only after the command has finished, so it opens a folder that the
    // command, not a server, created and filled.
    ServerProcess server(dir.path());
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    HttpClient http(server.url(QString()));
    const HttpResult login = http.post(
        u"/api/auth/login"_s,
        {{u"countryCode"_s, u"+1"_s}, {u"phone"_s, u"5550100"_s}, {u"password"_s, password}});
    QCOMPARE(login.status, 200);
    const QJsonObject user = login.body.value(u"user"_s).toObject();
    QCOMPARE(user.value(u"displayName"_s).toString(), u"Dee Tester"_s);
    QCOMPARE(user.value(u"role"_s).toString(), u"member"_s);
    // Ties the command's output to the stored account: the id it printed is the one the server
    // returns at login.
    QVERIFY(added.out.contains(user.value(u"id"_s).toString()));
    // The new folder was seeded too.
    QVERIFY(!http.login(Demo::CountryCode, Demo::AlicePhone, Demo::Password).isEmpty());
    QVERIFY(server.stop());
}

void DevServerCliTest::userCommandsRefuse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    // The rows expect 1 when the command is well formed but the stored accounts rule it out, such
    // as a taken or unknown phone, and 2 when the arguments or the password cannot be used.
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    // "%DATA%" stands for the test's data folder.
    const QString data = u"%DATA%"_s;
    const QStringList newAccount = userAdd(data, Demo::CountryCode, u"139"_s, u"New"_s);
    // Each row starts with an empty folder in which no server has run. The command must therefore
    // seed the demo accounts itself before it looks for a duplicate, or Alice's number would be
    // free.
    QTest::newRow("existing demo phone")
        << userAdd(data, Demo::CountryCode, Demo::AlicePhone, u"Alice 2"_s)
        << QByteArray("another1\n") << 1
        << u"an account with phone +86 13800000001 already exists"_s;
    // One character below the minimum once the line break is removed. If the break were counted,
    // the length would be six and the password would pass.
    QTest::newRow("short password")
        << newAccount << QByteArray("12345\n") << 2 << u"at least 6 characters"_s;
    // Empty input counts as an empty password, so it fails on the same length rule and not as a
    // read error.
    QTest::newRow("no password given")
        << newAccount << QByteArray() << 2 << u"at least 6 characters"_s;
    // One byte over the limit, with no line break to end it sooner. The input is refused as
    // unreadable; it is not cut down to 4096 bytes and accepted.
    QTest::newRow("password longer than 4096 bytes")
        << newAccount << QByteArray(4097, 'p') << 2
        << u"cannot read the password from standard input"_s;
    // Visible to every local user in ps, and kept in the shell history.
    QTest::newRow("password on the command line")
        << newAccount.mid(0, newAccount.size() - 1) + QStringList{u"--password"_s, u"secret1"_s}
        << QByteArray() << 2 << u"--password is not accepted"_s;
    QTest::newRow("unreadable password file")
        << newAccount.mid(0, newAccount.size() - 1) +
               QStringList{u"--password-file"_s, u"%DATA%/missing"_s}
        << QByteArray() << 2 << u"cannot read the password from"_s;
    QTest::newRow("missing phone") << QStringList{u"user"_s,
                                                  u"add"_s,
                                                  u"--data"_s,
                                                  data,
                                                  u"--country-code"_s,
                                                  Demo::CountryCode,
                                                  u"--name"_s,
                                                  u"X"_s,
                                                  u"--password-stdin"_s}
                                   << QByteArray("secret1\n") << 2 << u"user add needs --phone"_s;
    QTest::newRow("disable unknown phone")
        << userSwitch(u"disable"_s, data, Demo::CountryCode, u"13899999999"_s) << QByteArray() << 1
        << u"no account with phone +86 13899999999"_s;
    // Bob's number exists, but under +86. An account is found by country code and phone together,
    // so the number alone must not match.
    QTest::newRow("enable under another country code")
        << userSwitch(u"enable"_s, data, u"+1"_s, Demo::BobPhone) << QByteArray() << 1
        << u"no account with phone +1 13800000002"_s;
    // Six entries remain: user, disable, --data, the folder, --country-code and its value.
    QTest::newRow("disable without phone")
        << userSwitch(u"disable"_s, data, Demo::CountryCode, Demo::BobPhone).mid(0, 6)
        << QByteArray() << 2 << u"user disable needs --phone"_s;
}

void DevServerCliTest::userCommandsRefuse()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QTemporaryDir dir;
    // The rows are built before the folder exists, hence the placeholder. It is replaced inside
    // each string, so "%DATA%/missing" becomes a real path as well as the entries that are only
    // "%DATA%".
    arguments.replaceInStrings(u"%DATA%"_s, dir.path());
    const CommandResult result = runDevServer(arguments, input);
    QCOMPARE(result.exitCode, exitCode);
    QVERIFY2(result.err.contains(message), qPrintable(result.err));
}

void DevServerCliTest::disableAndEnableWhileServing()
{
    QTemporaryDir dir;
    ServerProcess server(dir.path());
    server.setExtraArguments({u"--session-sweep"_s, u"50"_s});
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    HttpClient http(server.url(QString()));
    const QString bobToken = http.login(Demo::CountryCode, Demo::BobPhone, Demo::Password);
    const QString aliceToken = http.login(Demo::CountryCode, Demo::AlicePhone, Demo::Password);
    RecordingSocket bob(server.wsUrl(bobToken));
    RecordingSocket alice(server.wsUrl(aliceToken));
    // Both sockets must be connected before the command runs; otherwise a later close could not be
    // put down to the disabling.
    QVERIFY(!bob.waitConnected().isEmpty());
    QVERIFY(!alice.waitConnected().isEmpty());

    // Another process disables Bob; the running server notices on its own.
    const CommandResult disabled =
        runDevServer(userSwitch(u"disable"_s, dir.path(), Demo::CountryCode, Demo::BobPhone));
    QCOMPARE(disabled.exitCode, 0);
    QCOMPARE(disabled.out, u"disabled user u-bob: +86 13800000002 (Bob Li)\n"_s);
    QVERIFY(bob.waitClosed());
    // An open socket whose account is disabled closes with 4003, while a new connection with the
    // dead token is refused with 4001 further down. The two codes must stay distinct.
    QCOMPARE(bob.closeCode(), 4003);
    QCOMPARE(http.get(u"/api/auth/me"_s, bobToken).status, 401);
    const HttpResult refusedLogin =
        http.post(u"/api/auth/login"_s, {{u"countryCode"_s, Demo::CountryCode},
                                         {u"phone"_s, Demo::BobPhone},
                                         {u"password"_s, Demo::Password}});
    // The password is correct, so it is the state of the account that refuses the login.
    QCOMPARE(refusedLogin.status, 403);
    QCOMPARE(refusedLogin.error(), u"This account is disabled"_s);
    RecordingSocket refused(server.wsUrl(bobToken));
    QVERIFY(refused.waitClosed());
    QCOMPARE(refused.closeCode(), 4001);
    // Alice is the control: her socket still responds and her token still works, so disabling Bob
    // ended only his sessions.
    QVERIFY(alice.sync());
    QCOMPARE(http.get(u"/api/auth/me"_s, aliceToken).status, 200);

    // Enabled again, Bob signs in anew: the sessions the disabling ended stay ended.
    const CommandResult enabled =
        runDevServer(userSwitch(u"enable"_s, dir.path(), Demo::CountryCode, Demo::BobPhone));
    QCOMPARE(enabled.exitCode, 0);
    QCOMPARE(enabled.out, u"enabled user u-bob: +86 13800000002 (Bob Li)\n"_s);
    // If disabling merely masked the sessions, this old token would work again now and return 200.
    QCOMPARE(http.get(u"/api/auth/me"_s, bobToken).status, 401);
    const QString newToken = http.login(Demo::CountryCode, Demo::BobPhone, Demo::Password);
    QVERIFY(!newToken.isEmpty());
    QCOMPARE(http.get(u"/api/auth/me"_s, newToken).status, 200);
    RecordingSocket back(server.wsUrl(newToken));
    QVERIFY(!back.waitConnected().isEmpty());
    QVERIFY(server.stop());
}

void DevServerCliTest::dataPersistsAcrossRestart()
{
    QTemporaryDir dir;
    QString token;
    {
        // The block ends the first server before the command and the second server use the same
        // folder.
        ServerProcess server(dir.path());
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        HttpClient http(server.url(QString()));
        token = http.login(Demo::CountryCode, Demo::AlicePhone, Demo::Password);
        QCOMPARE(
            http.put(u"/api/users/u-alice"_s, {{u"displayName"_s, u"Alice II"_s}}, token).status,
            200);
        // The change is made with the same token that is checked after the restart, so the test
        // also requires that changing the password keeps this session alive.
        QCOMPARE(http.put(u"/api/auth/password"_s,
                          {{u"oldPassword"_s, Demo::Password}, {u"newPassword"_s, u"changed!"_s}},
                          token)
                     .status,
                 200);
        QVERIFY(server.stop());
    }
    // A duplicate added while the server is down is caught against the stored data.
    QCOMPARE(
        runDevServer(userAdd(dir.path(), Demo::CountryCode, Demo::AlicePhone, u"A"_s), "whatever\n")
            .exitCode,
        1);

    ServerProcess server(dir.path());
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    HttpClient http(server.url(QString()));
    // Sessions survive a restart; seeding does not undo the rename or the password change.
    const HttpResult me = http.get(u"/api/auth/me"_s, token);
    QCOMPARE(me.status, 200);
    QCOMPARE(me.body.value(u"user"_s).toObject().value(u"displayName"_s).toString(), u"Alice II"_s);
    // Had seeding written the demo account again, the old password would work here.
    QVERIFY(http.login(Demo::CountryCode, Demo::AlicePhone, Demo::Password).isEmpty());
    QVERIFY(!http.login(Demo::CountryCode, Demo::AlicePhone, u"changed!"_s).isEmpty());
    QVERIFY(server.stop());
}

void DevServerCliTest::storesOnlySaltedHashesAndTokenDigests()
{
    QTemporaryDir dir;
    QString token;
    {
        ServerProcess server(dir.path());
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        // This is the only login in the folder, which is why exactly one row is expected in the
        // sessions table below.
        token = HttpClient(server.url(QString()))
                    .login(Demo::CountryCode, Demo::AlicePhone, Demo::Password);
        QVERIFY(!token.isEmpty());
        QVERIFY(server.stop());
    }
    // The token's digest, computed independently of the server's code.
    const QString expectedDigest = QString::fromLatin1(
        QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());

    const QString connection = u"inspect"_s;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, connection);
        db.setDatabaseName(dir.filePath(u"mivo.sqlite"_s));
        QVERIFY(db.open());

        QSqlQuery users(db);
        QVERIFY(users.exec(u"SELECT password_hash FROM users WHERE country_code = '+86'"_s));
        QStringList hashes;
        while (users.next())
            hashes.append(users.value(0).toString());
        // All three demo accounts share "demo1234", yet no two stored hashes are equal.
        QCOMPARE(hashes.size(), 3);
        // Equal hashes would collapse in the set. Without a salt per account, the shared password
        // would give one hash and a size of 1.
        QCOMPARE(QSet<QString>(hashes.begin(), hashes.end()).size(), 3);
        for (const QString &hash : std::as_const(hashes)) {
            QVERIFY(hash.startsWith(u"pbkdf2-sha256$"_s));
            QVERIFY(!hash.contains(Demo::Password));
        }

        QSqlQuery sessions(db);
        QVERIFY(sessions.exec(u"SELECT token_hash FROM sessions"_s));
        QVERIFY(sessions.next());
        // Pins the stored form to the SHA-256 of the token in lowercase hex, 64 characters. A
        // change of digest or encoding fails here.
        QCOMPARE(sessions.value(0).toString(), expectedDigest);
        QVERIFY(!sessions.next());
        db.close();
    }
    // Has to come after the block: Qt requires the QSqlDatabase object and its queries to be gone
    // before their connection is removed.
    QSqlDatabase::removeDatabase(connection);
    // Nothing in the database files holds the token itself.
    for (const QString &name : QDir(dir.path()).entryList(QDir::Files)) {
        // The search takes in each file listed in the folder, not just mivo.sqlite, so journal
        // files that SQLite may leave beside it are covered.
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(!file.readAll().contains(token.toLatin1()), qPrintable(name));
    }
}

void DevServerCliTest::helpDocumentsCommands()
{
    const CommandResult help = runDevServer({u"--help"_s});
    QCOMPARE(help.exitCode, 0);
    for (const QString &part :
         {u"--listen"_s, u"--data"_s, u"user add"_s, u"user disable"_s, u"user enable"_s,
          u"--country-code"_s, u"--phone"_s, u"--password-stdin"_s, u"--password-file"_s,
          u"--name"_s, u"--session-sweep"_s})
        QVERIFY2(help.out.contains(part), qPrintable(part));
    // The space and bracket matter: "--password" alone would also match "--password-stdin" and
    // "--password-file", which the help must list.
    QVERIFY(!help.out.contains(u"--password <"_s));

    const CommandResult unknown = runDevServer({u"user"_s, u"delete"_s});
    QCOMPARE(unknown.exitCode, 2);
    QVERIFY(unknown.err.contains(u"unknown command: user delete"_s));
}

void DevServerCliTest::latencyHoldsAnswersBack()
{
    const CommandResult refused = runDevServer({u"--latency"_s, u"-300"_s});
    QCOMPARE(refused.exitCode, 2);
    // The value begins with a dash, yet the message quotes it whole, so it must be read as the
    // value of --latency and not as another option.
    QVERIFY2(refused.err.contains(u"invalid --latency: -300"_s), qPrintable(refused.err));

    constexpr int LatencyMs = 300;
    QTemporaryDir dir;
    ServerProcess server(dir.path());
    server.setExtraArguments({u"--latency"_s, QString::number(LatencyMs)});
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    HttpClient http(server.url(QString()));

    // Answers of every kind come, complete, and none before its time.
    QElapsedTimer sinceSent;
    // The timer starts before the request is made, so the measured time covers the whole exchange.
    sinceSent.start();
    const QString token = http.login(Demo::CountryCode, Demo::AlicePhone, Demo::Password);
    QVERIFY(!token.isEmpty());
    // The bound is 300 - 50 = 250 ms, which leaves room for timer inaccuracy. Only a lower bound
    // is checked, so a slow machine cannot fail the test.
    QVERIFY2(sinceSent.elapsed() >= LatencyMs - 50,
             qPrintable(QString::number(sinceSent.elapsed())));

    sinceSent.restart();
    const HttpResult list = http.get(u"/api/conversations"_s, token);
    QVERIFY(sinceSent.elapsed() >= LatencyMs - 50);
    QCOMPARE(list.status, 200);
    QStringList ids;
    for (const QJsonValue &conversation : list.body.value(u"conversations"_s).toArray())
        ids << conversation.toObject().value(u"id"_s).toString();
    // The server's order is not under test. Sorting makes the comparison independent of it, but
    // the expected ids must then be listed in sorted order.
    ids.sort();
    QCOMPARE(ids, (QStringList{Demo::AliceBobChat, Demo::AliceCarolChat, Demo::AliceEchoChat,
                               Demo::HikeGroup}));

    sinceSent.restart();
    const HttpResult refusedToken = http.get(u"/api/auth/me"_s, u"not-a-token"_s);
    // Refusals are delayed like successes: a 401 that skipped the wait would fail here.
    QVERIFY(sinceSent.elapsed() >= LatencyMs - 50);
    QCOMPARE(refusedToken.status, 401);
    QCOMPARE(refusedToken.error(), u"Unauthorized"_s);
    QVERIFY(server.stop());
}

void DevServerCliTest::aHeldAnswerHoldsUpNothingElse()
{
    // Long enough that nothing below can be mistaken for the answer having come.
    QTemporaryDir dir;
    ServerProcess server(dir.path());
    server.setExtraArguments({u"--latency"_s, u"20000"_s});
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));

    // While an answer is held back the server keeps serving: a WebSocket opened after the
    // request went out is answered (refused, having no valid token) before that answer comes.
    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(
        network.get(QNetworkRequest(server.url(u"/api/auth/me"_s))));
    // Creating the spy after get() is still in time, because the signal arrives through the event
    // loop, which first runs in the wait below.
    QSignalSpy sent(reply.get(), &QNetworkReply::requestSent);
    QVERIFY(sent.wait(WaitTimeoutMs));
    RecordingSocket socket(server.wsUrl(u"nobody"_s));
    QVERIFY(socket.waitClosed());
    QCOMPARE(socket.closeCode(), 4001);
    // Shows that the socket was answered during the delay and not after it. If the server had
    // blocked while holding the answer, the reply would have come first.
    QVERIFY(!reply->isFinished());

    // Shutting down with the answer still due is clean.
    QVERIFY(server.stop());
}

QTEST_GUILESS_MAIN(DevServerCliTest)
#include "tst_devserver_cli.moc"
