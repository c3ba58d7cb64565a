// What the server refuses before Qt reads a request: foreign Host headers (DNS rebinding),
// requests too large to buffer and upgrades that are not a whole WebSocket handshake; and
// WebSocket messages over the limit.
// The server runs in-process so a test can send any bytes it likes.
#include "cli/cli_options.h"
#include "dev_server.h"
#include "http/host_allow_list.h"
#include "security/password_hasher.h"
#include "storage/database.h"
#include "storage/user_repository.h"
#include "test_clients.h"

#include <QJsonDocument>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>

using namespace Qt::StringLiterals;

namespace {

// A server on its own database with one account, +1 555 / secret1.
struct InProcessServer
{
    // An early return leaves server null and port 0, which is why the tests check the port before
    // they connect. A listen that fails is read the same way by clientsReachTheServer, which then
    // skips.
    explicit InProcessServer(const QHostAddress &address = QHostAddress(QHostAddress::LocalHost),
                             const QStringList &allowedHosts = {})
    {
        QString error;
        if (!database.open(&error))
            return;
        UserRepository users(database.connection());
        // The password goes in as a hash made by the same hasher the server is given, so a login
        // with secret1 can be checked against it.
        users.create(
            {u"u-dee"_s, u"+1"_s, u"555"_s, u"Dee"_s, u"member"_s, hasher.hash(u"secret1"_s)});
        // Repositories take the connection when made, so the server comes after open().
        server = std::make_unique<DevServer>(database, hasher);
        // The names are set before listen(), so the first connection is already judged by the full
        // list.
        server->setAllowedHosts(allowedHosts);
        // Port 0 lets the system pick a free port, so servers of several tests or of parallel runs
        // do not collide. Requests must therefore take the number from `port`.
        port = server->listen(address, 0);
    }

    // The order of these members matters. The database's path is built from dir, so dir comes
    // first. Destruction runs backwards: the server goes before the hasher and database it was
    // built from, and the directory is removed last, once the database is closed.
    QTemporaryDir dir;
    Database database{dir.filePath(u"mivo.sqlite"_s)};
    PasswordHasher hasher{10};
    std::unique_ptr<DevServer> server;
    quint16 port = 0;
};

// Status codes of the answers in `raw`, in order.
QList<int> statuses(const QByteArray &raw)
{
    QList<int> found;
    // The trailing space keeps request lines out, since those end in "HTTP/1.1\r\n". The marker is
    // 9 bytes long, so in "HTTP/1.1 421 ..." the three bytes from at + 9 give 421. Answers are
    // counted by their start, whether or not their body has arrived.
    for (qsizetype at = raw.indexOf("HTTP/1.1 "); at >= 0; at = raw.indexOf("HTTP/1.1 ", at + 1))
        found.append(raw.mid(at + 9, 3).toInt());
    return found;
}

// Writes `request` on a new connection and collects what comes back until the server closes
// the connection, or, with `answers` given, until that many answers have begun.
QByteArray exchange(quint16 port, const QByteArray &request, qsizetype answers = -1)
{
    QTcpSocket socket;
    // This blocks without running the event loop, yet it succeeds although the server was made in
    // this same thread: the system accepts connections for a listening socket by itself.
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(WaitTimeoutMs))
        return {};
    socket.write(request);
    QByteArray answer;
    // A timeout shows in what was collected.
    [[maybe_unused]] const bool done = QTest::qWaitFor(
        [&] {
            answer += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState ||
                   (answers > 0 && statuses(answer).size() >= answers);
        },
        WaitTimeoutMs);
    return answer + socket.readAll();
}

// `host` goes in as it is, with or without a port. Content-Length is taken from the body, so two
// of these can be sent back to back and still be told apart.
QByteArray loginRequest(const QByteArray &host)
{
    const QByteArray body = R"({"countryCode":"+1","phone":"555","password":"secret1"})";
    return "POST /api/auth/login HTTP/1.1\r\nHost: " + host +
           "\r\nContent-Type: application/json\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// The token belongs to no session, yet a complete handshake is answered with 101, so these tests
// need no login first. The rows of upgradesNeedTheWholeHandshake edit this text by exact match; a
// changed header line here has to be changed there too.
QByteArray upgradeRequest(const QByteArray &host)
{
    return "GET /ws?token=x HTTP/1.1\r\nHost: " + host +
           "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
}

// Takes all that follows the first blank line, so it fits a single answer only. Input that is not
// JSON gives an empty object, and the comparison of the error text then fails.
QJsonObject bodyOf(const QByteArray &raw)
{
    return QJsonDocument::fromJson(raw.mid(raw.indexOf("\r\n\r\n") + 4)).object();
}

} // namespace

// The first two tests call HostAllowList and Cli::parse directly. The others start an
// InProcessServer in each test, or in each data row, so no connection or session carries over from
// one to the next.
class DevServerRequestGuardTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void allowedHosts_data();
    void allowedHosts();
    void allowHostOption_data();
    void allowHostOption();
    void foreignHostIsRefused_data();
    void foreignHostIsRefused();
    void laterRequestsOnAConnectionAreJudgedToo();
    void upgradesNeedTheWholeHandshake_data();
    void upgradesNeedTheWholeHandshake();
    void clientsReachTheServer_data();
    void clientsReachTheServer();
    void oversizedRequestsAreRefusedUnread_data();
    void oversizedRequestsAreRefusedUnread();
    void largeWebSocketMessagesCloseTheConnection();
};

// Each row is judged by a list made from the `listen` address plus one added name, Dev.Example,
// which allowedHosts() puts in for all rows.
void DevServerRequestGuardTest::allowedHosts_data()
{
    QTest::addColumn<QString>("listen");
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<bool>("allowed");
    const QString v4 = u"127.0.0.1"_s;
    QTest::newRow("listen address") << v4 << QByteArray("127.0.0.1:4000") << true;
    QTest::newRow("no port") << v4 << QByteArray("127.0.0.1") << true;
    QTest::newRow("localhost, any case") << v4 << QByteArray("LocalHost:4000") << true;
    QTest::newRow("IPv6 loopback") << v4 << QByteArray("[::1]:4000") << true;
    QTest::newRow("IPv6 written out") << v4 << QByteArray("[0:0:0:0:0:0:0:1]") << true;
    // The list was given this name as Dev.Example, so the match ignores case on the list's side as
    // well as in the header.
    QTest::newRow("added name") << v4 << QByteArray("dev.example:4000") << true;
    // Through a relay or a forwarded port clients name another port; the name is what counts.
    QTest::newRow("other port") << v4 << QByteArray("localhost:4001") << true;
    // A colon must be followed by a port made of digits. The signed row is there because common
    // number parsers take "+4000" for 4000.
    QTest::newRow("empty port") << v4 << QByteArray("localhost:") << false;
    QTest::newRow("signed port") << v4 << QByteArray("localhost:+4000") << false;
    QTest::newRow("rebound name") << v4 << QByteArray("attacker.example:4000") << false;
    // The whole name has to match. A comparison by ending would let this row and the next one
    // through.
    QTest::newRow("name ending like ours") << v4 << QByteArray("evil-localhost:4000") << false;
    QTest::newRow("subdomain of ours") << v4 << QByteArray("x.dev.example") << false;
    // Without brackets the colons of the address cannot be told from the one before a port, so
    // even the loopback address is refused in this form.
    QTest::newRow("IPv6 without brackets") << v4 << QByteArray("::1") << false;
    QTest::newRow("empty") << v4 << QByteArray("") << false;
    // This row and the next send the same header. Only the listen address differs, which shows
    // that a LAN address is allowed because the server listens on it, not because it is private.
    QTest::newRow("LAN address when listening on it")
        << u"192.168.1.20"_s << QByteArray("192.168.1.20:4000") << true;
    QTest::newRow("LAN address otherwise") << v4 << QByteArray("192.168.1.20:4000") << false;
}

void DevServerRequestGuardTest::allowedHosts()
{
    QFETCH(QString, listen);
    QFETCH(QByteArray, host);
    QFETCH(bool, allowed);
    const HostAllowList list(QHostAddress(listen), {u"Dev.Example"_s});
    QCOMPARE(list.allows(host), allowed);
}

void DevServerRequestGuardTest::allowHostOption_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("stored"); // empty: refused
    QTest::newRow("names, lower-cased")
        << QStringList{u"Dev.Example"_s, u"laptop"_s} << QStringList{u"dev.example"_s, u"laptop"_s};
    // An IPv6 address keeps its brackets when stored and is lower-cased like a name.
    QTest::newRow("addresses") << QStringList{u"192.168.1.20"_s, u"[FE80::1]"_s}
                               << QStringList{u"192.168.1.20"_s, u"[fe80::1]"_s};
    QTest::newRow("with a port") << QStringList{u"laptop:8080"_s} << QStringList{};
    QTest::newRow("IPv6 without brackets") << QStringList{u"fe80::1"_s} << QStringList{};
    QTest::newRow("a URL") << QStringList{u"http://laptop"_s} << QStringList{};
    // This is a list of one empty string, not an empty list, so the option is passed once with an
    // empty value.
    QTest::newRow("empty") << QStringList{QString()} << QStringList{};
}

void DevServerRequestGuardTest::allowHostOption()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, stored);
    // The program name and a data directory come first, so the only part that varies between rows
    // is what follows --allow-host.
    QStringList arguments{u"mivo-devserver"_s, u"--data"_s, u"/tmp/x"_s};
    // The option is repeated once for each name, and the comparison with `stored` expects the
    // names in the order given.
    for (const QString &name : names)
        arguments += {u"--allow-host"_s, name};
    const CliParseResult parsed = Cli::parse(arguments);
    if (stored.isEmpty()) {
        QVERIFY(!parsed.options);
        // The message must name the option; otherwise a refusal for some other argument would pass
        // as well.
        QVERIFY2(parsed.error.contains(u"--allow-host"_s), qPrintable(parsed.error));
    } else {
        QVERIFY2(parsed.options, qPrintable(parsed.error));
        QCOMPARE(parsed.options->allowedHosts, stored);
    }
}

// The port is not known until the server runs, so the rows carry %1 in its place. A single foreign
// name is answered with 421; a missing or repeated Host header is a malformed request and gets
// 400.
void DevServerRequestGuardTest::foreignHostIsRefused_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("errorPart");
    QTest::newRow("REST") << loginRequest("attacker.example:%1") << 421 << u"Unknown host"_s;
    QTest::newRow("WebSocket upgrade")
        << upgradeRequest("attacker.example:%1") << 421 << u"Unknown host"_s;
    QTest::newRow("no Host") << QByteArray("GET /api/users HTTP/1.1\r\n\r\n") << 400 << u"Host"_s;
    // The first header alone would be allowed, so this row shows that the count is judged and not
    // just the first value.
    QTest::newRow("two Host headers")
        << QByteArray("GET /api/users HTTP/1.1\r\nHost: localhost\r\nHost: attacker.example\r\n"
                      "\r\n")
        << 400 << u"Host"_s;
}

void DevServerRequestGuardTest::foreignHostIsRefused()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    QFETCH(QString, errorPart);
    InProcessServer server;
    QVERIFY(server.port != 0);
    // Rows without %1 pass through unchanged.
    request.replace("%1", QByteArray::number(server.port));

    const QByteArray answer = exchange(server.port, request);
    // Comparing the whole list also proves that there was exactly one answer.
    QCOMPARE(statuses(answer), QList<int>{status});
    QVERIFY2(bodyOf(answer).value(u"error"_s).toString().contains(errorPart), answer.constData());
    // The same request with our own name goes through.
    if (status == 421) {
        const QByteArray own = request.replace("attacker.example", "localhost");
        // These connections stay open after success, so the wait ends at the first answer: 200 for
        // the login, 101 for the upgrade.
        const QList<int> codes = statuses(exchange(server.port, own, 1));
        QVERIFY(codes == QList<int>{200} || codes == QList<int>{101});
    }
}

void DevServerRequestGuardTest::laterRequestsOnAConnectionAreJudgedToo()
{
    InProcessServer server;
    QVERIFY(server.port != 0);
    const QByteArray own = "127.0.0.1:" + QByteArray::number(server.port);
    // Sent at once, the refusal is all that comes back: the connection closes before Qt reads.
    QCOMPARE(statuses(exchange(server.port, loginRequest(own) + loginRequest("attacker.example"))),
             QList<int>{421});
    // One after the other on one kept-alive connection.

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port);
    QVERIFY(socket.waitForConnected(WaitTimeoutMs));
    QByteArray answer;
    socket.write(loginRequest(own));
    // Waiting for the first answer makes sure the second request arrives in a later read, when the
    // connection has already passed the check once. `answer` keeps growing, so the final
    // comparison sees both answers.
    QVERIFY(QTest::qWaitFor([&] { return statuses(answer += socket.readAll()).size() == 1; },
                            WaitTimeoutMs));
    socket.write(loginRequest("attacker.example"));
    QVERIFY(QTest::qWaitFor(
        [&] {
            answer += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        WaitTimeoutMs));
    QCOMPARE(statuses(answer + socket.readAll()), (QList<int>{200, 421}));
}

void DevServerRequestGuardTest::upgradesNeedTheWholeHandshake_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    const QByteArray handshake = upgradeRequest("localhost");
    // Both helpers edit a copy, so rows do not affect each other. Here the line break goes with
    // the line: left behind, it would form a blank line and end the header block early.
    const auto without = [&](const QByteArray &line) {
        QByteArray request = handshake;
        return request.replace(QByteArray(line + "\r\n"), QByteArray());
    };
    const auto changed = [&](const QByteArray &line, const QByteArray &replacement) {
        QByteArray request = handshake;
        return request.replace(line, replacement);
    };
    QTest::newRow("complete") << handshake << 101;
    QTest::newRow("Connection as a list, any case")
        << changed("Connection: Upgrade", "connection: keep-alive, upgrade") << 101;
    // The replacement is case-sensitive, so it touches the value of Upgrade and leaves the
    // Sec-WebSocket names alone.
    QTest::newRow("Upgrade in another case") << changed("websocket", "WebSocket") << 101;
    QTest::newRow("no Connection: Upgrade") << without("Connection: Upgrade") << 400;
    // "upgraded" contains "upgrade", so a search for the text would accept this row. The list must
    // hold the token as a whole element.
    QTest::newRow("Connection without the token")
        << changed("Connection: Upgrade", "Connection: keep-alive, upgraded") << 400;
    QTest::newRow("no Upgrade") << without("Upgrade: websocket") << 400;
    QTest::newRow("another protocol") << changed("websocket", "h2c") << 400;
    QTest::newRow("no key") << without("Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==") << 400;
    // Eight characters in place of 24: a key that is present but too short is refused like a
    // missing one.
    QTest::newRow("key of the wrong size")
        << changed("dGhlIHNhbXBsZSBub25jZQ==", "c2hvcnQ=") << 400;
    QTest::newRow("old version") << changed("Version: 13", "Version: 8") << 400;
    QTest::newRow("POST") << changed("GET /ws", "POST /ws") << 400;
    QTest::newRow("another path") << changed("GET /ws", "GET /api/users") << 400;
    // An upgrade to another protocol is refused on a REST path too, rather than ignored and
    // answered as a plain GET.
    QTest::newRow("upgrade to h2c on a REST path")
        << QByteArray("GET /api/users HTTP/1.1\r\nHost: localhost\r\nConnection: Upgrade, "
                      "HTTP2-Settings\r\nUpgrade: h2c\r\nHTTP2-Settings: AAMAAABkAAQAoAAAAAIAAAAA"
                      "\r\n\r\n")
        << 400;
}

void DevServerRequestGuardTest::upgradesNeedTheWholeHandshake()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    InProcessServer server;
    QVERIFY(server.port != 0);
    if (status == 101) {
        QCOMPARE(statuses(exchange(server.port, request, 1)), QList<int>{101});
        return;
    }
    // A half upgrade once left the guard off for the rest of the connection: a foreign Host
    // and a chunked body sent after it went straight to Qt.
    const QByteArray chunked = "POST /api/auth/login HTTP/1.1\r\nHost: attacker.example\r\n"
                               "Transfer-Encoding: chunked\r\n\r\n";
    // Both requests go out in one write. If the second one were still handled after the refusal,
    // its answer would show up as another status and the comparison with a single 400 would fail.
    const QByteArray answer = exchange(server.port, request + chunked);
    QCOMPARE(statuses(answer), QList<int>{400});
    // The text ties the 400 to the upgrade, as other refusals share that status.
    QVERIFY2(bodyOf(answer).value(u"error"_s).toString().contains(u"WebSocket upgrade"_s),
             answer.constData());
}

void DevServerRequestGuardTest::clientsReachTheServer_data()
{
    QTest::addColumn<QString>("listen");
    QTest::addColumn<QString>("urlHost");
    QTest::addColumn<QStringList>("allowed");
    QTest::newRow("IPv4") << u"127.0.0.1"_s << u"127.0.0.1"_s << QStringList{};
    QTest::newRow("localhost") << u"127.0.0.1"_s << u"localhost"_s << QStringList{};
    QTest::newRow("IPv6") << u"::1"_s << u"[::1]"_s << QStringList{};
    QTest::newRow("any address, added name")
        << u"0.0.0.0"_s << u"127.0.0.2"_s << QStringList{u"127.0.0.2"_s};
}

void DevServerRequestGuardTest::clientsReachTheServer()
{
    QFETCH(QString, listen);
    QFETCH(QString, urlHost);
    QFETCH(QStringList, allowed);
    InProcessServer server(QHostAddress(listen), allowed);
    // A machine with IPv6 turned off cannot listen on ::1; that says nothing about the guard, so
    // the row is skipped.
    if (server.port == 0)
        QSKIP("cannot listen on that address here");
    const QString base = u"%1:%2"_s.arg(urlHost).arg(server.port);

    // Qt's clients send Host as the URL's host and port.
    HttpClient http(QUrl(u"http://"_s + base));
    const QString token = http.login(u"+1"_s, u"555"_s, u"secret1"_s);
    QVERIFY(!token.isEmpty());
    // Giving both values to one arg() call fills them in a single pass, so a percent sign in the
    // first could not be taken for a placeholder.
    RecordingSocket socket(QUrl(u"ws://%1/ws?token=%2"_s.arg(base, token)));
    QVERIFY(!socket.waitConnected().isEmpty());
}

void DevServerRequestGuardTest::oversizedRequestsAreRefusedUnread_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");
    const QByteArray start = "POST /api/auth/login HTTP/1.1\r\nHost: localhost\r\n";
    // The padding value alone is 16384 bytes, so the request line and header names push the block
    // over the limit.
    QTest::newRow("header block over 16 KiB")
        << start + "X-Pad: " + QByteArray(16 * 1024, 'a') + "\r\n\r\n"
        << 431 << u"The request's header block is larger than 16 KiB"_s;
    // 1048577 is 1024 * 1024 + 1, one byte over. The upload row does the same with 25 * 1024 *
    // 1024 + 1 = 26214401, and its path decides that the larger limit applies.
    QTest::newRow("JSON body over 1 MiB") << start + "Content-Length: 1048577\r\n\r\n"
                                          << 413 << u"Request body too large (limit 1024 KiB)"_s;
    QTest::newRow("upload over 25 MB")
        << QByteArray("POST /api/upload HTTP/1.1\r\nHost: localhost\r\n"
                      "Content-Length: 26214401\r\n\r\n")
        << 413 << u"File too large (limit 25 MB)"_s;
    // A chunked body does not state its size in advance, so it cannot be judged from the header
    // block and is refused whatever its length.
    QTest::newRow("chunked body") << start + "Transfer-Encoding: chunked\r\n\r\n"
                                  << 411 << u"Send the body with a Content-Length, not chunked"_s;
    QTest::newRow("two different lengths")
        << start + "Content-Length: 5\r\nContent-Length: 6\r\n\r\n"
        << 400 << u"Invalid Content-Length"_s;
}

void DevServerRequestGuardTest::oversizedRequestsAreRefusedUnread()
{
    QFETCH(QByteArray, head);
    QFETCH(int, status);
    QFETCH(QString, error);
    InProcessServer server;
    QVERIFY(server.port != 0);
    // No body is sent: the answer comes from the header block alone.
    const QByteArray answer = exchange(server.port, head);
    QCOMPARE(statuses(answer), QList<int>{status});
    QCOMPARE(bodyOf(answer).value(u"error"_s).toString(), error);
}

void DevServerRequestGuardTest::largeWebSocketMessagesCloseTheConnection()
{
    InProcessServer server;
    QVERIFY(server.port != 0);
    HttpClient http(QUrl(u"http://127.0.0.1:%1"_s.arg(server.port)));
    const QString token = http.login(u"+1"_s, u"555"_s, u"secret1"_s);
    RecordingSocket socket(QUrl(u"ws://127.0.0.1:%1/ws?token=%2"_s.arg(server.port).arg(token)));
    QVERIFY(!socket.waitConnected().isEmpty());

    // Builds a message of exactly `size` bytes. The start is 35 characters and the end 2, so for
    // 65536 there are 65499 x's between them. All of it is ASCII, so characters and bytes are the
    // same number.
    const auto frameOf = [](qsizetype size) -> QString {
        const QString start = u"{\"type\":\"typing\",\"conversationId\":\""_s;
        return start + QString(size - start.size() - 2, u'x') + u"\"}"_s;
    };
    // 64 KiB exactly is still accepted: sync() succeeds only on a connection that lives on. One
    // byte more then closes it, which places the limit between the two sizes.
    socket.sendText(frameOf(64 * 1024));
    QVERIFY(socket.sync());
    socket.sendText(frameOf(64 * 1024 + 1));
    QVERIFY(socket.waitClosed());
    QCOMPARE(socket.closeCode(), int(QWebSocketProtocol::CloseCodeTooMuchData));
}

// No window is needed, but sockets and qWaitFor need an event loop, so a QCoreApplication is
// enough.
QTEST_GUILESS_MAIN(DevServerRequestGuardTest)
#include "tst_devserver_request_guard.moc"
