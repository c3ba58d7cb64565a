// Path handling of the REST router through the real HTTP stack, with the server in-process so
// the test can create an account whose id needs percent-encoding.
#include "dev_server.h"
#include "security/password_hasher.h"
#include "storage/database.h"
#include "storage/user_repository.h"
#include "test_clients.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class DevServerRoutingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void encodedIdsAreDecodedPerSegment_data();
    void encodedIdsAreDecodedPerSegment();
};

void DevServerRoutingTest::encodedIdsAreDecodedPerSegment_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");
    // The id is "ü x/1": a space, a slash and a non-ASCII letter.
    QTest::newRow("fully encoded") << QByteArray("/api/users/%C3%BC%20x%2F1") << 200 << QString();
    QTest::newRow("lowercase escapes")
        << QByteArray("/api/users/%c3%bc%20x%2f1") << 200 << QString();
    // A literal "/" splits the path, so this is a longer, unknown route.
    QTest::newRow("literal slash")
        << QByteArray("/api/users/%C3%BC%20x/1") << 404 << u"Not found"_s;
    QTest::newRow("other id") << QByteArray("/api/users/%C3%BC%20x%2F2") << 404
                              << u"User not found"_s;
}

void DevServerRoutingTest::encodedIdsAreDecodedPerSegment()
{
    QFETCH(QByteArray, target);
    QFETCH(int, status);
    QFETCH(QString, error);

    QTemporaryDir dir;
    Database database(dir.filePath(u"mivo.sqlite"_s));
    QString openError;
    QVERIFY2(database.open(&openError), qPrintable(openError));
    const PasswordHasher hasher(10);
    UserRepository users(database.connection());
    const QString id = u"ü x/1"_s;
    QCOMPARE(
        users.create({id, u"+1"_s, u"555"_s, u"Odd Id"_s, u"member"_s, hasher.hash(u"secret1"_s)}),
        UserRepository::CreateResult::Created);

    DevServer server(database, hasher);
    const quint16 port = server.listen(QHostAddress::LocalHost, 0);
    QVERIFY(port != 0);
    HttpClient http(QUrl(u"http://127.0.0.1:%1"_s.arg(port)));
    const QString token = http.login(u"+1"_s, u"555"_s, u"secret1"_s);
    QVERIFY(!token.isEmpty());

    const HttpResult result =
        rawHttpRequest(port, "PUT", target, token, R"({"displayName":"Renamed"})");
    QCOMPARE(result.status, status);
    if (status == 200) {
        QCOMPARE(result.body.value(u"user"_s).toObject().value(u"id"_s).toString(), id);
        QCOMPARE(users.findById(id)->displayName, u"Renamed"_s);
    } else {
        QCOMPARE(result.error(), error);
        QCOMPARE(users.findById(id)->displayName, u"Odd Id"_s);
    }
}

QTEST_GUILESS_MAIN(DevServerRoutingTest)
#include "tst_devserver_routing.moc"
