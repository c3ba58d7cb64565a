// The realtime WebSocket of the development server and the device list built on it.
#include "server_process.h"
#include "test_clients.h"

#include <QDateTime>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
const QString Cc = u"+86"_s;
const QString AlicePhone = u"13800000001"_s;
const QString BobPhone = u"13800000002"_s;
const QString DemoPassword = u"demo1234"_s;
} // namespace

class DevServerRealtimeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void connectedThenPingPong();
    void refusedTokensCloseWith4001_data();
    void refusedTokensCloseWith4001();
    void devicesListsLiveConnections();
    void kickClosesWith4003AndRevokesToken();
    void kickNeedsOwnLiveConnection();
    void shutdownWithOpenConnectionsIsClean();

private:
    QStringList deviceIds(const QString &token);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ServerProcess> m_server;
    std::unique_ptr<HttpClient> m_http;
};

void DevServerRealtimeTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_server = std::make_unique<ServerProcess>(m_dir->path());
    QString error;
    QVERIFY2(m_server->start(&error), qPrintable(error));
    m_http = std::make_unique<HttpClient>(m_server->url(QString()));
}

void DevServerRealtimeTest::cleanup()
{
    m_http.reset();
    const bool cleanExit = m_server && m_server->stop();
    m_server.reset();
    m_dir.reset();
    QVERIFY2(cleanExit, "server did not exit cleanly");
}

QStringList DevServerRealtimeTest::deviceIds(const QString &token)
{
    const HttpResult result = m_http->get(u"/api/auth/devices"_s, token);
    if (result.status != 200)
        return {u"<status %1>"_s.arg(result.status)};
    QStringList ids;
    for (const QJsonValue &device : result.body.value(u"devices"_s).toArray())
        ids.append(device.toObject().value(u"id"_s).toString());
    return ids;
}

void DevServerRealtimeTest::connectedThenPingPong()
{
    const QString token = m_http->login(Cc, AlicePhone, DemoPassword);
    RecordingSocket socket(m_server->wsUrl(token));
    const QString connectionId = socket.waitConnected();
    QVERIFY(!connectionId.isEmpty());
    QCOMPARE(socket.frames().first(),
             (QJsonObject{{u"type"_s, u"connected"_s}, {u"connectionId"_s, connectionId}}));

    // Frames that are not JSON objects, and unknown types, are ignored; the socket stays open.
    socket.sendText(u"not json"_s);
    socket.sendText(u"[1,2]"_s);
    socket.sendJson({{u"type"_s, u"mystery"_s}});
    const qsizetype before = socket.frames().size();
    socket.sendJson({{u"type"_s, u"ping"_s}});
    const auto pong = socket.waitForFrame(u"pong"_s, before);
    QVERIFY(pong);
    QCOMPARE(*pong, (QJsonObject{{u"type"_s, u"pong"_s}}));
    QVERIFY(socket.isOpen());
    QCOMPARE(socket.frames().size(), before + 1);
}

void DevServerRealtimeTest::refusedTokensCloseWith4001_data()
{
    QTest::addColumn<QString>("query");
    QTest::newRow("no token") << QString();
    QTest::newRow("empty token") << u"token="_s;
    QTest::newRow("unknown token") << u"token=AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"_s;
}

void DevServerRealtimeTest::refusedTokensCloseWith4001()
{
    QFETCH(QString, query);
    QUrl url(u"ws://127.0.0.1:%1/ws"_s.arg(m_server->port()));
    if (!query.isEmpty())
        url.setQuery(query);
    RecordingSocket socket(url);
    QVERIFY(socket.waitClosed());
    QCOMPARE(socket.closeCode(), 4001);
    QVERIFY(socket.frames().isEmpty());
}

void DevServerRealtimeTest::devicesListsLiveConnections()
{
    const QString phoneToken = m_http->login(Cc, AlicePhone, DemoPassword);
    const QString laptopToken = m_http->login(Cc, AlicePhone, DemoPassword);
    const QString bobToken = m_http->login(Cc, BobPhone, DemoPassword);
    QCOMPARE(deviceIds(phoneToken), QStringList());

    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    auto phone = std::make_unique<RecordingSocket>(m_server->wsUrl(phoneToken));
    const QString phoneId = phone->waitConnected();
    RecordingSocket laptop(m_server->wsUrl(laptopToken));
    const QString laptopId = laptop.waitConnected();
    RecordingSocket bob(m_server->wsUrl(bobToken));
    QVERIFY(!bob.waitConnected().isEmpty());
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    QVERIFY(!phoneId.isEmpty() && !laptopId.isEmpty() && phoneId != laptopId);

    // Any session of the account sees all its connections, oldest first; other accounts'
    // connections are not listed.
    const HttpResult result = m_http->get(u"/api/auth/devices"_s, laptopToken);
    QCOMPARE(result.status, 200);
    const QJsonArray devices = result.body.value(u"devices"_s).toArray();
    QCOMPARE(devices.size(), 2);
    QCOMPARE(devices[0].toObject().value(u"id"_s).toString(), phoneId);
    QCOMPARE(devices[1].toObject().value(u"id"_s).toString(), laptopId);
    for (const QJsonValue &device : devices) {
        const QJsonValue connectedAt = device.toObject().value(u"connectedAt"_s);
        QVERIFY(connectedAt.isDouble());
        QVERIFY(qint64(connectedAt.toDouble()) >= before - 1000);
        QVERIFY(qint64(connectedAt.toDouble()) <= after + 1000);
    }
    QCOMPARE(deviceIds(bobToken).size(), 1);

    // A connection that the client closes leaves the list.
    phone.reset();
    QVERIFY(QTest::qWaitFor([&] { return deviceIds(laptopToken) == QStringList{laptopId}; },
                            WaitTimeoutMs));
    QCOMPARE(m_http->get(u"/api/auth/devices"_s).status, 401);
}

void DevServerRealtimeTest::kickClosesWith4003AndRevokesToken()
{
    const QString phoneToken = m_http->login(Cc, AlicePhone, DemoPassword);
    const QString laptopToken = m_http->login(Cc, AlicePhone, DemoPassword);
    RecordingSocket phone(m_server->wsUrl(phoneToken));
    const QString phoneId = phone.waitConnected();
    // A second connection on the same session is the same device and goes with it.
    RecordingSocket phoneAgain(m_server->wsUrl(phoneToken));
    QVERIFY(!phoneAgain.waitConnected().isEmpty());
    RecordingSocket laptop(m_server->wsUrl(laptopToken));
    const QString laptopId = laptop.waitConnected();
    QVERIFY(!phoneId.isEmpty() && !laptopId.isEmpty());

    const HttpResult kick = m_http->del(u"/api/auth/devices/"_s + phoneId, laptopToken);
    QCOMPARE(kick.status, 200);
    QCOMPARE(kick.body, (QJsonObject{{u"ok"_s, true}}));
    // The kicked connection is gone from the list at once, not only after the close completes.
    QCOMPARE(deviceIds(laptopToken), QStringList{laptopId});

    QVERIFY(phone.waitClosed());
    QCOMPARE(phone.closeCode(), 4003);
    QVERIFY(phoneAgain.waitClosed());
    QCOMPARE(phoneAgain.closeCode(), 4003);

    // The kicked device's token is dead for REST and for reconnecting.
    const HttpResult me = m_http->get(u"/api/auth/me"_s, phoneToken);
    QCOMPARE(me.status, 401);
    QCOMPARE(me.error(), u"Unauthorized"_s);
    RecordingSocket reconnect(m_server->wsUrl(phoneToken));
    QVERIFY(reconnect.waitClosed());
    QCOMPARE(reconnect.closeCode(), 4001);

    // The other device is untouched.
    QVERIFY(laptop.isOpen());
    const qsizetype before = laptop.frames().size();
    laptop.sendJson({{u"type"_s, u"ping"_s}});
    QVERIFY(laptop.waitForFrame(u"pong"_s, before));
    QCOMPARE(m_http->get(u"/api/auth/me"_s, laptopToken).status, 200);

    // Kicking the same connection again finds nothing.
    QCOMPARE(m_http->del(u"/api/auth/devices/"_s + phoneId, laptopToken).status, 404);
}

void DevServerRealtimeTest::kickNeedsOwnLiveConnection()
{
    const QString aliceToken = m_http->login(Cc, AlicePhone, DemoPassword);
    const QString bobToken = m_http->login(Cc, BobPhone, DemoPassword);
    RecordingSocket alice(m_server->wsUrl(aliceToken));
    const QString aliceId = alice.waitConnected();
    QVERIFY(!aliceId.isEmpty());

    // Another account cannot see or end Alice's connection.
    const HttpResult foreign = m_http->del(u"/api/auth/devices/"_s + aliceId, bobToken);
    QCOMPARE(foreign.status, 404);
    QCOMPARE(foreign.error(), u"Device not found"_s);
    QCOMPARE(m_http->del(u"/api/auth/devices/unknown"_s, aliceToken).status, 404);
    QCOMPARE(m_http->del(u"/api/auth/devices/"_s + aliceId, QString()).status, 401);

    QVERIFY(alice.isOpen());
    QCOMPARE(m_http->get(u"/api/auth/me"_s, aliceToken).status, 200);
    QCOMPARE(deviceIds(aliceToken), QStringList{aliceId});
}

void DevServerRealtimeTest::shutdownWithOpenConnectionsIsClean()
{
    const QString token = m_http->login(Cc, AlicePhone, DemoPassword);
    RecordingSocket open(m_server->wsUrl(token));
    QVERIFY(!open.waitConnected().isEmpty());
    RecordingSocket refused(m_server->wsUrl(u"bad"_s)); // still closing, possibly
    QVERIFY(m_server->stop());
    QVERIFY(open.waitClosed());
    QVERIFY(refused.waitClosed());
}

QTEST_GUILESS_MAIN(DevServerRealtimeTest)
#include "tst_devserver_realtime.moc"
