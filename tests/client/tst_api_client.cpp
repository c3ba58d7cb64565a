// The REST client's wire rules, against a fixture server that answers exactly what a case needs.
#include "api_client.h"
#include "api_errors.h"
#include "fixture_server.h"
#include "test_utils.h"

#include <QJsonDocument>
#include <QTest>

using namespace mivo;
using mivo::test::FixtureServer;

// Drives a real ApiClient over HTTP against a local FixtureServer, then checks either the bytes it
// sent or the way it took the answer. A case queues its answers first, since they are handed out
// in the order of the calls, then runs each call to its end with test::run or test::failureOf.
// Failures come in three kinds that must stay apart: ApiException for a refused or unusable
// answer, DecodeError for JSON of the wrong shape, and TransportError when no answer arrives. The
// charset rows need no server and call the decoder directly. Each case builds its own server and
// client, so no token or queued answer carries over.
class TestApiClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyRequestCarriesJsonContentTypeThenBearer();
    void loginNeverSendsAuthorization();
    void loginSendsCamelCaseBodyInOrder();
    void noTokenMeansNoAuthorization();
    void updateProfileSendsOnlyGivenValues();
    void identifiersStayOneSegment();
    void answers_data();
    void answers();
    void errorThatIsNotTextIsADecodingFailure();
    void unreachableServerIsATransportFailure();
    void charsets_data();
    void charsets();
    void loginAnswerMustHoldUserAndToken_data();
    void loginAnswerMustHoldUserAndToken();
    void devicesMustBeObjects();
    void aStalledCallTimesOut();
    void destroyedWithACallInFlight();
};

// Uses one GET and one DELETE, both without a body, to show that the content type is sent even
// when there is no content.
void TestApiClient::everyRequestCarriesJsonContentTypeThenBearer()
{
    FixtureServer server;
    server.enqueueJson(200, R"({"user":{"id":"u1"}})");
    server.enqueueJson(200, R"({})");
    ApiClient api(server.baseUrl());
    api.setToken(QStringLiteral("tok"));

    test::run(api.getMe());
    test::run(api.kickDevice(QStringLiteral("d1")));

    QCOMPARE(server.requests().size(), 2);
    for (const auto &request : server.requests()) {
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok"));
        // The value checks above have already proved both headers present, so neither index is
        // still -1 when they are compared. Names are matched without regard to case, as HTTP
        // treats them.
        qsizetype contentType = -1, authorization = -1;
        for (qsizetype i = 0; i < request.headers.size(); ++i) {
            if (request.headers[i].first.compare("Content-Type", Qt::CaseInsensitive) == 0)
                contentType = i;
            if (request.headers[i].first.compare("Authorization", Qt::CaseInsensitive) == 0)
                authorization = i;
        }
        QVERIFY(contentType < authorization);
        QVERIFY(request.body.isEmpty());
    }
    QCOMPARE(server.requests()[0].method, QByteArray("GET"));
    QCOMPARE(server.requests()[0].target, QByteArray("/api/auth/me"));
    QCOMPARE(server.requests()[1].method, QByteArray("DELETE"));
}

void TestApiClient::loginNeverSendsAuthorization()
{
    FixtureServer server;
    server.enqueueJson(200, R"({"token":"new","user":{"id":"u1"}})");
    ApiClient api(server.baseUrl());
    // The stale token gives the client something it could send; without it the missing header
    // would only repeat the rule for a client that has no token.
    api.setToken(QStringLiteral("stale"));

    const LoginResult result =
        test::run(api.login(QStringLiteral("+86"), QStringLiteral("138"), QStringLiteral("pw")));

    QCOMPARE(result.token, QStringLiteral("new"));
    QCOMPARE(result.user.id, QStringLiteral("u1"));
    QVERIFY(!server.requests().constFirst().hasHeader("Authorization"));
    // The client does not adopt the token by itself; that is the auth store's job.
    QCOMPARE(api.token(), std::optional<QString>(QStringLiteral("stale")));
}

void TestApiClient::loginSendsCamelCaseBodyInOrder()
{
    FixtureServer server;
    server.enqueueJson(200, R"({"token":"t","user":{"id":"u1"}})");
    ApiClient api(server.baseUrl());

    test::run(api.login(QStringLiteral("+86"), QStringLiteral("138"), QStringLiteral("p\"w é")));

    const auto &request = server.requests().constFirst();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.target, QByteArray("/api/auth/login"));
    // Compared as bytes, so the order of members counts. A QJsonObject sorts its keys and would
    // put password before phone.
    QCOMPARE(request.body,
             QByteArray(R"({"countryCode":"+86","phone":"138","password":"p\"w é"})"));
}

void TestApiClient::noTokenMeansNoAuthorization()
{
    FixtureServer server;
    server.enqueueJson(200, R"({"user":{"id":"u1"}})");
    ApiClient api(server.baseUrl());

    test::run(api.getMe());

    QVERIFY(!server.requests().constFirst().hasHeader("Authorization"));
    // Leaving out the token affects that one header only; the content type is still there.
    QCOMPARE(server.requests().constFirst().header("Content-Type"), QByteArray("application/json"));
}

void TestApiClient::updateProfileSendsOnlyGivenValues()
{
    FixtureServer server;
    server.enqueueJson(200, R"({"ok":true})");
    server.enqueueJson(200, R"({"ok":true})");
    server.enqueueJson(200, R"({"ok":true})");
    ApiClient api(server.baseUrl());

    // The avatar comes before the name in the arguments, while the body puts displayName first. A
    // missing value leaves its member out altogether instead of sending null.
    test::run(api.updateProfile(QStringLiteral("u1"), std::nullopt, QStringLiteral("Ann")));
    test::run(
        api.updateProfile(QStringLiteral("u1"), QStringLiteral("/a.png"), QStringLiteral("Ann")));
    // With nothing to change, the request is still made and its body is an empty object, not an
    // empty body.
    test::run(api.updateProfile(QStringLiteral("u1"), std::nullopt, std::nullopt));

    QCOMPARE(server.requests()[0].method, QByteArray("PUT"));
    QCOMPARE(server.requests()[0].target, QByteArray("/api/users/u1"));
    QCOMPARE(server.requests()[0].body, QByteArray(R"({"displayName":"Ann"})"));
    QCOMPARE(server.requests()[1].body,
             QByteArray(R"({"displayName":"Ann","avatarUrl":"/a.png"})"));
    QCOMPARE(server.requests()[2].body, QByteArray("{}"));
}

void TestApiClient::identifiersStayOneSegment()
{
    // A server-chosen id must not be able to reach another endpoint.
    FixtureServer server;
    server.enqueueJson(200, "{}");
    server.enqueueJson(200, "{}");
    ApiClient api(server.baseUrl());

    test::run(api.kickDevice(QStringLiteral("../users/x?y#z")));
    test::run(api.updateProfile(QStringLiteral("a/b c"), std::nullopt, std::nullopt));

    // The slash, question mark and hash become %2F, %3F and %23. The two dots may stay, because
    // with the slash encoded they are part of a longer segment and no longer a step upwards.
    QCOMPARE(server.requests()[0].target, QByteArray("/api/auth/devices/..%2Fusers%2Fx%3Fy%23z"));
    // A blank in a path becomes %20; the plus sign stands for a blank only in form data.
    QCOMPARE(server.requests()[1].target, QByteArray("/api/users/a%2Fb%20c"));
}

// The body is judged before the status: if it is not a JSON object, the error is "Invalid server
// response" even for 502 or 503. Only with an object does the status decide, and an error status
// then takes its text from the error member.
void TestApiClient::answers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expectedError"); // empty: success

    QTest::newRow("401 with text") << 401 << QByteArray("application/json")
                                   << QByteArray(R"({"error":"Invalid phone number or password"})")
                                   << QStringLiteral("Invalid phone number or password");
    QTest::newRow("500 with {}") << 500 << QByteArray("application/json") << QByteArray("{}")
                                 << QStringLiteral("Request failed");
    // A null error counts as a missing one and gives the general text, unlike a number, which is a
    // decoding failure.
    QTest::newRow("500 with null error")
        << 500 << QByteArray("application/json") << QByteArray(R"({"error":null})")
        << QStringLiteral("Request failed");
    QTest::newRow("502 html page")
        << 502 << QByteArray("text/html") << QByteArray("<html><body>Bad Gateway</body></html>")
        << QStringLiteral("Invalid server response");
    QTest::newRow("error status empty body")
        << 503 << QByteArray("application/json") << QByteArray()
        << QStringLiteral("Invalid server response");
    // Valid JSON is not enough; an array or a bare number at the top level is refused like broken
    // text.
    QTest::newRow("200 array") << 200 << QByteArray("application/json") << QByteArray("[1,2]")
                               << QStringLiteral("Invalid server response");
    QTest::newRow("200 number") << 200 << QByteArray("application/json") << QByteArray("42")
                                << QStringLiteral("Invalid server response");
    QTest::newRow("200 truncated")
        << 200 << QByteArray("application/json") << QByteArray(R"({"user":)")
        << QStringLiteral("Invalid server response");
    // The error member is read only for an error status, so a successful answer may carry one
    // without failing.
    QTest::newRow("200 with error member is success")
        << 200 << QByteArray("application/json") << QByteArray(R"({"error":"ignored"})")
        << QString();
    QTest::newRow("302 object is success")
        << 302 << QByteArray("application/json") << QByteArray("{}") << QString();
    // The bytes ff and fe never occur in UTF-8, so the body fails as text before its JSON is
    // looked at.
    QTest::newRow("200 bad utf-8")
        << 200 << QByteArray("application/json") << QByteArray("{\"a\":\"\xff\xfe\"}")
        << QStringLiteral("Invalid server response");
}

void TestApiClient::answers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, expectedError);

    FixtureServer server;
    server.enqueue({status, contentType, body, "X"});
    ApiClient api(server.baseUrl());
    api.setToken(QStringLiteral("t"));

    // Removing a device needs nothing from the answer beyond its being an object, so these rows
    // test the common handling of answers and not the fields of one endpoint. The result is empty
    // when the call succeeds.
    const auto failure = test::failureOf<ApiException>(api.kickDevice(QStringLiteral("d")));
    if (expectedError.isEmpty()) {
        QVERIFY(!failure);
    } else {
        QVERIFY(failure);
        QCOMPARE(failure->error(), expectedError);
    }
    // Holds after the 401 row too: a refused call does not clear the token.
    QCOMPARE(api.token(), std::optional<QString>(QStringLiteral("t")));
}

void TestApiClient::errorThatIsNotTextIsADecodingFailure()
{
    FixtureServer server;
    server.enqueueJson(400, R"({"error":17})");
    ApiClient api(server.baseUrl());

    // With an error status and a proper object, a number in error is neither shown as text nor
    // replaced by "Request failed"; it raises the other exception type.
    QVERIFY(test::failureOf<DecodeError>(api.getMe()));
}

void TestApiClient::unreachableServerIsATransportFailure()
{
    // The address has no listener, so the call fails without an HTTP status to report.
    ApiClient api(FixtureServer::closedUrl());
    QVERIFY(test::failureOf<TransportError>(api.getMe()));
}

// A charset that is named and known wins; otherwise JSON is read as UTF-8 and other types as
// Latin-1. UTF-8 and ASCII are strict and refuse bad bytes instead of replacing them.
void TestApiClient::charsets_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected"); // "<invalid>" when decoding must fail

    const QByteArray utf8 = QStringLiteral("é中").toUtf8();
    QTest::newRow("json defaults to utf-8")
        << QByteArray("application/json") << utf8 << QStringLiteral("é中");
    // The type is text/plain on purpose: its default is Latin-1, so the right text appears only if
    // the parameter is found despite its capitals and quotes.
    QTest::newRow("explicit utf-8, quoted, upper case")
        << QByteArray("text/plain; CHARSET=\"UTF-8\"") << utf8 << QStringLiteral("é中");
    // The two characters take five bytes in UTF-8, and Latin-1 turns each byte into a character of
    // its own, giving five.
    QTest::newRow("other type defaults to latin-1")
        << QByteArray("text/plain") << utf8 << QString::fromLatin1(utf8);
    QTest::newRow("no content type is latin-1")
        << QByteArray() << QByteArray("\xe9") << QStringLiteral("é");
    QTest::newRow("json with latin-1 charset") << QByteArray("application/json; charset=iso-8859-1")
                                               << QByteArray("\xe9") << QStringLiteral("é");
    // An unknown name falls back to Latin-1 even for JSON. Read as UTF-8, the lone byte e9 would
    // be malformed.
    QTest::newRow("unknown charset is latin-1") << QByteArray("application/json; charset=koi8-r")
                                                << QByteArray("\xe9") << QStringLiteral("é");
    // c3 opens a two-byte sequence whose second byte is absent.
    QTest::newRow("malformed utf-8")
        << QByteArray("application/json") << QByteArray("\xc3") << QStringLiteral("<invalid>");
    QTest::newRow("ascii with high byte") << QByteArray("application/json; charset=us-ascii")
                                          << QByteArray("\xe9") << QStringLiteral("<invalid>");
}

void TestApiClient::charsets()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);

    const auto text = ApiClient::decodeBody(contentType, body);
    if (expected == u"<invalid>")
        QVERIFY(!text);
    else
        QCOMPARE(text.value_or(QStringLiteral("<invalid>")), expected);
}

// Each row spoils one member and leaves the rest usable. The id and token are required; phone may
// be absent, as the successful logins in this class show, but must be text when it is present.
void TestApiClient::loginAnswerMustHoldUserAndToken_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("no token") << QByteArray(R"({"user":{"id":"u1"}})");
    QTest::newRow("token is a number") << QByteArray(R"({"token":5,"user":{"id":"u1"}})");
    QTest::newRow("user not an object") << QByteArray(R"({"token":"t","user":"u1"})");
    QTest::newRow("user without id") << QByteArray(R"({"token":"t","user":{"phone":"1"}})");
    QTest::newRow("phone is a number")
        << QByteArray(R"({"token":"t","user":{"id":"u","phone":1}})");
}

void TestApiClient::loginAnswerMustHoldUserAndToken()
{
    QFETCH(QByteArray, body);
    FixtureServer server;
    server.enqueueJson(200, body);
    ApiClient api(server.baseUrl());

    // Empty credentials are enough, because the fixture gives its queued answer whatever the body
    // says.
    QVERIFY(test::failureOf<DecodeError>(api.login({}, {}, {})));
}

void TestApiClient::devicesMustBeObjects()
{
    FixtureServer server;
    server.enqueueJson(200, R"({"devices":[{"id":"c1","connectedAt":1700000000000},{"id":"c2"}]})");
    // One entry of the wrong type fails the whole list; the good device before it is not returned
    // alone.
    server.enqueueJson(200, R"({"devices":[{"id":"c1"},"c2"]})");
    server.enqueueJson(200, R"({"devices":{}})");
    ApiClient api(server.baseUrl());

    // The first answer also shows that connectedAt is optional, since c2 comes without it and is
    // still counted.
    const auto devices = test::run(api.getDevices());
    QCOMPARE(devices.size(), 2);
    QCOMPARE(devices[0].id, QStringLiteral("c1"));
    // These two calls look alike but take the second and third queued answers: the mixed list,
    // then an object where an array belongs.
    QVERIFY(test::failureOf<DecodeError>(api.getDevices()));
    QVERIFY(test::failureOf<DecodeError>(api.getDevices()));
}

void TestApiClient::aStalledCallTimesOut()
{
    FixtureServer server;
    server.hold();
    ApiClient api(server.baseUrl());
    QCOMPARE(ApiClient::DefaultTransferTimeout, std::chrono::milliseconds(60000));
    // Shortens the wait from the default minute, checked just above, so that the held request
    // fails within the test's own limits.
    api.setTransferTimeout(std::chrono::milliseconds(300));

    QVERIFY(test::failureOf<TransportError>(api.getMe()));
}

void TestApiClient::destroyedWithACallInFlight()
{
    FixtureServer server;
    server.hold();
    // Held by pointer so that the client can be destroyed while its call is still waiting.
    auto api = std::make_unique<ApiClient>(server.baseUrl());
    std::optional<QString> failure;
    bool finished = false;
    // The captures are reached through the lambda object, so call has to stay alive until the
    // coroutine has ended; calling a temporary lambda here would leave them dangling.
    auto call = [&](ApiClient &client) -> QCoro::Task<> {
        try {
            co_await client.getMe();
        } catch (const TransportError &error) {
            // Copies the text out, since the exception is gone once the handler ends.
            failure = QString::fromUtf8(error.what());
        }
        finished = true;
    };
    auto running = call(*api);
    // Waits until the server has seen the request, so the reset below strikes a call that is
    // really under way and not one still to be sent.
    QVERIFY(test::waitFor([&] { return server.requests().size() == 1; }));

    // The call ends with the client, and its reply is freed after that, not under it.
    api.reset();
    // No event loop runs between the reset and this line, so the waiting coroutine must have been
    // resumed with a TransportError during the destruction itself.
    QVERIFY(finished);
    QVERIFY(failure);
    // Carries out pending deleteLater calls now, for all receivers, so a reply freed after its
    // client is exercised inside this test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Creates a QCoreApplication, which gives the network calls their event loop without needing a
// display.
QTEST_GUILESS_MAIN(TestApiClient)
#include "tst_api_client.moc"
