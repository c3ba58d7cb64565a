// Conversations over REST (list, detail, start, leave) and the realtime events they cause,
// against a freshly started server (with its demo data) per test.
#include "server_fixture.h"

#include <QDateTime>
#include <QJsonArray>
#include <QTest>

using namespace Qt::StringLiterals;

// Qt Test calls init() and cleanup() around each test and each data row, so a test may change the
// demo data without disturbing the next. A test logs in through the fixture for a token, sends
// REST requests with it and, where events matter, opens its RecordingSockets before the request
// that should cause them. The demo counts, 4 conversations for Alice and 2 for Bob, are the
// baseline for showing that a refused request changed nothing.
class DevServerConversationsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void demoDataIsSeeded();
    void detailListsMembers();
    // Qt Test pairs this with nonMembersAreShutOut() by the _data suffix and runs that test once
    // per row added here. Renaming one of the two without the other breaks the pairing.
    void nonMembersAreShutOut_data();
    void nonMembersAreShutOut();
    void directConversationIsCreatedOnceAndAnnounced();
    void createRejects_data();
    void createRejects();
    void leavingRemovesOnlyTheCaller();
    void startingConversationsHasALimit();

private:
    // One object is reused by the whole run and started again in init(). Sockets are locals of the
    // tests, so they are destroyed before cleanup() stops the server.
    ServerFixture m_fixture;
};

void DevServerConversationsTest::init()
{
    // When init() fails, Qt Test skips the test body, so the tests can rely on a running server
    // without checking it themselves.
    QString error;
    QVERIFY2(m_fixture.start(&error), qPrintable(error));
}

void DevServerConversationsTest::cleanup()
{
    // The exit is checked as well, so a test whose own checks passed still fails if the server
    // then ends badly.
    QVERIFY2(m_fixture.finish(), "server did not exit cleanly");
}

void DevServerConversationsTest::demoDataIsSeeded()
{
    const QString alice = m_fixture.login(Demo::AlicePhone);
    const QJsonArray list = m_fixture.conversations(alice);
    // Newest activity first.
    QCOMPARE(valuesOf(list, u"id"_s), (QStringList{Demo::AliceBobChat, Demo::HikeGroup,
                                                   Demo::AliceCarolChat, Demo::AliceEchoChat}));
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Starting from the current time makes the first round check that the newest conversation is
    // not dated in the future. Later rounds compare neighbours, and equal times are allowed.
    qint64 previous = now;
    for (const QJsonValue &value : list) {
        const QJsonObject conversation = value.toObject();
        // JSON numbers arrive as doubles. Milliseconds since the epoch are far below 2^53, so the
        // cast back to an integer is exact.
        const qint64 at = qint64(conversation.value(u"last_message_at"_s).toDouble());
        QVERIFY(at <= previous);
        // The limit is 4 days, or 345,600,000 ms, before now. Demo times therefore have to be
        // relative to the server's start; fixed dates would fail this a few days later.
        QVERIFY2(at > now - 4 * 24 * 3600 * 1000LL, "demo history should look recent");
        previous = at;
        QVERIFY(!conversation.value(u"last_message"_s).toString().isEmpty());
    }
    const QJsonObject hike = list[1].toObject();
    QCOMPARE(hike.value(u"name"_s).toString(), u"Weekend Hike"_s);
    QCOMPARE(hike.value(u"type"_s).toString(), u"group"_s);
    QCOMPARE(hike.value(u"member_count"_s).toInt(), 3);
    // The key must be present with a JSON null: for a missing key value() gives Undefined, and
    // isNull() is false for that. A direct chat has no name of its own, unlike the group above.
    QVERIFY(list[0].toObject().value(u"name"_s).isNull());

    const QJsonArray history = m_fixture.messages(alice, Demo::AliceBobChat, u"limit=50"_s);
    QCOMPARE(history.size(), 12);
    int edited = 0;
    // A message that was edited carries a number here and others do not, so counting the numbers
    // counts the edited messages.
    for (const QJsonValue &message : history)
        edited += message.toObject().value(u"edited_at"_s).isDouble() ? 1 : 0;
    QCOMPARE(edited, 1);

    // Bob is in two of them; the bot belongs to Alice.
    const QString bob = m_fixture.login(Demo::BobPhone);
    QCOMPARE(valuesOf(m_fixture.conversations(bob), u"id"_s),
             (QStringList{Demo::AliceBobChat, Demo::HikeGroup}));
    const QJsonArray bots =
        m_fixture.http().get(u"/api/bots"_s, alice).body.value(u"bots"_s).toArray();
    QCOMPARE(valuesOf(bots, u"display_name"_s), QStringList{u"Echo Bot"_s});
    QCOMPARE(bots[0].toObject().value(u"webhook_configured"_s).toInt(), 0);
    QVERIFY(m_fixture.http().get(u"/api/bots"_s, bob).body.value(u"bots"_s).toArray().isEmpty());
}

void DevServerConversationsTest::detailListsMembers()
{
    const QString carol = m_fixture.login(Demo::CarolPhone);
    const HttpResult result =
        m_fixture.http().get(u"/api/conversations/"_s + Demo::HikeGroup, carol);
    QCOMPARE(result.status, 200);
    QCOMPARE(result.body.value(u"conversation"_s).toObject().value(u"id"_s).toString(),
             Demo::HikeGroup);
    const QJsonArray members = result.body.value(u"members"_s).toArray();
    // The order is part of the check, and members[1] below relies on it to be Bob.
    QCOMPARE(valuesOf(members, u"id"_s), (QStringList{Demo::Alice, Demo::Bob, Demo::Carol}));
    const QJsonObject bob = members[1].toObject();
    QCOMPARE(bob.value(u"display_name"_s).toString(), u"Bob Li"_s);
    QCOMPARE(bob.value(u"phone"_s).toString(), Demo::BobPhone);
    QCOMPARE(bob.value(u"country_code"_s).toString(), Demo::CountryCode);
    QCOMPARE(bob.value(u"role"_s).toString(), u"member"_s);
    // Just the presence of the key is required; its value may be null.
    QVERIFY(bob.contains(u"avatar_url"_s));
}

void DevServerConversationsTest::nonMembersAreShutOut_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    // Qt Test builds the rows before init() starts a server for them, so no id of a posted message
    // is known yet. Paths that need one carry %MESSAGE%, which the test fills in.
    const QString chat = u"/api/conversations/"_s + Demo::AliceBobChat;
    QTest::newRow("detail") << QByteArray("GET") << chat << QByteArray();
    QTest::newRow("history") << QByteArray("GET") << chat + u"/messages?limit=50"_s << QByteArray();
    QTest::newRow("post") << QByteArray("POST") << chat + u"/messages"_s
                          << QByteArray(R"({"content":"hi","contentType":"text"})");
    // Carol may name herself in the path and still gets 404, because she is not in this chat. A
    // member who tries to remove somebody else gets 403 instead, see
    // leavingRemovesOnlyTheCaller().
    QTest::newRow("leave as self")
        << QByteArray("DELETE") << chat + u"/members/u-carol"_s << QByteArray();
    QTest::newRow("remove a member")
        << QByteArray("DELETE") << chat + u"/members/u-alice"_s << QByteArray();
    QTest::newRow("edit") << QByteArray("PUT") << u"/api/messages/%MESSAGE%"_s
                          << QByteArray(R"({"content":"mine now"})");
    QTest::newRow("delete") << QByteArray("DELETE") << u"/api/messages/%MESSAGE%"_s << QByteArray();
    // A conversation that does not exist gives the same status as one the caller is not in, so the
    // status does not tell the two apart.
    QTest::newRow("unknown conversation")
        << QByteArray("GET") << u"/api/conversations/c-nowhere"_s << QByteArray();
}

void DevServerConversationsTest::nonMembersAreShutOut()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    const QString alice = m_fixture.login(Demo::AlicePhone);
    // This message has three uses: it is the target of the edit and delete rows, its text is what
    // the answer must not contain, and as the newest message it is what limit=1 returns at the
    // end.
    const QJsonObject message = m_fixture.postText(alice, Demo::AliceBobChat, u"private"_s);
    path.replace(u"%MESSAGE%"_s, message.value(u"id"_s).toString());

    // Carol shares other conversations with Alice and Bob, but not this one.
    const QString carol = m_fixture.login(Demo::CarolPhone);
    const HttpResult result = m_fixture.http().send(
        method, path, carol, body.isEmpty() ? std::nullopt : std::optional<QByteArray>(body));
    QCOMPARE(result.status, 404);
    QVERIFY(!result.error().isEmpty());
    // Nothing leaked and nothing changed.
    QVERIFY(!result.raw.contains("private"));
    // The same request without a token gives 401 rather than 404, for the unknown conversation
    // too: who is asking is settled before whether the target exists.
    QCOMPARE(m_fixture.http().send(method, path, QString(), body).status, 401);
    // Each writing row on messages would show here: a post would make "hi" the newest text, an
    // edit would leave "mine now", and a delete would bring up an older message.
    const QJsonArray history = m_fixture.messages(alice, Demo::AliceBobChat, u"limit=1"_s);
    QCOMPARE(history.size(), 1);
    QCOMPARE(history[0].toObject().value(u"content"_s).toString(), u"private"_s);
    // Had the "remove a member" row worked, Alice would be down to 3 conversations.
    QCOMPARE(m_fixture.conversations(alice).size(), 4);
    QCOMPARE(m_fixture.conversations(m_fixture.login(Demo::BobPhone)).size(), 2);
}

void DevServerConversationsTest::directConversationIsCreatedOnceAndAnnounced()
{
    const QString bob = m_fixture.login(Demo::BobPhone);
    const QString carol = m_fixture.login(Demo::CarolPhone);
    RecordingSocket bobPhone(m_fixture.wsUrl(bob));
    RecordingSocket bobLaptop(m_fixture.wsUrl(bob));
    RecordingSocket carolSocket(m_fixture.wsUrl(carol));
    // All three must be connected before the POST, or the event could be sent while one of them is
    // not yet listening.
    for (RecordingSocket *socket : {&bobPhone, &bobLaptop, &carolSocket})
        QVERIFY(!socket->waitConnected().isEmpty());

    // The caller is not listed and is added by the server: one id here gives a member_count of 2
    // below.
    const QJsonObject body{{u"type"_s, u"direct"_s}, {u"memberIds"_s, QJsonArray{Demo::Carol}}};
    const HttpResult created = m_fixture.http().post(u"/api/conversations"_s, body, bob);
    QCOMPARE(created.status, 201);
    const QJsonObject conversation = created.body.value(u"conversation"_s).toObject();
    const QString id = conversation.value(u"id"_s).toString();
    QVERIFY(!id.isEmpty());
    QCOMPARE(conversation.value(u"type"_s).toString(), u"direct"_s);
    QVERIFY(conversation.value(u"name"_s).isNull());
    QVERIFY(conversation.value(u"last_message"_s).isNull());
    QVERIFY(conversation.value(u"last_message_at"_s).isNull());
    QCOMPARE(conversation.value(u"member_count"_s).toInt(), 2);

    // Every connection of both members hears of it, with the same object.
    for (RecordingSocket *socket : {&bobPhone, &bobLaptop, &carolSocket}) {
        const auto event = socket->waitForFrame(u"conversation_created"_s);
        QVERIFY(event);
        QCOMPARE(event->value(u"conversation"_s).toObject(), conversation);
    }

    // Asking again, from either side, finds the same conversation and announces nothing.
    const HttpResult again = m_fixture.http().post(u"/api/conversations"_s, body, bob);
    QCOMPARE(again.status, 200);
    QCOMPARE(again.body.value(u"conversation"_s).toObject().value(u"id"_s).toString(), id);
    // Carol lists herself as well, and her own id is not counted as another member, so this is
    // still a direct chat with Bob. The same two ids sent by Alice are two others and are refused
    // in createRejects().
    const HttpResult reverse = m_fixture.http().post(
        u"/api/conversations"_s,
        {{u"type"_s, u"direct"_s}, {u"memberIds"_s, QJsonArray{Demo::Bob, Demo::Carol}}}, carol);
    QCOMPARE(reverse.status, 200);
    QCOMPARE(reverse.body.value(u"conversation"_s).toObject().value(u"id"_s).toString(), id);
    // One frame is the announcement from the first request, which stays recorded. The sync() comes
    // before the count, since a second frame still on its way would otherwise be missed.
    for (RecordingSocket *socket : {&bobPhone, &bobLaptop, &carolSocket}) {
        QVERIFY(socket->sync());
        QCOMPARE(socket->framesOfType(u"conversation_created"_s).size(), 1);
    }
    QVERIFY(valuesOf(m_fixture.conversations(carol), u"id"_s).contains(id));
    // Alice was not involved.
    QVERIFY(!valuesOf(m_fixture.conversations(m_fixture.login(Demo::AlicePhone)), u"id"_s)
                 .contains(id));
}

void DevServerConversationsTest::createRejects_data()
{
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<int>("status");
    const auto direct = [](const QJsonValue &ids) {
        return QJsonObject{{u"type"_s, u"direct"_s}, {u"memberIds"_s, ids}};
    };
    QTest::newRow("unknown type") << QJsonObject{{u"type"_s, u"channel"_s},
                                                 {u"memberIds"_s, QJsonArray{Demo::Bob}}}
                                  << 400;
    QTest::newRow("no member list") << QJsonObject{{u"type"_s, u"direct"_s}} << 400;
    QTest::newRow("ids not texts") << direct(QJsonArray{5}) << 400;
    QTest::newRow("only the caller") << direct(QJsonArray{Demo::Alice}) << 400;
    QTest::newRow("two others") << direct(QJsonArray{Demo::Bob, Demo::Carol}) << 400;
    // A well-formed request that names a user who does not exist gives 404; the malformed ones
    // give 400.
    QTest::newRow("unknown user") << direct(QJsonArray{u"u-nobody"_s}) << 404;
    QTest::newRow("group without name")
        << QJsonObject{{u"type"_s, u"group"_s}, {u"memberIds"_s, QJsonArray{Demo::Bob}}} << 400;
    QTest::newRow("group with blank name")
        << QJsonObject{{u"type"_s, u"group"_s}, {u"name"_s, u"  "_s}} << 400;
}

void DevServerConversationsTest::createRejects()
{
    QFETCH(QJsonObject, body);
    QFETCH(int, status);
    const QString alice = m_fixture.login(Demo::AlicePhone);
    const HttpResult result = m_fixture.http().post(u"/api/conversations"_s, body, alice);
    QCOMPARE(result.status, status);
    QVERIFY(!result.error().isEmpty());
    // Still the 4 demo conversations: a refused request must not leave a half-made one behind.
    QCOMPARE(m_fixture.conversations(alice).size(), 4);
}

void DevServerConversationsTest::leavingRemovesOnlyTheCaller()
{
    const QString alice = m_fixture.login(Demo::AlicePhone);
    const QString bob = m_fixture.login(Demo::BobPhone);
    RecordingSocket bobSocket(m_fixture.wsUrl(bob));
    RecordingSocket aliceSocket(m_fixture.wsUrl(alice));
    QVERIFY(!bobSocket.waitConnected().isEmpty());
    QVERIFY(!aliceSocket.waitConnected().isEmpty());

    // A member cannot remove somebody else.
    const QString group = u"/api/conversations/"_s + Demo::HikeGroup;
    // Bob is in the group and may know that Alice is too, so the refusal is 403 and not the 404 an
    // outsider gets.
    const HttpResult forbidden = m_fixture.http().del(group + u"/members/u-alice"_s, bob);
    QCOMPARE(forbidden.status, 403);
    QCOMPARE(m_fixture.conversations(alice).size(), 4);

    const HttpResult left = m_fixture.http().del(group + u"/members/u-bob"_s, bob);
    QCOMPARE(left.status, 200);
    QCOMPARE(left.body, (QJsonObject{{u"ok"_s, true}}));
    const auto removed = bobSocket.waitForFrame(u"conversation_removed"_s);
    QVERIFY(removed);
    // The whole frame is compared, so the event carries the id and nothing else about the
    // conversation.
    QCOMPARE(*removed, (QJsonObject{{u"type"_s, u"conversation_removed"_s},
                                    {u"conversationId"_s, Demo::HikeGroup}}));
    QCOMPARE(valuesOf(m_fixture.conversations(bob), u"id"_s), QStringList{Demo::AliceBobChat});
    // Once he has left, Bob is treated like any other outsider.
    QCOMPARE(m_fixture.http().get(group, bob).status, 404);
    // The others stay, and are not told through this event.
    const HttpResult remaining = m_fixture.http().get(group, alice);
    QCOMPARE(remaining.body.value(u"conversation"_s).toObject().value(u"member_count"_s).toInt(),
             2);
    QVERIFY(aliceSocket.sync());
    QVERIFY(aliceSocket.framesOfType(u"conversation_removed"_s).isEmpty());
    // Messages of the group no longer reach Bob.
    const qsizetype before = bobSocket.frames().size();
    QVERIFY(!m_fixture.postText(alice, Demo::HikeGroup, u"still there?"_s).isEmpty());
    // Waiting for Alice's copy first shows that the message was pushed out. Without it, Bob's
    // empty result could merely mean that nothing had been sent yet.
    QVERIFY(aliceSocket.waitForFrame(u"message"_s));
    QVERIFY(bobSocket.sync());
    QVERIFY(bobSocket.framesOfType(u"message"_s, before).isEmpty());

    // Leaving a direct chat, then being asked again, brings the same chat back.
    QCOMPARE(m_fixture.http()
                 .del(u"/api/conversations/%1/members/u-bob"_s.arg(Demo::AliceBobChat), bob)
                 .status,
             200);
    QVERIFY(m_fixture.conversations(bob).isEmpty());
    const HttpResult reopened = m_fixture.http().post(
        u"/api/conversations"_s,
        {{u"type"_s, u"direct"_s}, {u"memberIds"_s, QJsonArray{Demo::Bob}}}, alice);
    // 200 and not 201, since the old chat is reused. Bob is still sent conversation_created,
    // because the chat had gone from his list and has to be added again.
    QCOMPARE(reopened.status, 200);
    QCOMPARE(reopened.body.value(u"conversation"_s).toObject().value(u"id"_s).toString(),
             Demo::AliceBobChat);
    const auto back = bobSocket.waitForFrame(u"conversation_created"_s);
    QVERIFY(back);
    QCOMPARE(back->value(u"conversation"_s).toObject().value(u"id"_s).toString(),
             Demo::AliceBobChat);
    // The 12 demo messages are back in full: leaving does not cost a returning member the history.
    QCOMPARE(m_fixture.messages(bob, Demo::AliceBobChat, u"limit=50"_s).size(), 12);
}

void DevServerConversationsTest::startingConversationsHasALimit()
{
    // 30 new conversations per account in any 10 minutes.
    constexpr int Limit = 30;
    const QString bob = m_fixture.login(Demo::BobPhone);
    QString strangerId;
    // The stranger has no chat with Bob yet, so opening one would create a conversation and has to
    // count against the limit. An existing chat would not test that.
    QVERIFY(!m_fixture.addStranger(u"5550199"_s, &strangerId).isEmpty());
    const QJsonObject direct{{u"type"_s, u"direct"_s}, {u"memberIds"_s, QJsonArray{strangerId}}};
    for (int i = 0; i < Limit; ++i)
        QVERIFY(!m_fixture.createGroup(bob, u"Group %1"_s.arg(i), {Demo::Carol}).isEmpty());

    const QString expected =
        u"Too many new conversations (at most 30 in 10 minutes). Try again in %1 seconds."_s;
    // A group and a direct chat are both refused, which shows that the two kinds share one limit.
    for (const QJsonObject &body :
         {QJsonObject{{u"type"_s, u"group"_s}, {u"name"_s, u"One more"_s}}, direct}) {
        const HttpResult refused = m_fixture.http().post(u"/api/conversations"_s, body, bob);
        QCOMPARE(refused.status, 429);
        // The wait lasts until the oldest of the 30 is 600 seconds old. If the loop above took 3
        // seconds, about 597 are left; the lower bound gives a slow machine nearly 10 seconds to
        // create the groups.
        const int wait = refused.header("Retry-After").toInt();
        QVERIFY2(wait > 590 && wait <= 600, refused.header("Retry-After").constData());
        QCOMPARE(refused.error(), expected.arg(wait));
    }
    // 30 groups and 2 demo chats make 32, so the two refused requests added nothing.
    QCOMPARE(m_fixture.conversations(bob).size(), Limit + 2); // and the two demo chats

    // Opening a direct chat that exists creates nothing, and others have their own count.
    const QJsonObject withAlice{{u"type"_s, u"direct"_s},
                                {u"memberIds"_s, QJsonArray{Demo::Alice}}};
    QCOMPARE(m_fixture.http().post(u"/api/conversations"_s, withAlice, bob).status, 200);
    const QString carol = m_fixture.login(Demo::CarolPhone);
    // Carol was made a member of all 30 groups, yet she can still create one: a conversation
    // counts for its creator, not for those added to it.
    QVERIFY(!m_fixture.createGroup(carol, u"Carol's"_s, {Demo::Bob}).isEmpty());
}

// Runs on a QCoreApplication, which gives the sockets an event loop without needing a display. The
// .moc include is needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(DevServerConversationsTest)
#include "tst_devserver_conversations.moc"
