// The signed-in session against the development server: two people, each with their own stores
// and session, the way two copies of the application would meet in one chat.
#include "api_client.h"
#include "chat_view_model.h"
#include "demo_accounts.h"
#include "fake_platform.h"
#include "history_store.h"
#include "message_ids.h"
#include "server_process.h"
#include "session.h"
#include "storage.h"
#include "test_utils.h"
#include "ws_client.h"
#include "ws_virtual_timers.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace mivo;
using namespace mivo::test;
using namespace std::chrono_literals;

namespace {

// One copy of the application: its stores, and the session over them once signed in. With
// virtual timers the realtime client only pings or reconnects when the test moves the clock;
// the wall and monotonic clocks the session reads to tell a sleep are the test's too.
struct Person
{
    FakePlatform platform;
    ApiClient api;
    Storage storage{platform.platform.preferences(), platform.platform.secureStore()};
    AuthState auth{api, storage};
    std::shared_ptr<VirtualTimers> timers;
    qint64 wallMs = 1'000'000;
    qint64 monotonicMs = 5'000;
    std::unique_ptr<Session> session;
    // Receipts that reached this person over the realtime channel, by who sent them, and the
    // message each one's last receipt named.
    QHash<QString, int> receiptsFrom;
    QHash<QString, QString> lastReceiptFrom;

    Person(const ServerProcess &server, const QString &demoPhone, bool virtualTime = false)
        : api(server.apiUrl()), timers(virtualTime ? std::make_shared<VirtualTimers>() : nullptr)
    {
        if (!run(auth.login(Demo::CountryCode, demoPhone, Demo::Password)))
            qFatal("demo login failed");
        session = std::make_unique<Session>(
            SessionServices{api, platform.platform}, auth, nullptr, server.wsBaseUrl(), timers,
            WakeDetector::Clocks{[this] { return wallMs; }, [this] { return monotonicMs; }});
    }

    QString id() const { return auth.userId(); }
    ChatState &chat() const { return session->chat(); }
    ConversationState &conversations() const { return session->conversations(); }
    PresenceState &presence() const { return session->presence(); }

    // Starts the session and waits for its first "connected".
    bool connect()
    {
        QSignalSpy connected(session.get(), &Session::connected);
        session->start();
        if (!connected.wait(10000))
            return false;
        countReceipts();
        return true;
    }
    void countReceipts()
    {
        QObject::connect(session->realtime(), &WsClient::readReceived, session.get(),
                         [this](const QString &, const QString &from, const QString &id) {
                             ++receiptsFrom[from];
                             lastReceiptFrom[from] = id;
                         });
    }
    // Lets the connection die without a word: the ping goes out and no answer is read in time.
    void loseConnection()
    {
        timers->advance(WsClient::PingInterval);
        timers->advance(WsClient::PongTimeout);
    }
    QStringList messageIds() const { return test::messageIds(chat().messages()); }
};

QString directChat(Person &from, const Person &to)
{
    return run(from.api.createConversation({to.id()})).id;
}

// Alice, on virtual time, with her direct chat with Bob open; Bob writes over REST only.
struct Outage
{
    ServerProcess server;
    bool started = server.start();
    Person alice{server, Demo::AlicePhone, true};
    Person bob{server, Demo::BobPhone};
    QString chat;

    bool begin()
    {
        if (!started || !alice.connect())
            return false;
        chat = directChat(alice, bob);
        run(alice.chat().openConversation(chat));
        return true;
    }
};

// A chat screen without its QML: what decides about receipts.
std::unique_ptr<ChatViewModel> openScreen(Person &person, const QString &conversationId)
{
    auto screen = std::make_unique<ChatViewModel>();
    screen->setSession(person.session.get());
    screen->setConversationId(conversationId);
    screen->open();
    return screen;
}

} // namespace

class TestSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void openChatsDoNotAnswerEachOthersReceipts();
    void aBurstIsAcknowledgedUpToItsNewest();
    void catchUpAfterAnOutageBringsEverythingOnceInOrder();
    void sessionEndedWhileCatchingUp();
    void regainedFocusLeavesAHealthyConnectionAlone();
    void wakeDetection_data();
    void wakeDetection();
};

void TestSession::openChatsDoNotAnswerEachOthersReceipts()
{
    ServerProcess server;
    QVERIFY(server.start());
    Person alice(server, Demo::AlicePhone);
    Person bob(server, Demo::BobPhone);
    QVERIFY(alice.connect());
    QVERIFY(bob.connect());
    const QString chat = directChat(alice, bob);
    run(alice.api.sendMessage(chat, u"Hello Bob"_qs));

    auto aliceScreen = openScreen(alice, chat);
    auto bobScreen = openScreen(bob, chat);
    // The opening exchange: each acknowledges the newest message once.
    QVERIFY(waitFor(
        [&] { return bob.receiptsFrom[alice.id()] == 1 && alice.receiptsFrom[bob.id()] == 1; }));

    // Both stay open; receipts, presence and the ping do not make new ones.
    QTest::qWait(5000);
    QCOMPARE(bob.receiptsFrom[alice.id()], 1);
    QCOMPARE(alice.receiptsFrom[bob.id()], 1);

    // A new message from Bob: one receipt from Alice, the reader, and nothing after it.
    run(bob.chat().sendMessage(u"Are you there?"_qs));
    QVERIFY(waitFor([&] { return bob.receiptsFrom[alice.id()] == 2; }));
    QTest::qWait(1500);
    QCOMPARE(bob.receiptsFrom[alice.id()], 2);
}

void TestSession::aBurstIsAcknowledgedUpToItsNewest()
{
    ServerProcess server;
    QVERIFY(server.start());
    Person alice(server, Demo::AlicePhone);
    Person bob(server, Demo::BobPhone);
    QVERIFY(alice.connect());
    QVERIFY(bob.connect());
    const QString chat = directChat(alice, bob);
    auto aliceScreen = openScreen(alice, chat);

    // Messages closer together than a frame: however few receipts go out for them, the last
    // one names the newest message, and nothing is left unread.
    QStringList sent;
    for (int i = 0; i < 40; ++i)
        sent << run(bob.api.sendMessage(chat, u"burst " + QString::number(i))).id;
    QVERIFY(waitFor([&] { return bob.lastReceiptFrom[alice.id()] == sent.last(); }));
    QCOMPARE(alice.messageIds().sliced(alice.messageIds().size() - sent.size()), sent);
    QCOMPARE(alice.session->unreadTotal(), 0);
    // One more after a pause is acknowledged as well.
    QTest::qWait(100);
    const QString late = run(bob.api.sendMessage(chat, u"late"_qs)).id;
    QVERIFY(waitFor([&] { return bob.lastReceiptFrom[alice.id()] == late; }));
}

void TestSession::catchUpAfterAnOutageBringsEverythingOnceInOrder()
{
    Outage o;
    QVERIFY(o.begin());
    Person &alice = o.alice;
    Person &bob = o.bob;
    const QString &chat = o.chat;
    const QStringList before = alice.messageIds();

    alice.presence().setStatus(bob.id(), u"online"_qs);
    alice.loseConnection();
    QVERIFY(!alice.session->realtime()->isOpen());
    // Without the channel nobody's status is known.
    QVERIFY(!alice.presence().isOnline(bob.id()));

    // While the channel is down Bob writes 450 messages. One text of Alice's left just before
    // the drop was noticed and reaches the server in the middle; one she writes at the end
    // waits for the channel.
    QStringList expected;
    for (int i = 0; i < 450; ++i) {
        if (i == 225) {
            alice.chat().setConnected(true);
            run(alice.chat().sendMessage(u"Sent during the outage"_qs));
            alice.chat().setConnected(false);
            expected << alice.chat().messages().last().id;
        }
        expected << run(bob.api.sendMessage(chat, u"Missed " + QString::number(i))).id;
    }
    run(alice.chat().sendMessage(u"Written during the outage"_qs));
    QCOMPARE(alice.messageIds(), before + QStringList{expected.at(225)});
    QCOMPARE(alice.chat().unsent().size(), 1);

    // The next attempt reconnects; the catch-up pages on until the history ends.
    QSignalSpy connected(alice.session.get(), &Session::connected);
    alice.timers->advance(1s);
    QVERIFY(connected.wait(10000));
    // The waiting text goes out after everything the server held, whatever the catch-up's pace.
    QVERIFY(waitFor([&] { return alice.chat().messages().size() == before.size() + 452; }, 30000));
    QTest::qWait(300);
    QVERIFY(alice.chat().unsent().isEmpty());
    QCOMPARE(alice.chat().messages().last().content, u"Written during the outage"_qs);
    expected << alice.chat().messages().last().id;
    QCOMPARE(alice.messageIds(), before + expected);
    QCOMPARE(*alice.chat().highWaterMark(), expected.last());

    // The channel works again, and what it brings follows on.
    const Message live = run(bob.api.sendMessage(chat, u"Back online?"_qs));
    QVERIFY(waitFor([&] { return alice.chat().messages().last().id == live.id; }));
    QCOMPARE(alice.chat().messages().size(), before.size() + 453);
}

void TestSession::sessionEndedWhileCatchingUp()
{
    Outage o;
    QVERIFY(o.begin());
    Person &alice = o.alice;
    const QString &chat = o.chat;
    alice.loseConnection();
    for (int i = 0; i < 250; ++i)
        run(o.bob.api.sendMessage(chat, u"Missed " + QString::number(i)));

    QSignalSpy connected(alice.session.get(), &Session::connected);
    QSignalSpy ended(alice.session.get(), &Session::ended);
    alice.timers->advance(1s);
    QVERIFY(connected.wait(10000));
    // The first catch-up page is on its way: the user logs out, and the session goes, taking
    // the open chat with it; the pages that arrive afterwards find nothing to write to.
    const QPointer<ChatState> openChat = &alice.chat();
    alice.session->logout();
    QCOMPARE(ended.size(), 1);
    alice.session.reset();
    QVERIFY(!openChat);
    QTest::qWait(1500);
    QVERIFY(!alice.auth.signedIn());
}

void TestSession::regainedFocusLeavesAHealthyConnectionAlone()
{
    ServerProcess server;
    QVERIFY(server.start());
    Person alice(server, Demo::AlicePhone, true);
    QVERIFY(alice.connect());
    QVERIFY(waitFor([&] { return !alice.conversations().isLoading(); }));
    QSignalSpy listChanges(&alice.conversations(), &ConversationState::changed);
    const WsClient *connection = alice.session->realtime();
    const QString connectionId = *alice.session->connectionId();

    // A desktop window loses and regains focus many times a minute.
    for (int i = 0; i < 5; ++i) {
        alice.wallMs += 2000;
        alice.monotonicMs += 2000;
        alice.session->handleApplicationState(Qt::ApplicationInactive);
        alice.session->handleApplicationState(Qt::ApplicationActive);
    }
    QTest::qWait(300);
    QCOMPARE(alice.session->realtime(), connection);
    QCOMPARE(*alice.session->connectionId(), connectionId);
    QVERIFY(alice.session->realtime()->isOpen());
    QCOMPARE(listChanges.size(), 0);

    // After a sleep (the wall clock ran on, the monotonic one did not) the connection is new.
    QSignalSpy connected(alice.session.get(), &Session::connected);
    alice.session->handleApplicationState(Qt::ApplicationInactive);
    alice.wallMs += 3'600'000;
    alice.session->handleApplicationState(Qt::ApplicationActive);
    QVERIFY(connected.wait(10000));
    QVERIFY(alice.session->realtime() != connection);
    QVERIFY(*alice.session->connectionId() != connectionId);

    // A connection that is not open is retried at once rather than at its scheduled time.
    alice.loseConnection();
    QVERIFY(!alice.session->realtime()->isOpen());
    alice.session->handleApplicationState(Qt::ApplicationInactive);
    alice.session->handleApplicationState(Qt::ApplicationActive);
    QVERIFY(connected.wait(10000));
    QVERIFY(alice.session->realtime()->isOpen());
}

void TestSession::wakeDetection_data()
{
    QTest::addColumn<qint64>("wallStep");
    QTest::addColumn<qint64>("monotonicStep");
    QTest::addColumn<bool>("slept");

    QTest::newRow("both clocks run on") << qint64(60'000) << qint64(60'000) << false;
    QTest::newRow("time sync nudged the wall clock") << qint64(70'000) << qint64(60'000) << false;
    QTest::newRow("time sync set it back") << qint64(-10'000) << qint64(0) << false;
    QTest::newRow("an hour asleep") << qint64(3'600'000) << qint64(1'000) << true;
    QTest::newRow("just over the threshold")
        << qint64(WakeDetector::sleepThresholdMs + 1) << qint64(0) << true;
    QTest::newRow("at the threshold")
        << qint64(WakeDetector::sleepThresholdMs) << qint64(0) << false;
}

void TestSession::wakeDetection()
{
    QFETCH(qint64, wallStep);
    QFETCH(qint64, monotonicStep);
    QFETCH(bool, slept);
    qint64 wall = 1'700'000'000'000;
    qint64 monotonic = 42;
    WakeDetector detector({[&] { return wall; }, [&] { return monotonic; }});

    wall += wallStep;
    monotonic += monotonicStep;
    QCOMPARE(detector.sleptSinceLastLook(), slept);
    // Each look starts a new period.
    wall += 1000;
    monotonic += 1000;
    QVERIFY(!detector.sleptSinceLastLook());
}

QTEST_MAIN(TestSession)
#include "tst_session.moc"
