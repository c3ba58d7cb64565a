// The realtime client against a WebSocket fixture on loopback, with timers on virtual time so the
// keep-alive and the reconnection schedule are checked without waiting for them.
#include "fixture_server.h"
#include "test_utils.h"
#include "ws_client.h"
#include "ws_fixture_server.h"
#include "ws_virtual_timers.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTest>
#include <QUrlQuery>

using namespace mivo;
using namespace std::chrono_literals;
using mivo::test::VirtualTimers;
using mivo::test::waitFor;
using mivo::test::WsFixtureServer;

namespace {

const QString ConnectedC1 = QStringLiteral(R"({"type":"connected","connectionId":"c1"})");

// Lets frames already on their way arrive, to show that nothing else happens.
void settle()
{
    // The condition is never true, so this waits out the full 250 ms.
    waitFor([] { return false; }, 250);
}

// One client on virtual time, with every signal it emits written down as one line.
struct Harness
{
    // Passing no address makes the client use the harness's own fixture server.
    explicit Harness(const QString &token = QStringLiteral("tok")) : Harness(std::nullopt, token) {}
    // The client's initialiser reads both server and timers, which works because they are declared
    // before it. Moving client above them in the struct would hand it members that are not
    // constructed yet.
    Harness(std::optional<QString> baseUrl, const QString &token)
        : client(std::make_unique<WsClient>(baseUrl.value_or(server.baseUrl()), token, timers))
    {
        WsClient *c = client.get();
        QObject::connect(c, &WsClient::connected,
                         [this] { events.append(QStringLiteral("connected")); });
        QObject::connect(c, &WsClient::kicked, [this] { events.append(QStringLiteral("kicked")); });
        QObject::connect(c, &WsClient::messageReceived, [this](const Message &message) {
            events.append(QStringLiteral("message %1|%2").arg(message.id, message.content));
        });
        QObject::connect(c, &WsClient::messageEdited,
                         [this](const QString &id, const QString &content, qint64 editedAt) {
                             events.append(
                                 QStringLiteral("edited %1|%2|%3").arg(id, content).arg(editedAt));
                         });
        QObject::connect(c, &WsClient::messageDeleted, [this](const QString &id) {
            events.append(QStringLiteral("deleted ") + id);
        });
        QObject::connect(c, &WsClient::typingReceived,
                         [this](const QString &conversation, const QString &user) {
                             events.append(QStringLiteral("typing %1|%2").arg(conversation, user));
                         });
        QObject::connect(c, &WsClient::presenceReceived,
                         [this](const QString &user, const QString &status) {
                             events.append(QStringLiteral("presence %1|%2").arg(user, status));
                         });
        QObject::connect(
            c, &WsClient::readReceived,
            [this](const QString &conversation, const QString &user, const QString &message) {
                events.append(QStringLiteral("read %1|%2|%3").arg(conversation, user, message));
            });
        QObject::connect(c, &WsClient::conversationCreated,
                         [this](const Conversation &conversation) {
                             events.append(QStringLiteral("created ") + conversation.id);
                         });
        QObject::connect(c, &WsClient::conversationRemoved, [this](const QString &id) {
            events.append(QStringLiteral("removed ") + id);
        });
    }

    // Connects and waits until the client has seen the server's "connected" event.
    bool open()
    {
        // The greeting has to be in place before connecting, since it is what the client receives
        // on a new connection. The events are cleared afterwards, so a test that starts with
        // open() sees only what it causes itself.
        server.setGreeting(ConnectedC1);
        client->connect();
        const bool ok = waitFor([this] { return events.contains(QStringLiteral("connected")); });
        events.clear();
        return ok;
    }

    // Any pending one-shot timer satisfies this, and the deadline for a pong is one as well. It
    // therefore means a reconnection only where no ping is waiting for its answer.
    bool waitForPendingAttempt()
    {
        return waitFor([this] { return timers->pendingOneShot().has_value(); });
    }
    // The wait of the pending reconnection attempt in milliseconds; -1 when none is pending.
    qint64 pendingMs() const
    {
        // This is the full length the timer was started with, not what is left of it: a 1000 ms
        // wait still reads 1000 after 999 ms have passed.
        const auto pending = timers->pendingOneShot();
        return pending ? pending->count() : -1;
    }
    // Gives -1 both for no repeating timer and for more than one, so comparing with 30000 also
    // proves that exactly one keep-alive is running.
    qint64 pingPeriodMs() const
    {
        const auto pings = timers->live(true);
        return pings.size() == 1 ? pings.constFirst().count() : -1;
    }
    QString connectionId() const
    {
        return client->connectionId().value_or(QStringLiteral("<none>"));
    }

    // Members are destroyed in reverse order, so the client goes before the timers and the server
    // it uses.
    WsFixtureServer server;
    std::shared_ptr<VirtualTimers> timers = std::make_shared<VirtualTimers>();
    std::unique_ptr<WsClient> client;
    QStringList events;
};

// The address is taken by value because replace() changes the string in place; the caller's copy
// stays as it was.
QString wsUrl(QString httpUrl)
{
    return httpUrl.replace(QStringLiteral("http://"), QStringLiteral("ws://"));
}

} // namespace

// Two clocks run side by side here. advance() moves only the client's timers, while waitFor() and
// settle() let real socket traffic through. A step that needs both, such as a reconnection, first
// waits for the attempt to be scheduled, then advances to it, then waits for its effect.
class TestWsClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tokenReachesTheServerAsOneQueryValue_data();
    void tokenReachesTheServerAsOneQueryValue();
    void events_data();
    void events();
    void connectionIdFollowsConnectedEvents();
    void clientFramesHaveFixedKeyOrder();
    void pingsEvery30SecondsWhileOpen();
    void aSilentConnectionIsReplaced();
    void framesWithoutAnOpenConnectionAreDropped();
    void reconnectionWaitsGrowAndRestartOnlyAfterConnected();
    void oneFailureSchedulesOneAttempt_data();
    void oneFailureSchedulesOneAttempt();
    void stopIsFinal_data();
    void stopIsFinal();
    void closeCode4003EndsTheLogin();
    void receiverMayDestroyTheClientFromASignal_data();
    void receiverMayDestroyTheClientFromASignal();
    void realTimersDriveTheReconnection();
};

void TestWsClient::tokenReachesTheServerAsOneQueryValue_data()
{
    QTest::addColumn<QString>("token");
    QTest::newRow("plain") << QStringLiteral("abc.DEF-123_~");
    // Left unescaped, & would start a second parameter, # would cut the rest off as a fragment,
    // and + could be read as a space.
    QTest::newRow("reserved characters") << QStringLiteral("a&b=c#d e/+");
    // The percent sign itself must be escaped: a raw %41 would arrive as "A", and %zz is no valid
    // escape at all.
    QTest::newRow("escapes and query") << QStringLiteral("x?y%41%zz;");
    QTest::newRow("non-ASCII") << QStringLiteral("t\u00f6k\u4e2d");
}

void TestWsClient::tokenReachesTheServerAsOneQueryValue()
{
    QFETCH(QString, token);
    Harness h(token);
    QVERIFY(h.open());

    QCOMPARE(h.server.requestUrls().size(), 1);
    const QUrl url = h.server.requestUrls().constFirst();
    QCOMPARE(url.path(), QStringLiteral("/ws"));
    QVERIFY(!url.hasFragment());
    const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    // Exactly one item shows that nothing in the token was taken for a separator.
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.constFirst().first, QStringLiteral("token"));
    QCOMPARE(items.constFirst().second, token);
}

void TestWsClient::events_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<bool>("binary");
    QTest::addColumn<QStringList>("expected");

    const auto row = [](const char *name, const char *frame, QStringList expected) {
        QTest::newRow(name) << QString::fromUtf8(frame) << false << expected;
    };
    const QStringList none;

    row("connected", R"({"type":"connected","connectionId":"c2"})", {QStringLiteral("connected")});
    row("connected without id", R"({"type":"connected"})", {QStringLiteral("connected")});
    // An id of the wrong type drops the whole event, whereas a missing id, as in the row before,
    // still counts as connected.
    row("connected with numeric id", R"({"type":"connected","connectionId":7})", none);
    row("message", R"({"type":"message","message":{"id":"m1","content":"hi","n":[1]}})",
        {QStringLiteral("message m1|hi")});
    row("message with numeric content", R"({"type":"message","message":{"id":"m1","content":5}})",
        none);
    row("message without id", R"({"type":"message","message":{"content":"hi"}})", none);
    row("deletion", R"({"type":"message","message":{"_deleted":true,"id":"m1"}})",
        {QStringLiteral("deleted m1")});
    // With both marks set the deletion is looked at first, so no edit is reported for a message
    // that is gone.
    row("deletion before edit",
        R"({"type":"message","message":{"_deleted":true,"_updated":true,"id":"m1"}})",
        {QStringLiteral("deleted m1")});
    row("deletion with numeric id", R"({"type":"message","message":{"_deleted":true,"id":1}})",
        none);
    // Only a JSON true marks a deletion. The text "true", and the number 1 in the next row, leave
    // the frame an ordinary message.
    row("deletion marked by text is a message",
        R"({"type":"message","message":{"_deleted":"true","id":"m1","content":"x"}})",
        {QStringLiteral("message m1|x")});
    row("deletion marked by 1 is a message",
        R"({"type":"message","message":{"_deleted":1,"id":"m1","content":"x"}})",
        {QStringLiteral("message m1|x")});
    // The fraction is cut off, not rounded: 1700000000123.9 gives 1700000000123, not
    // 1700000000124.
    row("edit",
        R"({"type":"message","message":{"_updated":true,"id":"m1","content":"new","edited_at":1700000000123.9}})",
        {QStringLiteral("edited m1|new|1700000000123")});
    // Missing fields fall back to empty text and time 0, hence the nothing between the bars and
    // the 0 after them. Fields present with a wrong type drop the event, as the next rows show.
    row("edit without content or time",
        R"({"type":"message","message":{"_updated":true,"id":"m1"}})",
        {QStringLiteral("edited m1||0")});
    row("edit with numeric content",
        R"({"type":"message","message":{"_updated":true,"id":"m1","content":7}})", none);
    row("edit with text time",
        R"({"type":"message","message":{"_updated":true,"id":"m1","edited_at":"now"}})", none);
    // 1e19 is above the largest qint64, about 9.22e18, so it has no valid conversion and the edit
    // is dropped.
    row("edit with a time out of range",
        R"({"type":"message","message":{"_updated":true,"id":"m1","edited_at":1e19}})", none);
    row("message null", R"({"type":"message","message":null})", none);
    row("message absent", R"({"type":"message"})", none);
    row("message not an object", R"({"type":"message","message":"m1"})", none);
    row("typing", R"({"type":"typing","conversationId":"c1","userId":"u1"})",
        {QStringLiteral("typing c1|u1")});
    // The ids are checked for being text, not for being filled, so empty ones are passed on.
    row("typing with empty ids", R"({"type":"typing","conversationId":"","userId":""})",
        {QStringLiteral("typing |")});
    row("typing without userId", R"({"type":"typing","conversationId":"c1"})", none);
    row("typing with numeric userId", R"({"type":"typing","conversationId":"c1","userId":5})",
        none);
    row("presence", R"({"type":"presence","userId":"u1","status":"online"})",
        {QStringLiteral("presence u1|online")});
    row("presence without status", R"({"type":"presence","userId":"u1"})", none);
    row("presence with null status", R"({"type":"presence","userId":"u1","status":null})", none);
    row("read", R"({"type":"read","conversationId":"c1","userId":"u1","messageId":"m1"})",
        {QStringLiteral("read c1|u1|m1")});
    row("read without messageId", R"({"type":"read","conversationId":"c1","userId":"u1"})", none);
    row("read with boolean conversationId",
        R"({"type":"read","conversationId":true,"userId":"u1","messageId":"m1"})", none);
    row("conversation created", R"({"type":"conversation_created","conversation":{"id":"c9"}})",
        {QStringLiteral("created c9")});
    row("conversation created without id", R"({"type":"conversation_created","conversation":{}})",
        none);
    row("conversation created without object", R"({"type":"conversation_created"})", none);
    row("conversation created with array", R"({"type":"conversation_created","conversation":[]})",
        none);
    row("conversation removed", R"({"type":"conversation_removed","conversationId":"c9"})",
        {QStringLiteral("removed c9")});
    row("conversation removed without id", R"({"type":"conversation_removed"})", none);
    row("conversation removed with numeric id",
        R"({"type":"conversation_removed","conversationId":9})", none);
    row("pong", R"({"type":"pong"})", none);
    row("unknown type", R"({"type":"mystery","conversationId":"c1"})", none);
    row("no type", R"({"conversationId":"c1","userId":"u1"})", none);
    row("numeric type", R"({"type":1})", none);
    row("not JSON", "typing c1 u1", none);
    row("JSON array", R"([{"type":"typing","conversationId":"c1","userId":"u1"}])", none);
    row("JSON text", R"("typing")", none);
    // The same bytes sent as text would give a typing event, so it is the kind of frame alone that
    // makes the client ignore this one.
    QTest::newRow("binary frame") << QStringLiteral(
                                         R"({"type":"typing","conversationId":"c1","userId":"u1"})")
                                  << true << none;
}

void TestWsClient::events()
{
    QFETCH(QString, frame);
    QFETCH(bool, binary);
    QFETCH(QStringList, expected);
    Harness h;
    QVERIFY(h.open());

    if (binary)
        h.server.sendBinary(frame.toUtf8());
    else
        h.server.sendText(frame);
    // A frame behind it shows both that the first was handled and that the connection survived.
    h.server.sendText(QStringLiteral(R"({"type":"conversation_removed","conversationId":"end"})"));
    QVERIFY(waitFor([&] { return h.events.contains(QStringLiteral("removed end")); }));

    // Comparing the whole list, marker included, also catches an event emitted twice or one that
    // should not have come at all.
    expected.append(QStringLiteral("removed end"));
    QCOMPARE(h.events, expected);
    QVERIFY(h.server.isOpen());
    // No one-shot timer was ever started, so even an unreadable frame did not lead to a
    // reconnection.
    QCOMPARE(h.timers->startedCount(false), 0);
}

void TestWsClient::connectionIdFollowsConnectedEvents()
{
    Harness h;
    QCOMPARE(h.connectionId(), QStringLiteral("<none>"));
    QVERIFY(h.open());
    QCOMPARE(h.connectionId(), QStringLiteral("c1"));

    // A "connected" event that cannot be read leaves everything as it was.
    h.server.sendText(QStringLiteral(R"({"type":"connected","connectionId":5})"));
    h.server.sendText(QStringLiteral(R"({"type":"pong"})"));
    // Losing the connection does not clear the id either: it stays "c1" until the next readable
    // "connected" event replaces it.
    h.server.close(1000);
    QVERIFY(h.waitForPendingAttempt());
    QCOMPARE(h.connectionId(), QStringLiteral("c1"));

    // This greeting carries no id, so the old one must be dropped rather than kept from the
    // previous connection.
    h.server.setGreeting(QStringLiteral(R"({"type":"connected"})"));
    h.timers->advance(1s);
    QVERIFY(waitFor([&] { return h.events.contains(QStringLiteral("connected")); }));
    QCOMPARE(h.connectionId(), QStringLiteral("<none>"));
}

void TestWsClient::clientFramesHaveFixedKeyOrder()
{
    Harness h;
    QVERIFY(h.open());

    h.client->sendTyping(QStringLiteral("c\"1"));
    h.client->sendRead(QStringLiteral("c1"), QStringLiteral("m\u00e99"));
    QVERIFY(waitFor([&] { return h.server.received().size() == 2; }));
    // The frames are compared as text because the order of keys is part of the check. A
    // QJsonObject sorts its keys and would put conversationId before type.
    QCOMPARE(h.server.received()[0],
             QStringLiteral(R"({"type":"typing","conversationId":"c\"1"})"));
    QCOMPARE(
        h.server.received()[1],
        QStringLiteral("{\"type\":\"read\",\"conversationId\":\"c1\",\"messageId\":\"m\u00e99\"}"));
}

void TestWsClient::pingsEvery30SecondsWhileOpen()
{
    const QString ping = QStringLiteral(R"({"type":"ping"})");
    const QString mark = QStringLiteral(R"({"type":"typing","conversationId":"mark"})");
    Harness h;
    QVERIFY(h.open());
    QCOMPARE(h.pingPeriodMs(), 30000);

    // The typing frame at 29 s marks a place in the stream. The server sees mark, ping, ping,
    // which proves that no ping left before 30 s and that the next followed at 60 s.
    h.timers->advance(29s);
    h.client->sendTyping(QStringLiteral("mark"));
    h.timers->advance(1s);
    // The server's pong lifts the deadline the ping set.
    QVERIFY(waitFor([&] { return h.pendingMs() == -1; }));
    h.timers->advance(30s);
    QVERIFY(waitFor([&] { return h.server.received().size() == 3; }));
    QCOMPARE(h.server.received(), (QStringList{mark, ping, ping}));

    // A lost connection takes its keep-alive with it; the next connection has exactly one.
    h.server.close(1000);
    QVERIFY(h.waitForPendingAttempt());
    QVERIFY(h.timers->live(true).isEmpty());
    h.timers->advance(1s);
    QVERIFY(waitFor([&] { return h.events.contains(QStringLiteral("connected")); }));
    QCOMPARE(h.pingPeriodMs(), 30000);
}

void TestWsClient::aSilentConnectionIsReplaced()
{
    Harness h;
    QVERIFY(h.open());
    QVERIFY(h.client->isOpen());

    // Nothing is read from the socket while virtual time runs, so the ping goes unanswered.
    h.timers->advance(30s);
    // The one-shot timer pending here is the deadline for the pong, not a reconnection.
    QCOMPARE(h.pendingMs(), qint64(WsClient::PongTimeout / 1ms));
    h.timers->advance(WsClient::PongTimeout);
    // Checked with no event loop run in between: the client gives the connection up by itself,
    // without waiting for a silent server to take part in closing it. The first reconnection wait
    // is already pending.
    QVERIFY(!h.client->isOpen());
    QCOMPARE(h.pendingMs(), 1000);

    h.timers->advance(1s);
    QVERIFY(waitFor([&] { return h.events.contains(QStringLiteral("connected")); }));
    QVERIFY(h.client->isOpen());
    QVERIFY(waitFor([&] { return h.server.connectionCount() == 2; }));
}

void TestWsClient::framesWithoutAnOpenConnectionAreDropped()
{
    Harness h;
    // open() is not used because the test must send before and during the handshake. The events
    // are therefore never cleared, and the second connection is recognised by a count of 2.
    h.server.setGreeting(ConnectedC1);
    h.client->sendTyping(QStringLiteral("before connect"));
    h.client->connect();
    // connect() returns before the handshake is done, and no event loop has run since, so this
    // frame meets a socket that is not open yet.
    h.client->sendTyping(QStringLiteral("during handshake"));
    QVERIFY(waitFor([&] { return h.events.contains(QStringLiteral("connected")); }));

    h.server.close(1000);
    QVERIFY(h.waitForPendingAttempt());
    h.client->sendRead(QStringLiteral("while waiting"), QStringLiteral("m1"));
    h.timers->advance(1s);
    QVERIFY(waitFor([&] { return h.events.count(QStringLiteral("connected")) == 2; }));

    h.client->sendTyping(QStringLiteral("kept"));
    QVERIFY(waitFor([&] { return !h.server.received().isEmpty(); }));
    // Frames queued by mistake could still arrive after the first one. Waiting a little longer
    // before comparing the whole list shows that the three earlier ones were dropped, not delayed.
    settle();
    QCOMPARE(h.server.received(),
             QStringList{QStringLiteral(R"({"type":"typing","conversationId":"kept"})")});
}

void TestWsClient::reconnectionWaitsGrowAndRestartOnlyAfterConnected()
{
    Harness h;
    // The server accepts each connection and closes it without a "connected" event, so every
    // attempt counts as another failure.
    h.server.setCloseAtOnce(1000);
    h.client->connect();

    // The wait doubles from 1 s to 16 s and is then capped at 30 s, where doubling would give 32
    // s. The second 30 s shows that the cap holds.
    const QList<std::chrono::milliseconds> schedule = {1s, 2s, 4s, 8s, 16s, 30s, 30s};
    for (const auto wait : schedule) {
        QVERIFY(h.waitForPendingAttempt());
        QCOMPARE(h.pendingMs(), wait.count());
        const int before = h.server.connectionCount();
        // One millisecond short of the wait the same timer must still be pending; the last
        // millisecond then fires it. For the first round that is 999 ms and 1 ms.
        h.timers->advance(wait - 1ms);
        QCOMPARE(h.pendingMs(), wait.count());
        h.timers->advance(1ms);
        QVERIFY(waitFor([&] { return h.server.connectionCount() > before; }));
    }
    QVERIFY(h.waitForPendingAttempt());
    QCOMPARE(h.pendingMs(), 30000);
    const int started = h.timers->startedCount(false);
    // Seven waits were used up in the loop and an eighth is pending now, so each failure started
    // exactly one timer.
    QCOMPARE(started, int(schedule.size()) + 1);

    // An accepted connection alone does not count as success; a "connected" event does.
    h.server.setGreeting(QStringLiteral(R"({"type":"connected"})"));
    h.timers->advance(30s);
    QVERIFY(waitFor([&] { return h.events.contains(QStringLiteral("connected")); }));
    QVERIFY(h.waitForPendingAttempt());
    QCOMPARE(h.pendingMs(), 1000);

    h.server.setGreeting(std::nullopt);
    h.timers->advance(1s);
    // Two timers have started since the count was taken: the 1 s wait after the greeting, and the
    // 2 s wait after the ungreeted connection that followed it. The schedule grows again from its
    // start.
    QVERIFY(waitFor([&] { return h.timers->startedCount(false) == started + 2; }));
    QCOMPARE(h.pendingMs(), 2000);
}

void TestWsClient::oneFailureSchedulesOneAttempt_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("nothing listens") << QStringLiteral("closed port");
    QTest::newRow("upgrade refused") << QStringLiteral("403");
    QTest::newRow("closed at once") << QStringLiteral("close 1000");
    QTest::newRow("closed with another code") << QStringLiteral("close 4000");
    QTest::newRow("malformed address") << QStringLiteral("malformed");
}

void TestWsClient::oneFailureSchedulesOneAttempt()
{
    QFETCH(QString, kind);
    mivo::test::FixtureServer http;
    // The answer is queued for every row, but only the "403" row points the client at this server.
    http.enqueue({403, "text/plain", "no", "Forbidden"});
    std::optional<QString> baseUrl;
    if (kind == QLatin1String("closed port"))
        baseUrl = wsUrl(mivo::test::FixtureServer::closedUrl());
    else if (kind == QLatin1String("403"))
        baseUrl = wsUrl(http.baseUrl());
    else if (kind == QLatin1String("malformed"))
        baseUrl = QStringLiteral("ws://[::1");
    Harness h(baseUrl, QStringLiteral("tok"));
    if (kind.startsWith(QLatin1String("close ")))
        h.server.setCloseAtOnce(kind.mid(6).toInt());

    h.client->connect();
    QVERIFY(h.waitForPendingAttempt());
    settle();
    // A socket can report one failure through several signals, an error and then a disconnect.
    // startedCount() would also show a second timer that had replaced the first, which a look at
    // the pending one would miss.
    QCOMPARE(h.timers->startedCount(false), 1);
    QCOMPARE(h.pendingMs(), 1000);
    QVERIFY(h.timers->live(true).isEmpty());
    QVERIFY(h.events.isEmpty());
    QVERIFY(!h.client->isStopped());
}

void TestWsClient::stopIsFinal_data()
{
    QTest::addColumn<bool>("whileWaiting");
    QTest::newRow("while open") << false;
    QTest::newRow("while an attempt is pending") << true;
}

void TestWsClient::stopIsFinal()
{
    QFETCH(bool, whileWaiting);
    Harness h;
    QVERIFY(h.open());
    if (whileWaiting) {
        h.server.close(1000);
        QVERIFY(h.waitForPendingAttempt());
    }
    const int connections = h.server.connectionCount();
    // Counted after the setup, since opening the connection has already started the keep-alive
    // timer. Only timers started after stop() would change the number.
    const qsizetype started = h.timers->started().size();

    h.client->stop();
    QVERIFY(h.client->isStopped());
    // The timers must be gone as soon as stop() returns, before any event loop runs; the socket
    // may take a moment longer to close.
    QVERIFY(h.timers->live(false).isEmpty());
    QVERIFY(h.timers->live(true).isEmpty());
    QVERIFY(h.server.waitForClosed());

    // Ten minutes is far beyond the longest wait of 30 s, so a timer that survived stop() would
    // fire here and show up as a new connection.
    h.timers->advance(10min);
    h.client->connect();
    h.client->sendTyping(QStringLiteral("c1"));
    settle();
    QCOMPARE(h.server.connectionCount(), connections);
    QCOMPARE(h.timers->started().size(), started);
    QVERIFY(h.server.received().isEmpty());
    QVERIFY(h.events.isEmpty());
}

void TestWsClient::closeCode4003EndsTheLogin()
{
    Harness h;
    QVERIFY(h.open());
    // Unlike close code 4000, which leads to another attempt, this code stops the client for good:
    // one "kicked" event and no timer for a retry.
    h.server.close(WsClient::KickedCloseCode);
    QVERIFY(waitFor([&] { return !h.events.isEmpty(); }));
    settle();
    QCOMPARE(h.events, QStringList{QStringLiteral("kicked")});
    QVERIFY(h.client->isStopped());
    QCOMPARE(h.timers->startedCount(false), 0);
    QVERIFY(h.timers->live(true).isEmpty());

    // Neither call may have an effect once the login has ended: no second connection, and no
    // second "kicked".
    h.client->connect();
    h.client->stop();
    h.timers->advance(10min);
    settle();
    QCOMPARE(h.server.connectionCount(), 1);
    QCOMPARE(h.events, QStringList{QStringLiteral("kicked")});
}

void TestWsClient::receiverMayDestroyTheClientFromASignal_data()
{
    QTest::addColumn<bool>("onKicked");
    QTest::newRow("from an event") << false;
    QTest::newRow("from kicked") << true;
}

void TestWsClient::receiverMayDestroyTheClientFromASignal()
{
    QFETCH(bool, onKicked);
    Harness h;
    QVERIFY(h.open());
    bool destroyed = false;
    const auto destroy = [&] {
        // This deletes the sender while it is still emitting, so the client must not touch its own
        // members after emitting a signal. The objects captured by reference belong to the test
        // and outlive the client.
        h.client.reset();
        destroyed = true;
    };
    if (onKicked) {
        QObject::connect(h.client.get(), &WsClient::kicked, h.client.get(), destroy);
        h.server.close(WsClient::KickedCloseCode);
    } else {
        QObject::connect(h.client.get(), &WsClient::presenceReceived, h.client.get(), destroy);
        h.server.sendText(QStringLiteral(R"({"type":"presence","userId":"u1","status":"online"})"));
        // The second frame may already have been received when the handler for the first destroys
        // the client, so reading on through buffered frames has to stop there as well.
        h.server.sendText(QStringLiteral(R"({"type":"presence","userId":"u2","status":"online"})"));
    }
    QVERIFY(waitFor([&] { return destroyed; }));
    QVERIFY(h.server.waitForClosed());
    settle();
    // The harness shares ownership of the timers, so they can still be asked after the client is
    // gone. Both kinds must have ended with it.
    QCOMPARE(h.timers->live(false).size() + h.timers->live(true).size(), 0);
}

void TestWsClient::realTimersDriveTheReconnection()
{
    WsFixtureServer server;
    server.setCloseAtOnce(1000);
    // No timers are passed in, so the client falls back to its real ones.
    WsClient client(server.baseUrl(), QStringLiteral("tok"));
    QElapsedTimer clock;
    clock.start();
    client.connect();
    // The second connection comes after the first wait of 1 s. The upper bound of 2 s below would
    // catch a client that started with a longer wait.
    QVERIFY(waitFor([&] { return server.connectionCount() == 2; }, 5000));
    QCOMPARE_GE(clock.elapsed(), 900); // coarse timers may fire up to 5% early
    QCOMPARE_LT(clock.elapsed(), 2000);
    client.stop();
}

QTEST_GUILESS_MAIN(TestWsClient)
#include "tst_ws_client.moc"
