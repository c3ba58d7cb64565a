// A client that misbehaves, on purpose or not, must not wear the server down for everyone
// else: password guessing, slow password checks. Against a freshly started server per test.
#include "server_fixture.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QJsonObject credentials(const QString &phone, const QString &password)
{
    return {{u"countryCode"_s, Demo::CountryCode}, {u"phone"_s, phone}, {u"password"_s, password}};
}

QNetworkReply *startLogin(QNetworkAccessManager &network, const QUrl &url, const QString &phone)
{
    QNetworkRequest request(url.resolved(QUrl(u"/api/auth/login"_s)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    return network.post(request, QJsonDocument(credentials(phone, Demo::Password)).toJson());
}

} // namespace

class DevServerAbuseTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();

    void passwordChecksDoNotHoldUpOtherRequests();
    void failedLoginsBackOffPerPhone_data();
    void failedLoginsBackOffPerPhone();
    void failedLoginsBackOffPerAddress();

private:
    bool start(const QList<std::pair<QString, QString>> &environment = {},
               const QStringList &arguments = {});

    ServerFixture m_fixture;
};

bool DevServerAbuseTest::start(const QList<std::pair<QString, QString>> &environment,
                               const QStringList &arguments)
{
    QString error;
    if (!m_fixture.start(&error, environment, arguments)) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    return true;
}

void DevServerAbuseTest::cleanup()
{
    QVERIFY(m_fixture.finish());
}

void DevServerAbuseTest::passwordChecksDoNotHoldUpOtherRequests()
{
    // Enough rounds that a check takes a noticeable while even on a fast machine.
    QVERIFY(start({{u"MIVO_DEVSERVER_PBKDF2_ITERATIONS"_s, u"30000"_s}}));
    QNetworkAccessManager network;
    const QUrl base = m_fixture.process().url(QString());
    QList<QNetworkReply *> logins;
    for (const QString &phone : {Demo::AlicePhone, Demo::BobPhone, Demo::CarolPhone})
        logins.append(startLogin(network, base, phone));
    // Give the sign-ins a head start so they reach the server before the next request.
    QTest::qWait(100);

    QNetworkReply *other = network.get(QNetworkRequest(base.resolved(QUrl(u"/api/nothing"_s))));
    QTRY_VERIFY_WITH_TIMEOUT(other->isFinished(), 10000);
    QCOMPARE(other->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
    int doneBefore = 0;
    for (QNetworkReply *login : logins)
        doneBefore += login->isFinished() ? 1 : 0;
    QCOMPARE(doneBefore, 0);

    for (QNetworkReply *login : logins) {
        QTRY_VERIFY_WITH_TIMEOUT(login->isFinished(), 30000);
        QCOMPARE(login->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    }
    qDeleteAll(logins);
    delete other;
}

void DevServerAbuseTest::failedLoginsBackOffPerPhone_data()
{
    QTest::addColumn<QString>("phone");
    // The answers must not tell whether a number has an account.
    QTest::newRow("account") << Demo::AlicePhone;
    QTest::newRow("no account") << u"13899999999"_s;
}

void DevServerAbuseTest::failedLoginsBackOffPerPhone()
{
    QFETCH(QString, phone);
    QVERIFY(start());
    HttpClient &http = m_fixture.http();

    for (int i = 0; i < 5; ++i) {
        const HttpResult wrong = http.post(u"/api/auth/login"_s, credentials(phone, u"guess"_s));
        QCOMPARE(wrong.status, 401);
    }
    // Even the right password waits now, or the wait would tell it apart.
    const HttpResult held = http.post(u"/api/auth/login"_s, credentials(phone, Demo::Password));
    QCOMPARE(held.status, 429);
    QCOMPARE(held.error(), u"Too many failed attempts. Try again in 1 second."_s);
    QCOMPARE(held.header("Retry-After"), QByteArray("1"));
    // Another number from the same address is not held back.
    QVERIFY(!m_fixture.login(Demo::BobPhone).isEmpty());

    QDeadlineTimer deadline(5000);
    HttpResult after;
    do {
        QTest::qWait(200);
        after = http.post(u"/api/auth/login"_s, credentials(phone, Demo::Password));
    } while (after.status == 429 && !deadline.hasExpired());
    QCOMPARE(after.status, phone == Demo::AlicePhone ? 200 : 401);
    if (phone == Demo::AlicePhone) {
        // Signing in wipes the slate: five more mistakes before the next wait.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(http.post(u"/api/auth/login"_s, credentials(phone, u"x"_s)).status, 401);
    }
}

void DevServerAbuseTest::failedLoginsBackOffPerAddress()
{
    QVERIFY(start());
    HttpClient &http = m_fixture.http();
    // One guess per number stays below every number's own limit.
    for (int i = 0; i < 20; ++i) {
        const QString phone = u"1390000%1"_s.arg(i, 4, 10, QChar(u'0'));
        QCOMPARE(http.post(u"/api/auth/login"_s, credentials(phone, u"guess"_s)).status, 401);
    }
    const HttpResult held =
        http.post(u"/api/auth/login"_s, credentials(Demo::AlicePhone, Demo::Password));
    QCOMPARE(held.status, 429);
    QVERIFY(held.error().startsWith(u"Too many failed attempts."_s));
}

QTEST_MAIN(DevServerAbuseTest)
#include "tst_devserver_abuse.moc"
