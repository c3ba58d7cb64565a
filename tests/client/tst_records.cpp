// Decoding conversations, messages, bots, devices and listed users, and the derived values of a
// message.
#include "api_errors.h"
#include "bot.h"
#include "contact.h"
#include "conversation.h"
#include "device.h"
#include "message.h"
#include "server_address.h"

#include <QJsonDocument>
#include <QTest>

using namespace mivo;

namespace {
// Checks how JSON from the server turns into Message, Conversation, Bot, Device and Contact, and
// how media links and typed server addresses are accepted or refused. This helper feeds the record
// tests: it parses a literal, and the matching fromJson decodes the object. A literal that does
// not parse gives an empty object and no error, so what is refused or accepted is decided in
// fromJson alone. Slots ending in _data supply the rows for the slot of the same name, and the
// record reject tests all expect DecodeError.
QJsonObject object(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}
} // namespace

class TestRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void messageCamelAndSnakeAgree();
    void messageDefaults();
    void messageRejects_data();
    void messageRejects();
    void fullMediaUrl_data();
    void fullMediaUrl();
    void serverOrigins_data();
    void serverOrigins();
    void typedServerAddresses_data();
    void typedServerAddresses();
    void copyWithKeepsTheRest();
    void conversation();
    void conversationRejects_data();
    void conversationRejects();
    void botFlags_data();
    void botFlags();
    void botCreatedAtTruncates();
    void botRejects_data();
    void botRejects();
    void device_data();
    void device();
    void deviceRejects_data();
    void deviceRejects();
    void contact_data();
    void contact();
    void contactRejects_data();
    void contactRejects();
};

void TestRecords::messageCamelAndSnakeAgree()
{
    const Message snake = Message::fromJson(object(
        R"({"id":"m1","conversation_id":"c","sender_id":"s","sender_name":"Sam","content":"",
            "content_type":"file","media_url":"/u/1","media_name":"a b.pdf","media_mime":"application/pdf",
            "created_at":1700000000123,"edited_at":1700000000999})"));
    // Only the names and references change spelling; created_at and edited_at stay snake in both
    // literals, so nothing here shows that a camel form of the times is read.
    const Message camel = Message::fromJson(object(
        R"({"id":"m1","conversationId":"c","senderId":"s","senderName":"Sam","content":"",
            "contentType":"file","mediaUrl":"/u/1","mediaName":"a b.pdf","mediaMime":"application/pdf",
            "created_at":1700000000123,"edited_at":1700000000999})"));
    QCOMPARE(snake, camel);
    QCOMPARE(snake.mediaName, std::optional<QString>(u"a b.pdf"_qs));
    QCOMPARE(snake.editedAt, std::optional<qint64>(1700000000999));
}

void TestRecords::messageDefaults()
{
    // A time may come as a fraction: 12.9 loses its fraction and becomes 12, not 13. With no
    // content_type the message counts as text.
    const Message message = Message::fromJson(object(R"({"id":"m1","created_at":12.9})"));
    QCOMPARE(message.contentType, u"text"_qs);
    QCOMPARE(message.createdAt, 12);
    QCOMPARE(message.content, QString());
    QVERIFY(!message.editedAt && !message.senderName && !message.isImage());
    QCOMPARE(Message::fromJson(object(R"({"id":"m"})")).createdAt, 0);
    QVERIFY(Message::fromJson(object(R"({"id":"m","content_type":"image"})")).isImage());
    // The snake key wins; null falls back.
    QCOMPARE(Message::fromJson(object(R"({"id":"m","sender_id":"a","senderId":"b"})")).senderId,
             u"a"_qs);
    QCOMPARE(Message::fromJson(object(R"({"id":"m","sender_id":null,"senderId":"b"})")).senderId,
             u"b"_qs);
}

// The rows separate wrong from missing: apart from the id, a missing field falls back to a
// default, but one with the wrong JSON type is refused and not converted.
void TestRecords::messageRejects_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("no id") << QByteArray(R"({"content":"x"})");
    QTest::newRow("number content") << QByteArray(R"({"id":"m","content":5})");
    QTest::newRow("text time") << QByteArray(R"({"id":"m","created_at":"123"})");
    QTest::newRow("object media") << QByteArray(R"({"id":"m","media_url":{}})");
    // A JSON number, but far beyond what a qint64 holds, so a plain cast would give no defined
    // value.
    QTest::newRow("huge time") << QByteArray(R"({"id":"m","created_at":1e300})");
}

void TestRecords::messageRejects()
{
    QFETCH(QByteArray, json);
    QVERIFY_THROWS_EXCEPTION(DecodeError, Message::fromJson(object(json)));
}

// The rule the rows spell out: a path starting with one slash is joined to the base, an address of
// the same scheme, host and port is passed on, and the rest gives no URL at all.
void TestRecords::fullMediaUrl_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("media"); // "<none>" for absent
    QTest::addColumn<QString>("expected");

    QTest::newRow("joined") << "https://h.example"
                            << "/uploads/a.png"
                            << "https://h.example/uploads/a.png";
    QTest::newRow("base with slashes") << "https://h.example//"
                                       << "/uploads/a.png"
                                       << "https://h.example/uploads/a.png";
    QTest::newRow("same origin") << "https://h.example"
                                 << "https://h.example/uploads/x.png"
                                 << "https://h.example/uploads/x.png";
    // Port 443 is what https uses when none is written, and host names ignore case, so both sides
    // are one origin. The address comes back as it was written, capital included.
    QTest::newRow("same origin, default port") << "https://h.example:443"
                                               << "https://H.example/u/x.png"
                                               << "https://H.example/u/x.png";
    QTest::newRow("same host, other scheme") << "https://h.example"
                                             << "http://h.example/x.png"
                                             << "<none>";
    QTest::newRow("same host, other port") << "http://127.0.0.1:8080"
                                           << "http://127.0.0.1:9/x"
                                           << "<none>";
    QTest::newRow("another host") << "https://h.example"
                                  << "https://cdn/x.png"
                                  << "<none>";
    // What stands before the @ is a user name, so the host here is cdn. Comparing only the start
    // of the text with the base would take it for the same server.
    QTest::newRow("another host by user info") << "https://h.example"
                                               << "https://h.example@cdn/x.png"
                                               << "<none>";
    // Starts with a slash like a path, but two slashes name a host, so one leading slash is not
    // enough to call it a path.
    QTest::newRow("protocol-relative") << "https://h.example"
                                       << "//cdn/x.png"
                                       << "<none>";
    // Browsers read a backslash as a slash in http addresses, which makes this the
    // protocol-relative case again.
    QTest::newRow("backslash host") << "https://h.example"
                                    << "/\\cdn/x.png"
                                    << "<none>";
    QTest::newRow("local file") << "https://h.example"
                                << "file:///etc/passwd"
                                << "<none>";
    QTest::newRow("data") << "https://h.example"
                          << "data:image/png;base64,AA"
                          << "<none>";
    QTest::newRow("relative without slash") << "https://h.example"
                                            << "uploads/a.png"
                                            << "<none>";
    QTest::newRow("empty") << "https://h.example"
                           << ""
                           << "<none>";
    QTest::newRow("absent") << "https://h.example"
                            << "<none>"
                            << "<none>";
}

void TestRecords::fullMediaUrl()
{
    QFETCH(QString, base);
    QFETCH(QString, media);
    QFETCH(QString, expected);
    Message message;
    // Leaves mediaUrl unset for the marker, so an absent value and an empty one are tested as
    // different inputs; both are expected to give no URL.
    if (media != u"<none>")
        message.mediaUrl = media;
    QCOMPARE(message.fullMediaUrl(base).value_or(u"<none>"_qs), expected);
}

// An origin is scheme, host and port in one fixed spelling, so two addresses of one server compare
// equal as text. Input with no such origin gives an empty string.
void TestRecords::serverOrigins_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("origin");
    QTest::newRow("plain") << "http://127.0.0.1:8080"
                           << "http://127.0.0.1:8080";
    QTest::newRow("path and slash dropped") << "https://Chat.Example.com/api/"
                                            << "https://chat.example.com";
    QTest::newRow("default port dropped") << "https://h.example:443"
                                          << "https://h.example";
    QTest::newRow("other port kept") << "https://h.example:8443"
                                     << "https://h.example:8443";
    // Credentials are not part of an origin, so they are dropped and the address still gives one;
    // typing such an address as the server is refused further down.
    QTest::newRow("user info dropped") << "https://me:pw@h.example"
                                       << "https://h.example";
    QTest::newRow("realtime") << "wss://h.example/ws"
                              << "wss://h.example";
    QTest::newRow("file") << "file:///etc/passwd"
                          << "";
    QTest::newRow("no host") << "https://"
                             << "";
    QTest::newRow("not an address") << "chat.example.com"
                                    << "";
}

void TestRecords::serverOrigins()
{
    QFETCH(QString, url);
    QFETCH(QString, origin);
    QCOMPARE(serverOrigin(url), origin);
}

// A typed address is tidied where its meaning is clear and refused otherwise; an empty apiUrl
// marks a refusal, and then wsUrl is not looked at.
void TestRecords::typedServerAddresses_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("apiUrl");
    QTest::addColumn<QString>("wsUrl");
    QTest::newRow("https") << " https://chat.example.com/ "
                           << "https://chat.example.com"
                           << "wss://chat.example.com";
    QTest::newRow("http, port and path") << "http://10.0.0.2:9000/im"
                                         << "http://10.0.0.2:9000/im"
                                         << "ws://10.0.0.2:9000/im";
    // A wss address leads to the same base as an https one; the realtime address is derived again
    // from that base, and scheme and host end up in lower case.
    QTest::newRow("wss stands for https") << "WSS://Chat.Example.com"
                                          << "https://chat.example.com"
                                          << "wss://chat.example.com";
    QTest::newRow("ws stands for http") << "ws://127.0.0.1:8080"
                                        << "http://127.0.0.1:8080"
                                        << "ws://127.0.0.1:8080";
    // No scheme is guessed, so a bare host name is refused and not taken as https.
    QTest::newRow("no scheme") << "chat.example.com"
                               << ""
                               << "";
    QTest::newRow("ftp") << "ftp://chat.example.com"
                         << ""
                         << "";
    QTest::newRow("file") << "file:///etc/passwd"
                          << ""
                          << "";
    QTest::newRow("javascript") << "javascript:alert(1)"
                                << ""
                                << "";
    QTest::newRow("no host") << "https://"
                             << ""
                             << "";
    QTest::newRow("password in it") << "https://me:pw@chat.example.com"
                                    << ""
                                    << "";
    QTest::newRow("query") << "https://chat.example.com/?token=x"
                           << ""
                           << "";
    QTest::newRow("empty") << "  "
                           << ""
                           << "";
}

void TestRecords::typedServerAddresses()
{
    QFETCH(QString, typed);
    QFETCH(QString, apiUrl);
    QFETCH(QString, wsUrl);
    const std::optional<QString> base = serverBaseFromTyped(typed);
    QCOMPARE(base.value_or(QString()), apiUrl);
    if (base)
        QCOMPARE(realtimeUrlFor(*base), wsUrl);
}

void TestRecords::copyWithKeepsTheRest()
{
    const Message original =
        Message::fromJson(object(R"({"id":"m","sender_id":"s","content":"a","created_at":5})"));
    const Message edited = original.copyWith(u"b"_qs, 9);
    QCOMPARE(edited.content, u"b"_qs);
    QCOMPARE(edited.editedAt, std::optional<qint64>(9));
    // Passing no edit time clears the field instead of keeping the 9, so putting the old content
    // back gives a message equal to the original in its other fields too.
    QCOMPARE(edited.copyWith(u"a"_qs, std::nullopt), original);
}

void TestRecords::conversation()
{
    // Both spellings of the picture are present with different values to show that the snake key
    // wins: /a and not /b. The fraction of 5.7 is dropped, giving 5.
    const Conversation direct = Conversation::fromJson(object(
        R"({"id":"c1","avatarUrl":"/b","avatar_url":"/a","last_message":"hi","last_message_at":5.7,"member_count":2})"));
    QCOMPARE(direct.type, u"direct"_qs);
    QCOMPARE(direct.avatarUrl, std::optional<QString>(u"/a"_qs));
    QCOMPARE(direct.lastMessageAt, std::optional<qint64>(5));
    QCOMPARE(direct.title(), u"Chat"_qs);
    Conversation group =
        Conversation::fromJson(object(R"({"id":"g","type":"group","name":"Hike"})"));
    QCOMPARE(group.title(), u"Hike"_qs);
    // A set displayName outranks name, and title() follows the field as it is now, so setting it
    // after decoding is enough.
    group.displayName = u"Shown"_qs;
    QCOMPARE(group.title(), u"Shown"_qs);
}

void TestRecords::conversationRejects_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("no id") << QByteArray(R"({"type":"direct"})");
    QTest::newRow("text member count") << QByteArray(R"({"id":"c","member_count":"2"})");
    QTest::newRow("number name") << QByteArray(R"({"id":"c","name":3})");
}

void TestRecords::conversationRejects()
{
    QFETCH(QByteArray, json);
    QVERIFY_THROWS_EXCEPTION(DecodeError, Conversation::fromJson(object(json)));
}

// The values are raw JSON put into a literal as they stand, so the quotes of the text row belong
// to the JSON. Of the values tried, only the number 1, in either spelling, and true switch a flag
// on; the others mean off and raise no error.
void TestRecords::botFlags_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("expected");
    QTest::newRow("1") << QByteArray("1") << true;
    QTest::newRow("true") << QByteArray("true") << true;
    QTest::newRow("1.0") << QByteArray("1.0") << true;
    QTest::newRow("0") << QByteArray("0") << false;
    QTest::newRow("false") << QByteArray("false") << false;
    QTest::newRow("null") << QByteArray("null") << false;
    QTest::newRow("text 1") << QByteArray("\"1\"") << false;
    QTest::newRow("2") << QByteArray("2") << false;
}

void TestRecords::botFlags()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, expected);
    // Splices the same value into both fields, so the row "2" decodes
    // {"id":"b","webhook_configured":2,"disabled":2}. Both flags must follow one rule.
    const Bot bot = Bot::fromJson(
        object(R"({"id":"b","webhook_configured":)" + value + R"(,"disabled":)" + value + "}"));
    QCOMPARE(bot.webhookConfigured, expected);
    QCOMPARE(bot.disabled, expected);
    QVERIFY(!Bot::fromJson(object(R"({"id":"b"})")).webhookConfigured);
}

void TestRecords::botCreatedAtTruncates()
{
    QCOMPARE(Bot::fromJson(object(R"({"id":"b","created_at":12.7})")).createdAt,
             std::optional<qint64>(12));
    // Truncation goes towards zero: -3.5 becomes -3, where rounding down would give -4.
    QCOMPARE(Bot::fromJson(object(R"({"id":"b","created_at":-3.5})")).createdAt,
             std::optional<qint64>(-3));
    // Unlike a message's sender or media fields, a bot's name is read from the snake key only; the
    // camel one is ignored without an error and leaves the name empty.
    const Bot bare = Bot::fromJson(object(R"({"id":"b","displayName":"camel is not read"})"));
    QCOMPARE(bare.displayName, QString());
    QVERIFY(!bare.createdAt && !bare.token);
}

void TestRecords::botRejects_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("no id") << QByteArray(R"({"display_name":"x"})");
    QTest::newRow("number name") << QByteArray(R"({"id":"b","display_name":1})");
    QTest::newRow("number token") << QByteArray(R"({"id":"b","token":1})");
    QTest::newRow("text created_at") << QByteArray(R"({"id":"b","created_at":"1"})");
}

void TestRecords::botRejects()
{
    QFETCH(QByteArray, json);
    QVERIFY_THROWS_EXCEPTION(DecodeError, Bot::fromJson(object(json)));
}

// Devices are the lenient record: a null or missing id gives an empty string and a null or missing
// time gives 0, where the other records here refuse a missing id.
void TestRecords::device_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("id");
    QTest::addColumn<qint64>("connectedAt");
    QTest::newRow("both") << QByteArray(R"({"id":"c1","connectedAt":1700000000000})") << u"c1"_qs
                          << qint64(1700000000000);
    QTest::newRow("fraction truncates")
        << QByteArray(R"({"id":"c1","connectedAt":12.9})") << u"c1"_qs << qint64(12);
    QTest::newRow("nulls") << QByteArray(R"({"id":null,"connectedAt":null})") << QString()
                           << qint64(0);
    QTest::newRow("empty") << QByteArray("{}") << QString() << qint64(0);
    QTest::newRow("snake is not read")
        << QByteArray(R"({"id":"c1","connected_at":5})") << u"c1"_qs << qint64(0);
}

void TestRecords::device()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, id);
    QFETCH(qint64, connectedAt);
    const Device device = Device::fromJson(object(json));
    QCOMPARE(device.id, id);
    QCOMPARE(device.connectedAt, connectedAt);
}

// Being lenient about missing values does not extend to types: a value that is there must have the
// right one and fit a qint64.
void TestRecords::deviceRejects_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("number id") << QByteArray(R"({"id":7})");
    QTest::newRow("text connectedAt") << QByteArray(R"({"id":"c1","connectedAt":"1"})");
    QTest::newRow("connectedAt out of range") << QByteArray(R"({"id":"c1","connectedAt":1e300})");
}

void TestRecords::deviceRejects()
{
    QFETCH(QByteArray, json);
    QVERIFY_THROWS_EXCEPTION(DecodeError, Device::fromJson(object(json)));
}

void TestRecords::contact_data()
{
    // A listed user, who is also what a conversation's member is decoded as.
    QTest::addColumn<QByteArray>("json");
    // Two names come from one contact: both take the display name first and the phone second, but
    // with neither the list name is empty while the chat title is "Chat".
    QTest::addColumn<QString>("listName");
    QTest::addColumn<QString>("chatTitle");
    QTest::addColumn<bool>("disabled");
    QTest::newRow("snake") << QByteArray(R"({"id":"u","display_name":"Ann","phone":"5",)"
                                         R"("country_code":"+1","avatar_url":"/a","disabled":1})")
                           << u"Ann"_qs << u"Ann"_qs << true;
    QTest::newRow("camel name") << QByteArray(R"({"id":"u","displayName":"Ann","phone":"5"})")
                                << u"Ann"_qs << u"Ann"_qs << false;
    QTest::newRow("phone only") << QByteArray(R"({"id":"u","phone":"5","display_name":null})")
                                << u"5"_qs << u"5"_qs << false;
    // An empty name counts as given and blocks the step to the phone; only null or a missing key
    // lets the phone in.
    QTest::newRow("empty name stays") << QByteArray(R"({"id":"u","display_name":"","phone":"5"})")
                                      << QString() << QString() << false;
    QTest::newRow("nothing") << QByteArray(R"({"id":"u"})") << QString() << u"Chat"_qs << false;
    // Stricter than the flags of a bot, where true counts as well, so one flag reader shared by
    // both would break one of the two tables.
    QTest::newRow("only the number 1 disables")
        << QByteArray(R"({"id":"u","disabled":true})") << QString() << u"Chat"_qs << false;
    QTest::newRow("text 1 does not disable")
        << QByteArray(R"({"id":"u","disabled":"1"})") << QString() << u"Chat"_qs << false;
}

void TestRecords::contact()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, listName);
    QFETCH(QString, chatTitle);
    QFETCH(bool, disabled);
    const Contact contact = Contact::fromJson(object(json));
    QCOMPARE(contact.user.id, u"u"_qs);
    QCOMPARE(contact.listName(), listName);
    QCOMPARE(contact.chatTitle(), chatTitle);
    QCOMPARE(contact.disabled, disabled);
    // What the device keeps reads back as the same contact, an absent name staying absent.
    const Contact kept = Contact::fromJson(QJsonDocument::fromJson(contact.toJson()).object());
    // Equality after a round trip also guards toJson: a name written as an empty string instead of
    // left out would read back as a name that is there, and the phone would no longer be used.
    QCOMPARE(kept, contact);
}

// Unlike a device, a contact needs an id, so null is refused there while a null display name is
// fine. The optional text fields tried here must be strings when present; a phone sent as a number
// is not turned into one.
void TestRecords::contactRejects_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("no id") << QByteArray(R"({"display_name":"Ann"})");
    QTest::newRow("null id") << QByteArray(R"({"id":null})");
    QTest::newRow("number id") << QByteArray(R"({"id":5})");
    QTest::newRow("number name") << QByteArray(R"({"id":"u","display_name":5})");
    QTest::newRow("camel name an object") << QByteArray(R"({"id":"u","displayName":{}})");
    QTest::newRow("number phone") << QByteArray(R"({"id":"u","phone":13800000000})");
    QTest::newRow("array picture") << QByteArray(R"({"id":"u","avatar_url":["/a"]})");
    QTest::newRow("number role") << QByteArray(R"({"id":"u","role":1})");
    QTest::newRow("bool country") << QByteArray(R"({"id":"u","country_code":true})");
}

void TestRecords::contactRejects()
{
    QFETCH(QByteArray, json);
    QVERIFY_THROWS_EXCEPTION(DecodeError, Contact::fromJson(object(json)));
}

QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
