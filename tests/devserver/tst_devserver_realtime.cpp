// The realtime WebSocket of the development server and the device list built on it.
#include "server_fixture.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// Runs the development server as a separate process and checks its WebSocket from the outside,
// with real sockets next to REST calls. A test logs accounts in for tokens, opens sockets with
// them, and then compares the frames, close codes and device list that come back. Sessions
// (tokens) and connections (sockets) are distinct here: one session can hold several connections,
// and much of the code checks which of the two an action hits. To show that something was not
// sent, a test first makes the server handle the cause, then calls sync() on the listening socket,
// and only then counts its frames.
class DevServerRealtimeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls these two around each test function, and around each row of a data-driven one,
    // so every row gets its own server start and its own exit check.
    void init();
    void cleanup();

    void connectedThenPingPong();
    // Qt Test pairs a slot with the one of the same name plus "_data". Renaming only one of them
    // breaks the link, and QFETCH then finds no data.
    void refusedTokensCloseWith4001_data();
    void refusedTokensCloseWith4001();
    void devicesListsLiveConnections();
    void kickClosesWith4003AndRevokesToken();
    void kickNeedsOwnLiveConnection();
    void kickSignsOutADeviceThatDropped_data();
    void kickSignsOutADeviceThatDropped();
    void passwordChangeSignsOtherSessionsOut();
    void shutdownWithOpenConnectionsIsClean();
    void presenceFollowsFirstAndLastConnection();
    void typingAndReadGoToTheOtherMembers();
    void framesPastTheBudgetAreDropped();
    void invalidTypingAndReadFramesAreDropped_data();
    void invalidTypingAndReadFramesAreDropped();

private:
    QStringList deviceIds(const QString &token);
    QString newestMessageId(const QString &token, const QString &conversationId);

    // Shared by all tests, but started in init() and finished in cleanup(), so tokens, ids and the
    // port belong to one test run and must not be kept beyond it.
    ServerFixture m_fixture;
};

void DevServerRealtimeTest::init()
{
    QString error;
    // The session sweep would also close a revoked session's sockets, later; kept out of the
    // way, so these tests see what a kick or a password change closes at once.
    QVERIFY2(m_fixture.start(&error, {}, {u"--session-sweep"_s, u"600000"_s}), qPrintable(error));
}

// The sockets are locals of the test functions and are gone by the time this runs, so the server
// is finished without clients of this test attached.
void DevServerRealtimeTest::cleanup()
{
    // A clean exit also means no sanitizer report from the server.
    QVERIFY2(m_fixture.finish(), "server did not exit cleanly");
}

// Gives the ids in the order the server lists them. A failed request gives one marker entry
// instead, for example "<status 401>", so it can't pass for an empty list and the status shows up
// in the output of a failed comparison.
QStringList DevServerRealtimeTest::deviceIds(const QString &token)
{
    const HttpResult result = m_fixture.http().get(u"/api/auth/devices"_s, token);
    if (result.status != 200)
        return {u"<status %1>"_s.arg(result.status)};
    QStringList ids;
    for (const QJsonValue &device : result.body.value(u"devices"_s).toArray())
        ids.append(device.toObject().value(u"id"_s).toString());
    return ids;
}

void DevServerRealtimeTest::connectedThenPingPong()
{
    const QString token = m_fixture.login(Demo::AlicePhone);
    RecordingSocket socket(m_fixture.wsUrl(token));
    const QString connectionId = socket.waitConnected();
    QVERIFY(!connectionId.isEmpty());
    // The whole object is compared, so an additional field in the greeting fails the test as well.
    QCOMPARE(socket.frames().first(),
             (QJsonObject{{u"type"_s, u"connected"_s}, {u"connectionId"_s, connectionId}}));

    // Frames that are not JSON objects, and unknown types, are ignored; the socket stays open.
    socket.sendText(u"not json"_s);
    socket.sendText(u"[1,2]"_s);
    socket.sendJson({{u"type"_s, u"mystery"_s}});
    // Marks where the pong is looked for. If only "connected" has arrived, this is 1 and the total
    // must end at 2; a reply to one of the three ignored frames would make it larger.
    const qsizetype before = socket.frames().size();
    socket.sendJson({{u"type"_s, u"ping"_s}});
    const auto pong = socket.waitForFrame(u"pong"_s, before);
    QVERIFY(pong);
    QCOMPARE(*pong, (QJsonObject{{u"type"_s, u"pong"_s}}));
    QVERIFY(socket.isOpen());
    QCOMPARE(socket.frames().size(), before + 1);
}

void DevServerRealtimeTest::refusedTokensCloseWith4001_data()
{
    QTest::addColumn<QString>("query");
    QTest::newRow("no token") << QString();
    // Differs from the row above: here the parameter is present but empty, there the URL has no
    // query at all.
    QTest::newRow("empty token") << u"token="_s;
    QTest::newRow("unknown token") << u"token=AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"_s;
}

void DevServerRealtimeTest::refusedTokensCloseWith4001()
{
    QFETCH(QString, query);
    // Built by hand from the port because the rows need full control of the query, including
    // leaving it out.
    QUrl url(u"ws://127.0.0.1:%1/ws"_s.arg(m_fixture.process().port()));
    if (!query.isEmpty())
        url.setQuery(query);
    RecordingSocket socket(url);
    // A close code travels in a WebSocket close frame, so the server has to complete the handshake
    // first and refuse afterwards. A plain HTTP rejection would not produce 4001.
    QVERIFY(socket.waitClosed());
    QCOMPARE(socket.closeCode(), 4001);
    // A refused client must not see "connected", not even just before the close.
    QVERIFY(socket.frames().isEmpty());
}

void DevServerRealtimeTest::devicesListsLiveConnections()
{
    const QString phoneToken = m_fixture.login(Demo::AlicePhone);
    const QString laptopToken = m_fixture.login(Demo::AlicePhone);
    const QString bobToken = m_fixture.login(Demo::BobPhone);
    // Two sessions exist by now but no sockets: logging in alone doesn't put a device on the list.
    QCOMPARE(deviceIds(phoneToken), QStringList());

    // Taken on both sides of the connects to bracket connectedAt, which is in milliseconds since
    // the epoch. With before = 10000 and after = 10200, values from 9000 to 11200 pass; the extra
    // second on each side allows for small clock differences.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    // Held by pointer so that the test can close this connection midway by destroying it.
    auto phone = std::make_unique<RecordingSocket>(m_fixture.wsUrl(phoneToken));
    const QString phoneId = phone->waitConnected();
    // Opened only after the phone has its "connected" frame. That fixes the order of the two
    // connections, which the oldest-first check below relies on.
    RecordingSocket laptop(m_fixture.wsUrl(laptopToken));
    const QString laptopId = laptop.waitConnected();
    RecordingSocket bob(m_fixture.wsUrl(bobToken));
    QVERIFY(!bob.waitConnected().isEmpty());
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    QVERIFY(!phoneId.isEmpty() && !laptopId.isEmpty() && phoneId != laptopId);

    // Any session of the account sees all its connections, oldest first; other accounts'
    // connections are not listed.
    const HttpResult result = m_fixture.http().get(u"/api/auth/devices"_s, laptopToken);
    QCOMPARE(result.status, 200);
    const QJsonArray devices = result.body.value(u"devices"_s).toArray();
    QCOMPARE(devices.size(), 2);
    QCOMPARE(devices[0].toObject().value(u"id"_s).toString(), phoneId);
    QCOMPARE(devices[1].toObject().value(u"id"_s).toString(), laptopId);
    for (const QJsonValue &device : devices) {
        const QJsonValue connectedAt = device.toObject().value(u"connectedAt"_s);
        QVERIFY(connectedAt.isDouble());
        QVERIFY(qint64(connectedAt.toDouble()) >= before - 1000);
        QVERIFY(qint64(connectedAt.toDouble()) <= after + 1000);
    }
    QCOMPARE(deviceIds(bobToken).size(), 1);

    // A connection that the client closes leaves the list.
    phone.reset();
    // The server learns of the close at some later moment, so the list is polled until only the
    // laptop is left, or the timeout ends the wait.
    QVERIFY(QTest::qWaitFor([&] { return deviceIds(laptopToken) == QStringList{laptopId}; },
                            WaitTimeoutMs));
    QCOMPARE(m_fixture.http().get(u"/api/auth/devices"_s).status, 401);
}

// Covers the whole effect of a kick: the reply, the list, the sockets of the kicked session, its
// token, and what must stay as it was for the other session.
void DevServerRealtimeTest::kickClosesWith4003AndRevokesToken()
{
    const QString phoneToken = m_fixture.login(Demo::AlicePhone);
    const QString laptopToken = m_fixture.login(Demo::AlicePhone);
    RecordingSocket phone(m_fixture.wsUrl(phoneToken));
    const QString phoneId = phone.waitConnected();
    // A second connection on the same session is the same device and goes with it.
    RecordingSocket phoneAgain(m_fixture.wsUrl(phoneToken));
    QVERIFY(!phoneAgain.waitConnected().isEmpty());
    RecordingSocket laptop(m_fixture.wsUrl(laptopToken));
    const QString laptopId = laptop.waitConnected();
    QVERIFY(!phoneId.isEmpty() && !laptopId.isEmpty());

    // The id in the path is a connection id, while the token is that of the session doing the
    // kick. One session can thus end another session of the same account.
    const HttpResult kick = m_fixture.http().del(u"/api/auth/devices/"_s + phoneId, laptopToken);
    QCOMPARE(kick.status, 200);
    QCOMPARE(kick.body, (QJsonObject{{u"ok"_s, true}}));
    // The kicked connection is gone from the list at once, not only after the close completes.
    QCOMPARE(deviceIds(laptopToken), QStringList{laptopId});

    QVERIFY(phone.waitClosed());
    QCOMPARE(phone.closeCode(), 4003);
    // The kick named only the first connection's id. This one closes too because the kick acts on
    // the session behind that id.
    QVERIFY(phoneAgain.waitClosed());
    QCOMPARE(phoneAgain.closeCode(), 4003);

    // The kicked device's token is dead for REST and for reconnecting.
    const HttpResult me = m_fixture.http().get(u"/api/auth/me"_s, phoneToken);
    QCOMPARE(me.status, 401);
    QCOMPARE(me.error(), u"Unauthorized"_s);
    // The code differs from the kick's: 4003 ends a connection that was accepted, 4001 turns away
    // a token that is no longer valid.
    RecordingSocket reconnect(m_fixture.wsUrl(phoneToken));
    QVERIFY(reconnect.waitClosed());
    QCOMPARE(reconnect.closeCode(), 4001);

    // The other device is untouched.
    QVERIFY(laptop.isOpen());
    // Remembered so that only a pong arriving after the kick counts as proof that the laptop still
    // gets answers.
    const qsizetype before = laptop.frames().size();
    laptop.sendJson({{u"type"_s, u"ping"_s}});
    QVERIFY(laptop.waitForFrame(u"pong"_s, before));
    QCOMPARE(m_fixture.http().get(u"/api/auth/me"_s, laptopToken).status, 200);

    // Kicking the same connection again finds nothing.
    QCOMPARE(m_fixture.http().del(u"/api/auth/devices/"_s + phoneId, laptopToken).status, 404);
}

// Sends three kicks that must fail, then checks that none of them had an effect on Alice's socket,
// token or list entry.
void DevServerRealtimeTest::kickNeedsOwnLiveConnection()
{
    const QString aliceToken = m_fixture.login(Demo::AlicePhone);
    const QString bobToken = m_fixture.login(Demo::BobPhone);
    RecordingSocket alice(m_fixture.wsUrl(aliceToken));
    const QString aliceId = alice.waitConnected();
    QVERIFY(!aliceId.isEmpty());

    // Another account cannot see or end Alice's connection.
    const HttpResult foreign = m_fixture.http().del(u"/api/auth/devices/"_s + aliceId, bobToken);
    // The same status as for an unknown id below, so the reply doesn't tell Bob that this id
    // belongs to someone.
    QCOMPARE(foreign.status, 404);
    QCOMPARE(foreign.error(), u"Device not found"_s);
    QCOMPARE(m_fixture.http().del(u"/api/auth/devices/unknown"_s, aliceToken).status, 404);
    // The id is real, but without a token the answer is 401 rather than 200 or 404: authentication
    // is decided first.
    QCOMPARE(m_fixture.http().del(u"/api/auth/devices/"_s + aliceId, QString()).status, 401);

    QVERIFY(alice.isOpen());
    QCOMPARE(m_fixture.http().get(u"/api/auth/me"_s, aliceToken).status, 200);
    QCOMPARE(deviceIds(aliceToken), QStringList{aliceId});
}

void DevServerRealtimeTest::kickSignsOutADeviceThatDropped_data()
{
    QTest::addColumn<bool>("reconnected");
    QTest::newRow("gone") << false;
    // Same session, new connection id: the listed id still reaches it.
    QTest::newRow("back on a new connection") << true;
}

// A listed id must keep working as a handle to its session after the connection behind it is gone.
// The server therefore has to remember which session an id belonged to for longer than the id
// stays on the device list.
void DevServerRealtimeTest::kickSignsOutADeviceThatDropped()
{
    QFETCH(bool, reconnected);
    const QString phoneToken = m_fixture.login(Demo::AlicePhone);
    const QString laptopToken = m_fixture.login(Demo::AlicePhone);
    const QString bobToken = m_fixture.login(Demo::BobPhone);
    auto phone = std::make_unique<RecordingSocket>(m_fixture.wsUrl(phoneToken));
    const QString listedId = phone->waitConnected();
    QVERIFY(!listedId.isEmpty());
    QCOMPARE(deviceIds(laptopToken), QStringList{listedId});

    // The phone's connection drops after the laptop listed it.
    phone.reset();
    // Without this wait the kick could still find the old connection alive, and the test would no
    // longer exercise a dropped one.
    QVERIFY(QTest::qWaitFor([&] { return deviceIds(laptopToken).isEmpty(); }, WaitTimeoutMs));
    // Stays null in the "gone" row, which is what the check after the kick goes by.
    std::unique_ptr<RecordingSocket> phoneAgain;
    if (reconnected) {
        phoneAgain = std::make_unique<RecordingSocket>(m_fixture.wsUrl(phoneToken));
        QVERIFY(!phoneAgain->waitConnected().isEmpty());
    }

    // It is still nobody else's to end.
    QCOMPARE(m_fixture.http().del(u"/api/auth/devices/"_s + listedId, bobToken).status, 404);
    QCOMPARE(m_fixture.http().get(u"/api/auth/me"_s, phoneToken).status, 200);

    const HttpResult kick = m_fixture.http().del(u"/api/auth/devices/"_s + listedId, laptopToken);
    QCOMPARE(kick.status, 200);
    QCOMPARE(kick.body, (QJsonObject{{u"ok"_s, true}}));
    if (phoneAgain) {
        QVERIFY(phoneAgain->waitClosed());
        QCOMPARE(phoneAgain->closeCode(), 4003);
    }
    QCOMPARE(m_fixture.http().get(u"/api/auth/me"_s, phoneToken).status, 401);
    RecordingSocket refused(m_fixture.wsUrl(phoneToken));
    QVERIFY(refused.waitClosed());
    QCOMPARE(refused.closeCode(), 4001);

    // Signed out once: kicking it again finds nothing, and the laptop is untouched.
    QCOMPARE(m_fixture.http().del(u"/api/auth/devices/"_s + listedId, laptopToken).status, 404);
    QCOMPARE(m_fixture.http().get(u"/api/auth/me"_s, laptopToken).status, 200);
}

// Uses three sessions of Alice: one that changes the password, one with two open sockets, and one
// without a socket. The last shows that sessions are revoked as such and not merely by way of
// their connections.
void DevServerRealtimeTest::passwordChangeSignsOtherSessionsOut()
{
    const QString changing = m_fixture.login(Demo::AlicePhone);
    const QString other = m_fixture.login(Demo::AlicePhone);
    const QString idle = m_fixture.login(Demo::AlicePhone); // signed in, never connected
    const QString bobToken = m_fixture.login(Demo::BobPhone);
    RecordingSocket here(m_fixture.wsUrl(changing));
    RecordingSocket otherSocket(m_fixture.wsUrl(other));
    RecordingSocket otherAgain(m_fixture.wsUrl(other));
    RecordingSocket bob(m_fixture.wsUrl(bobToken));
    const QString hereId = here.waitConnected();
    QVERIFY(!hereId.isEmpty());
    // All sockets must be accepted before the password changes. One still connecting could be
    // refused with 4001 instead of being closed with 4003.
    for (RecordingSocket *socket : {&otherSocket, &otherAgain, &bob})
        QVERIFY(!socket->waitConnected().isEmpty());

    // The token passed here decides which session survives; the request names no other.
    const HttpResult changed = m_fixture.http().put(
        u"/api/auth/password"_s,
        {{u"oldPassword"_s, Demo::Password}, {u"newPassword"_s, u"fresh-pass"_s}}, changing);
    QCOMPARE(changed.status, 200);

    for (RecordingSocket *socket : {&otherSocket, &otherAgain}) {
        QVERIFY(socket->waitClosed());
        QCOMPARE(socket->closeCode(), 4003);
    }
    QCOMPARE(m_fixture.http().get(u"/api/auth/me"_s, other).status, 401);
    QCOMPARE(m_fixture.http().get(u"/api/auth/me"_s, idle).status, 401);
    RecordingSocket refused(m_fixture.wsUrl(other));
    QVERIFY(refused.waitClosed());
    QCOMPARE(refused.closeCode(), 4001);

    // The session that changed it carries on, and so does everyone else.
    QCOMPARE(m_fixture.http().get(u"/api/auth/me"_s, changing).status, 200);
    // A round trip shows that the socket still works, which is more than not having seen a close
    // yet.
    QVERIFY(here.sync());
    QCOMPARE(deviceIds(changing), QStringList{hereId});
    QVERIFY(bob.sync());
    QCOMPARE(m_fixture.http().get(u"/api/auth/me"_s, bobToken).status, 200);
}

// Stops the server while one connection is established and another may be in the middle of being
// refused. Both clients must see their connection end. cleanup() still calls finish() afterwards,
// so that has to cope with a server that was already stopped.
void DevServerRealtimeTest::shutdownWithOpenConnectionsIsClean()
{
    const QString token = m_fixture.login(Demo::AlicePhone);
    RecordingSocket open(m_fixture.wsUrl(token));
    QVERIFY(!open.waitConnected().isEmpty());
    RecordingSocket refused(m_fixture.wsUrl(u"bad"_s)); // still closing, possibly
    QVERIFY(m_fixture.process().stop());
    QVERIFY(open.waitClosed());
    QVERIFY(refused.waitClosed());
}

// Asks for a page of one message and takes its id. If the request fails or the list is empty, each
// step of the JSON chain falls back to an empty value and the result is an empty string, which
// callers can test for.
QString DevServerRealtimeTest::newestMessageId(const QString &token, const QString &conversationId)
{
    const HttpResult page = m_fixture.http().get(
        u"/api/conversations/%1/messages?limit=1"_s.arg(conversationId), token);
    return page.body.value(u"messages"_s).toArray().first().toObject().value(u"id"_s).toString();
}

namespace {
// Builds the complete expected frame, so comparisons also catch fields that should not be there.
QJsonObject presence(const QString &userId, const QString &status)
{
    return {{u"type"_s, u"presence"_s}, {u"userId"_s, userId}, {u"status"_s, status}};
}
} // namespace

void DevServerRealtimeTest::presenceFollowsFirstAndLastConnection()
{
    // The demo accounts all share conversations; Dave shares none.
    QString daveId;
    // Fills daveId as well as returning the token; the id is needed at the end to recognise Dave's
    // presence frame.
    const QString daveToken = m_fixture.addStranger(u"5550199"_s, &daveId);
    QVERIFY(!daveToken.isEmpty());
    RecordingSocket dave(m_fixture.wsUrl(daveToken));
    QVERIFY(!dave.waitConnected().isEmpty());

    const QString aliceToken = m_fixture.login(Demo::AlicePhone);
    const QString bobToken = m_fixture.login(Demo::BobPhone);
    RecordingSocket bob(m_fixture.wsUrl(bobToken));
    QVERIFY(!bob.waitConnected().isEmpty());
    // Frames on one connection arrive in order, so after this round trip any presence sent along
    // with the greeting would already be here. Checking right after "connected" could miss it.
    QVERIFY(bob.sync());
    QVERIFY(bob.framesOfType(u"presence"_s).isEmpty()); // none of Bob's contacts is online

    // Alice's first connection: her contacts hear of it, and she learns who is online, right
    // after "connected".
    auto alicePhone = std::make_unique<RecordingSocket>(m_fixture.wsUrl(aliceToken));
    QVERIFY(!alicePhone->waitConnected().isEmpty());
    const auto aliceOnline = bob.waitForFrame(u"presence"_s);
    QVERIFY(aliceOnline);
    QCOMPARE(*aliceOnline, presence(u"u-alice"_s, u"online"_s));
    // Waits for what follows the greeting, so the exact list below is complete: one entry for Bob
    // and none for Alice herself.
    QVERIFY(alicePhone->sync());
    QCOMPARE(alicePhone->frames().first().value(u"type"_s).toString(), u"connected"_s);
    QCOMPARE(alicePhone->framesOfType(u"presence"_s),
             QList<QJsonObject>{presence(u"u-bob"_s, u"online"_s)});

    // A second connection is no news to others, but it gets the current picture too.
    auto aliceLaptop = std::make_unique<RecordingSocket>(m_fixture.wsUrl(aliceToken));
    QVERIFY(!aliceLaptop->waitConnected().isEmpty());
    QVERIFY(aliceLaptop->sync());
    QCOMPARE(aliceLaptop->framesOfType(u"presence"_s),
             QList<QJsonObject>{presence(u"u-bob"_s, u"online"_s)});
    // The laptop's connect has been handled by now, so a presence frame caused by it would reach
    // Bob ahead of this reply. The count staying at 1 means that only the first connection was
    // announced.
    QVERIFY(bob.sync());
    QCOMPARE(bob.framesOfType(u"presence"_s).size(), 1);

    // Closing one of two connections changes nothing for the others.
    alicePhone.reset();
    // The device list is used to learn that the server has noticed the close. If Bob were checked
    // earlier, an "offline" sent by mistake could still be on its way.
    QVERIFY(QTest::qWaitFor([&] { return deviceIds(aliceToken).size() == 1; }, WaitTimeoutMs));
    QVERIFY(bob.sync());
    QCOMPARE(bob.framesOfType(u"presence"_s).size(), 1);

    // The last one going says "offline".
    const qsizetype from = bob.frames().size();
    aliceLaptop.reset();
    const auto aliceOffline = bob.waitForFrame(u"presence"_s, from);
    QVERIFY(aliceOffline);
    QCOMPARE(*aliceOffline, presence(u"u-alice"_s, u"offline"_s));

    // Dave, who shares nothing with them, heard nothing at all.
    QVERIFY(dave.sync());
    QVERIFY(dave.framesOfType(u"presence"_s).isEmpty());

    // Once Dave and Bob share a chat, each learns that the other is online.
    const qsizetype bobFrom = bob.frames().size();
    // Only Bob is named as a member; Dave joins as the owner of the token. Creating the chat must
    // itself trigger the presence frames, as neither of them reconnects.
    QCOMPARE(m_fixture.http()
                 .post(u"/api/conversations"_s,
                       {{u"type"_s, u"direct"_s}, {u"memberIds"_s, QJsonArray{u"u-bob"_s}}},
                       daveToken)
                 .status,
             201);
    const auto daveOnline = bob.waitForFrame(u"presence"_s, bobFrom);
    QVERIFY(daveOnline);
    QCOMPARE(*daveOnline, presence(daveId, u"online"_s));
    const auto bobOnline = dave.waitForFrame(u"presence"_s);
    QVERIFY(bobOnline);
    QCOMPARE(*bobOnline, presence(u"u-bob"_s, u"online"_s));
}

void DevServerRealtimeTest::typingAndReadGoToTheOtherMembers()
{
    const QString aliceToken = m_fixture.login(Demo::AlicePhone);
    const QString bobToken = m_fixture.login(Demo::BobPhone);
    const QString carolToken = m_fixture.login(Demo::CarolPhone);
    RecordingSocket alicePhone(m_fixture.wsUrl(aliceToken));
    RecordingSocket aliceLaptop(m_fixture.wsUrl(aliceToken));
    RecordingSocket bob(m_fixture.wsUrl(bobToken));
    RecordingSocket carol(m_fixture.wsUrl(carolToken));
    for (RecordingSocket *socket : {&alicePhone, &aliceLaptop, &bob, &carol})
        QVERIFY(!socket->waitConnected().isEmpty());

    // A real id is needed, because a read frame naming an unknown message is dropped.
    const QString messageId = newestMessageId(aliceToken, u"c-alice-bob"_s);
    QVERIFY(!messageId.isEmpty());
    // The client doesn't say who is typing. The userId in the frames Bob gets is added by the
    // server from the sender's session.
    alicePhone.sendJson({{u"type"_s, u"typing"_s}, {u"conversationId"_s, u"c-alice-bob"_s}});
    alicePhone.sendJson({{u"type"_s, u"read"_s},
                         {u"conversationId"_s, u"c-alice-bob"_s},
                         {u"messageId"_s, messageId}});
    const auto typing = bob.waitForFrame(u"typing"_s);
    QVERIFY(typing);
    QCOMPARE(*typing, (QJsonObject{{u"type"_s, u"typing"_s},
                                   {u"conversationId"_s, u"c-alice-bob"_s},
                                   {u"userId"_s, u"u-alice"_s}}));
    const auto read = bob.waitForFrame(u"read"_s);
    QVERIFY(read);
    QCOMPARE(*read, (QJsonObject{{u"type"_s, u"read"_s},
                                 {u"conversationId"_s, u"c-alice-bob"_s},
                                 {u"userId"_s, u"u-alice"_s},
                                 {u"messageId"_s, messageId}}));

    // In a group every other member hears it.
    carol.sendJson({{u"type"_s, u"typing"_s}, {u"conversationId"_s, u"c-weekend-hike"_s}});
    // Without a start index waitForFrame() takes the first match. For Alice's two sockets that is
    // Carol's frame; for Bob it is Alice's earlier one, so Carol's is proven for him by the count
    // of 2 at the end.
    for (RecordingSocket *socket : {&alicePhone, &aliceLaptop, &bob}) {
        const auto event = socket->waitForFrame(u"typing"_s);
        QVERIFY(event);
        if (socket != &bob) // Bob's first typing frame was Alice's
            QCOMPARE(event->value(u"userId"_s).toString(), u"u-carol"_s);
    }

    // Nothing comes back to the sender's connections, nor to the non-member Carol.
    QVERIFY(alicePhone.sync());
    QVERIFY(carol.sync());
    // Covers two cases at once: Carol's own typing isn't echoed to her, and nothing from the chat
    // between Alice and Bob reaches her.
    QVERIFY(carol.framesOfType(u"typing"_s).isEmpty());
    QVERIFY(carol.framesOfType(u"read"_s).isEmpty());
    QVERIFY(aliceLaptop.sync());
    // This one is Carol's. A second would mean that Alice's phone had been relayed to the other
    // device of her own account.
    QCOMPARE(aliceLaptop.framesOfType(u"typing"_s).size(), 1);
    QVERIFY(aliceLaptop.framesOfType(u"read"_s).isEmpty());
    QCOMPARE(alicePhone.framesOfType(u"typing"_s).size(), 1);
    QVERIFY(bob.sync());
    QCOMPARE(bob.framesOfType(u"typing"_s).size(), 2);
}

void DevServerRealtimeTest::framesPastTheBudgetAreDropped()
{
    // Per connection: typing in bursts of 5, then 1 a second; read in bursts of 20, then 5.
    struct Budget
    {
        QString type;
        int burst;
        int perSecond;
    };
    const QList<Budget> budgets{{u"typing"_s, 5, 1}, {u"read"_s, 20, 5}};
    const QString aliceToken = m_fixture.login(Demo::AlicePhone);
    RecordingSocket alicePhone(m_fixture.wsUrl(aliceToken));
    RecordingSocket aliceLaptop(m_fixture.wsUrl(aliceToken));
    RecordingSocket bob(m_fixture.wsUrl(m_fixture.login(Demo::BobPhone)));
    for (RecordingSocket *socket : {&alicePhone, &aliceLaptop, &bob})
        QVERIFY(!socket->waitConnected().isEmpty());
    const QString messageId = newestMessageId(aliceToken, u"c-alice-bob"_s);
    QVERIFY(!messageId.isEmpty());
    // Only read frames carry a messageId. They have to be valid, or they would be dropped for that
    // reason and not for the budget.
    const auto frame = [&](const QString &type) {
        QJsonObject object{{u"type"_s, type}, {u"conversationId"_s, u"c-alice-bob"_s}};
        if (type == u"read"_s)
            object.insert(u"messageId"_s, messageId);
        return object;
    };

    // Runs from before the first send until the server has handled the last frame, so it covers
    // the whole time in which the budgets could refill.
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 100; ++i) {
        // The two types are sent alternately, so a budget shared between them would leave at least
        // one type short of its full burst.
        for (const Budget &budget : budgets)
            alicePhone.sendJson(frame(budget.type));
    }
    QVERIFY(alicePhone.sync()); // every frame above has been handled
    const double seconds = double(timer.elapsed()) / 1000;
    QVERIFY(bob.sync());
    for (const Budget &budget : budgets) {
        const qsizetype relayed = bob.framesOfType(budget.type).size();
        // The burst plus what was refilled meanwhile, with one more for rounding. After 2.4
        // seconds that allows 5 + 2 + 1 = 8 typing and 20 + 12 + 1 = 33 read frames. The lower
        // bound is the burst itself, which must get through in full.
        const int most = budget.burst + int(seconds * budget.perSecond) + 1;
        QVERIFY2(relayed >= budget.burst && relayed <= most,
                 qPrintable(u"%1: %2 of 100 relayed"_s.arg(budget.type).arg(relayed)));
    }
    // Dropped without a word, and the other device of the same account has its own budget.
    QVERIFY(alicePhone.isOpen());
    // Bob already holds typing frames from the phone, so the search has to start after them.
    const qsizetype before = bob.frames().size();
    aliceLaptop.sendJson(frame(u"typing"_s));
    QVERIFY(bob.waitForFrame(u"typing"_s, before));
}

void DevServerRealtimeTest::invalidTypingAndReadFramesAreDropped_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QJsonObject>("frame");
    // Takes a QJsonValue rather than a string so that a row can put a number where the id belongs.
    const auto typing = [](const QJsonValue &conversationId) {
        return QJsonObject{{u"type"_s, u"typing"_s}, {u"conversationId"_s, conversationId}};
    };
    const auto read = [](const QString &conversationId, const QJsonValue &messageId) {
        return QJsonObject{{u"type"_s, u"read"_s},
                           {u"conversationId"_s, conversationId},
                           {u"messageId"_s, messageId}};
    };
    QTest::newRow("typing by a non-member") << u"carol"_s << typing(u"c-alice-bob"_s);
    QTest::newRow("typing without conversation")
        << u"alice"_s << QJsonObject{{u"type"_s, u"typing"_s}};
    QTest::newRow("conversation id not text") << u"alice"_s << typing(7);
    QTest::newRow("unknown conversation") << u"alice"_s << typing(u"c-nowhere"_s);
    QTest::newRow("read without message")
        << u"alice"_s
        << QJsonObject{{u"type"_s, u"read"_s}, {u"conversationId"_s, u"c-alice-bob"_s}};
    QTest::newRow("read of unknown message") << u"alice"_s << read(u"c-alice-bob"_s, u"nope"_s);
    // The %...% texts are placeholders. Qt Test runs this function before init(), when no server
    // is up to ask for ids, so the test function replaces them. Here the message exists and Alice
    // can read it, but it belongs to a different conversation.
    QTest::newRow("read of another conversation's message")
        << u"alice"_s << read(u"c-alice-bob"_s, u"%CAROL_CHAT_MESSAGE%"_s);
    // Uses a valid message of that conversation, which leaves the sender's missing membership as
    // the only reason to drop the frame.
    QTest::newRow("read by a non-member") << u"carol"_s << read(u"c-alice-bob"_s, u"%MESSAGE%"_s);
}

void DevServerRealtimeTest::invalidTypingAndReadFramesAreDropped()
{
    QFETCH(QString, sender);
    QFETCH(QJsonObject, frame);
    const QString aliceToken = m_fixture.login(Demo::AlicePhone);
    const QString carolToken = m_fixture.login(Demo::CarolPhone);
    // Looked up with value(), which leaves the object unchanged. Using operator[] on a frame
    // without a messageId would insert a null one and spoil the "read without message" row.
    if (frame.value(u"messageId"_s) == u"%MESSAGE%"_s)
        frame[u"messageId"_s] = newestMessageId(aliceToken, u"c-alice-bob"_s);
    if (frame.value(u"messageId"_s) == u"%CAROL_CHAT_MESSAGE%"_s)
        frame[u"messageId"_s] = newestMessageId(aliceToken, u"c-alice-carol"_s);

    // Bob is the observer because he belongs to c-alice-bob, the conversation named in most rows,
    // and would receive the frame if it were relayed.
    RecordingSocket bob(m_fixture.wsUrl(m_fixture.login(Demo::BobPhone)));
    RecordingSocket sending(m_fixture.wsUrl(sender == u"alice"_s ? aliceToken : carolToken));
    QVERIFY(!bob.waitConnected().isEmpty());
    QVERIFY(!sending.waitConnected().isEmpty());
    sending.sendJson(frame);
    QVERIFY(sending.sync()); // the frame was handled, and the connection is still open
    // Comes after the sender's sync: once the server has handled the bad frame, anything relayed
    // because of it would arrive ahead of this reply.
    QVERIFY(bob.sync());
    QVERIFY(bob.framesOfType(u"typing"_s).isEmpty());
    QVERIFY(bob.framesOfType(u"read"_s).isEmpty());
}

// Sets up a QCoreApplication, whose event loop the sockets need, without any GUI. The moc file is
// included below because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(DevServerRealtimeTest)
#include "tst_devserver_realtime.moc"
