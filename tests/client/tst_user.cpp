// Decoding and writing the user record.
#include "api_errors.h"
#include "user.h"

#include <QJsonDocument>
#include <QTest>

using namespace mivo;

namespace {
// Text that does not parse gives an empty object here, not an error, so a mistyped literal shows
// up later as a record rejected for its missing id.
QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}
} // namespace

class TestUser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decodes_data();
    void decodes();
    void rejects_data();
    void rejects();
    void writesSevenMembersInOrder();
    void readsBackWhatItWrites();
};

void TestUser::decodes_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QString>("countryCode");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("avatarUrl"); // "<none>" when absent

    QTest::newRow("snake case only")
        << QByteArray(R"({"id":"1","display_name":"Ann","country_code":"+1","avatar_url":"/a"})")
        << "Ann"
        << "+1"
        << "member"
        << "/a";
    // With both spellings present the camel-case one decides, so the result is "A" and "B" is
    // ignored.
    QTest::newRow("camel wins over snake")
        << QByteArray(R"({"id":"1","displayName":"A","display_name":"B"})") << "A"
        << ""
        << "member"
        << "<none>";
    // A null counts as absent, so decoding goes on to the snake-case key and finds "B".
    QTest::newRow("null camel falls back")
        << QByteArray(R"({"id":"1","displayName":null,"display_name":"B"})") << "B"
        << ""
        << "member"
        << "<none>";
    QTest::newRow("minimal") << QByteArray(R"({"id":"1"})") << ""
                             << ""
                             << "member"
                             << "<none>";
    QTest::newRow("role and extra keys") << QByteArray(R"({"id":"1","role":"bot","extra":5})") << ""
                                         << ""
                                         << "bot"
                                         << "<none>";
    // The number 7 would be rejected if it were read, but the camel-case text is found first and
    // the fallback's type never matters. The rejecting row with owner_id 3 is the counterpart:
    // there the fallback is the only value.
    QTest::newRow("wrong-typed fallback unused")
        << QByteArray(R"({"id":"1","displayName":"A","display_name":7})") << "A"
        << ""
        << "member"
        << "<none>";
}

void TestUser::decodes()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, displayName);
    QFETCH(QString, countryCode);
    QFETCH(QString, role);
    QFETCH(QString, avatarUrl);

    const User user = User::fromJson(QJsonDocument::fromJson(json).object());
    QCOMPARE(user.displayName, displayName);
    QCOMPARE(user.countryCode, countryCode);
    QCOMPARE(user.role, role);
    // An absent avatar becomes the marker text, so that it cannot pass for an avatar that is
    // present but empty.
    QCOMPARE(user.avatarUrl.value_or(QStringLiteral("<none>")), avatarUrl);
}

void TestUser::rejects_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("no id") << QByteArray(R"({"phone":"1"})");
    QTest::newRow("null id") << QByteArray(R"({"id":null})");
    QTest::newRow("numeric id") << QByteArray(R"({"id":1})");
    // Numbers are not turned into text: 138 is refused although "138" would be a valid phone.
    QTest::newRow("numeric phone") << QByteArray(R"({"id":"1","phone":138})");
    QTest::newRow("object avatar") << QByteArray(R"({"id":"1","avatarUrl":{}})");
    QTest::newRow("wrong-typed fallback used") << QByteArray(R"({"id":"1","owner_id":3})");
}

void TestUser::rejects()
{
    QFETCH(QByteArray, json);
    QVERIFY_THROWS_EXCEPTION(DecodeError, User::fromJson(QJsonDocument::fromJson(json).object()));
}

void TestUser::writesSevenMembersInOrder()
{
    User user;
    user.id = QStringLiteral("u1");
    user.phone = QStringLiteral("138");
    // The comparison is on bytes, so it fixes the member order, the compact form without spaces,
    // and null rather than omission for an unset avatar and owner.
    QCOMPARE(user.toJson(),
             QByteArray(R"({"id":"u1","countryCode":"","phone":"138","displayName":"",)"
                        R"("avatarUrl":null,"role":"member","ownerId":null})"));
}

void TestUser::readsBackWhatItWrites()
{
    // The input uses snake case while toJson() writes camel case, so the round trip covers both
    // spellings. All seven members differ from their defaults, role included, so one dropped on
    // the way would come back changed.
    const User user = User::fromJson(object(
        R"({"id":"u1","country_code":"+81","phone":"9","display_name":"名前","avatar_url":"/x.png","role":"admin","owner_id":"o"})"));
    QCOMPARE(User::fromJson(QJsonDocument::fromJson(user.toJson()).object()), user);
}

QTEST_GUILESS_MAIN(TestUser)
#include "tst_user.moc"
