// Messages over REST (post, page, edit, delete) and the "message" events they push, against a
// freshly started server (with its demo data) per test.
#include "server_fixture.h"

#include <QDateTime>
#include <QJsonArray>
#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The first "message" event whose object carries this marker ("_updated", "_deleted").
std::optional<QJsonObject> waitForNotice(RecordingSocket &socket, const QString &marker)
{
    std::optional<QJsonObject> found;
    // qWaitFor() keeps processing events between polls, which is what lets new frames arrive. Its
    // result is not needed: found stays empty when the time runs out.
    [[maybe_unused]] const bool done = QTest::qWaitFor(
        [&] {
            // Each poll scans the recording from its start and skips events without the marker.
            // After a post and an edit, for instance, the posted message comes first and lacks
            // "_updated", so the second frame is returned.
            for (const QJsonObject &frame : socket.framesOfType(u"message"_s)) {
                const QJsonObject message = frame.value(u"message"_s).toObject();
                if (message.contains(marker)) {
                    found = message;
                    return true;
                }
            }
            return false;
        },
        WaitTimeoutMs);
    return found;
}

} // namespace

// Each test and data row gets its own server from init(), so message counts and "the newest
// message" are predictable. Tests post through the fixture, then read the result back over REST
// and, for pushed events, from RecordingSockets opened beforehand. Refusals are checked twice: by
// status, and by reading the stored state again to see that it did not change.
// answeredMessagesSurviveAKill() goes further and replaces the server process halfway through the
// test.
class DevServerMessagesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void postedMessageHasEveryField();
    void postRejects_data();
    void postRejects();
    void mediaMayComeWithoutCaption_data();
    void mediaMayComeWithoutCaption();
    void messageReachesEveryConnectionOfEveryMember();
    void pagingWithBeforeAndAfter();
    void pagingRejectsForeignAnchors_data();
    void pagingRejectsForeignAnchors();
    void limitIsClamped_data();
    void limitIsClamped();
    void editAndDeleteBySenderOnly();
    void storedTextsHaveLimits_data();
    void storedTextsHaveLimits();
    void answeredMessagesSurviveAKill();

private:
    ServerFixture m_fixture;
};

void DevServerMessagesTest::init()
{
    QString error;
    // A failure here makes Qt Test skip the test body, so no test runs against a server that did
    // not start.
    QVERIFY2(m_fixture.start(&error), qPrintable(error));
}

void DevServerMessagesTest::cleanup()
{
    // After answeredMessagesSurviveAKill() this concerns the restarted server, which must end
    // cleanly like the others.
    QVERIFY2(m_fixture.finish(), "server did not exit cleanly");
}

void DevServerMessagesTest::postedMessageHasEveryField()
{
    const QString bob = m_fixture.login(Demo::BobPhone);
    const QString url = m_fixture.uploadFile(bob, "plan.pdf");
    // Taken before the request, so that created_at can be held between this moment and the one
    // just after the answer.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const HttpResult result =
        m_fixture.http().post(u"/api/conversations/%1/messages"_s.arg(Demo::HikeGroup),
                              {{u"content"_s, u""_s},
                               {u"contentType"_s, u"file"_s},
                               {u"mediaUrl"_s, url},
                               {u"mediaName"_s, u"plan.pdf"_s},
                               {u"mediaMime"_s, u"application/pdf"_s}},
                              bob);
    QCOMPARE(result.status, 201);
    // A copy to take apart: id and created_at differ on each run, so they are checked alone and
    // removed. What remains is compared as a whole, and a missing or additional field fails the
    // test.
    QJsonObject message = result.body.value(u"message"_s).toObject();
    const qint64 createdAt = qint64(message.value(u"created_at"_s).toDouble());
    QVERIFY(createdAt >= before && createdAt <= QDateTime::currentMSecsSinceEpoch());
    QVERIFY(!message.value(u"id"_s).toString().isEmpty());
    message.remove(u"id"_s);
    message.remove(u"created_at"_s);
    // QJsonValue() is a JSON null, so edited_at must be present and null for a message that was
    // not edited.
    const QJsonObject expected{
        {u"conversation_id"_s, Demo::HikeGroup}, {u"sender_id"_s, Demo::Bob},
        {u"sender_name"_s, u"Bob Li"_s},         {u"content"_s, u""_s},
        {u"content_type"_s, u"file"_s},          {u"media_url"_s, url},
        {u"media_name"_s, u"plan.pdf"_s},        {u"media_mime"_s, u"application/pdf"_s},
        {u"edited_at"_s, QJsonValue()},
    };
    QCOMPARE(message, expected);

    // The list shows a file as its marker and name, and the group moves to the top.
    const QJsonObject top = m_fixture.conversations(bob).first().toObject();
    // In the demo data Bob's first entry is his chat with Alice, so the group is on top because of
    // this post.
    QCOMPARE(top.value(u"id"_s).toString(), Demo::HikeGroup);
    QCOMPARE(top.value(u"last_message"_s).toString(), u"[文件] plan.pdf"_s);
    QCOMPARE(qint64(top.value(u"last_message_at"_s).toDouble()), createdAt);
}

void DevServerMessagesTest::postRejects_data()
{
    // "/UPLOAD" in a mediaUrl stands for the address of a file the test uploads first, "/BARE"
    // for its short form ("/uploads/<id>").
    QTest::addColumn<QJsonObject>("body");
    // Leaves out the content, which media may do (see mediaMayComeWithoutCaption()). That makes
    // the URL the one thing wrong in the rows built with it.
    const auto media = [](const QString &url) {
        return QJsonObject{{u"contentType"_s, u"image"_s}, {u"mediaUrl"_s, url}};
    };
    const auto text = [](const QJsonValue &content) {
        return QJsonObject{{u"content"_s, content}, {u"contentType"_s, u"text"_s}};
    };
    // Text made up of spaces, tabs and line breaks counts as no text at all.
    QTest::newRow("blank text") << text(u" \n\t "_s);
    QTest::newRow("no content") << QJsonObject{{u"contentType"_s, u"text"_s}};
    QTest::newRow("content not text") << text(42);
    QTest::newRow("too long") << text(QString(20001, u'x'));
    QTest::newRow("unknown type") << QJsonObject{{u"content"_s, u"x"_s},
                                                 {u"contentType"_s, u"video"_s}};
    QTest::newRow("image without url")
        << QJsonObject{{u"content"_s, u""_s}, {u"contentType"_s, u"image"_s}};
    QTest::newRow("image with script url")
        << QJsonObject{{u"contentType"_s, u"image"_s}, {u"mediaUrl"_s, u"javascript:alert(1)"_s}};
    QTest::newRow("audio with protocol-relative url")
        << QJsonObject{{u"contentType"_s, u"audio"_s}, {u"mediaUrl"_s, u"//evil.example/a"_s}};
    QTest::newRow("picture on another host") << media(u"https://cdn.example/a.png"_s);
    QTest::newRow("local file") << media(u"file:///etc/passwd"_s);
    // The path is that of a real upload, yet an address with a scheme and host is refused: media
    // has to be named by its path on the server.
    QTest::newRow("this server, absolute") << media(u"http://127.0.0.1:1/UPLOAD"_s);
    // This has the shape of an upload address but an id that was not handed out, so matching the
    // pattern is not enough to be accepted.
    QTest::newRow("upload never issued")
        << media(u"/uploads/0123456789abcdef0123456789abcdef/a.png"_s);
    // Begins with a complete, real upload address. A check that looked just at the start of the
    // text would let this row through, and likewise the query and backslash rows.
    QTest::newRow("path beyond the name") << media(u"/UPLOAD/../../api/users"_s);
    QTest::newRow("dot-dot as the name") << media(u"/BARE/.."_s);
    QTest::newRow("query") << media(u"/UPLOAD?x=1"_s);
    QTest::newRow("backslash") << media(u"/UPLOAD\\..\\x"_s);
    QTest::newRow("media name not text") << QJsonObject{
        {u"contentType"_s, u"file"_s}, {u"mediaUrl"_s, u"/uploads/a/b"_s}, {u"mediaName"_s, 3}};
}

void DevServerMessagesTest::postRejects()
{
    QFETCH(QJsonObject, body);
    const QString alice = m_fixture.login(Demo::AlicePhone);
    QString url = body.value(u"mediaUrl"_s).toString();
    // The comparison is case-sensitive, so ordinary "/uploads/..." rows do not match and are sent
    // as they stand.
    if (url.contains(u"UPLOAD"_s) || url.contains(u"BARE"_s)) {
        const QString uploaded = m_fixture.uploadFile(alice);
        QVERIFY(!uploaded.isEmpty());
        // section() with fields 0 to 2 cuts the name off: "/uploads/ID/a.png" splits into "",
        // "uploads", "ID" and "a.png", and the first three joined again give "/uploads/ID". The
        // empty field 0 is the text before the leading slash.
        url.replace(u"/UPLOAD"_s, uploaded).replace(u"/BARE"_s, uploaded.section(u'/', 0, 2));
        body.insert(u"mediaUrl"_s, url);
    }
    const HttpResult result = m_fixture.http().post(
        u"/api/conversations/%1/messages"_s.arg(Demo::AliceCarolChat), body, alice);
    QCOMPARE(result.status, 400);
    QVERIFY(!result.error().isEmpty());
    // The chat still has its 4 demo messages, so nothing was stored before the refusal.
    QCOMPARE(m_fixture.messages(alice, Demo::AliceCarolChat, u"limit=50"_s).size(), 4);
}

void DevServerMessagesTest::mediaMayComeWithoutCaption_data()
{
    QTest::addColumn<QJsonValue>("content"); // undefined: left out
    // Undefined stands for a key that is absent from the body, while QJsonValue() in the next row
    // is an explicit null. The server has to treat both alike.
    QTest::newRow("no content") << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("null content") << QJsonValue();
}

void DevServerMessagesTest::mediaMayComeWithoutCaption()
{
    QFETCH(QJsonValue, content);
    const QString alice = m_fixture.login(Demo::AlicePhone);
    QJsonObject body{{u"contentType"_s, u"image"_s}, {u"mediaUrl"_s, m_fixture.uploadFile(alice)}};
    if (!content.isUndefined())
        body.insert(u"content"_s, content);
    const HttpResult result = m_fixture.http().post(
        u"/api/conversations/%1/messages"_s.arg(Demo::AliceCarolChat), body, alice);
    QCOMPARE(result.status, 201);
    const QJsonValue caption = result.body.value(u"message"_s).toObject().value(u"content"_s);
    // Readers get an empty string and not a null, both in this answer and in the stored message
    // read back below.
    QCOMPARE(caption, QJsonValue(u""_s));
    const QJsonArray stored = m_fixture.messages(alice, Demo::AliceCarolChat, u"limit=1"_s);
    QCOMPARE(stored.first().toObject().value(u"content"_s), QJsonValue(u""_s));
}

void DevServerMessagesTest::messageReachesEveryConnectionOfEveryMember()
{
    const QString alice = m_fixture.login(Demo::AlicePhone);
    const QString bob = m_fixture.login(Demo::BobPhone);
    const QString carol = m_fixture.login(Demo::CarolPhone);
    RecordingSocket alicePhone(m_fixture.wsUrl(alice));
    RecordingSocket aliceLaptop(m_fixture.wsUrl(alice));
    RecordingSocket bobSocket(m_fixture.wsUrl(bob));
    RecordingSocket carolSocket(m_fixture.wsUrl(carol));
    // Posting before all four are connected could let a late one miss the event, or let Carol's
    // silence prove nothing.
    for (RecordingSocket *socket : {&alicePhone, &aliceLaptop, &bobSocket, &carolSocket})
        QVERIFY(!socket->waitConnected().isEmpty());

    // Markup characters and non-ASCII text are used on purpose: they must come through the event
    // and the list preview unaltered.
    const QJsonObject sent =
        m_fixture.postText(alice, Demo::AliceBobChat, u"**bold** plan: 周六见"_s);
    QVERIFY(!sent.isEmpty());
    // The sender's own connections get it too, identical to the REST answer.
    for (RecordingSocket *socket : {&alicePhone, &aliceLaptop, &bobSocket}) {
        const auto event = socket->waitForFrame(u"message"_s);
        QVERIFY(event);
        QCOMPARE(event->value(u"message"_s).toObject(), sent);
    }
    // Carol is connected but not in this chat. The sync() precedes the check so that an event on
    // its way to her would be noticed.
    QVERIFY(carolSocket.sync());
    QVERIFY(carolSocket.framesOfType(u"message"_s).isEmpty());
    QCOMPARE(m_fixture.conversations(bob).first().toObject().value(u"last_message"_s).toString(),
             u"**bold** plan: 周六见"_s);
}

void DevServerMessagesTest::pagingWithBeforeAndAfter()
{
    const QString alice = m_fixture.login(Demo::AlicePhone);
    // A new group holds no other messages, so ids[i] belongs to "m" followed by i and the pages
    // below can be written out exactly.
    const QString chat = m_fixture.createGroup(alice, u"Paging"_s, {Demo::Bob});
    QVERIFY(!chat.isEmpty());
    // Posted back to back, several share a millisecond: insertion order still decides.
    QStringList ids;
    for (int i = 0; i < 8; ++i)
        ids.append(m_fixture.postText(alice, chat, u"m%1"_s.arg(i)).value(u"id"_s).toString());
    // A failed post yields an empty object and so an empty id. Checking once here keeps such a gap
    // from showing up as a puzzling page further down.
    QVERIFY(!ids.contains(QString()));
    const auto page = [&](const QString &query) {
        return valuesOf(m_fixture.messages(alice, chat, query), u"content"_s);
    };
    // Without an anchor a page holds the newest messages, listed oldest first.
    QCOMPARE(page(u"limit=3"_s), (QStringList{u"m5"_s, u"m6"_s, u"m7"_s}));
    // The anchor itself is left out, and the page is the one right next to it: before m5 come m2
    // to m4, not the oldest three.
    QCOMPARE(page(u"limit=3&before="_s + ids[5]), (QStringList{u"m2"_s, u"m3"_s, u"m4"_s}));
    QCOMPARE(page(u"limit=3&before="_s + ids[2]), (QStringList{u"m0"_s, u"m1"_s}));
    QCOMPARE(page(u"limit=3&before="_s + ids[0]), QStringList());
    // In the other direction the page also starts next to the anchor: after m3 come m4 and m5, not
    // the newest two. A client can walk forward this way without skipping any.
    QCOMPARE(page(u"limit=2&after="_s + ids[3]), (QStringList{u"m4"_s, u"m5"_s}));
    QCOMPARE(page(u"limit=200&after="_s + ids[5]), (QStringList{u"m6"_s, u"m7"_s}));
    QCOMPARE(page(u"limit=5&after="_s + ids[7]), QStringList());
    // Both: the oldest messages between the two.
    QCOMPARE(page(u"limit=2&before=%1&after=%2"_s.arg(ids[6], ids[1])),
             (QStringList{u"m2"_s, u"m3"_s}));

    // A deleted message is left out, yet still marks its place as an anchor.
    QCOMPARE(m_fixture.http().del(u"/api/messages/"_s + ids[4], alice).status, 200);
    // The limit counts the messages that are returned. With m4 gone the page reaches back to m2
    // and still holds three.
    QCOMPARE(page(u"limit=3&before="_s + ids[6]), (QStringList{u"m2"_s, u"m3"_s, u"m5"_s}));
    // A client may hold the id of a message that was deleted since, and paging from it has to go
    // on working in both directions.
    QCOMPARE(page(u"limit=2&after="_s + ids[4]), (QStringList{u"m5"_s, u"m6"_s}));
    QCOMPARE(page(u"limit=3&before="_s + ids[4]), (QStringList{u"m1"_s, u"m2"_s, u"m3"_s}));
}

void DevServerMessagesTest::pagingRejectsForeignAnchors_data()
{
    QTest::addColumn<QString>("query");
    QTest::newRow("unknown before") << u"limit=5&before=nope"_s;
    QTest::newRow("unknown after") << u"limit=5&after=nope"_s;
    // An anchor that is given but empty is an error; it is not treated as if it had been left out.
    QTest::newRow("empty before") << u"limit=5&before="_s;
    // Stands for the id of a real message in another chat of Alice's, posted by the test itself
    // because the rows are built before the server runs.
    QTest::newRow("anchor from another conversation") << u"limit=5&before=%OTHER%"_s;
}

void DevServerMessagesTest::pagingRejectsForeignAnchors()
{
    QFETCH(QString, query);
    const QString alice = m_fixture.login(Demo::AlicePhone);
    const QJsonObject other = m_fixture.postText(alice, Demo::AliceCarolChat, u"elsewhere"_s);
    query.replace(u"%OTHER%"_s, other.value(u"id"_s).toString());
    const HttpResult result = m_fixture.http().get(
        u"/api/conversations/%1/messages?%2"_s.arg(Demo::AliceBobChat, query), alice);
    QCOMPARE(result.status, 400);
    // The text is the same for an id that exists elsewhere and one that does not exist, even
    // though Alice could read the other chat.
    QCOMPARE(result.error(), u"Unknown message id"_s);
}

void DevServerMessagesTest::limitIsClamped_data()
{
    // Where an upper bound or default is tested, one message more than expected is posted: 201 for
    // a page of 200, 51 for one of 50. With no surplus, a missing bound would go unseen.
    QTest::addColumn<int>("messageCount");
    QTest::addColumn<QString>("limit");
    QTest::addColumn<int>("count");
    // Zero and negative values are raised to 1; they give neither an empty page nor the default of
    // 50.
    QTest::newRow("zero") << 3 << u"0"_s << 1;
    QTest::newRow("negative") << 3 << u"-4"_s << 1;
    QTest::newRow("within") << 9 << u"7"_s << 7;
    QTest::newRow("above maximum") << 201 << u"1000"_s << 200;
    QTest::newRow("not a number") << 51 << u"many"_s << 50;
    // A null QString means that the parameter is left out of the request. It has to give the same
    // 50 as a value that is not a number.
    QTest::newRow("missing") << 51 << QString() << 50;
}

void DevServerMessagesTest::limitIsClamped()
{
    QFETCH(int, messageCount);
    QFETCH(QString, limit);
    QFETCH(int, count);
    const QString alice = m_fixture.login(Demo::AlicePhone);
    // An empty member list is accepted for a group, which leaves Alice alone in it.
    const QString chat = m_fixture.createGroup(alice, u"Busy"_s, {});
    for (int i = 0; i < messageCount; ++i)
        QVERIFY(!m_fixture.postText(alice, chat, QString::number(i)).isEmpty());
    const QString query = limit.isNull() ? QString() : u"limit="_s + limit;
    const QJsonArray page = m_fixture.messages(alice, chat, query);
    QCOMPARE(page.size(), count);
    // Always the newest ones, oldest first.
    QCOMPARE(page.last().toObject().value(u"content"_s).toString(),
             QString::number(messageCount - 1));
    // The contents are the numbers 0 to messageCount - 1. With 9 posted and 7 returned, the page
    // runs from "2" to "8", and 9 - 7 gives that first one.
    QCOMPARE(page.first().toObject().value(u"content"_s).toString(),
             QString::number(messageCount - count));
}

void DevServerMessagesTest::editAndDeleteBySenderOnly()
{
    const QString alice = m_fixture.login(Demo::AlicePhone);
    const QString bob = m_fixture.login(Demo::BobPhone);
    RecordingSocket bobSocket(m_fixture.wsUrl(bob));
    RecordingSocket aliceSocket(m_fixture.wsUrl(alice));
    QVERIFY(!bobSocket.waitConnected().isEmpty());
    QVERIFY(!aliceSocket.waitConnected().isEmpty());
    const QString id =
        m_fixture.postText(alice, Demo::AliceBobChat, u"draft"_s).value(u"id"_s).toString();
    const QString path = u"/api/messages/"_s + id;

    // Another member may neither edit nor delete it.
    QCOMPARE(m_fixture.http().put(path, {{u"content"_s, u"hijacked"_s}}, bob).status, 403);
    QCOMPARE(m_fixture.http().del(path, bob).status, 403);
    // The sender is held to the same rule as for a new text: blank content is refused.
    QCOMPARE(m_fixture.http().put(path, {{u"content"_s, u"  "_s}}, alice).status, 400);

    const HttpResult edited = m_fixture.http().put(path, {{u"content"_s, u"final"_s}}, alice);
    QCOMPARE(edited.status, 200);
    QCOMPARE(edited.body, (QJsonObject{{u"ok"_s, true}}));
    for (RecordingSocket *socket : {&bobSocket, &aliceSocket}) {
        auto notice = waitForNotice(*socket, u"_updated"_s);
        QVERIFY(notice);
        QVERIFY(notice->value(u"edited_at"_s).isDouble());
        // The time differs on each run, so its type is checked and it is taken out before the
        // exact comparison. The notice is a partial message: it has the new content but no sender
        // or created_at, so a receiver has to merge it into the message it already holds.
        notice->remove(u"edited_at"_s);
        QCOMPARE(*notice, (QJsonObject{{u"_updated"_s, true},
                                       {u"id"_s, id},
                                       {u"conversation_id"_s, Demo::AliceBobChat},
                                       {u"content"_s, u"final"_s}}));
    }
    // Read as Bob, which shows that the edit is stored and visible to the other member, not merely
    // announced.
    const QJsonObject stored =
        m_fixture.messages(bob, Demo::AliceBobChat, u"limit=1"_s)[0].toObject();
    QCOMPARE(stored.value(u"content"_s).toString(), u"final"_s);
    QVERIFY(stored.value(u"edited_at"_s).isDouble());

    QCOMPARE(m_fixture.http().del(path, alice).status, 200);
    for (RecordingSocket *socket : {&bobSocket, &aliceSocket}) {
        // By now each socket has recorded the original post and the edit as "message" events too,
        // so the wait has to go by the marker and not by the type.
        const auto notice = waitForNotice(*socket, u"_deleted"_s);
        QVERIFY(notice);
        // The notice for a deletion names the message without repeating its content.
        QCOMPARE(*notice, (QJsonObject{{u"_deleted"_s, true},
                                       {u"id"_s, id},
                                       {u"conversation_id"_s, Demo::AliceBobChat}}));
    }
    QVERIFY(!valuesOf(m_fixture.messages(alice, Demo::AliceBobChat, u"limit=50"_s), u"id"_s)
                 .contains(id));
    // Gone for good: no second delete, no edit, and the list preview falls back.
    QCOMPARE(m_fixture.http().del(path, alice).status, 404);
    QCOMPARE(m_fixture.http().put(path, {{u"content"_s, u"again"_s}}, alice).status, 404);
    // The preview is that of the newest message left in the chat, which is still first in the list
    // after the deletion.
    QCOMPARE(m_fixture.conversations(alice).first().toObject().value(u"last_message"_s).toString(),
             u"Sure, see you at the usual place ☕"_s);
}

void DevServerMessagesTest::storedTextsHaveLimits_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("status");
    // Limits are inclusive, so the tested lengths are the limit itself and one more. Accepted
    // values give 200 when they update a user and 201 when they create a message.
    QTest::newRow("display name at the limit") << u"displayName"_s << 64 << 200;
    QTest::newRow("display name over it") << u"displayName"_s << 65 << 400;
    QTest::newRow("avatar at the limit") << u"avatarUrl"_s << 2048 << 200;
    QTest::newRow("avatar over it") << u"avatarUrl"_s << 2049 << 400;
    QTest::newRow("media url over the limit") << u"mediaUrl"_s << 2049 << 400;
    QTest::newRow("media name at the limit") << u"mediaName"_s << 255 << 201;
    QTest::newRow("media name over it") << u"mediaName"_s << 256 << 400;
    QTest::newRow("media type over the limit") << u"mediaMime"_s << 256 << 400;
}

void DevServerMessagesTest::storedTextsHaveLimits()
{
    QFETCH(QString, member);
    QFETCH(int, length);
    QFETCH(int, status);
    const QString alice = m_fixture.login(Demo::AlicePhone);
    // URLs stay addresses of a real upload at any length: the name part is only for people.
    const QString upload = m_fixture.uploadFile(alice).section(u'/', 0, 2) + u'/';
    const QString value = member.endsWith(u"Url"_s) ? upload + QString(length - upload.size(), u'a')
                                                    : QString(length, u'n');
    HttpResult result;
    if (member == u"displayName"_s || member == u"avatarUrl"_s) {
        result = m_fixture.http().put(u"/api/users/"_s + Demo::Alice, {{member, value}}, alice);
    } else {
        // Valid as it stands, so a refusal can be put down to the member under test. insert()
        // replaces mediaUrl when that is the member and adds the others.
        QJsonObject body{{u"content"_s, u""_s},
                         {u"contentType"_s, u"file"_s},
                         {u"mediaUrl"_s, QString(upload + u"b"_s)}};
        body.insert(member, value);
        result = m_fixture.http().post(
            u"/api/conversations/%1/messages"_s.arg(Demo::AliceCarolChat), body, alice);
    }
    QCOMPARE(result.status, status);
    if (status == 400)
        QCOMPARE(result.error(), u"%1 must be at most %2 characters"_s.arg(member).arg(length - 1));
}

// A 201 means stored: killing the server (no shutdown at all) right after the answers loses
// none of them, and the server started again on the same folder and port takes the same token.
void DevServerMessagesTest::answeredMessagesSurviveAKill()
{
    const QString bob = m_fixture.login(Demo::BobPhone);
    QStringList answered;
    for (int i = 0; i < 30; ++i) {
        const QJsonObject message =
            m_fixture.postText(bob, Demo::HikeGroup, u"before the crash %1"_s.arg(i));
        // Each post must have been answered with an id before the kill, since the promise covers
        // just the messages that were answered.
        QVERIFY(!message.value(u"id"_s).toString().isEmpty());
        answered.append(message.value(u"id"_s).toString());
    }

    m_fixture.process().kill();
    QString error;
    QVERIFY2(m_fixture.process().restart(&error), qPrintable(error));

    const QStringList stored =
        valuesOf(m_fixture.messages(bob, Demo::HikeGroup, u"limit=200"_s), u"id"_s);
    // The 30 posts are the newest in the group, so they must be the tail of the page and in the
    // order they were answered. This catches lost messages and ones reordered by the restart.
    QCOMPARE(stored.mid(stored.size() - answered.size()), answered);
    // A set drops duplicates, so equal sizes mean that no message was stored twice.
    QCOMPARE(QSet<QString>(stored.cbegin(), stored.cend()).size(), stored.size());
}

// A QCoreApplication is enough here: the tests need an event loop for sockets and timers but no
// display. The .moc include belongs to the Q_OBJECT class defined in this .cpp file.
QTEST_GUILESS_MAIN(DevServerMessagesTest)
#include "tst_devserver_messages.moc"
