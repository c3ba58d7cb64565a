// Bots: the owner's REST endpoints, a bot acting with its own token, and webhook delivery to
// a receiver inside the test, against a freshly started server per test.
#include "server_fixture.h"
#include "webhook_receiver.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using mivo::test::WebhookReceiver;

namespace {

// Accepts connections and never answers.
class SilentEndpoint
{
public:
    SilentEndpoint()
    {
        // Port 0 lets the system pick a free port, so tests running side by side never clash.
        // url() reads the chosen port back, which works only once listen() has succeeded.
        m_server.listen(QHostAddress::LocalHost, 0);
        // One newConnection signal can stand for several waiting sockets, so the loop takes them
        // until nextPendingConnection() returns null and adds one for each. The lambda runs from
        // the event loop: accepted() does not move while the test runs straight through, only
        // while something it calls spins events.
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            // The sockets stay open, children of the server, until the test ends.
            while (m_server.nextPendingConnection())
                ++m_accepted;
        });
    }
    QString url() const { return u"http://127.0.0.1:%1/hook"_s.arg(m_server.serverPort()); }
    int accepted() const { return m_accepted; }

private:
    QTcpServer m_server;
    int m_accepted = 0;
};

} // namespace

// Qt Test calls init() and cleanup() around each data row as well as each plain test, so a row may
// rename, rekey or delete the demo bot without the next one noticing. The tests share nothing but
// m_fixture, which holds the server of the current run.
class DevServerBotsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void createGeneratesCredentials();
    void createRejects_data();
    void createRejects();
    void updateKeepsOrClearsValues();
    void regeneratingReplacesCredentials();
    void botsOfOthersAreInvisible_data();
    void botsOfOthersAreInvisible();
    void botTokenActsAsTheBot();
    void botsSeeNoPhoneNumbers();
    void onlyTheOwnerBringsABotIn_data();
    void onlyTheOwnerBringsABotIn();
    void webhookGetsSignedMessages();
    void deadWebhooksNeverBlock();
    void deletingABotEndsItsChats();
    void aBotGoneDuringAnUpdateIsNotFound();
    void botsAnsweringEachOtherAreStopped();

private:
    QJsonObject bot(const QString &token, const QString &id);
    QJsonObject createBot(const QString &token, const QJsonObject &body);

    ServerFixture m_fixture;
};

void DevServerBotsTest::init()
{
    QString error;
    // A failure here keeps the test function from running, so the tests can take a working server
    // for granted.
    QVERIFY2(m_fixture.start(&error), qPrintable(error));
}

void DevServerBotsTest::cleanup()
{
    // The check on the exit belongs to every test: one whose own assertions passed still fails if
    // the server did not stop properly afterwards.
    QVERIFY2(m_fixture.finish(), "server did not exit cleanly");
}

// The status is dropped: an error answer has no "bot" object, so the result is then an empty
// object. Tests that care why a read failed call http() themselves and look at the status.
QJsonObject DevServerBotsTest::bot(const QString &token, const QString &id)
{
    return m_fixture.http().get(u"/api/bots/"_s + id, token).body.value(u"bot"_s).toObject();
}

// Anything but 201 gives an empty object, which callers check with isEmpty(). An answer of 200
// would therefore count as a failure too.
QJsonObject DevServerBotsTest::createBot(const QString &token, const QJsonObject &body)
{
    const HttpResult result = m_fixture.http().post(u"/api/bots"_s, body, token);
    return result.status == 201 ? result.body.value(u"bot"_s).toObject() : QJsonObject();
}

void DevServerBotsTest::createGeneratesCredentials()
{
    const QString alice = m_fixture.login(Demo::AlicePhone);
    // Taken before the request, so it is a lower bound for created_at below. The server runs on
    // this machine and reads the same clock, so no allowance for drift is needed.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const HttpResult result =
        m_fixture.http().post(u"/api/bots"_s, {{u"displayName"_s, u" Helper "_s}}, alice);
    // The name was sent with a space on either side and must come back trimmed. The duplicate
    // check further down builds on this: it sends "Helper" without spaces and must still collide
    // with the stored name.
    QCOMPARE(result.status, 201);
    const QJsonObject created = result.body.value(u"bot"_s).toObject();
    QCOMPARE(created.value(u"display_name"_s).toString(), u"Helper"_s);
    // 256 random bits each, base64url: never equal, never the same twice.
    const QString token = created.value(u"token"_s).toString();
    const QString secret = created.value(u"webhook_secret"_s).toString();
    // 32 bytes are 256 bits and base64 carries 6 bits per character: 256 / 6 = 42.7, so 43
    // characters without the trailing "=". With padding the size would be 44.
    QCOMPARE(token.size(), 43);
    QCOMPARE(secret.size(), 43);
    QVERIFY(token != secret);
    QVERIFY(created.value(u"webhook_url"_s).isNull());
    // The flags are the numbers 0 and 1, not booleans. QJsonValue compares the type as well, so a
    // server that began to send false here would fail the test.
    QCOMPARE(created.value(u"webhook_configured"_s), QJsonValue(0));
    QCOMPARE(created.value(u"disabled"_s), QJsonValue(0));
    QVERIFY(created.value(u"avatar_url"_s).isNull());
    // JSON numbers arrive as doubles. Milliseconds since 1970 are about 13 digits long, well below
    // 2^53, so the conversion to qint64 loses nothing.
    QVERIFY(qint64(created.value(u"created_at"_s).toDouble()) >= before);

    // The owner reads it back, alone and in the list (after the demo bot).
    const QString id = created.value(u"id"_s).toString();
    // Compares the whole object, so reading a bot must give its owner the same fields as creating
    // it did, token and secret included.
    QCOMPARE(bot(alice, id), created);
    const QJsonArray bots =
        m_fixture.http().get(u"/api/bots"_s, alice).body.value(u"bots"_s).toArray();
    QCOMPARE(valuesOf(bots, u"id"_s), (QStringList{Demo::EchoBot, id}));
    // It is an account with the bot role.
    const QJsonArray users =
        m_fixture.http().get(u"/api/users"_s, alice).body.value(u"users"_s).toArray();
    QVERIFY(valuesOf(users, u"id"_s).contains(id));

    // Names are unique per owner, not across owners.
    const HttpResult duplicate =
        m_fixture.http().post(u"/api/bots"_s, {{u"displayName"_s, u"Helper"_s}}, alice);
    QCOMPARE(duplicate.status, 409);
    QCOMPARE(duplicate.error(), u"Name already taken"_s);
    const QString bob = m_fixture.login(Demo::BobPhone);
    QVERIFY(!createBot(bob, {{u"displayName"_s, u"Helper"_s}}).isEmpty());

    // Given credentials and a webhook are taken as they are.
    const QJsonObject custom = createBot(alice, {{u"displayName"_s, u"Custom"_s},
                                                 {u"webhookUrl"_s, u"https://bots.example/in"_s},
                                                 {u"token"_s, u"my-own-token-0123456789"_s},
                                                 {u"webhookSecret"_s, u"s3cr3t"_s}});
    QCOMPARE(custom.value(u"token"_s).toString(), u"my-own-token-0123456789"_s);
    QCOMPARE(custom.value(u"webhook_secret"_s).toString(), u"s3cr3t"_s);
    QCOMPARE(custom.value(u"webhook_url"_s).toString(), u"https://bots.example/in"_s);
    QCOMPARE(custom.value(u"webhook_configured"_s), QJsonValue(1));
    // A token can belong to one bot only.
    const HttpResult sameToken = m_fixture.http().post(
        u"/api/bots"_s, {{u"displayName"_s, u"Copy"_s}, {u"token"_s, u"my-own-token-0123456789"_s}},
        bob);
    // Bob sends this request, not Alice, so the token is unique across owners while a name is
    // unique only within one. "Copy" is a name he has not used, which leaves the token as the
    // reason for the 409.
    QCOMPARE(sameToken.status, 409);
}

void DevServerBotsTest::createRejects_data()
{
    // Each row has one thing wrong and, apart from the two rows about a missing or blank name and
    // the one with a number for it, a valid name "B". That way the 400 can be put down to the
    // field the row is named after.
    QTest::addColumn<QJsonObject>("body");
    QTest::newRow("no name") << QJsonObject{{u"webhookUrl"_s, u"http://127.0.0.1:1/h"_s}};
    QTest::newRow("blank name") << QJsonObject{{u"displayName"_s, u"   "_s}};
    QTest::newRow("name not text") << QJsonObject{{u"displayName"_s, 12}};
    QTest::newRow("ftp webhook") << QJsonObject{{u"displayName"_s, u"B"_s},
                                                {u"webhookUrl"_s, u"ftp://host/x"_s}};
    QTest::newRow("file webhook") << QJsonObject{{u"displayName"_s, u"B"_s},
                                                 {u"webhookUrl"_s, u"file:///etc/passwd"_s}};
    QTest::newRow("webhook without host")
        << QJsonObject{{u"displayName"_s, u"B"_s}, {u"webhookUrl"_s, u"http://"_s}};
    // The server itself connects to the webhook URL, so an owner could point it at addresses that
    // only the server's host can reach. This row and the next two cover link-local addresses, in
    // IPv4 and IPv6, and a metadata service given by name. Loopback has to stay allowed: the
    // webhook tests below deliver to 127.0.0.1.
    QTest::newRow("metadata webhook")
        << QJsonObject{{u"displayName"_s, u"B"_s},
                       {u"webhookUrl"_s, u"http://169.254.169.254/latest/meta-data/"_s}};
    QTest::newRow("link-local v6 webhook")
        << QJsonObject{{u"displayName"_s, u"B"_s}, {u"webhookUrl"_s, u"http://[fe80::1]:80/h"_s}};
    QTest::newRow("metadata name webhook") << QJsonObject{
        {u"displayName"_s, u"B"_s}, {u"webhookUrl"_s, u"http://metadata.google.internal/"_s}};
    QTest::newRow("short token") << QJsonObject{{u"displayName"_s, u"B"_s}, {u"token"_s, u"abc"_s}};
    // At 18 characters this is much longer than the "abc" of the row above, so that the space is
    // what it tests.
    QTest::newRow("token with space")
        << QJsonObject{{u"displayName"_s, u"B"_s}, {u"token"_s, u"abcdefgh ijklmnopq"_s}};
    QTest::newRow("token not text") << QJsonObject{{u"displayName"_s, u"B"_s}, {u"token"_s, 5}};
}

void DevServerBotsTest::createRejects()
{
    QFETCH(QJsonObject, body);
    const QString alice = m_fixture.login(Demo::AlicePhone);
    const HttpResult result = m_fixture.http().post(u"/api/bots"_s, body, alice);
    QCOMPARE(result.status, 400);
    QVERIFY(!result.error().isEmpty());
    // The one bot left is the demo bot Alice starts with. A second entry would mean that the
    // request was refused after the bot had already been stored.
    QCOMPARE(m_fixture.http().get(u"/api/bots"_s, alice).body.value(u"bots"_s).toArray().size(), 1);
}

void DevServerBotsTest::updateKeepsOrClearsValues()
{
    const QString alice = m_fixture.login(Demo::AlicePhone);
    // Kept for its created_at, which must come through both updates below unchanged.
    const QJsonObject original = bot(alice, Demo::EchoBot);
    const QString path = u"/api/bots/"_s + Demo::EchoBot;

    HttpResult result = m_fixture.http().put(path,
                                             {{u"webhookUrl"_s, u"http://127.0.0.1:9/hook"_s},
                                              {u"webhookSecret"_s, u"new-secret"_s},
                                              {u"token"_s, u"replacement-token-0001"_s}},
                                             alice);
    QCOMPARE(result.status, 200);
    // Read back with a separate GET rather than taken from the PUT's answer, so the test sees what
    // was stored.
    QJsonObject current = bot(alice, Demo::EchoBot);
    QCOMPARE(current.value(u"webhook_url"_s).toString(), u"http://127.0.0.1:9/hook"_s);
    QCOMPARE(current.value(u"webhook_secret"_s).toString(), u"new-secret"_s);
    QCOMPARE(current.value(u"token"_s).toString(), u"replacement-token-0001"_s);
    QCOMPARE(current.value(u"webhook_configured"_s), QJsonValue(1));

    // Empty token and secret keep what is there; an empty URL clears the webhook.
    result = m_fixture.http().put(
        path, {{u"webhookUrl"_s, u""_s}, {u"webhookSecret"_s, u""_s}, {u"token"_s, u""_s}}, alice);
    QCOMPARE(result.status, 200);
    current = bot(alice, Demo::EchoBot);
    QVERIFY(current.value(u"webhook_url"_s).isNull());
    QCOMPARE(current.value(u"webhook_configured"_s), QJsonValue(0));
    QCOMPARE(current.value(u"webhook_secret"_s).toString(), u"new-secret"_s);
    QCOMPARE(current.value(u"token"_s).toString(), u"replacement-token-0001"_s);
    QCOMPARE(current.value(u"created_at"_s), original.value(u"created_at"_s));

    // Invalid values change nothing.
    for (const QJsonObject &bad :
         {QJsonObject{{u"webhookUrl"_s, u"javascript:alert(1)"_s}},
          QJsonObject{{u"token"_s, u"short"_s}}, QJsonObject{{u"webhookSecret"_s, 1}}}) {
        // Each body holds a single bad field and leaves the others out. Leaving fields out is
        // allowed in itself, as the update in aBotGoneDuringAnUpdateIsNotFound shows, so the 400
        // comes from the bad value.
        QCOMPARE(m_fixture.http().put(path, bad, alice).status, 400);
    }
    // `current` was read after the second update, so equality over the whole object rules out a
    // partly applied one.
    QCOMPARE(bot(alice, Demo::EchoBot), current);
}

void DevServerBotsTest::regeneratingReplacesCredentials()
{
    const QString alice = m_fixture.login(Demo::AlicePhone);
    const QJsonObject original = bot(alice, Demo::EchoBot);
    const QString oldToken = original.value(u"token"_s).toString();
    const QString base = u"/api/bots/"_s + Demo::EchoBot;
    // Shows that the old token works beforehand. Without this, the 401 at the end could come from
    // a token that never worked.
    QCOMPARE(m_fixture.http().get(u"/api/conversations"_s, oldToken).status, 200);

    const HttpResult secret = m_fixture.http().post(base + u"/regenerate-secret"_s, {}, alice);
    QCOMPARE(secret.status, 200);
    const QString newSecret = secret.body.value(u"webhook_secret"_s).toString();
    QCOMPARE(newSecret.size(), 43);
    QVERIFY(newSecret != original.value(u"webhook_secret"_s).toString());
    QCOMPARE(bot(alice, Demo::EchoBot).value(u"webhook_secret"_s).toString(), newSecret);
    // The two credentials are replaced independently: a new secret must leave the token alone, or
    // the running bot would be locked out by it.
    QCOMPARE(bot(alice, Demo::EchoBot).value(u"token"_s).toString(), oldToken);

    const HttpResult token = m_fixture.http().post(base + u"/regenerate-token"_s, {}, alice);
    QCOMPARE(token.status, 200);
    const QString newToken = token.body.value(u"token"_s).toString();
    QCOMPARE(newToken.size(), 43);
    QVERIFY(newToken != oldToken);
    QCOMPARE(bot(alice, Demo::EchoBot).value(u"token"_s).toString(), newToken);
    // The old token stops working at once.
    QCOMPARE(m_fixture.http().get(u"/api/conversations"_s, oldToken).status, 401);
    // Checking both tokens tells a real replacement from two other outcomes: both still accepted,
    // or the bot shut out altogether.
    QCOMPARE(m_fixture.http().get(u"/api/conversations"_s, newToken).status, 200);
}

void DevServerBotsTest::botsOfOthersAreInvisible_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("get") << QByteArray("GET") << QString();
    QTest::newRow("update") << QByteArray("PUT") << QString();
    QTest::newRow("delete") << QByteArray("DELETE") << QString();
    QTest::newRow("regenerate secret") << QByteArray("POST") << u"/regenerate-secret"_s;
    QTest::newRow("regenerate token") << QByteArray("POST") << u"/regenerate-token"_s;
}

void DevServerBotsTest::botsOfOthersAreInvisible()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, suffix);
    const QString alice = m_fixture.login(Demo::AlicePhone);
    const QJsonObject before = bot(alice, Demo::EchoBot);
    const QString bob = m_fixture.login(Demo::BobPhone);
    // These values would pass validation, as updateKeepsOrClearsValues uses the same kind. The 404
    // must therefore come from the ownership check and not from a bad body.
    const QByteArray body =
        R"({"webhookUrl":"http://127.0.0.1:9/x","webhookSecret":"","token":""})";
    const HttpResult result = m_fixture.http().send(
        method, u"/api/bots/"_s + Demo::EchoBot + suffix, bob,
        method == "PUT" || method == "POST" ? std::optional<QByteArray>(body) : std::nullopt);
    // 404 rather than 403, with the same text as for a bot that does not exist, so Bob cannot
    // learn from the answer that the id is in use.
    QCOMPARE(result.status, 404);
    QCOMPARE(result.error(), u"Bot not found"_s);
    // Searches the raw bytes, so a token under any key would be found. It also guards the
    // comparison below: had the first read failed, the token would be empty, contains() would be
    // true for it and the test would stop here instead of comparing two empty objects.
    QVERIFY(!result.raw.contains(before.value(u"token"_s).toString().toLatin1()));
    QCOMPARE(bot(alice, Demo::EchoBot), before);
}

void DevServerBotsTest::botTokenActsAsTheBot()
{
    const QString alice = m_fixture.login(Demo::AlicePhone);
    const QString botToken = bot(alice, Demo::EchoBot).value(u"token"_s).toString();
    // Connected before the bot posts, since the socket records only what arrives while it is open.
    RecordingSocket aliceSocket(m_fixture.wsUrl(alice));
    QVERIFY(!aliceSocket.waitConnected().isEmpty());

    // The bot sees its own conversations and answers in them.
    const HttpResult list = m_fixture.http().get(u"/api/conversations"_s, botToken);
    QCOMPARE(valuesOf(list.body.value(u"conversations"_s).toArray(), u"id"_s),
             QStringList{Demo::AliceEchoChat});
    const QJsonObject reply = m_fixture.postText(botToken, Demo::AliceEchoChat, u"echo: hi"_s);
    QCOMPARE(reply.value(u"sender_id"_s).toString(), Demo::EchoBot);
    QCOMPARE(reply.value(u"sender_name"_s).toString(), u"Echo Bot"_s);
    const auto pushed = aliceSocket.waitForFrame(u"message"_s);
    QVERIFY(pushed);
    // The pushed message must equal the REST answer field for field, so a client can treat the two
    // alike.
    QCOMPARE(pushed->value(u"message"_s).toObject(), reply);

    // It is no member elsewhere, and it cannot use the owner's endpoints or the socket.
    QCOMPARE(m_fixture.postText(botToken, Demo::AliceBobChat, u"spam"_s), QJsonObject());
    // 403 means that the token is recognised but its role may not do this. The unknown token at
    // the end of the test gets 401 instead, and the two must not be mixed up.
    QCOMPARE(m_fixture.http().get(u"/api/bots"_s, botToken).status, 403);
    QCOMPARE(m_fixture.http().get(u"/api/auth/me"_s, botToken).status, 403);
    QCOMPARE(m_fixture.http()
                 .post(u"/api/conversations"_s,
                       {{u"type"_s, u"direct"_s}, {u"memberIds"_s, QJsonArray{Demo::Bob}}},
                       botToken)
                 .status,
             403);
    RecordingSocket botSocket(m_fixture.wsUrl(botToken));
    // closeCode() is -1 until the connection has ended, so the wait has to come first. Codes from
    // 4000 to 4999 are left to applications by the WebSocket standard; here 4001 is the answer to
    // a token the socket does not accept.
    QVERIFY(botSocket.waitClosed());
    QCOMPARE(botSocket.closeCode(), 4001);
    // A token that differs in its last character is nobody.
    QString wrong = botToken;
    // Picks 'B' if the last character is already 'A', otherwise 'A', so the result differs in
    // every case while length and alphabet stay the same.
    wrong.back() = wrong.back() == u'A' ? u'B' : u'A';
    QCOMPARE(m_fixture.http().get(u"/api/conversations"_s, wrong).status, 401);
}

void DevServerBotsTest::botsSeeNoPhoneNumbers()
{
    const QString alice = m_fixture.login(Demo::AlicePhone);
    const QString botToken = bot(alice, Demo::EchoBot).value(u"token"_s).toString();
    const HttpResult users = m_fixture.http().get(u"/api/users"_s, botToken);
    const HttpResult chat =
        m_fixture.http().get(u"/api/conversations/"_s + Demo::AliceEchoChat, botToken);
    QCOMPARE(users.status, 200);
    QCOMPARE(chat.status, 200);
    const QJsonArray listed = users.body.value(u"users"_s).toArray();
    const QJsonArray members = chat.body.value(u"members"_s).toArray();
    // The exact sizes matter for the loop below as well: over an empty list its checks would pass
    // without having looked at anything.
    QCOMPARE(listed.size(), 4);
    QCOMPARE(valuesOf(members, u"id"_s), (QStringList{Demo::Alice, Demo::EchoBot}));
    for (const QJsonArray &entries : {listed, members}) {
        for (const QJsonValue &entry : entries) {
            QVERIFY(!entry.toObject().contains(u"phone"_s));
            QVERIFY(!entry.toObject().contains(u"country_code"_s));
            QVERIFY(entry.toObject().contains(u"display_name"_s));
        }
    }
    // The loop above checks two known keys at the top level of each entry. Searching the raw
    // answers also catches a number that is nested deeper or sits under another key.
    for (const QString &phone : {Demo::AlicePhone, Demo::BobPhone, Demo::CarolPhone}) {
        QVERIFY(!users.raw.contains(phone.toLatin1()));
        QVERIFY(!chat.raw.contains(phone.toLatin1()));
    }
    // People still see them.
    const HttpResult forAlice =
        m_fixture.http().get(u"/api/conversations/"_s + Demo::AliceEchoChat, alice);
    // Alice is the first member, as the ordered comparison above established for the same chat.
    QCOMPARE(forAlice.body.value(u"members"_s).toArray().first().toObject().value(u"phone"_s),
             QJsonValue(Demo::AlicePhone));
}

void DevServerBotsTest::onlyTheOwnerBringsABotIn_data()
{
    QTest::addColumn<QJsonObject>("body");
    QTest::newRow("direct chat") << QJsonObject{{u"type"_s, u"direct"_s},
                                                {u"memberIds"_s, QJsonArray{Demo::EchoBot}}};
    QTest::newRow("group") << QJsonObject{{u"type"_s, u"group"_s},
                                          {u"name"_s, u"Borrowed bot"_s},
                                          {u"memberIds"_s, QJsonArray{Demo::Carol, Demo::EchoBot}}};
}

void DevServerBotsTest::onlyTheOwnerBringsABotIn()
{
    QFETCH(QJsonObject, body);
    // Alice owns the bot; Bob would make it post his messages to Alice's webhook.
    const QString bob = m_fixture.login(Demo::BobPhone);
    // Compared again after the refusal, to show that no conversation was created before the owner
    // check turned the request down.
    const QStringList before = valuesOf(m_fixture.conversations(bob), u"id"_s);
    const HttpResult refused = m_fixture.http().post(u"/api/conversations"_s, body, bob);
    QCOMPARE(refused.status, 403);
    QCOMPARE(refused.error(), u"Only a bot's owner can add it to a conversation or message it"_s);
    QCOMPARE(valuesOf(m_fixture.conversations(bob), u"id"_s), before);

    const QString alice = m_fixture.login(Demo::AlicePhone);
    const HttpResult owned = m_fixture.http().post(u"/api/conversations"_s, body, alice);
    // Both codes are right. Alice already has a direct chat with the demo bot, so that row can be
    // answered with the existing one, while the group row creates something new. The raw answer is
    // printed if neither code comes back.
    QVERIFY2(owned.status == 200 || owned.status == 201, owned.raw.constData());
}

void DevServerBotsTest::webhookGetsSignedMessages()
{
    WebhookReceiver receiver;
    const QString alice = m_fixture.login(Demo::AlicePhone);
    QCOMPARE(m_fixture.http()
                 .put(u"/api/bots/"_s + Demo::EchoBot,
                      {{u"webhookUrl"_s, receiver.url()},
                       {u"webhookSecret"_s, u"shared-secret"_s},
                       {u"token"_s, u""_s}},
                      alice)
                 .status,
             200);
    // The empty token in the update above means "keep", so this is still the bot's original token.
    const QString botToken = bot(alice, Demo::EchoBot).value(u"token"_s).toString();
    // The bot is also in a group with Bob.
    const QString group = m_fixture.createGroup(alice, u"With bot"_s, {Demo::Bob, Demo::EchoBot});

    const QJsonObject first = m_fixture.postText(alice, Demo::AliceEchoChat, u"hello bot 你好"_s);
    QVERIFY(receiver.waitForDeliveries(1));
    const WebhookReceiver::Delivery delivery = receiver.deliveries().first();
    // The signature is checked against the bytes as received. Parsing and writing the JSON again
    // could change key order or escaping and so the signature. The Chinese characters in the text
    // make sure that more than plain ASCII is covered.
    QCOMPARE(delivery.signature, WebhookReceiver::signatureFor(delivery.body, u"shared-secret"_s));
    QCOMPARE(delivery.contentType, QByteArray("application/json"));
    QCOMPARE(delivery.json(),
             (QJsonObject{
                 {u"type"_s, u"message"_s}, {u"message"_s, first}, {u"bot_id"_s, Demo::EchoBot}}));

    // The bot's own messages are not sent back to it; other members' messages are.
    QVERIFY(!m_fixture.postText(botToken, Demo::AliceEchoChat, u"echo"_s).isEmpty());
    const QJsonObject fromBob =
        m_fixture.postText(m_fixture.login(Demo::BobPhone), group, u"hi bot"_s);
    // The count alone cannot tell Bob's message from the bot's own "echo" wrongly sent back. The
    // list of contents compared at the end can.
    QVERIFY(receiver.waitForDeliveries(2));
    QVERIFY(!m_fixture.postText(alice, Demo::AliceEchoChat, u"last"_s).isEmpty());
    QVERIFY(receiver.waitForDeliveries(3));
    QTest::qWait(200); // room for a wrongly sent extra delivery to show up
    // Four messages were posted and three are due: "hello bot 你好", "hi bot" and "last". "echo"
    // came from the bot itself.
    QCOMPARE(receiver.deliveries().size(), 3);
    QStringList contents;
    for (const auto &each : receiver.deliveries()) {
        QCOMPARE(each.signature, WebhookReceiver::signatureFor(each.body, u"shared-secret"_s));
        contents.append(each.json().value(u"message"_s).toObject().value(u"content"_s).toString());
    }
    // Separate deliveries may overtake each other, so the test compares the sorted texts and not
    // the order of arrival.
    contents.sort();
    QCOMPARE(contents, (QStringList{u"hello bot 你好"_s, u"hi bot"_s, u"last"_s}));
    QCOMPARE(fromBob.value(u"conversation_id"_s).toString(), group);

    // Without a webhook nothing is sent.
    QCOMPARE(m_fixture.http()
                 .put(u"/api/bots/"_s + Demo::EchoBot,
                      {{u"webhookUrl"_s, u""_s}, {u"webhookSecret"_s, u""_s}, {u"token"_s, u""_s}},
                      alice)
                 .status,
             200);
    QVERIFY(!m_fixture.postText(alice, Demo::AliceEchoChat, u"unheard"_s).isEmpty());
    QTest::qWait(200);
    QCOMPARE(receiver.deliveries().size(), 3);
}

void DevServerBotsTest::deadWebhooksNeverBlock()
{
    // The two bots below fail in different ways: this endpoint accepts the connection and leaves
    // the request hanging, while the other bot's port refuses it at once. Both are in one group,
    // so each message sets off both.
    SilentEndpoint silent;
    const QString alice = m_fixture.login(Demo::AlicePhone);
    const QJsonObject silentBot =
        createBot(alice, {{u"displayName"_s, u"Silent"_s}, {u"webhookUrl"_s, silent.url()}});
    // Nothing listens on port 9 of the loopback.
    const QJsonObject deadBot = createBot(
        alice, {{u"displayName"_s, u"Dead"_s}, {u"webhookUrl"_s, u"http://127.0.0.1:9/hook"_s}});
    const QString group = m_fixture.createGroup(
        alice, u"Bots"_s, {silentBot.value(u"id"_s).toString(), deadBot.value(u"id"_s).toString()});
    QVERIFY(!group.isEmpty());

    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 3; ++i)
        QVERIFY(!m_fixture.postText(alice, group, u"anyone?"_s).isEmpty());
    // Proves that a delivery really is under way before the server is asked for anything else. The
    // wait also runs the event loop, which the endpoint needs to accept connections in this same
    // process.
    QVERIFY(QTest::qWaitFor([&] { return silent.accepted() > 0; }, WaitTimeoutMs));
    // The server keeps answering while the deliveries hang, and shuts down cleanly with them
    // still open (cleanup checks that).
    QCOMPARE(m_fixture.http().get(u"/api/auth/me"_s, alice).status, 200);
    // The limit covers the three posts, the wait for the first connection and the last request
    // together. If posts waited for the silent endpoint, which never answers, they would use it
    // up.
    QVERIFY2(timer.elapsed() < 5000, "posting waited for the webhooks");
}

void DevServerBotsTest::deletingABotEndsItsChats()
{
    const QString alice = m_fixture.login(Demo::AlicePhone);
    // Has to be read before the deletion, as bot() finds nothing afterwards. The token is needed
    // at the end to show that it went with the bot.
    const QString botToken = bot(alice, Demo::EchoBot).value(u"token"_s).toString();
    const QString group = m_fixture.createGroup(alice, u"Crew"_s, {Demo::Bob, Demo::EchoBot});
    RecordingSocket aliceSocket(m_fixture.wsUrl(alice));
    QVERIFY(!aliceSocket.waitConnected().isEmpty());

    const HttpResult deleted = m_fixture.http().del(u"/api/bots/"_s + Demo::EchoBot, alice);
    QCOMPARE(deleted.status, 200);
    QCOMPARE(deleted.body, (QJsonObject{{u"ok"_s, true}}));

    // The direct chat with the bot goes away; the group only loses the bot.
    const auto removed = aliceSocket.waitForFrame(u"conversation_removed"_s);
    QVERIFY(removed);
    QCOMPARE(removed->value(u"conversationId"_s).toString(), Demo::AliceEchoChat);
    const QJsonArray list = m_fixture.http()
                                .get(u"/api/conversations"_s, alice)
                                .body.value(u"conversations"_s)
                                .toArray();
    QVERIFY(!valuesOf(list, u"id"_s).contains(Demo::AliceEchoChat));
    const HttpResult crew = m_fixture.http().get(u"/api/conversations/"_s + group, alice);
    QCOMPARE(valuesOf(crew.body.value(u"members"_s).toArray(), u"id"_s),
             (QStringList{Demo::Alice, Demo::Bob}));

    QCOMPARE(m_fixture.http().get(u"/api/bots/"_s + Demo::EchoBot, alice).status, 404);
    QVERIFY(!valuesOf(m_fixture.http().get(u"/api/users"_s, alice).body.value(u"users"_s).toArray(),
                      u"id"_s)
                 .contains(Demo::EchoBot));
    // 401 and not 403: the token no longer belongs to anyone, which is different from a bot asking
    // for something it may not have.
    QCOMPARE(m_fixture.http().get(u"/api/conversations"_s, botToken).status, 401);
    // Its name is free again.
    QVERIFY(!createBot(alice, {{u"displayName"_s, u"Echo Bot"_s}}).isEmpty());
}

void DevServerBotsTest::aBotGoneDuringAnUpdateIsNotFound()
{
    // The bot's account goes right after the update, as when another process deletes it, so
    // the server reads back a bot that is no longer there.
    {
        // The test opens the server's own database file through a second connection. The inner
        // block matters: `db` and `query` must be gone before removeDatabase() is called, or Qt
        // warns that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"vanish"_s);
        db.setDatabaseName(m_fixture.dataDir() + u"/mivo.sqlite"_s);
        // Lets SQLite wait up to 5 seconds for a lock held by the running server instead of
        // failing at once. Connection options take effect only if set before open().
        db.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=5000"_s);
        QVERIFY(db.open());
        QSqlQuery query(db);
        // An ordinary trigger is stored in the database file, so it also fires for updates made
        // through the server's connection. It runs as part of the UPDATE statement, which puts the
        // deletion exactly between the server's write and its read.
        QVERIFY(query.exec(u"CREATE TRIGGER vanish AFTER UPDATE ON bots "
                           u"BEGIN DELETE FROM users WHERE id = NEW.user_id; END"_s));
        db.close();
    }
    QSqlDatabase::removeDatabase(u"vanish"_s);

    const QString alice = m_fixture.login(Demo::AlicePhone);
    const HttpResult result = m_fixture.http().put(
        u"/api/bots/"_s + Demo::EchoBot, {{u"webhookUrl"_s, u"http://127.0.0.1:9/hook"_s}}, alice);
    // The update itself succeeded, so the 404 can only come from noticing that the bot is missing
    // when it is read back.
    QCOMPARE(result.status, 404);
    QCOMPARE(result.error(), u"Bot not found"_s);
}

void DevServerBotsTest::botsAnsweringEachOtherAreStopped()
{
    WebhookReceiver receiver;
    const QString alice = m_fixture.login(Demo::AlicePhone);
    // Both bots deliver to the same receiver, so its count is the sum for the two: a message from
    // a person adds 2, a message from one bot adds at most 1, for the other bot.
    const QJsonObject ping =
        createBot(alice, {{u"displayName"_s, u"Ping"_s}, {u"webhookUrl"_s, receiver.url()}});
    const QJsonObject pong =
        createBot(alice, {{u"displayName"_s, u"Pong"_s}, {u"webhookUrl"_s, receiver.url()}});
    const QString group = m_fixture.createGroup(
        alice, u"Echoes"_s, {ping.value(u"id"_s).toString(), pong.value(u"id"_s).toString()});
    const QString pingToken = ping.value(u"token"_s).toString();
    const QString pongToken = pong.value(u"token"_s).toString();
    // Reads the receiver anew on each call, so it returns what has arrived by then.
    const auto contents = [&] {
        QStringList all;
        for (const auto &each : receiver.deliveries())
            all.append(each.json().value(u"message"_s).toObject().value(u"content"_s).toString());
        return all;
    };

    QVERIFY(!m_fixture.postText(alice, group, u"start"_s).isEmpty());
    QVERIFY(receiver.waitForDeliveries(2));
    // The bots answer each other, as two auto-repliers would: three turns reach the other bot,
    // the fourth does not.
    const QStringList tokens{pingToken, pongToken, pingToken, pongToken};
    for (int turn = 0; turn < tokens.size(); ++turn) {
        // The fourth turn must be accepted like the others: the limit holds back the webhook
        // delivery, not the message in the chat.
        QVERIFY(!m_fixture.postText(tokens[turn], group, u"turn %1"_s.arg(turn + 1)).isEmpty());
        // "start" made 2 deliveries, so turn 0 waits for 3, turn 1 for 4 and turn 2 for 5. The
        // last turn has nothing to wait for.
        if (turn < 3)
            QVERIFY(receiver.waitForDeliveries(3 + turn));
    }
    // A person speaks again: both bots hear it, and may answer again.
    QVERIFY(!m_fixture.postText(alice, group, u"again"_s).isEmpty());
    // 5 deliveries so far plus one to each bot makes 7. "turn 5" then adds one more, for Pong, and
    // shows that the person's message started the count afresh.
    QVERIFY(receiver.waitForDeliveries(7));
    QVERIFY(!m_fixture.postText(pingToken, group, u"turn 5"_s).isEmpty());
    QVERIFY(receiver.waitForDeliveries(8));
    QTest::qWait(200); // room for a wrongly sent extra delivery to show up
    QStringList heard = contents();
    heard.sort();
    // "turn 4" is the one missing. Had it been delivered late, it could have satisfied one of the
    // waits above, but it would show up in this list.
    QCOMPARE(heard, (QStringList{u"again"_s, u"again"_s, u"start"_s, u"start"_s, u"turn 1"_s,
                                 u"turn 2"_s, u"turn 3"_s, u"turn 5"_s}));
}

// The tests need an event loop for sockets and timers but no window system, so a QCoreApplication
// is enough and they run on machines without a display.
QTEST_GUILESS_MAIN(DevServerBotsTest)
#include "tst_devserver_bots.moc"
