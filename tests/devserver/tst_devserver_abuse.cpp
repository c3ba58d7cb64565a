// A client that misbehaves, on purpose or not, must not wear the server down for everyone
// else: password guessing, slow password checks, realtime peers that stop reading or vanish.
// Against a freshly started server per test.
#include "server_fixture.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QTcpSocket>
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

// A realtime client that opens its connection and then neither reads nor answers anything, like
// a device that lost its network without closing, or a client stuck in a loop.
class MuteWebSocket
{
public:
    MuteWebSocket(quint16 port, const QString &token)
    {
        // Qt keeps no more than this unread, so the rest stays in the kernel's buffers.
        m_socket.setReadBufferSize(1);
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        // A small window, so the kernel holds little for it and the test posts less.
        if (m_socket.waitForConnected(WaitTimeoutMs))
            m_socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
        m_socket.write("GET /ws?token=" + QUrl::toPercentEncoding(token) +
                       " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                       "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                       "Sec-WebSocket-Key: bXV0ZSBjbGllbnQga2V5IQ==\r\n"
                       "Sec-WebSocket-Version: 13\r\n\r\n");
    }

private:
    QTcpSocket m_socket;
};

bool hasPresence(const RecordingSocket &socket, const QString &userId, const QString &status)
{
    const auto events = socket.framesOfType(u"presence"_s);
    return std::any_of(events.cbegin(), events.cend(), [&](const QJsonObject &event) {
        return event.value(u"userId"_s) == userId && event.value(u"status"_s) == status;
    });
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
    void silentConnectionsAreClosed();
    void peerThatStopsReadingIsClosed();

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
    // Enough rounds that a check takes well over the head start below, even on a fast machine
    // (with fewer, a check could end before the other request was asked).
    QVERIFY(start({{u"MIVO_DEVSERVER_PBKDF2_ITERATIONS"_s, u"300000"_s}}));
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

void DevServerAbuseTest::silentConnectionsAreClosed()
{
    QVERIFY(start({}, {u"--idle-timeout"_s, u"600"_s}));
    RecordingSocket alice(m_fixture.wsUrl(m_fixture.login(Demo::AlicePhone)));
    QVERIFY(!alice.waitConnected().isEmpty());
    const QString bobToken = m_fixture.login(Demo::BobPhone);
    MuteWebSocket bob(m_fixture.process().port(), bobToken);
    QTRY_VERIFY_WITH_TIMEOUT(hasPresence(alice, Demo::Bob, u"online"_s), 5000);
    const QJsonArray devices =
        m_fixture.http().get(u"/api/auth/devices"_s, bobToken).body.value(u"devices"_s).toArray();
    QCOMPARE(devices.size(), 1);

    // Bob answers no ping: his contacts see him go offline, his device is gone.
    QTRY_VERIFY_WITH_TIMEOUT(hasPresence(alice, Demo::Bob, u"offline"_s), 5000);
    const HttpResult after = m_fixture.http().get(u"/api/auth/devices"_s, bobToken);
    QCOMPARE(after.body.value(u"devices"_s).toArray().size(), 0);
    // Like a device that dropped off, it can still be signed out from elsewhere.
    const QString deviceId = devices.first().toObject().value(u"id"_s).toString();
    QCOMPARE(m_fixture.http().del(u"/api/auth/devices/"_s + deviceId, bobToken).status, 200);
    QCOMPARE(m_fixture.http().get(u"/api/auth/me"_s, bobToken).status, 401);
    // Alice's client answers the pings by itself and stays, well past the timeout.
    QTest::qWait(1200);
    QVERIFY(alice.sync());
    QVERIFY(alice.isOpen());
}

void DevServerAbuseTest::peerThatStopsReadingIsClosed()
{
    QVERIFY(start({{u"MIVO_DEVSERVER_UNSENT_LIMIT"_s, u"65536"_s}}));
    const QString aliceToken = m_fixture.login(Demo::AlicePhone);
    RecordingSocket alice(m_fixture.wsUrl(aliceToken));
    QVERIFY(!alice.waitConnected().isEmpty());
    MuteWebSocket bob(m_fixture.process().port(), m_fixture.login(Demo::BobPhone));
    QTRY_VERIFY_WITH_TIMEOUT(hasPresence(alice, Demo::Bob, u"online"_s), 5000);

    // Every message is pushed to Bob, who reads none: once the kernel's buffers are full, the
    // server's own backlog grows until it gives up on him.
    const QString big(20000, u'\u4e2d'); // three bytes each on the wire
    int posted = 0;
    while (!hasPresence(alice, Demo::Bob, u"offline"_s) && posted < 2000) {
        QVERIFY(!m_fixture.postText(aliceToken, Demo::AliceBobChat, big).isEmpty());
        ++posted;
    }
    qInfo("%d messages posted", posted);
    QVERIFY(hasPresence(alice, Demo::Bob, u"offline"_s));
    // Alice, who reads, is still served.
    QVERIFY(!m_fixture.postText(aliceToken, Demo::AliceBobChat, u"still here"_s).isEmpty());
    QVERIFY(alice.sync());
    QVERIFY(alice.isOpen());
}

QTEST_MAIN(DevServerAbuseTest)
#include "tst_devserver_abuse.moc"
