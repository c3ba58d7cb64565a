// The conversation list store: sorting, direct-chat names, previews and membership changes.
#include "api_client.h"
#include "api_errors.h"
#include "conversation_state.h"
#include "fixture_server.h"
#include "message_builder.h"
#include "test_utils.h"

#include <QAbstractItemModelTester>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace mivo;
using namespace mivo::test;

namespace {

// Each test that needs a store builds its own Fixture, so queued replies and recorded requests
// never carry over from one test to another. Members are built in the order declared and destroyed
// in reverse: the server must exist before its baseUrl() is read, and the client and the store
// must exist before what is built on them.
struct Fixture
{
    FixtureServer server;
    ApiClient api{server.baseUrl()};
    // "me" is the signed-in user's id. The replies below use it for the member who is skipped when
    // a direct chat is named, and it ends the path requested on leaving.
    ConversationState state{api, u"me"_qs};
    // Watches the model through the whole test. In QtTest mode, an inconsistent row insert, move
    // or removal fails the running test, even where the test checks only the final order.
    QAbstractItemModelTester modelTester{&state.model(),
                                         QAbstractItemModelTester::FailureReportingMode::QtTest};
};

QStringList order(const ConversationState &state)
{
    QStringList ids;
    for (const ConversationPtr &c : state.conversations())
        ids << c->id;
    return ids;
}

// The id comes from the time, so createdAt 40 gives "m40". Two messages with the same time share
// an id unless the caller changes it.
Message messageIn(const QString &conversationId, qint64 createdAt, const QString &type = u"text"_qs)
{
    return aMessage(u"m"_qs + QString::number(createdAt))
        .in(conversationId)
        .at(createdAt)
        .saying(u"hello"_qs)
        .ofType(type);
}

// Text that isn't a JSON object gives an empty object, not an error.
QJsonObject object(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data fills the
// table for the slot of the same name, which then runs once per row.
class TestConversationState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sortsNewestFirstWithTimelessLast();
    void namesDirectChatsOneAfterAnother();
    void failedLoadKeepsTheList();
    void reloadChangesRowsInPlaceAndKeepsNames();
    void overlappingLoadsMakeOneMorePass();
    void previews_data();
    void previews();
    void newMessageMovesItsConversation_data();
    void newMessageMovesItsConversation();
    void messageForUnknownConversationChangesNothing();
    void createdConversations();
    void removeAndLeave();
};

// Times 5, none and 9 must come out as c, a, b. All three are groups, so no name lookup follows
// and the single queued reply is enough.
void TestConversationState::sortsNewestFirstWithTimelessLast()
{
    Fixture f;
    f.server.enqueueJson(200, R"({"conversations":[{"id":"a","type":"group","last_message_at":5},
        {"id":"b","type":"group"},{"id":"c","type":"group","last_message_at":9}]})");
    // Attached before the load, so the count of 2 below covers one whole load.
    QSignalSpy changed(&f.state, &ConversationState::changed);

    run(f.state.loadConversations());

    QCOMPARE(order(f.state), (QStringList{u"c"_qs, u"a"_qs, u"b"_qs}));
    QCOMPARE(changed.size(), 2);
    QVERIFY(!f.state.isLoading());
}

// The second list drops c, adds d and lifts a from second place to first, so one reload covers
// removal, insertion and a move.
void TestConversationState::reloadChangesRowsInPlaceAndKeepsNames()
{
    Fixture f;
    f.server.enqueueJson(
        200, R"({"conversations":[{"id":"c","type":"group","name":"C","last_message_at":9},
        {"id":"a","last_message_at":5},{"id":"b","type":"group","last_message_at":1}]})");
    // Row a has no type and no name, so it is treated as a direct chat and its members are
    // fetched. This reply is tied to the path, apart from the plain queue that serves the lists.
    f.server.enqueueFor("/api/conversations/a", 200, R"({"conversation":{"id":"a"},"members":[
        {"id":"me"},{"id":"bob","display_name":"Bob"}]})");
    run(f.state.loadConversations());
    const ConversationPtr a = f.state.model().find(u"a"_qs);
    QCOMPARE(a->title(), u"Bob"_qs);

    f.server.enqueueJson(200,
                         R"({"conversations":[{"id":"a","last_message_at":10,"last_message":"hi"},
        {"id":"d","type":"group","name":"D","last_message_at":7},{"id":"b","type":"group","last_message_at":1}]})");
    // The spies start after the first load, so they see only what the reload does. With no reset
    // allowed, the model has to reach the new order through row changes, which lets views keep
    // their selection and scroll position.
    QSignalSpy resets(&f.state.model(), &QAbstractItemModel::modelReset);
    QSignalSpy titles(&f.state.model(), &QAbstractItemModel::dataChanged);
    run(f.state.loadConversations());

    QCOMPARE(order(f.state), (QStringList{u"a"_qs, u"d"_qs, u"b"_qs}));
    QCOMPARE(resets.size(), 0);
    // The same record, updated, still named: no name lookup the second time.
    QCOMPARE(f.state.model().find(u"a"_qs), a);
    QCOMPARE(a->title(), u"Bob"_qs);
    QCOMPARE(a->lastMessage, std::optional<QString>(u"hi"_qs));
    // Two list loads plus the one lookup for a.
    QCOMPARE(f.server.requests().size(), 3);
    QVERIFY(!titles.isEmpty());
}

// Calls made during a load return finished futures and together ask for one further pass: three
// calls, two requests. The first future completes only after that pass, which is why "new" is
// already in place when it is ready.
void TestConversationState::overlappingLoadsMakeOneMorePass()
{
    Fixture f;
    f.server.enqueueJson(200, R"({"conversations":[{"id":"old","type":"group"}]})");
    f.server.enqueueJson(200, R"({"conversations":[{"id":"new","type":"group"}]})");
    f.server.hold();
    auto first = f.state.loadConversations();
    auto second = f.state.loadConversations();
    auto third = f.state.loadConversations();
    QVERIFY(second.isReady() && third.isReady());
    // Waits until the first request has reached the server, so the reply is released with the
    // other two calls already made.
    QVERIFY(waitFor([&] { return f.server.waiting() == 1; }));
    f.server.release();
    QVERIFY(waitFor([&] { return first.isReady(); }));

    QCOMPARE(f.server.requests().size(), 2);
    QCOMPARE(order(f.state), QStringList{u"new"_qs});
    QVERIFY(!f.state.isLoading());
}

// The four direct chats cover the naming cases: another member with a name, a failed lookup, no
// member but the user, and another member with neither name nor phone. Their times 4 to 1 fix both
// their rows and the order of the lookups.
void TestConversationState::namesDirectChatsOneAfterAnother()
{
    Fixture f;
    f.server.enqueueJson(200, R"({"conversations":[
        {"id":"d1","last_message_at":4},{"id":"d2","last_message_at":3},{"id":"d3","last_message_at":2},
        {"id":"d4","last_message_at":1},{"id":"named","name":"Kept"},{"id":"g","type":"group"}]})");
    f.server.enqueueFor("/api/conversations/d1", 200, R"({"conversation":{"id":"d1"},"members":[
        {"id":"me","display_name":"Me"},{"id":"bob","display_name":"Bob"}]})");
    f.server.enqueueFor("/api/conversations/d2", 500, "{}");
    f.server.enqueueFor("/api/conversations/d3", 200, R"({"conversation":{"id":"d3"},"members":[
        {"id":"me","display_name":"Just me"}]})");
    f.server.enqueueFor("/api/conversations/d4", 200, R"({"conversation":{"id":"d4"},"members":[
        {"id":"me"},{"id":"x","phone":null}]})");

    run(f.state.loadConversations());

    const auto &list = f.state.conversations();
    QCOMPARE(list[0]->title(), u"Bob"_qs);
    QVERIFY(!list[1]->displayName); // its lookup failed; the walk went on
    QCOMPARE(list[2]->title(), u"Just me"_qs);
    QCOMPARE(list[3]->title(), u"Chat"_qs);
    // A chat that already has a name gets no lookup, and neither does the group, so both are
    // absent from the requests below.
    QVERIFY(!f.state.model().find(u"named"_qs)->displayName);
    QStringList asked;
    for (const auto &request : f.server.requests())
        asked << QString::fromLatin1(request.target);
    QCOMPARE(asked, (QStringList{u"/api/conversations"_qs, u"/api/conversations/d1"_qs,
                                 u"/api/conversations/d2"_qs, u"/api/conversations/d3"_qs,
                                 u"/api/conversations/d4"_qs}));
    QCOMPARE(
        f.state.model().data(f.state.model().index(0), ConversationListModel::TitleRole).toString(),
        u"Bob"_qs);
}

// The second reply has an error status and a body that isn't JSON. The earlier row must survive
// it, and the loading flag must still drop.
void TestConversationState::failedLoadKeepsTheList()
{
    Fixture f;
    f.server.enqueueJson(200, R"({"conversations":[{"id":"g","type":"group"}]})");
    f.server.enqueueJson(502, "<html>bad gateway</html>");
    run(f.state.loadConversations());
    run(f.state.loadConversations());
    QCOMPARE(order(f.state), QStringList{u"g"_qs});
    QVERIFY(!f.state.isLoading());
}

// Only the file label includes the media name; the image row has one and ignores it. A file
// without a name keeps the label's trailing space, and an unknown type falls back to the message
// text.
void TestConversationState::previews_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("mediaName"); // "<none>" when absent
    QTest::addColumn<QString>("expected");
    QTest::newRow("text") << "text"
                          << "<none>"
                          << "hello";
    QTest::newRow("image") << "image"
                           << "a.png"
                           << "[图片]";
    QTest::newRow("audio") << "audio"
                           << "<none>"
                           << "[语音]";
    QTest::newRow("file") << "file"
                          << "report.pdf"
                          << "[文件] report.pdf";
    QTest::newRow("file without name") << "file"
                                       << "<none>"
                                       << "[文件] ";
    QTest::newRow("unknown type") << "sticker"
                                  << "<none>"
                                  << "hello";
}

void TestConversationState::previews()
{
    QFETCH(QString, type);
    QFETCH(QString, mediaName);
    QFETCH(QString, expected);
    Message m = messageIn(u"c"_qs, 1, type);
    if (mediaName != u"<none>")
        m.mediaName = mediaName;
    QCOMPARE(ConversationState::previewText(m), expected);
}

// Every row starts from a at 30, b at 20, c at 10 and d without a time.
void TestConversationState::newMessageMovesItsConversation_data()
{
    // Messages as "conversation:time", and the order they leave.
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("to the top") << QStringList{u"c:40"_qs}
                                << QStringList{u"c"_qs, u"a"_qs, u"b"_qs, u"d"_qs};
    // No comparison with the old time: an older message still replaces it and sorts down.
    QTest::newRow("older message sorts down")
        << QStringList{u"c:40"_qs, u"c:15"_qs} << QStringList{u"a"_qs, u"b"_qs, u"c"_qs, u"d"_qs};
    // c:40 gives c, a, b, d; c:15 then gives a, b, c, d; d:20 ties with b and goes ahead of it,
    // giving a, d, b, c.
    QTest::newRow("timeless one ahead of its equal")
        << QStringList{u"c:40"_qs, u"c:15"_qs, u"d:20"_qs}
        << QStringList{u"a"_qs, u"d"_qs, u"b"_qs, u"c"_qs};
    // Of two with the same time, the one that took a message last is first.
    QTest::newRow("ties follow the last message")
        << QStringList{u"c:20"_qs, u"d:20"_qs, u"c:20"_qs}
        << QStringList{u"a"_qs, u"c"_qs, u"d"_qs, u"b"_qs};
    // The steps are a, d, b, c; then a, c, d, b; then a, b, c, d; and d's second message brings
    // back a, d, b, c.
    QTest::newRow("the other way round")
        << QStringList{u"d:20"_qs, u"c:20"_qs, u"b:20"_qs, u"d:20"_qs}
        << QStringList{u"a"_qs, u"d"_qs, u"b"_qs, u"c"_qs};
}

void TestConversationState::newMessageMovesItsConversation()
{
    QFETCH(QStringList, messages);
    QFETCH(QStringList, expected);
    const QByteArray list =
        R"({"conversations":[{"id":"a","type":"group","last_message_at":30},
        {"id":"b","type":"group","last_message_at":20},{"id":"c","type":"group","last_message_at":10},
        {"id":"d","type":"group"}]})";
    // The message at position 0 is an image, so the check at the end can tell its preview label
    // from plain text.
    const auto deliver = [&](ConversationState &state, const QString &entry, int at) {
        const QStringList parts = entry.split(u':');
        // Distinct ids: the times repeat.
        Message m = messageIn(parts[0], parts[1].toLongLong(), at == 0 ? u"image"_qs : u"text"_qs);
        m.id += u"_" + QString::number(at);
        state.updateFromMessage(m);
    };

    // Placed one by one, and all in one burst, the list ends the same, and its record shows the
    // newest message at once.
    for (const bool burst : {false, true}) {
        Fixture f;
        f.server.enqueueJson(200, list);
        run(f.state.loadConversations());
        QSignalSpy changed(&f.state, &ConversationState::changed);
        for (int i = 0; i < messages.size(); ++i) {
            deliver(f.state, messages[i], i);
            const QString id = messages[i].section(u':', 0, 0);
            // Checked before any return to the event loop: the record takes the new time at once,
            // even while the move is still pending.
            QCOMPARE(f.state.model().find(id)->lastMessageAt,
                     std::optional<qint64>(messages[i].section(u':', 1).toLongLong()));
            if (!burst)
                QVERIFY(waitFor([&] { return changed.size() == i + 1; }));
        }
        QVERIFY(waitFor([&] { return order(f.state) == expected; }));
        // The wait above can pass before anything has moved: "older message sorts down" expects
        // the starting order. This pause lets the pending placement run, and would expose a late
        // extra signal or move.
        QTest::qWait(50);
        QCOMPARE(order(f.state), expected);
        // However many messages the burst holds, they are placed together with one notification.
        if (burst)
            QCOMPARE(changed.size(), 1);
    }
    Fixture f;
    f.server.enqueueJson(200, list);
    run(f.state.loadConversations());
    deliver(f.state, u"c:40"_qs, 0);
    QVERIFY(waitFor([&] { return order(f.state).first() == u"c"; }));
    QCOMPARE(f.state.conversations()[0]->lastMessage, std::optional<QString>(u"[图片]"_qs));
}

// A message for an id not in the list is dropped: no row is made for it and no conversation is
// fetched. The one request is the initial load.
void TestConversationState::messageForUnknownConversationChangesNothing()
{
    Fixture f;
    f.server.enqueueJson(200,
                         R"({"conversations":[{"id":"a","type":"group","last_message_at":1}]})");
    run(f.state.loadConversations());
    QSignalSpy changed(&f.state, &ConversationState::changed);

    f.state.updateFromMessage(messageIn(u"elsewhere"_qs, 99));

    QCOMPARE(changed.size(), 0);
    QCOMPARE(f.server.requests().size(), 1);
}

void TestConversationState::createdConversations()
{
    Fixture f;
    f.server.enqueueJson(
        200, R"({"conversations":[{"id":"a","type":"group","name":"A","last_message_at":5}]})");
    f.server.enqueueFor(
        "/api/conversations/new", 200,
        R"({"conversation":{"id":"new"},"members":[{"id":"me"},{"id":"z","phone":"555"}]})");
    run(f.state.loadConversations());
    QSignalSpy changed(&f.state, &ConversationState::changed);

    // Adding an id already in the list leaves the existing record as it was and sends no signal.
    f.state.addConversation(
        Conversation::fromJson(object(R"({"id":"a","type":"group","name":"Changed"})")));
    QCOMPARE(changed.size(), 0);
    QCOMPARE(f.state.conversations()[0]->name, std::optional<QString>(u"A"_qs));

    f.state.addConversation(Conversation::fromJson(object(R"({"id":"new"})")));
    // The new row shows at once, before its name is known, and sorts last because it has no time.
    QCOMPARE(order(f.state), (QStringList{u"a"_qs, u"new"_qs}));
    QVERIFY(waitFor([&] { return f.state.conversations()[1]->displayName.has_value(); }));
    // Member z has no display name, so the phone number becomes the title.
    QCOMPARE(f.state.conversations()[1]->title(), u"555"_qs);
    QCOMPARE(changed.size(), 2);
}

void TestConversationState::removeAndLeave()
{
    Fixture f;
    f.server.enqueueJson(
        200, R"({"conversations":[{"id":"a","type":"group"},{"id":"b","type":"group"}]})");
    run(f.state.loadConversations());
    QSignalSpy changed(&f.state, &ConversationState::changed);

    // Removing an unknown id still sends changed.
    f.state.removeConversation(u"nope"_qs);
    QCOMPARE(changed.size(), 1);

    // The row goes only once the server accepts: a refused leave reaches the caller as an
    // ApiException and the list stays whole.
    f.server.enqueueJson(403, R"({"error":"Forbidden"})");
    QVERIFY(failureOf<ApiException>(f.state.leaveConversation(u"a"_qs)));
    QCOMPARE(order(f.state), (QStringList{u"a"_qs, u"b"_qs}));

    f.server.enqueueJson(200, R"({"ok":true})");
    run(f.state.leaveConversation(u"a"_qs));
    QCOMPARE(order(f.state), QStringList{u"b"_qs});
    QCOMPARE(f.server.requests().last().target, QByteArray("/api/conversations/a/members/me"));
}

// Runs the tests under a QCoreApplication, which supplies the event loop that the waits rely on
// without needing a display.
QTEST_GUILESS_MAIN(TestConversationState)
#include "tst_conversation_state.moc"
