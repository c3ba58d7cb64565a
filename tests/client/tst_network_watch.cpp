// The network coming back, as a stand-in for NetworkManager on a bus connection of its own
// reports it.
#include "network_watch.h"
#include "test_utils.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

using namespace mivo;
using namespace mivo::test;

namespace {

// Doubles as the interface name when StateChanged is sent, so it has to match the D-Bus Interface
// class info of the fake below.
const QString service = u"org.freedesktop.NetworkManager"_qs;
const QString path = u"/org/freedesktop/NetworkManager"_qs;

class FakeNetworkManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.NetworkManager")
    Q_PROPERTY(uint State READ state)

public:
    FakeNetworkManager(QDBusConnection bus, uint state) : m_bus(std::move(bus)), m_state(state) {}
    uint state() const { return m_state; }
    // Stores the state before sending the signal, so a client that reads State in response gets
    // the new value.
    void change(uint state)
    {
        m_state = state;
        QDBusMessage signal = QDBusMessage::createSignal(path, service, u"StateChanged"_qs);
        signal << state;
        m_bus.send(signal);
    }

private:
    QDBusConnection m_bus;
    uint m_state;
};

} // namespace

class TestNetworkWatch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void regained_data();
    void regained();
};

// Each row expects one report per step into global from another state: "twice" goes global,
// asleep, global, disconnected, global and so expects 2, while a repeated global adds nothing.
void TestNetworkWatch::regained_data()
{
    QTest::addColumn<uint>("atStart");
    QTest::addColumn<QList<uint>>("changes");
    QTest::addColumn<int>("regained");

    constexpr uint asleep = 10;
    constexpr uint disconnected = 20;
    constexpr uint local = 50;
    constexpr uint global = NetworkWatch::connectedGlobal;
    QTest::newRow("online all along") << global << QList<uint>{global} << 0;
    QTest::newRow("lost and back") << global << QList<uint>{disconnected, global} << 1;
    QTest::newRow("down at start, then back") << disconnected << QList<uint>{global} << 1;
    QTest::newRow("twice") << global << QList<uint>{asleep, global, disconnected, global} << 2;
    QTest::newRow("only the local network") << disconnected << QList<uint>{local} << 0;
    QTest::newRow("back, said twice") << local << QList<uint>{global, global} << 1;
}

void TestNetworkWatch::regained()
{
    QFETCH(uint, atStart);
    QFETCH(QList<uint>, changes);
    QFETCH(int, regained);

    QDBusConnection client = QDBusConnection::sessionBus();
    if (!client.isConnected())
        QSKIP("no session bus");
    // With that name already owned, the fake could not take it.
    if (client.interface()->isServiceRegistered(service))
        QSKIP("NetworkManager runs on this bus");
    // A named connection is separate from the shared session one, so calls and signals really
    // cross the bus. Every row reuses the name, hence the disconnect in the guard.
    QDBusConnection system = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"nm"_qs);
    FakeNetworkManager manager(system, atStart);
    // The object goes up before the name, so whoever finds the service also finds its State.
    QVERIFY(system.registerObject(path, &manager, QDBusConnection::ExportAllProperties));
    QVERIFY(system.registerService(service));
    // Declared after the manager, the guard runs first on leaving, even when a check fails, and
    // gives up the name while the object still exists.
    const auto cleanup = qScopeGuard([&] {
        system.unregisterService(service);
        QDBusConnection::disconnectFromBus(u"nm"_qs);
    });

    NetworkWatch watch(client);
    QSignalSpy spy(&watch, &NetworkWatch::regained);
    // The state at start is asked before anything changes.
    QTest::qWait(200);
    for (uint state : changes) {
        // The wait after each change runs the event loop, which delivers the signal before the
        // next one is sent.
        manager.change(state);
        QTest::qWait(50);
    }
    // Leaves time for a surplus report to arrive, without which the rows expecting 0 would prove
    // little.
    QTest::qWait(200);
    QCOMPARE(spy.size(), regained);
}

QTEST_MAIN(TestNetworkWatch)
#include "tst_network_watch.moc"
