// The conversation, message, upload and bot endpoints on the wire, against a fixture server.
#include "api_client.h"
#include "api_errors.h"
#include "fixture_server.h"
#include "test_utils.h"

#include <QTemporaryFile>
#include <QTest>

using namespace mivo;
using mivo::test::FixtureServer;

// Checks both directions of the client's API calls: the exact method, target, headers and body
// that go out, and how the answer that comes back becomes a record or an exception. Each test
// queues its answers on a local FixtureServer, builds an ApiClient on that server's base URL and
// then makes the calls through test::run or test::failureOf. Answers are used up in call order, so
// the first one queued belongs to the first call, and requests()[0] is what that call sent. Adding
// or moving a call therefore means moving its answer and its index too. Tests share no state,
// because each builds its own server and client.
class TestApiMessaging : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void conversationRequests();
    void getConversationNeedsAValidConversation();
    void createdChatNeedsAValidConversation_data();
    void createdChatNeedsAValidConversation();
    void messagePagingQueryOrder();
    void sendMessageBodies();
    void listsFailOnOneBadRecord();
    void uploadWire_data();
    void uploadWire();
    void uploadStreamsFromDisk();
    void uploadAnswers_data();
    void uploadAnswers();
    void botBodies();
    void botAnswers();
};

void TestApiMessaging::conversationRequests()
{
    FixtureServer server;
    // The first record has no type and the second no last_message_at, so both fields must be
    // optional: only then does the list decode to two entries.
    server.enqueueJson(
        200, R"({"conversations":[{"id":"c1","last_message_at":3},{"id":"c2","type":"group"}]})");
    server.enqueueJson(200, R"({"conversation":{"id":"c9"}})");
    server.enqueueJson(200, "{}");
    // The disabled flag arrives as the number 1 and is absent from u2. Both forms must decode, and
    // the disabled user still counts in the result, which has two entries.
    server.enqueueJson(200, R"({"users":[{"id":"u1","disabled":1},{"id":"u2"}]})");
    ApiClient api(server.baseUrl());
    api.setToken(u"t"_qs);

    const auto conversations = test::run(api.getConversations());
    QCOMPARE(conversations.size(), 2);
    QCOMPARE(conversations[1].type, u"group"_qs);
    const Conversation created = test::run(api.createConversation({u"u2"_qs}));
    QCOMPARE(created.id, u"c9"_qs);
    // The slash belongs to the id. It must travel as %2F, since a bare one would split c/1 into
    // two path segments and address another resource.
    test::run(api.leaveConversation(u"c/1"_qs, u"me"_qs));
    QCOMPARE(test::run(api.getUsers()).size(), 2);

    const auto &requests = server.requests();
    QCOMPARE(requests[0].target, QByteArray("/api/conversations"));
    QCOMPARE(requests[1].method, QByteArray("POST"));
    // Bodies are compared byte for byte, so key order and the lack of spaces are part of the
    // check. The type "direct" is filled in by the client, as the call passes only the member
    // list.
    QCOMPARE(requests[1].body, QByteArray(R"({"type":"direct","memberIds":["u2"]})"));
    QCOMPARE(requests[2].method, QByteArray("DELETE"));
    QCOMPARE(requests[2].target, QByteArray("/api/conversations/c%2F1/members/me"));
    QCOMPARE(requests[3].target, QByteArray("/api/users"));
}

// Three answers with status 200 meet the same call: a complete one, one without the conversation
// object, and one whose member is a bare string. The last shows that an unreadable member fails
// the whole call instead of being left out.
void TestApiMessaging::getConversationNeedsAValidConversation()
{
    FixtureServer server;
    server.enqueueJson(200,
                       R"({"conversation":{"id":"c"},"members":[{"id":"a","display_name":"A"}]})");
    server.enqueueJson(200, R"({"members":[{"id":"a"}]})");
    server.enqueueJson(200, R"({"conversation":{"id":"c"},"members":["a"]})");
    ApiClient api(server.baseUrl());

    const ConversationDetail detail = test::run(api.getConversation(u"c"_qs));
    QCOMPARE(detail.members.size(), 1);
    QCOMPARE(detail.members[0].displayName, std::optional<QString>(u"A"_qs));
    QVERIFY(test::failureOf<DecodeError>(api.getConversation(u"c"_qs)));
    QVERIFY(test::failureOf<DecodeError>(api.getConversation(u"c"_qs)));
}

// Each row is a body that parses as JSON but holds no usable conversation. They go out with status
// 201, so the failure can come only from decoding the body.
void TestApiMessaging::createdChatNeedsAValidConversation_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("no conversation") << QByteArray("{}");
    QTest::newRow("conversation is text") << QByteArray(R"({"conversation":"c9"})");
    QTest::newRow("conversation without id") << QByteArray(R"({"conversation":{"type":"direct"}})");
    // A name may be missing, as in the c9 answer of conversationRequests, but one that is present
    // with the wrong type is an error and is not treated as absent.
    QTest::newRow("number name") << QByteArray(R"({"conversation":{"id":"c9","name":1}})");
}

void TestApiMessaging::createdChatNeedsAValidConversation()
{
    QFETCH(QByteArray, answer);
    FixtureServer server;
    server.enqueueJson(201, answer);
    ApiClient api(server.baseUrl());

    QVERIFY(test::failureOf<DecodeError>(api.createConversation({u"u2"_qs})));
}

// Pins the query string: limit comes first, then before, then after, and a cursor that was not
// given leaves no empty parameter behind.
void TestApiMessaging::messagePagingQueryOrder()
{
    FixtureServer server;
    for (int i = 0; i < 3; ++i)
        server.enqueueJson(200, R"({"messages":[{"id":"m1"},{"id":"m2"}]})");
    ApiClient api(server.baseUrl());

    const auto page = test::run(api.getMessages(u"c1"_qs, 50));
    QCOMPARE(page.size(), 2);
    QCOMPARE(page[0].id, u"m1"_qs);
    // Both cursors need escaping: "m 1" becomes m%201 and "m&2" becomes m%262. An unescaped
    // ampersand would end the value and start a new parameter.
    test::run(api.getMessages(u"c1"_qs, 200, u"m 1"_qs, u"m&2"_qs));
    test::run(api.getMessages(u"c1"_qs, 200, std::nullopt, u"m9"_qs));

    QCOMPARE(server.requests()[0].target, QByteArray("/api/conversations/c1/messages?limit=50"));
    QCOMPARE(server.requests()[1].target,
             QByteArray("/api/conversations/c1/messages?limit=200&before=m%201&after=m%262"));
    QCOMPARE(server.requests()[2].target,
             QByteArray("/api/conversations/c1/messages?limit=200&after=m9"));
}

void TestApiMessaging::sendMessageBodies()
{
    FixtureServer server;
    server.enqueueJson(200, R"({"message":{"id":"m1","conversation_id":"c1","content":"hi"}})");
    server.enqueueJson(200,
                       R"({"message":{"id":"m2","conversation_id":"c1","content_type":"image"}})");
    // Edit and delete get an empty object, so neither call may insist on a message record in its
    // answer, unlike sendMessage.
    server.enqueueJson(200, "{}");
    server.enqueueJson(200, "{}");
    ApiClient api(server.baseUrl());

    QCOMPARE(test::run(api.sendMessage(u"c1"_qs, u"hi"_qs)).content, u"hi"_qs);
    // The null QString given as content must still appear in the body as "content":"", because the
    // key is sent for media messages too.
    QVERIFY(test::run(api.sendMessage(u"c1"_qs, QString(), u"image"_qs,
                                      {u"/u/a.png"_qs, u"a.png"_qs, u"image/png"_qs}))
                .isImage());
    test::run(api.editMessage(u"m1"_qs, u"new"_qs));
    test::run(api.deleteMessage(u"m1"_qs));

    QCOMPARE(server.requests()[0].target, QByteArray("/api/conversations/c1/messages"));
    // Without further arguments the content type defaults to text, and the three media keys are
    // left out rather than sent empty.
    QCOMPARE(server.requests()[0].body, QByteArray(R"({"content":"hi","contentType":"text"})"));
    QCOMPARE(
        server.requests()[1].body,
        QByteArray(
            R"({"content":"","contentType":"image","mediaUrl":"/u/a.png","mediaName":"a.png","mediaMime":"image/png"})"));
    QCOMPARE(server.requests()[2].method, QByteArray("PUT"));
    QCOMPARE(server.requests()[2].target, QByteArray("/api/messages/m1"));
    QCOMPARE(server.requests()[2].body, QByteArray(R"({"content":"new"})"));
    QCOMPARE(server.requests()[3].method, QByteArray("DELETE"));
}

// One bad record fails the whole call, so a caller gets a DecodeError and never a silently
// shortened list. The four answers cover a missing id, a text where a number belongs, a null
// record and an object in place of an array.
void TestApiMessaging::listsFailOnOneBadRecord()
{
    FixtureServer server;
    server.enqueueJson(200, R"({"messages":[{"id":"m1"},{"content":"no id"}]})");
    server.enqueueJson(200, R"({"conversations":[{"id":"c1"},{"id":"c2","last_message_at":"x"}]})");
    server.enqueueJson(200, R"({"message":null})");
    server.enqueueJson(200, R"({"users":{}})");
    ApiClient api(server.baseUrl());

    QVERIFY(test::failureOf<DecodeError>(api.getMessages(u"c"_qs, 50)));
    QVERIFY(test::failureOf<DecodeError>(api.getConversations()));
    QVERIFY(test::failureOf<DecodeError>(api.sendMessage(u"c"_qs, u"x"_qs)));
    QVERIFY(test::failureOf<DecodeError>(api.getUsers()));
}

// File names travel in a header as percent-encoded UTF-8. Each of the two Chinese characters takes
// three bytes, so 图 becomes %E5%9B%BE.
void TestApiMessaging::uploadWire_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("header");
    QTest::newRow("space") << "my file.txt" << QByteArray("my%20file.txt");
    QTest::newRow("chinese") << "图片.png" << QByteArray("%E5%9B%BE%E7%89%87.png");
    // These marks stay as they are, the same set that JavaScript's encodeURIComponent leaves
    // alone.
    QTest::newRow("unreserved marks")
        << "a-b_c.d!e~f*g\'h(i)j" << QByteArray("a-b_c.d!e~f*g\'h(i)j");
    // The percent sign is itself encoded, as %25, so that decoding the header gives back the exact
    // name.
    QTest::newRow("reserved") << "a/b?c#d&e=f+g%h" << QByteArray("a%2Fb%3Fc%23d%26e%3Df%2Bg%25h");
}

void TestApiMessaging::uploadWire()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, header);
    FixtureServer server;
    server.enqueueJson(200,
                       R"({"file":{"url":"/uploads/x","name":"n","mime":"text/plain","size":3}})");
    ApiClient api(server.baseUrl());
    api.setToken(u"tok"_qs);

    // The explicit length 3 keeps the zero byte in the middle. Without it the QByteArray would end
    // at that byte and hold only "a", and the test would not cover binary content.
    const UploadResult stored =
        test::run(api.uploadFile(QByteArray("a\0b", 3), name, u"text/plain"_qs));
    QCOMPARE(stored.url, u"/uploads/x"_qs);

    const auto &request = server.requests().constFirst();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.target, QByteArray("/api/upload"));
    QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok"));
    QCOMPARE(request.header("Content-Type"), QByteArray("text/plain"));
    QCOMPARE(request.header("X-File-Name"), header);
    QCOMPARE(request.body, QByteArray("a\0b", 3));
}

void TestApiMessaging::uploadStreamsFromDisk()
{
    QTemporaryFile file;
    QVERIFY(file.open());
    QByteArray bytes(3 * 1024 * 1024 + 7, '\0');
    // As 31 is odd, i * 31 runs through all 256 byte values before it repeats, so zero bytes occur
    // and most lost or shifted pieces show up in the comparison.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 31);
    file.write(bytes);
    // The client opens the file by name through a handle of its own, so bytes still in this
    // object's write buffer would be missing from the upload.
    file.flush();
    FixtureServer server;
    server.enqueueJson(200, R"({"file":{"url":"/u","name":"n","mime":"audio/mp4","size":1}})");
    ApiClient api(server.baseUrl());

    test::run(api.uploadFileFromPath(file.fileName(), u"voice.m4a"_qs, u"audio/mp4"_qs));
    QCOMPARE(server.requests().constFirst().body.size(), bytes.size());
    QVERIFY(server.requests().constFirst().body == bytes);
    // A file that cannot be opened is reported as a TransportError, the same type a caller handles
    // for network trouble.
    QVERIFY(test::failureOf<TransportError>(
        api.uploadFileFromPath(u"/nonexistent/file"_qs, u"x"_qs, u"text/plain"_qs)));
}

void TestApiMessaging::uploadAnswers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("apiError"); // empty: not an ApiException
    QTest::newRow("too large") << 413 << QByteArray(R"({"error":"File too large"})")
                               << "File too large";
    // When the server gives no error text, the client supplies "Upload failed" itself.
    QTest::newRow("no error text") << 400 << QByteArray("{}") << "Upload failed";
    QTest::newRow("html page") << 502 << QByteArray("<html/>") << "";
    QTest::newRow("missing size") << 200
                                  << QByteArray(R"({"file":{"url":"u","name":"n","mime":"m"}})")
                                  << "";
    QTest::newRow("no file") << 200 << QByteArray(R"({"ok":true})") << "";
}

// An ApiException must carry the row's text, while a DecodeError passes only where that text is
// empty. A call that returns normally reaches QFAIL, so even the rows with status 200 have to
// throw.
void TestApiMessaging::uploadAnswers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, apiError);
    FixtureServer server;
    server.enqueueJson(status, body);
    ApiClient api(server.baseUrl());

    try {
        test::run(api.uploadFile("x", u"x"_qs, u"text/plain"_qs));
        QFAIL("the upload should fail");
    } catch (const ApiException &e) {
        QCOMPARE(e.error(), apiError);
    } catch (const DecodeError &) {
        QVERIFY(apiError.isEmpty());
    }
}

// Optional bot fields that are not given are left out of the body. The arguments run name, token,
// secret, webhook URL, while the body puts the URL before the token and the secret; the distinct
// values t, s and u in the third call would expose a mix-up.
void TestApiMessaging::botBodies()
{
    FixtureServer server;
    for (int i = 0; i < 3; ++i)
        server.enqueueJson(200, R"({"bot":{"id":"b1"}})");
    server.enqueueJson(200, "{}");
    server.enqueueJson(200, "{}");
    ApiClient api(server.baseUrl());

    test::run(api.createBot(u"Echo"_qs, std::nullopt, std::nullopt, std::nullopt));
    test::run(api.createBot(u"Echo"_qs, std::nullopt, u"s"_qs, u"http://h/hook"_qs));
    test::run(api.createBot(u"Echo"_qs, u"t"_qs, u"s"_qs, u"u"_qs));
    // An empty string is a value here, not an absence: all three keys are sent as "", where
    // std::nullopt in createBot drops the key.
    test::run(api.updateBot(u"b1"_qs, QString(), QString(), QString()));
    test::run(api.deleteBot(u"b 1"_qs));

    const auto &r = server.requests();
    QCOMPARE(r[0].body, QByteArray(R"({"displayName":"Echo"})"));
    QCOMPARE(
        r[1].body,
        QByteArray(
            "{\"displayName\":\"Echo\",\"webhookUrl\":\"http://h/hook\",\"webhookSecret\":\"s\"}"));
    QCOMPARE(
        r[2].body,
        QByteArray(R"({"displayName":"Echo","webhookUrl":"u","token":"t","webhookSecret":"s"})"));
    QCOMPARE(r[3].method, QByteArray("PUT"));
    QCOMPARE(r[3].target, QByteArray("/api/bots/b1"));
    QCOMPARE(r[3].body, QByteArray(R"({"webhookUrl":"","webhookSecret":"","token":""})"));
    QCOMPARE(r[4].target, QByteArray("/api/bots/b%201"));
}

// Five answers for five calls, good and bad mixed: the number 7 in the list fails the whole list,
// and a bot given as text fails getBot.
void TestApiMessaging::botAnswers()
{
    FixtureServer server;
    server.enqueueJson(200, R"({"bots":[{"id":"b1"},{"id":"b2"}]})");
    server.enqueueJson(200, R"({"bots":[{"id":"b1"},7]})");
    server.enqueueJson(200, R"({"bot":"b1"})");
    server.enqueueJson(200, R"({"webhook_secret":"new-secret"})");
    server.enqueueJson(200, R"({"ok":true})");
    ApiClient api(server.baseUrl());

    QCOMPARE(test::run(api.getMyBots()).size(), 2);
    QVERIFY(test::failureOf<DecodeError>(api.getMyBots()));
    QVERIFY(test::failureOf<DecodeError>(api.getBot(u"b1"_qs)));
    QCOMPARE(test::run(api.regenerateBotSecret(u"b1"_qs)), u"new-secret"_qs);
    // The answer is a success but contains no token, so the call must throw rather than return an
    // empty string.
    QVERIFY(test::failureOf<DecodeError>(api.regenerateBotToken(u"b1"_qs)));
    QCOMPARE(server.requests()[3].target, QByteArray("/api/bots/b1/regenerate-secret"));
    QCOMPARE(server.requests()[3].body, QByteArray("{}"));
    QCOMPARE(server.requests()[4].target, QByteArray("/api/bots/b1/regenerate-token"));
}

QTEST_GUILESS_MAIN(TestApiMessaging)
#include "tst_api_messaging.moc"
