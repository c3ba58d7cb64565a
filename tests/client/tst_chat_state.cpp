// The open-chat store: paging, catch-up, sending, realtime edits, typing and read receipts.
// A fixture server gives each case exactly the pages and failures it needs, and holds answers
// back where a case is about what arrives late.
#include "api_client.h"
#include "chat_message_model.h"
#include "chat_state.h"
#include "fixture_server.h"
#include "history_store.h"
#include "message_builder.h"
#include "message_ids.h"
#include "test_utils.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

using namespace mivo;
using namespace mivo::test;

namespace {

// The number i becomes the id, the text and the time of each message, so order by id number and
// order by time agree. page("c1", 4, 2) holds m4 and m5. A count of 0 gives a valid empty list,
// and a negative first works too: -2 with a count of 2 gives m-2 and m-1.
QByteArray page(const QString &conversationId, int first, int count)
{
    QByteArray json = R"({"messages":[)";
    for (int i = first; i < first + count; ++i) {
        if (i > first)
            json += ',';
        // One arg() call replaces every occurrence of the lowest marker, so i fills %1 in the id,
        // the text and the time before the chat id fills %2.
        json +=
            QStringLiteral(
                R"({"id":"m%1","conversation_id":"%2","sender_id":"u","content":"text %1","created_at":%1})")
                .arg(i)
                .arg(conversationId)
                .toUtf8();
    }
    return json + "]}";
}

// Sets only the id and the chat. Cases that depend on the sender, text or time must set these
// themselves or go through timed().
Message message(const QString &id, const QString &conversationId = u"c1"_qs)
{
    return aMessage(id).in(conversationId);
}

// Comparing this list checks order and repeated ids as well as which messages are held.
QStringList ids(const ChatState &chat)
{
    return messageIds(chat.messages());
}

// "b@2" is message b of time 2; "b@2*" the same message as edited on the server.
Message timed(const QString &token)
{
    // The star is taken out before the split so that the time parses: "b@2*" gives the parts b and
    // 2. A token without "@" gets time 0, because value(1) is then an empty string.
    const QStringList parts = QString(token).remove(u'*').split(u'@');
    Message m = message(parts.at(0));
    m.createdAt = parts.value(1).toLongLong();
    // The text depends on the token alone, so the same token gives the same message in the held,
    // page and expected lists. The star is read from the untouched token and makes the text
    // differ, which is what counts as an edit.
    m.content = token.endsWith(u'*') ? u"edited"_qs : u"text of "_qs + m.id;
    return m;
}

// An empty string gives an empty list, since empty parts are skipped. The order is the one
// written; nothing is sorted by time.
QList<Message> timedList(const QString &tokens)
{
    QList<Message> all;
    for (const QString &token : tokens.split(u' ', Qt::SkipEmptyParts))
        all << timed(token);
    return all;
}

// An empty token means an open end of the span. The message an edge is built from need not be held
// by the list under test, as with "x@2" in the row about equal times.
std::optional<SpanEdge> edge(const QString &token)
{
    if (token.isEmpty())
        return std::nullopt;
    return SpanEdge::at(timed(token));
}

// Everything the store announces: its own signals and the row changes of its messages.
struct Announcements
{
    // Counting starts here, so this is built after the setup whose signals should not count. All
    // signals share one counter: 0 proves silence, while a higher number does not tell which
    // signal came.
    explicit Announcements(ChatState &chat)
    {
        const auto follow = [this](auto *sender, auto signal) {
            // The receiver is the context member, so the connections end with this object and the
            // captured pointer is not used after it is gone.
            QObject::connect(sender, signal, &context, [this] { ++count; });
        };
        follow(&chat, &ChatState::openingChanged);
        follow(&chat, &ChatState::loadingChanged);
        follow(&chat, &ChatState::sendingChanged);
        follow(&chat, &ChatState::unsentChanged);
        follow(&chat, &ChatState::typingChanged);
        follow(&chat, &ChatState::readMarksChanged);
        follow(&chat.model(), &QAbstractItemModel::rowsInserted);
        follow(&chat.model(), &QAbstractItemModel::rowsRemoved);
        follow(&chat.model(), &QAbstractItemModel::dataChanged);
        follow(&chat.model(), &QAbstractItemModel::modelReset);
    }
    QObject context;
    int count = 0;
};

// The contents of the texts the server was asked to send, in the order asked.
QStringList postedTexts(const FixtureServer &server)
{
    // Page fetches are GET requests and fall out here. A POST whose body is no JSON object, such
    // as raw file bytes, would add an empty string.
    QStringList texts;
    for (const FixtureServer::Request &request : server.requests()) {
        if (request.method == "POST")
            texts << QJsonDocument::fromJson(request.body).object().value(u"content").toString();
    }
    return texts;
}

// The suffix lets one string comparison check the text, its place in the queue and whether the
// server refused it.
QStringList unsentTexts(const ChatState &chat)
{
    QStringList texts;
    for (const UnsentMessage &text : chat.unsent())
        texts << text.content + (text.refused ? u" (refused)"_qs : QString());
    return texts;
}

// The sender "me" matches the viewer id that the offline cases set, and the time is the present.
// The two-string arg() fills %1 and %2 in one pass, so a marker inside an id would not be replaced
// again.
QByteArray sentAnswer(const QString &conversationId, const QString &id)
{
    return QStringLiteral(R"({"message":{"id":"%1","conversation_id":"%2","sender_id":"me",)"
                          R"("content":"sent","created_at":%3}})")
        .arg(id, conversationId)
        .arg(QDateTime::currentMSecsSinceEpoch())
        .toUtf8();
}

// The member order matters: the client needs the server's address, the store needs the client and
// the tester needs the store's model. Destruction runs the other way round. The tester follows the
// model through the whole case and turns a broken row announcement into a test failure.
struct Fixture
{
    FixtureServer server;
    ApiClient api{server.baseUrl()};
    ChatState chat{api};
    QAbstractItemModelTester modelTester{&chat.model(),
                                         QAbstractItemModelTester::FailureReportingMode::QtTest};
};

// Chat c1 open, as the user "me", with `texts` written while the connection is away.
void writeOffline(Fixture &f, const QStringList &texts)
{
    f.chat.setViewerId(u"me"_qs);
    // The page is fetched before the connection is declared gone, so the chat is open and one
    // request has been made. The texts after it add no request, and answers queued by the caller
    // later are still unused when sending resumes.
    f.server.enqueueJson(200, page(u"c1"_qs, 1, 1));
    run(f.chat.openConversation(u"c1"_qs));
    f.chat.setConnected(false);
    for (const QString &text : texts)
        run(f.chat.sendMessage(text));
}

} // namespace

// Qt Test runs each private slot as a case, and a slot ending in _data supplies the rows for the
// slot of the same name. The class has no members: each case builds its own Fixture or bare
// MessageListModel, so no case depends on what another left behind.
class TestChatState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstPageDecidesHasMore_data();
    void firstPageDecidesHasMore();
    void pageForAnEarlierChatIsDropped();
    void olderPagesGoInFront();
    void emptyOlderPageEndsPaging();
    void catchUpAddsOnlyMissing();
    void realtimeMessagesDuringTheFirstPageAreKept();
    void mergingARun_data();
    void mergingARun();
    void keysStayOrderedWhenOneGapFillsUp();
    void reconcilingARun_data();
    void reconcilingARun();
    void anOlderPageForAClosedChatTouchesNothing();
    void catchUpPagesFromTheMarkUntilAShortPage();
    void aLongChatHoldsAWindowAndPagesTheRestBack_data();
    void aLongChatHoldsAWindowAndPagesTheRestBack();
    void aLongCatchUpEndsInTheWindowAtItsNewest();
    void firstPageFailureCanBeRetried();
    void blankTextIsNotSent();
    void ownMessageFromBothRoadsIsHeldOnce();
    void lostAnswerToATextTheChannelBroughtBack_data();
    void lostAnswerToATextTheChannelBroughtBack();
    void sendFailuresSetTheError();
    void withoutAConnectionATextWaitsAtOnce();
    void waitingTextsGoOutInTheOrderWritten_data();
    void waitingTextsGoOutInTheOrderWritten();
    void aRefusedTextWaitsForTheUserAndTheRestGoOn();
    void aConnectionLostAgainKeepsTheRestWaiting();
    void mediaIsUploadedThenSent();
    void realtimeMessages();
    void typingExpiresThreeSecondsAfterTheLastNotice();
    void readReceipts();
    void receiptsAndTypingRedrawOnlyTheRowsTheyConcern();
};

// The first page asks for 50. A full page cannot tell whether more exists, so 50 must leave
// hasMore on; 49 or 0 proves that the start of the chat was reached.
void TestChatState::firstPageDecidesHasMore_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("hasMore");
    QTest::newRow("50") << 50 << true;
    QTest::newRow("49") << 49 << false;
    QTest::newRow("0") << 0 << false;
}

void TestChatState::firstPageDecidesHasMore()
{
    QFETCH(int, count);
    QFETCH(bool, hasMore);
    Fixture f;
    f.server.enqueueJson(200, page(u"c1"_qs, 1, count));
    // Made before the chat is opened so that it sees both changes, loading turned on and off
    // again. That is the 2 expected below.
    QSignalSpy changed(&f.chat, &ChatState::loadingChanged);

    run(f.chat.openConversation(u"c1"_qs));

    QCOMPARE(f.chat.messages().size(), count);
    QCOMPARE(f.chat.hasMore(), hasMore);
    QVERIFY(!f.chat.isLoading());
    QCOMPARE(changed.size(), 2);
    QCOMPARE(f.server.requests()[0].target, QByteArray("/api/conversations/c1/messages?limit=50"));
}

void TestChatState::pageForAnEarlierChatIsDropped()
{
    Fixture f;
    // These answers are tied to their targets, so it does not matter which of the two requests
    // reaches the server first.
    f.server.enqueueFor("/api/conversations/a/messages?limit=50", 200, page(u"a"_qs, 1, 3));
    f.server.enqueueFor("/api/conversations/b/messages?limit=50", 200, page(u"b"_qs, 10, 2));
    f.server.hold();
    auto openA = f.chat.openConversation(u"a"_qs);
    auto openB = f.chat.openConversation(u"b"_qs);
    // Releasing only when both requests are held guarantees that the page of chat a arrives after
    // the switch to b.
    QVERIFY(waitFor([&] { return f.server.waiting() == 2; }));
    f.server.release();
    QVERIFY(waitFor([&] { return openA.isReady() && openB.isReady(); }));
    // The three messages of a are gone without a trace, and b shows its own two, m10 and m11.
    QCOMPARE(ids(f.chat), (QStringList{u"m10"_qs, u"m11"_qs}));

    // A chat closed while its page was on the way stays empty.
    f.server.enqueueJson(200, page(u"b"_qs, 1, 3));
    f.server.hold();
    auto reopen = f.chat.openConversation(u"b"_qs);
    // The request has to be at the server before the chat is closed, otherwise there would be no
    // late page to drop.
    QVERIFY(waitFor([&] { return f.server.waiting() == 1; }));
    f.chat.closeConversation();
    f.server.release();
    QVERIFY(waitFor([&] { return reopen.isReady(); }));
    QCOMPARE(f.chat.messages().size(), 0);
    QVERIFY(!f.chat.currentConversationId());
}

void TestChatState::olderPagesGoInFront()
{
    Fixture f;
    f.server.enqueueJson(200, page(u"c1"_qs, 100, 50));
    f.server.enqueueJson(200, page(u"c1"_qs, 50, 50));
    run(f.chat.openConversation(u"c1"_qs));

    run(f.chat.loadOlderMessages());

    // The cursor is the oldest held message, m100. The older page is m50 to m99, so index 49 is
    // the last new row and m100 moves from index 0 to 50.
    QCOMPARE(f.server.requests()[1].target,
             QByteArray("/api/conversations/c1/messages?limit=50&before=m100"));
    QCOMPARE(f.chat.messages().size(), 100);
    QCOMPARE(f.chat.messages().first().id, u"m50"_qs);
    QCOMPARE(f.chat.messages().at(49).id, u"m99"_qs);
    QCOMPARE(f.chat.messages().last().id, u"m149"_qs);
    // The older page was full as well, with 50 messages, so paging stays possible.
    QVERIFY(f.chat.hasMore());
}

void TestChatState::emptyOlderPageEndsPaging()
{
    Fixture f;
    f.server.enqueueJson(200, page(u"c1"_qs, 100, 50));
    f.server.enqueueJson(200, page(u"c1"_qs, 0, 0));
    run(f.chat.openConversation(u"c1"_qs));

    // A second request while one runs does nothing.
    f.server.hold();
    // Called without run() because its answer is held: the call has to be still under way when the
    // next one is made.
    auto first = f.chat.loadOlderMessages();
    QVERIFY(f.chat.isLoading());
    // This returns although the server releases nothing, so the second call does not wait for the
    // first one either.
    run(f.chat.loadOlderMessages());
    f.server.release();
    QVERIFY(waitFor([&] { return first.isReady(); }));

    // An empty page is the end of the chat. The call after it asks nothing, so the total stays at
    // 2 requests: the first page and the empty one.
    QVERIFY(!f.chat.hasMore());
    run(f.chat.loadOlderMessages());
    QCOMPARE(f.server.requests().size(), 2);
    QCOMPARE(f.chat.messages().size(), 50);
}

void TestChatState::catchUpAddsOnlyMissing()
{
    Fixture f;
    f.server.enqueueJson(200, page(u"c1"_qs, 1, 3));
    f.server.enqueueJson(200, page(u"c1"_qs, 3, 3)); // m3 is held already
    f.server.enqueueJson(200, page(u"c1"_qs, 4, 2)); // everything held already
    run(f.chat.openConversation(u"c1"_qs));
    // Made after the opening so that the signals of the first page are not counted.
    Announcements changed(f.chat);

    run(f.chat.syncNewMessages());
    // The catch-up asks after the newest message known from the server, m3, and with the larger
    // limit of 200. The answer contains m3 again, which must not give a second row.
    QCOMPARE(f.server.requests()[1].target,
             QByteArray("/api/conversations/c1/messages?limit=200&after=m3"));
    QCOMPARE(ids(f.chat), (QStringList{u"m1"_qs, u"m2"_qs, u"m3"_qs, u"m4"_qs, u"m5"_qs}));
    run(f.chat.syncNewMessages());
    QCOMPARE(f.chat.messages().size(), 5);
    // The one announcement is a single row insertion for m4 and m5 together. It also means that a
    // catch-up does not switch the loading flag, which would have been counted.
    QCOMPARE(changed.count, 1); // a catch-up that brings nothing announces nothing
}

void TestChatState::realtimeMessagesDuringTheFirstPageAreKept()
{
    Fixture f;
    f.server.enqueueJson(200, page(u"c1"_qs, 1, 3));
    // With the page held back, both realtime messages surely arrive while the first page is still
    // under way.
    f.server.hold();
    auto opening = f.chat.openConversation(u"c1"_qs);
    QVERIFY(waitFor([&] { return f.server.waiting() == 1; }));
    f.chat.addMessage(message(u"m3"_qs)); // also in the page
    f.chat.addMessage(message(u"m4"_qs)); // newer than the page
    f.server.release();
    QVERIFY(waitFor([&] { return opening.isReady(); }));

    QCOMPARE(ids(f.chat), (QStringList{u"m1"_qs, u"m2"_qs, u"m3"_qs, u"m4"_qs}));
    // The mark is the realtime arrival m4 and not the page's last message m3, so the next catch-up
    // would start after m4.
    QCOMPARE(*f.chat.highWaterMark(), u"m4"_qs);
}

// A run is a stretch of messages in server order that follows the predecessor. Messages already
// held keep their place, and each missing one goes right behind the message before it in the run.
// With "a own" held and the run "b own c", b goes behind a, own is found in place, and c goes
// behind own.
void TestChatState::mergingARun_data()
{
    QTest::addColumn<QStringList>("held");
    QTest::addColumn<QString>("predecessor"); // empty: none
    QTest::addColumn<QStringList>("run");
    QTest::addColumn<QStringList>("expected");

    const auto list = [](const char *ids) {
        return QString::fromLatin1(ids).split(u' ', Qt::SkipEmptyParts);
    };
    QTest::newRow("into an empty list") << QStringList() << QString() << list("a b") << list("a b");
    QTest::newRow("page before realtime arrivals")
        << list("c d") << QString() << list("a b c") << list("a b c d");
    QTest::newRow("after the predecessor, before an own send")
        << list("a b own") << u"b"_qs << list("c d") << list("a b c d own");
    QTest::newRow("an own send in the run anchors what follows")
        << list("a own") << u"a"_qs << list("b own c") << list("a b own c");
    QTest::newRow("predecessor no longer held: at the end")
        << list("a b") << u"gone"_qs << list("c") << list("a b c");
    QTest::newRow("everything held") << list("a b c") << u"a"_qs << list("b c") << list("a b c");
    QTest::newRow("a repeated id once") << list("a") << u"a"_qs << list("b b c") << list("a b c");
}

void TestChatState::mergingARun()
{
    // The fetched variable "run", like the local list "ids" below, hides the helper of the same
    // name, so neither helper can be called in this function.
    QFETCH(QStringList, held);
    QFETCH(QString, predecessor);
    QFETCH(QStringList, run);
    QFETCH(QStringList, expected);
    MessageListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const auto messages = [](const QStringList &ids) {
        QList<Message> all;
        for (const QString &id : ids)
            all << message(id);
        return all;
    };
    model.append(messages(held));
    // A merge has to announce inserted rows and not a reset, because views drop their selection
    // and position when a model resets.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

    // The return value counts only new rows. Two held messages and four expected ones give 2,
    // however many messages of the run were held already.
    const qsizetype added = model.mergeRun(
        predecessor.isEmpty() ? std::nullopt : std::optional(predecessor), messages(run));

    QStringList ids;
    for (qsizetype i = 0; i < model.size(); ++i) {
        // Order keys must grow strictly from row to row. Checking neighbours is enough to prove it
        // for the whole list.
        ids << model.at(i).id;
        if (i > 0)
            QVERIFY(*model.orderKey(model.at(i).id) > *model.orderKey(model.at(i - 1).id));
    }
    QCOMPARE(ids, expected);
    QCOMPARE(added, expected.size() - held.size());
    QCOMPARE(resets.size(), 0);
}

// The page is the server's full account of the span between the two edges. A held message inside
// the span but not in the page was deleted, unless it is spared; one that differs is updated; one
// not held is inserted. Messages outside the span stay as they are. The last column is the number
// of updates announced.
void TestChatState::reconcilingARun_data()
{
    QTest::addColumn<QString>("held");
    QTest::addColumn<QString>("after");  // empty: from the first message
    QTest::addColumn<QString>("before"); // empty: up to the newest
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("spared");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("edits");

    // The span starts at b@2 and has no end. c@3 is in the span but not in the page and goes, d@4
    // takes the edited text, and a@1 lies before the span and stays.
    QTest::newRow("newest page: a deletion and an edit inside it")
        << "a@1 b@2 c@3 d@4"
        << "b@2"
        << ""
        << "b@2 d@4*" << QStringList() << "a@1 b@2 d@4*" << 1;
    // x@9 is in the open span and not in the page, just like a deleted message. Only its place in
    // the spared set saves it.
    QTest::newRow("newest page: an arrival it lacks stays")
        << "a@1 b@2 x@9"
        << "b@2"
        << ""
        << "b@2 c@3" << QStringList{u"x"_qs} << "a@1 b@2 c@3 x@9" << 0;
    // With both ends open the span covers everything, so held messages that the page lacks go, and
    // nothing but the page is left.
    QTest::newRow("a page that is the whole chat") << "a@1 b@2"
                                                   << ""
                                                   << ""
                                                   << "c@3 d@4" << QStringList() << "c@3 d@4" << 0;
    // The span runs from the start of the chat to f@6. b@2 is missing from the page and goes, a@1
    // comes in, and the edge f@6 stays although the page does not list it.
    QTest::newRow("older page back to the start, filling a hole")
        << "b@2 c@3 e@5 f@6"
        << ""
        << "f@6"
        << "a@1 c@3 e@5" << QStringList() << "a@1 c@3 e@5 f@6" << 0;
    // The page's messages are inserted in front of the held f@6, and the edge c@3 becomes a row
    // itself because it is part of the page.
    QTest::newRow("older page, nothing of it held")
        << "f@6 g@7"
        << "c@3"
        << "f@6"
        << "c@3 d@4" << QStringList() << "c@3 d@4 f@6 g@7" << 0;
    // a@2 and b@2 share the time of the edge x@2, but x is not held, so the time alone cannot tell
    // on which side of it they lie. Removing them could lose live messages, so they stay.
    QTest::newRow("same time as an edge not held: left to the next page")
        << "a@2 b@2 c@3"
        << "x@2"
        << ""
        << "x@2 c@3" << QStringList() << "a@2 b@2 x@2 c@3" << 0;
    // The page ends at q@5, so it says nothing about r@9. Without the upper edge, r would be taken
    // for a deleted message.
    QTest::newRow("catch-up page: newer arrivals are outside it")
        << "m@1 n@2 r@9"
        << "m@1"
        << "q@5"
        << "n@2 p@3 q@5" << QStringList() << "m@1 n@2 p@3 q@5 r@9" << 0;
    // Here the end is open because the page is the last one. n@2 lies behind the mark and is
    // missing from the page, so it goes.
    QTest::newRow("last catch-up page: all after the mark is its")
        << "m@1 n@2 o@3"
        << "m@1"
        << ""
        << "o@3 p@4" << QStringList() << "m@1 o@3 p@4" << 0;
}

void TestChatState::reconcilingARun()
{
    QFETCH(QString, held);
    QFETCH(QString, after);
    QFETCH(QString, before);
    QFETCH(QString, page);
    QFETCH(QStringList, spared);
    QFETCH(QString, expected);
    QFETCH(int, edits);
    MessageListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.append(timedList(held));
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // The braces hold the lower and then the upper edge of the span. Swapping them would turn
    // "from the first message" into "up to the newest".
    model.reconcile({edge(after), edge(before)}, timedList(page),
                    QSet<QString>(spared.begin(), spared.end()));

    QCOMPARE(model.messages(), timedList(expected));
    for (qsizetype i = 1; i < model.size(); ++i)
        QVERIFY(*model.orderKey(model.at(i).id) > *model.orderKey(model.at(i - 1).id));
    // One dataChanged for each edited message and none for rows the page merely confirms, so that
    // unchanged rows are not redrawn.
    QCOMPARE(changed.size(), edits);
    QCOMPARE(resets.size(), 0);
}

void TestChatState::anOlderPageForAClosedChatTouchesNothing()
{
    Fixture f;
    f.server.enqueueFor("/api/conversations/c1/messages?limit=50", 200, page(u"c1"_qs, 100, 50));
    f.server.enqueueFor("/api/conversations/c1/messages?limit=50&before=m100", 200,
                        page(u"c1"_qs, 50, 50));
    f.server.enqueueFor("/api/conversations/c2/messages?limit=50", 200, page(u"c2"_qs, 1, 3));
    run(f.chat.openConversation(u"c1"_qs));
    // Held from here on, so that both the older page of c1 and the first page of c2 are under way
    // at once.
    f.server.hold();
    auto older = f.chat.loadOlderMessages();
    QVERIFY(waitFor([&] { return f.server.waiting() == 1; }));
    QVERIFY(f.chat.isLoading());

    f.chat.closeConversation();
    auto opening = f.chat.openConversation(u"c2"_qs);
    // Two requests are now waiting, the older page of c1 in front and the first page of c2 behind
    // it. releaseFirst() below depends on this order.
    QVERIFY(waitFor([&] { return f.server.waiting() == 2; }));
    // Counting starts after the flags for c2 have been raised, so whatever is counted could only
    // come from the late page of c1.
    Announcements announced(f.chat);
    f.server.releaseFirst();
    QVERIFY(waitFor([&] { return older.isReady(); }));

    // The next chat's first page is still on its way, and nothing of the first chat came in:
    // not a row, not a flag, not an announcement.
    QVERIFY(f.chat.isLoading());
    QVERIFY(f.chat.messages().isEmpty());
    QCOMPARE(announced.count, 0);
    f.server.release();
    QVERIFY(waitFor([&] { return opening.isReady(); }));
    QCOMPARE(ids(f.chat), (QStringList{u"m1"_qs, u"m2"_qs, u"m3"_qs}));
    QVERIFY(!f.chat.isLoading());
}

void TestChatState::keysStayOrderedWhenOneGapFillsUp()
{
    MessageListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.append({message(u"first"_qs), message(u"last"_qs)});
    // Each newcomer goes right after "first": the gap between it and its neighbour halves every
    // time, until the keys have to be spread out again.
    QStringList expected{u"first"_qs, u"last"_qs};
    for (int i = 0; i < 64; ++i) {
        const QString id = u"n"_qs + QString::number(i);
        // "first" is named as predecessor each time, so the newcomers stack up in reverse order.
        model.mergeRun(u"first"_qs, {message(id)});
        // Index 1 matches that: the list ends as first, n63, n62 and so on down to n0, then last,
        // 66 rows in all.
        expected.insert(1, id);
    }
    for (qsizetype i = 0; i < model.size(); ++i) {
        QCOMPARE(model.at(i).id, expected.at(i));
        if (i > 0)
            QVERIFY(*model.orderKey(model.at(i).id) > *model.orderKey(model.at(i - 1).id));
    }
}

void TestChatState::catchUpPagesFromTheMarkUntilAShortPage()
{
    Fixture f;
    f.server.enqueueJson(200, page(u"c1"_qs, 1, 3));
    // The server has the sent text in its order, so the catch-up brings it again.
    f.server.enqueueJson(
        200, R"({"message":{"id":"m4","conversation_id":"c1","content":"hi","created_at":4}})");
    // A full page of 200, m4 to m203, so the store has to ask again after m203. The next page,
    // m204 to m208, is short and ends the catch-up.
    f.server.enqueueJson(200, page(u"c1"_qs, 4, ChatState::catchUpSize));
    f.server.enqueueJson(200, page(u"c1"_qs, 4 + ChatState::catchUpSize, 5));
    run(f.chat.openConversation(u"c1"_qs));
    // Sent while the channel may be down: it does not say that nothing came before it.
    run(f.chat.sendMessage(u"hi"_qs));
    // The own message m4 is held, but the mark stays at m3. If it moved to m4, messages of others
    // written between the two would be skipped by the catch-up.
    QCOMPARE(*f.chat.highWaterMark(), u"m3"_qs);

    run(f.chat.syncNewMessages());
    // Four requests: the first page, the sent text and the two catch-up pages.
    QCOMPARE(f.server.requests().size(), 4);
    QCOMPARE(f.server.requests()[2].target,
             QByteArray("/api/conversations/c1/messages?limit=200&after=m3"));
    QCOMPARE(f.server.requests()[3].target,
             QByteArray("/api/conversations/c1/messages?limit=200&after=m203"));
    // 3 + 200 + 5 is 208 rows, which only works out if m4 is not held twice: it came once as the
    // answer to the sending and once in the catch-up page.
    QCOMPARE(f.chat.messages().size(), 3 + ChatState::catchUpSize + 5);
    QCOMPARE(f.chat.messages().at(3).id, u"m4"_qs);
    QCOMPARE(*f.chat.highWaterMark(), u"m208"_qs);
}

void TestChatState::aLongChatHoldsAWindowAndPagesTheRestBack_data()
{
    QTest::addColumn<bool>("kept");
    QTest::newRow("paged back from the server") << false;
    QTest::newRow("paged back from the history") << true;
}

void TestChatState::aLongChatHoldsAWindowAndPagesTheRestBack()
{
    QFETCH(bool, kept);
    Fixture f;
    // The history is written to a folder of its own that is deleted with this object, so the rows
    // of the test do not see each other's messages.
    QTemporaryDir folder;
    std::unique_ptr<HistoryStore> history;
    if (kept) {
        history = HistoryStore::open(folder.path(), u"me"_qs);
        QVERIFY(history);
        f.chat.setHistory(history.get());
    }
    f.chat.setWindow(100);
    // Ten messages are fewer than the page limit of 50, so hasMore starts out false. This makes
    // its later change to true a result of the trimming alone.
    f.server.enqueueJson(200, page(u"c1"_qs, 1, 10));
    run(f.chat.openConversation(u"c1"_qs));
    QVERIFY(!f.chat.hasMore());
    QSignalSpy removed(&f.chat.model(), &QAbstractItemModel::rowsRemoved);

    // As the channel brings them: in order, each with its sender.
    const auto arrives = [&f](int number) {
        // Both markers take the number, so 31 gives "m31@31" and the times keep growing with the
        // ids, as in page().
        Message m = timed(u"m%1@%1"_qs.arg(number));
        m.senderId = u"u"_qs;
        f.chat.addMessage(m);
    };
    for (int i = 11; i <= 130; ++i)
        arrives(i);
    // 130 messages came in all, so with a window of 100 the first 30 are gone and m31 is the
    // oldest held.
    QCOMPARE(f.chat.messages().size(), 100);
    QCOMPARE(f.chat.messages().first().id, u"m31"_qs);
    QCOMPARE(f.chat.messages().last().id, u"m130"_qs);
    QCOMPARE(*f.chat.highWaterMark(), u"m130"_qs);
    QVERIFY(f.chat.hasMore());
    // The oldest row goes as each newer one comes.
    QCOMPARE(removed.size(), 30);
    // Each entry holds the parent, the first and the last removed row. Row numbers are not
    // negative, so a sum of 0 means that exactly row 0 was removed.
    for (const QList<QVariant> &rows : std::as_const(removed))
        QCOMPARE(rows.at(1).toInt() + rows.at(2).toInt(), 0);

    // Scrolled back, the trimmed messages come again in their order; kept ones at once, then
    // checked against the server's page.
    f.chat.setFollowingNewest(false);
    // The 30 trimmed messages, fewer than the limit of 50, so this answer also ends the paging.
    f.server.enqueueJson(200, page(u"c1"_qs, 1, 30));
    f.server.hold();
    auto older = f.chat.loadOlderMessages();
    QVERIFY(waitFor([&] { return f.server.waiting() == 1; }));
    QCOMPARE(f.server.requests().last().target,
             QByteArray("/api/conversations/c1/messages?limit=50&before=m31"));
    // The server's answer is still held here. With a history the 30 older rows are already in
    // place, 130 in all; without one nothing has come yet.
    QCOMPARE(f.chat.messages().size(), kept ? 130 : 100);
    f.server.release();
    QVERIFY(waitFor([&] { return older.isReady() && !f.chat.hasMore() && !f.chat.isLoading(); }));
    QStringList all;
    for (int i = 1; i <= 130; ++i)
        all << u"m%1"_qs.arg(i);
    QCOMPARE(ids(f.chat), all);

    // Nothing goes while older messages are read; back at the newest end, the window holds.
    arrives(131);
    QCOMPARE(f.chat.messages().size(), 131);
    // Following the newest end again trims at once, without waiting for another message: 131 rows
    // lose the oldest 31, so m32 comes first. The list is then incomplete once more and hasMore
    // returns to true.
    f.chat.setFollowingNewest(true);
    QCOMPARE(f.chat.messages().size(), 100);
    QCOMPARE(f.chat.messages().first().id, u"m32"_qs);
    QCOMPARE(f.chat.messages().last().id, u"m131"_qs);
    QVERIFY(f.chat.hasMore());
}

void TestChatState::aLongCatchUpEndsInTheWindowAtItsNewest()
{
    Fixture f;
    f.chat.setWindow(100);
    f.server.enqueueJson(200, page(u"c1"_qs, 1, 3));
    f.server.enqueueJson(200, page(u"c1"_qs, 4, ChatState::catchUpSize));
    f.server.enqueueJson(200, page(u"c1"_qs, 4 + ChatState::catchUpSize, 5));
    // The answer to the second catch-up below, which should find nothing new.
    f.server.enqueueJson(200, page(u"c1"_qs, 0, 0));
    run(f.chat.openConversation(u"c1"_qs));

    // Rows only go once the whole catch-up is in: its cursor is a held row.
    run(f.chat.syncNewMessages());
    // 3 + 200 + 5 is 208 messages, of which the last 100 stay: m109 to m208.
    QCOMPARE(f.chat.messages().size(), 100);
    QCOMPARE(f.chat.messages().first().id, u"m109"_qs);
    QCOMPARE(f.chat.messages().last().id, u"m208"_qs);
    QCOMPARE(*f.chat.highWaterMark(), u"m208"_qs);
    QVERIFY(f.chat.hasMore());
    // The next one starts where this one ended.
    run(f.chat.syncNewMessages());
    // The mark survived the trimming, so the second catch-up begins at m208 and does not fetch the
    // long stretch again.
    QCOMPARE(f.server.requests().last().target,
             QByteArray("/api/conversations/c1/messages?limit=200&after=m208"));
    QCOMPARE(f.chat.messages().size(), 100);
}

void TestChatState::firstPageFailureCanBeRetried()
{
    Fixture f;
    // The status is a success but the body has the wrong shape, so this failure comes from reading
    // the answer and not from the HTTP status.
    f.server.enqueueJson(200, R"({"messages":"not a list"})");
    f.server.enqueueJson(200, page(u"c1"_qs, 1, 2));
    run(f.chat.openConversation(u"c1"_qs));
    QVERIFY(f.chat.loadFailed());
    QVERIFY(f.chat.messages().isEmpty());

    run(f.chat.retryLoad());
    QVERIFY(!f.chat.loadFailed());
    QCOMPARE(ids(f.chat), (QStringList{u"m1"_qs, u"m2"_qs}));
    run(f.chat.retryLoad()); // nothing failed: nothing asked
    // The two requests are the failed first page and its retry; the second retry adds none.
    QCOMPARE(f.server.requests().size(), 2);
}

void TestChatState::blankTextIsNotSent()
{
    Fixture f;
    f.server.enqueueJson(200, page(u"c1"_qs, 1, 1));
    run(f.chat.openConversation(u"c1"_qs));
    Announcements changed(f.chat);

    // Spaces, a line break and a tab: nothing is left after trimming. The one request counted
    // below is the opening page.
    run(f.chat.sendMessage(u"  \n\t "_qs));

    QCOMPARE(changed.count, 0);
    QCOMPARE(f.server.requests().size(), 1);
}

void TestChatState::ownMessageFromBothRoadsIsHeldOnce()
{
    Fixture f;
    f.server.enqueueJson(200, page(u"c1"_qs, 1, 1));
    f.server.enqueueJson(200, R"({"message":{"id":"mine","conversation_id":"c1","content":"hi"}})");
    run(f.chat.openConversation(u"c1"_qs));

    f.server.hold();
    auto sending = f.chat.sendMessage(u"  hi "_qs);
    // The flag is up as soon as the call returns, before the server has answered.
    QVERIFY(f.chat.isSending());
    QVERIFY(waitFor([&] { return f.server.waiting() == 1; }));
    f.chat.addMessage(message(u"mine"_qs)); // the realtime channel was faster
    f.server.release();
    QVERIFY(waitFor([&] { return sending.isReady(); }));

    // Both roads bring the id "mine", and the id alone decides that it is the same message; the
    // second arrival adds no row.
    QCOMPARE(ids(f.chat), (QStringList{u"m1"_qs, u"mine"_qs}));
    // The body is compared as bytes, so the order of the fields counts as well. The spaces around
    // "hi" are gone, so the text is trimmed before it is sent.
    QCOMPARE(f.server.requests()[1].body, QByteArray(R"({"content":"hi","contentType":"text"})"));
    QVERIFY(!f.chat.isSending());
    QVERIFY(!f.chat.error());
}

// Both the sender and the text have to match before a message from the channel stands in for the
// lost answer. If either differs, the text has to stay unsent, or it would be lost without the
// user knowing.
void TestChatState::lostAnswerToATextTheChannelBroughtBack_data()
{
    QTest::addColumn<QString>("echoSender");
    QTest::addColumn<QString>("echoContent");
    QTest::addColumn<bool>("keptAsUnsent");
    QTest::newRow("own text came back: sent") << u"me"_qs << u"hi"_qs << false;
    QTest::newRow("someone else said the same") << u"u-bob"_qs << u"hi"_qs << true;
    QTest::newRow("own other text") << u"me"_qs << u"hello"_qs << true;
}

void TestChatState::lostAnswerToATextTheChannelBroughtBack()
{
    QFETCH(QString, echoSender);
    QFETCH(QString, echoContent);
    QFETCH(bool, keptAsUnsent);
    Fixture f;
    // Without the viewer's id the store could not tell its own echo from the same words written by
    // someone else.
    f.chat.setViewerId(u"me"_qs);
    f.server.enqueueJson(200, page(u"c1"_qs, 1, 1));
    run(f.chat.openConversation(u"c1"_qs));

    f.server.hold();
    auto sending = f.chat.sendMessage(u"hi"_qs);
    QVERIFY(waitFor([&] { return f.server.waiting() == 1; }));
    Message echo = message(u"m2"_qs);
    echo.senderId = echoSender;
    echo.content = echoContent;
    f.chat.addMessage(echo);
    // The request has reached the server but gets no answer, so the client cannot know whether the
    // text was taken. The echo that arrived just before is the only evidence.
    f.server.dropAnswers();
    QVERIFY(waitFor([&] { return sending.isReady(); }));

    QVERIFY(!f.chat.isSending());
    QCOMPARE(f.chat.unsent().size(), keptAsUnsent ? 1 : 0);
    // Not answered is not refused: the text waits for the connection, with no notice.
    if (keptAsUnsent)
        QVERIFY(!f.chat.unsent().first().refused);
    QVERIFY(!f.chat.error());
    // The echo is an ordinary message in all three rows and is shown whether or not the text
    // counts as sent.
    QCOMPARE(ids(f.chat), (QStringList{u"m1"_qs, u"m2"_qs}));
}

void TestChatState::sendFailuresSetTheError()
{
    Fixture f;
    f.server.enqueueJson(200, page(u"c1"_qs, 1, 1));
    f.server.enqueueJson(403, R"({"error":"Not a member"})");
    run(f.chat.openConversation(u"c1"_qs));

    run(f.chat.sendMessage(u"x"_qs));
    // The error is the server's own sentence, taken from the answer's "error" field.
    QCOMPARE(f.chat.error(), std::optional<QString>(u"Not a member"_qs));
    QCOMPARE(f.chat.messages().size(), 1);

    ApiClient offline(FixtureServer::closedUrl());
    ChatState chat(offline);
    chat.addMessage(message(u"x"_qs)); // not open: ignored
    f.server.enqueueJson(200, page(u"c1"_qs, 1, 1));
    run(f.chat.openConversation(u"c1"_qs));
    QVERIFY(chat.messages().isEmpty());
}

void TestChatState::withoutAConnectionATextWaitsAtOnce()
{
    Fixture f;
    f.server.enqueueJson(200, page(u"c1"_qs, 1, 1));
    run(f.chat.openConversation(u"c1"_qs));
    f.chat.setConnected(false);
    QSignalSpy unsentChanged(&f.chat, &ChatState::unsentChanged);

    // Not wrapped in run(), which would hide a delay: the future has to be ready when the call
    // returns.
    auto sending = f.chat.sendMessage(u"On the train"_qs);

    // Kept before anything is asked of the server: no wait for it to time out.
    QVERIFY(sending.isReady());
    // The one request is the first page from the opening.
    QCOMPARE(f.server.requests().size(), 1);
    QCOMPARE(unsentTexts(f.chat), QStringList{u"On the train"_qs});
    QCOMPARE(unsentChanged.size(), 1);
    QVERIFY(f.chat.lastSendKept());
    QVERIFY(!f.chat.error());
    QVERIFY(!f.chat.isSending());
}

void TestChatState::waitingTextsGoOutInTheOrderWritten_data()
{
    // The row times are counted from here. Five milliseconds later counts as the moment of
    // sending, while a minute earlier (60000 ms) is an older message that happens to say the same.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const auto ownPage = [](const QString &sender, const QString &content, qint64 at) {
        return QStringLiteral(R"({"messages":[{"id":"held","conversation_id":"c1",)"
                              R"("sender_id":"%1","content":"%2","created_at":%3}]})")
            .arg(sender, content)
            .arg(at)
            .toUtf8();
    };
    QTest::addColumn<QByteArray>("firstChatNow");
    QTest::addColumn<QStringList>("posted");
    const QStringList all{u"one"_qs, u"two"_qs, u"three"_qs};
    // The page's message is by "u" and says "text 1", so it matches none of the waiting texts.
    QTest::newRow("none held: all go") << page(u"c1"_qs, 1, 1) << all;
    // The chat already shows "one" by the viewer, written at about the same time. Sending it again
    // would post it twice, so only two and three go out.
    QTest::newRow("the first went out, its answer lost")
        << ownPage(u"me"_qs, u"one"_qs, now + 5) << QStringList{u"two"_qs, u"three"_qs};
    QTest::newRow("the same words said long before")
        << ownPage(u"me"_qs, u"one"_qs, now - 60000) << all;
    QTest::newRow("someone else said it") << ownPage(u"u-bob"_qs, u"one"_qs, now + 5) << all;
}

void TestChatState::waitingTextsGoOutInTheOrderWritten()
{
    QFETCH(QByteArray, firstChatNow);
    QFETCH(QStringList, posted);
    Fixture f;
    f.chat.setViewerId(u"me"_qs);
    f.server.enqueueJson(200, page(u"c1"_qs, 1, 1));
    f.server.enqueueJson(200, page(u"c2"_qs, 1, 1));
    run(f.chat.openConversation(u"c1"_qs));
    f.chat.setConnected(false);
    run(f.chat.sendMessage(u"one"_qs));
    run(f.chat.sendMessage(u"two"_qs));
    // setConnected() only informs the store; the fixture still answers, so a second chat can be
    // opened while texts are waiting.
    run(f.chat.openConversation(u"c2"_qs));
    run(f.chat.sendMessage(u"three"_qs));
    // unsent() covers only the open chat. "one" and "two" still wait in c1 and reappear in what is
    // posted later.
    QCOMPARE(unsentTexts(f.chat), QStringList{u"three"_qs});

    // Each chat's newest page first, then its texts, one at a time.
    f.server.enqueueJson(200, firstChatNow);
    // The answers have to be queued in the order they will be asked for. When "one" is already
    // there, that is the page of c1, s0 for "two", the page of c2 and s1 for "three".
    for (int i = 0; i < posted.size(); ++i) {
        if (posted.at(i) == u"three")
            f.server.enqueueJson(200, page(u"c2"_qs, 1, 1));
        f.server.enqueueJson(200, sentAnswer(posted.at(i) == u"three" ? u"c2"_qs : u"c1"_qs,
                                             u"s"_qs + QString::number(i)));
    }
    f.chat.setConnected(true);
    run(f.chat.sendWaiting());

    QCOMPARE(postedTexts(f.server), posted);
    QVERIFY(f.chat.unsent().isEmpty());
    // The last answer belongs to "three", sent to c2, the chat now open. With three texts posted
    // its id is s2, with two it is s1.
    QVERIFY(ids(f.chat).endsWith(u"s"_qs + QString::number(posted.size() - 1)));
    // A second pass finds nothing to send.
    const qsizetype asked = f.server.requests().size();
    run(f.chat.sendWaiting());
    QCOMPARE(f.server.requests().size(), asked);
}

void TestChatState::aRefusedTextWaitsForTheUserAndTheRestGoOn()
{
    Fixture f;
    writeOffline(f, {u"one"_qs, u"two"_qs});

    // Answers in the order asked: the newest page of c1, the refusal of "one", then the acceptance
    // of "two".
    f.server.enqueueJson(200, page(u"c1"_qs, 1, 1));
    f.server.enqueueJson(413, R"({"error":"Message too long"})");
    f.server.enqueueJson(200, sentAnswer(u"c1"_qs, u"s2"_qs));
    f.chat.setConnected(true);
    run(f.chat.sendWaiting());

    // "two" was posted after the refusal, so one refused text does not block those behind it.
    QCOMPARE(postedTexts(f.server), (QStringList{u"one"_qs, u"two"_qs}));
    QCOMPARE(unsentTexts(f.chat), QStringList{u"one (refused)"_qs});
    // Refused stays refused: later passes leave it to the user.
    run(f.chat.sendWaiting());
    QCOMPARE(postedTexts(f.server).size(), 2);

    // The user sends it again: refused once more, it is the newest and says why.
    f.server.enqueueJson(413, R"({"error":"Message too long"})");
    // The retry goes by the local id, since a text the server has not taken has no server id.
    run(f.chat.retryUnsent(f.chat.unsent().first().localId));
    // Still a single entry: the retry replaces the old one and does not add a second.
    QCOMPARE(unsentTexts(f.chat), QStringList{u"one (refused)"_qs});
    QCOMPARE(f.chat.error(), std::optional<QString>(u"Message too long"_qs));
}

void TestChatState::aConnectionLostAgainKeepsTheRestWaiting()
{
    Fixture f;
    writeOffline(f, {u"one"_qs, u"two"_qs});

    f.server.enqueueJson(200, page(u"c1"_qs, 1, 1));
    f.server.enqueueJson(200, sentAnswer(u"c1"_qs, u"s1"_qs));
    f.server.hold();
    f.chat.setConnected(true);
    auto sending = f.chat.sendWaiting();
    // One waiting request at each step shows that the texts go out one at a time, the next only
    // after the answer to the one before.
    QVERIFY(waitFor([&] { return f.server.waiting() == 1; }));
    f.server.releaseFirst(); // the page
    QVERIFY(waitFor([&] { return f.server.waiting() == 1; }));
    f.server.releaseFirst(); // "one"
    QVERIFY(waitFor([&] { return f.server.waiting() == 1; }));
    // The connection is reported gone before the answer is cut, so the failure of "two" meets a
    // store that already knows it is offline.
    f.chat.setConnected(false);
    f.server.dropAnswers(); // "two" never answered
    QVERIFY(waitFor([&] { return sending.isReady(); }));

    QCOMPARE(unsentTexts(f.chat), QStringList{u"two"_qs});
    // Written while the connection is gone: behind the one still waiting.
    run(f.chat.sendMessage(u"three"_qs));
    // "three" is put behind "two", so the order written still holds when sending resumes.
    QCOMPARE(unsentTexts(f.chat), (QStringList{u"two"_qs, u"three"_qs}));
    // (Qt's HTTP stack may ask once more for a request whose connection was cut.)
    QCOMPARE(postedTexts(f.server).mid(0, 2), (QStringList{u"one"_qs, u"two"_qs}));
    QVERIFY(!postedTexts(f.server).contains(u"three"_qs));
}

void TestChatState::mediaIsUploadedThenSent()
{
    QTemporaryFile file;
    QVERIFY(file.open());
    file.write("RIFF....");
    // The upload opens the file by its name, so the bytes have to leave this object's buffer
    // first, or it could read an empty file.
    file.flush();
    Fixture f;
    f.server.enqueueJson(200, page(u"c1"_qs, 1, 1));
    // The address in this answer is the link between the two steps: the message that follows has
    // to carry it as its mediaUrl.
    f.server.enqueueJson(
        200, R"({"file":{"url":"/uploads/v1","name":"voice.m4a","mime":"audio/mp4","size":8}})");
    f.server.enqueueJson(
        200,
        R"({"message":{"id":"v","conversation_id":"c1","content_type":"audio","media_url":"/uploads/v1"}})");
    run(f.chat.openConversation(u"c1"_qs));

    run(f.chat.sendMediaMessage(file.fileName(), u"voice.m4a"_qs, u"audio/mp4"_qs, u"audio"_qs));

    QCOMPARE(f.server.requests()[1].target, QByteArray("/api/upload"));
    QCOMPARE(f.server.requests()[1].body, QByteArray("RIFF...."));
    // The content is empty but still sent, and the name and type are those given by the caller.
    QCOMPARE(
        f.server.requests()[2].body,
        QByteArray(
            R"({"content":"","contentType":"audio","mediaUrl":"/uploads/v1","mediaName":"voice.m4a","mediaMime":"audio/mp4"})"));
    QCOMPARE(f.chat.messages().last().id, u"v"_qs);

    f.server.enqueueJson(413, R"({"error":"File too large"})");
    run(f.chat.sendMediaMessage(file.fileName(), u"big.bin"_qs, u"application/octet-stream"_qs,
                                u"file"_qs));
    QCOMPARE(f.chat.errorText(), u"File too large"_qs);
    // First page, upload, message and the failed upload make 4. A fifth request would be a message
    // pointing to a file the server does not have.
    QCOMPARE(f.server.requests().size(), 4); // no message after a failed upload
}

void TestChatState::realtimeMessages()
{
    Fixture f;
    f.server.enqueueJson(200, page(u"c1"_qs, 1, 3));
    run(f.chat.openConversation(u"c1"_qs));
    Announcements changed(f.chat);

    f.chat.addMessage(message(u"other"_qs, u"c2"_qs));
    // m2 is held already, so like the message for c2 before it, it changes nothing and announces
    // nothing.
    f.chat.addMessage(message(u"m2"_qs));
    QCOMPARE(changed.count, 0);
    f.chat.addMessage(message(u"new"_qs));
    QCOMPARE(ids(f.chat).last(), u"new"_qs);

    f.chat.updateMessage(u"m2"_qs, u"edited"_qs, 77);
    QCOMPARE(f.chat.messages().at(1).content, u"edited"_qs);
    QCOMPARE(f.chat.messages().at(1).editedAt, std::optional<qint64>(77));
    // An edit sets the text and the time of the edit but leaves the time of writing alone, so the
    // message keeps its place.
    QCOMPARE(f.chat.messages().at(1).createdAt, 2);
    // Counts are compared with this snapshot, so the case does not depend on how many signals the
    // arrival and the edit gave.
    const int before = changed.count;
    f.chat.updateMessage(u"missing"_qs, u"x"_qs, 1);
    QCOMPARE(changed.count, before);

    // One row change for the removal; removing what is not held changes nothing to announce.
    f.chat.removeMessage(u"m1"_qs);
    f.chat.removeMessage(u"missing"_qs);
    QCOMPARE(changed.count, before + 1);
    QCOMPARE(ids(f.chat), (QStringList{u"m2"_qs, u"m3"_qs, u"new"_qs}));
}

void TestChatState::typingExpiresThreeSecondsAfterTheLastNotice()
{
    Fixture f;
    f.server.enqueueJson(200, page(u"c1"_qs, 1, 1));
    run(f.chat.openConversation(u"c1"_qs));

    QElapsedTimer clock;
    // Started before the first notice, so the measured time cannot be shorter than the time the
    // notice was really shown.
    clock.start();
    f.chat.setTyping(u"c1"_qs, u"bob"_qs);
    f.chat.setTyping(u"c2"_qs, u"carol"_qs); // another chat: recorded, not shown here
    QCOMPARE(f.chat.typingUserIds(), QSet<QString>{u"bob"_qs});
    QTest::qWait(2000);
    // The second notice, 2 s in, moves the expiry from 3 s to 5 s. If it did not restart the time,
    // the name would be gone at the check 3.5 s in.
    f.chat.setTyping(u"c1"_qs, u"bob"_qs);
    QTest::qWait(1500); // 3.5 s after the first notice
    QCOMPARE(f.chat.typingUserIds(), QSet<QString>{u"bob"_qs});
    QVERIFY(waitFor([&] { return f.chat.typingUserIds().isEmpty(); }, 3000));
    // Expiry is due at 2000 + 3000 = 5000 ms; the 100 ms below that allow for timers that fire a
    // little early.
    QVERIFY(clock.elapsed() >= 4900);
}

void TestChatState::readReceipts()
{
    Fixture f;
    // A full page of 50, so hasMore stays on and the older page further down can be asked for.
    f.server.enqueueJson(200, page(u"c1"_qs, 1, 50));
    f.server.enqueueJson(200, page(u"c1"_qs, -2, 2)); // m-2, m-1 go in front
    run(f.chat.openConversation(u"c1"_qs));
    QVERIFY(!f.chat.isMessageRead(u"m1"_qs));

    // A receipt names the last message read and covers everything before it: with m2, m1 and m2
    // are read and m3 is not.
    f.chat.setReadReceipt(u"c1"_qs, u"bob"_qs, u"m2"_qs);
    QVERIFY(f.chat.isMessageRead(u"m1"_qs));
    QVERIFY(f.chat.isMessageRead(u"m2"_qs));
    QVERIFY(!f.chat.isMessageRead(u"m3"_qs));

    // An id that is not held has no place in the order, so this receipt marks nothing as read.
    f.chat.setReadReceipt(u"c1"_qs, u"carol"_qs, u"not-held"_qs);
    QVERIFY(!f.chat.isMessageRead(u"m3"_qs));
    f.chat.setReadReceipt(u"c1"_qs, u"bob"_qs, u"m1"_qs); // replaced, even by an older one
    QVERIFY(!f.chat.isMessageRead(u"m2"_qs));

    // Older pages keep the order the question is about.
    run(f.chat.loadOlderMessages());
    // The receipt still stands at m1. m-2 came in front of it and so counts as read at once, while
    // m2 behind it stays unread.
    QVERIFY(f.chat.isMessageRead(u"m-2"_qs));
    QVERIFY(!f.chat.isMessageRead(u"m2"_qs));
    f.chat.setReadReceipt(u"c2"_qs, u"bob"_qs, u"m3"_qs); // another chat's receipt
    QVERIFY(!f.chat.isMessageRead(u"m3"_qs));
}

void TestChatState::receiptsAndTypingRedrawOnlyTheRowsTheyConcern()
{
    Fixture f;
    // m1, m2, m4 and m5 are mine, m3 and m6 Bob's.
    QByteArray json = R"({"messages":[)";
    // The position in this list plus one is the message number, so changing the order also changes
    // the row ranges expected below.
    const QStringList senders{u"me"_qs, u"me"_qs, u"bob"_qs, u"me"_qs, u"me"_qs, u"bob"_qs};
    for (int i = 1; i <= senders.size(); ++i)
        json += QStringLiteral(R"(%1{"id":"m%2","conversation_id":"c1","sender_id":"%3",)"
                               R"("content":"text %2","created_at":%2})")
                    .arg(i > 1 ? u","_qs : QString())
                    .arg(i)
                    .arg(senders.at(i - 1))
                    .toUtf8();
    f.server.enqueueJson(200, json + "]}");
    run(f.chat.openConversation(u"c1"_qs));
    // The second argument tells the list who the viewer is, which decides on which messages a read
    // mark can appear.
    ChatMessageModel rows(f.chat, [] { return u"me"_qs; });
    QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy redrawn(&rows, &QAbstractItemModel::dataChanged);
    // The list draws the newest first: m6 is row 0, m1 row 5.
    const auto redrawnRows = [&] {
        QList<QPair<int, int>> ranges;
        for (const QList<QVariant> &args : std::as_const(redrawn)) {
            // Only the read mark, never the whole row: (-1, -1) marks any other change.
            if (args.at(2).value<QList<int>>() != QList<int>{ChatMessageModel::IsReadRole})
                ranges.append({-1, -1});
            else
                ranges.append({args.at(0).toModelIndex().row(), args.at(1).toModelIndex().row()});
        }
        // Cleared after each reading, so every call reports only what was redrawn since the one
        // before.
        redrawn.clear();
        return ranges;
    };
    const auto isRead = [&](int row) {
        return rows.data(rows.index(row), ChatMessageModel::IsReadRole).toBool();
    };

    // Bob read up to m4: m4, then m1 and m2; his own m3 is not redrawn.
    f.chat.setReadReceipt(u"c1"_qs, u"bob"_qs, u"m4"_qs);
    // m4 is row 2, and m2 and m1 are rows 4 and 5, joined in one range. Row 3 between them is
    // Bob's own m3, which splits the ranges.
    QCOMPARE(redrawnRows(), (QList<QPair<int, int>>{{2, 2}, {4, 5}}));
    QVERIFY(isRead(2) && isRead(4) && isRead(5) && !isRead(1));

    // On to m5: m5 alone.
    f.chat.setReadReceipt(u"c1"_qs, u"bob"_qs, u"m5"_qs);
    QCOMPARE(redrawnRows(), (QList<QPair<int, int>>{{1, 1}}));
    QVERIFY(isRead(1));

    // Nothing the list shows changes: an older receipt of another member, a receipt of
    // another chat, a repeated one, and typing.
    QSignalSpy typing(&f.chat, &ChatState::typingChanged);
    // Bob's mark at m5 already covers Carol's m2, so no row changes. Her receipt is still
    // remembered and matters at the end of this case.
    f.chat.setReadReceipt(u"c1"_qs, u"carol"_qs, u"m2"_qs);
    f.chat.setReadReceipt(u"c2"_qs, u"bob"_qs, u"x"_qs);
    f.chat.setReadReceipt(u"c1"_qs, u"bob"_qs, u"m5"_qs);
    f.chat.setTyping(u"c1"_qs, u"bob"_qs);
    f.chat.setTyping(u"c2"_qs, u"bob"_qs);
    // Only typing in the open chat is announced; the notice for c2 gives no signal here.
    QCOMPARE(typing.size(), 1);
    QCOMPARE(redrawnRows(), (QList<QPair<int, int>>{}));

    // A new message of mine comes in unread, and nothing else is redrawn; Bob reading it
    // redraws that row only (row 0, the newest).
    Message mine = message(u"m7"_qs);
    mine.senderId = u"me"_qs;
    f.chat.addMessage(mine);
    // The arrival is an inserted row, not a changed one. m7 takes row 0 and the others move down
    // by one.
    QCOMPARE(redrawnRows(), (QList<QPair<int, int>>{}));
    QVERIFY(!isRead(0));
    f.chat.setReadReceipt(u"c1"_qs, u"bob"_qs, u"m7"_qs);
    QCOMPARE(redrawnRows(), (QList<QPair<int, int>>{{0, 0}}));

    // The read message goes (deleted): the mark falls back to Carol's m2, and m4, m5 are
    // redrawn as unread.
    f.chat.removeMessage(u"m7"_qs);
    // With m7 gone, m6 is row 0 again, m5 row 1 and m4 row 2. Bob's receipt now names a message
    // that is not held and counts for nothing, so only m1 and m2, in rows 5 and 4, stay read.
    QCOMPARE(redrawnRows(), (QList<QPair<int, int>>{{1, 2}}));
    QVERIFY(!isRead(1) && !isRead(2) && isRead(4));
}

// Runs the cases with an event loop but without a GUI application, so no display is needed. The
// moc output is included below because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestChatState)
#include "tst_chat_state.moc"
