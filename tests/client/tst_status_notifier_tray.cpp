// The tray icon on the session bus, as a desktop panel sees it: a stand-in for the panel's tray
// watcher on a connection of its own, the icon's properties and menu read and clicked through
// the bus.
#include "palette.h"
#include "system_tray_icon.h"
#include "test_utils.h"
#include "tray_dbus_types.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QMutex>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>

using namespace mivo;
using namespace mivo::test;

namespace {

const QString watcherService = u"org.kde.StatusNotifierWatcher"_qs;
const QString itemInterface = u"org.kde.StatusNotifierItem"_qs;
const QString menuInterface = u"com.canonical.dbusmenu"_qs;

// The panel's tray watcher. It answers on a thread of its own, as another process would, so
// that the application may wait for it.
class FakeTrayWatcher : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)

public:
    bool hostRegistered() const { return true; }
    QStringList items() const
    {
        QMutexLocker lock(&m_mutex);
        return m_items;
    }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString &service)
    {
        QMutexLocker lock(&m_mutex);
        m_items.append(service);
    }

private:
    mutable QMutex m_mutex;
    QStringList m_items;
};

// The panel's side: a connection of its own, and the watcher on it while running.
class FakePanel
{
public:
    FakePanel() : bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name))
    {
        thread.start();
    }
    ~FakePanel()
    {
        stopWatching();
        QDBusConnection::disconnectFromBus(name);
        thread.quit();
        thread.wait();
    }

    bool startWatching()
    {
        watcher = std::make_unique<FakeTrayWatcher>();
        // Put on the bus before it moves, so that what the bus hangs on it moves with it.
        const bool exported = bus.registerObject(u"/StatusNotifierWatcher"_qs, watcher.get(),
                                                 QDBusConnection::ExportAllContents);
        watcher->moveToThread(&thread);
        return exported && bus.registerService(watcherService);
    }
    void stopWatching()
    {
        if (!watcher)
            return;
        bus.unregisterService(watcherService);
        bus.unregisterObject(u"/StatusNotifierWatcher"_qs);
        // Ended on its own thread, where it lives.
        std::atomic<bool> gone = false;
        QObject::connect(watcher.get(), &QObject::destroyed, [&gone] { gone = true; });
        watcher.release()->deleteLater();
        waitFor([&] { return gone.load(); });
    }

    // A call to the application, answered while its event loop runs.
    QDBusMessage ask(const QString &service, const QString &path, const QString &interface,
                     const QString &method, const QVariantList &arguments = {})
    {
        QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
        call.setArguments(arguments);
        QDBusPendingCall pending = bus.asyncCall(call, 5000);
        waitFor([&] { return pending.isFinished(); });
        return pending.reply();
    }
    QVariant property(const QString &service, const QString &path, const QString &interface,
                      const QString &name)
    {
        const QDBusMessage reply =
            ask(service, path, u"org.freedesktop.DBus.Properties"_qs, u"Get"_qs, {interface, name});
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }
    MenuLayout layout(const QString &service)
    {
        const QDBusMessage reply =
            ask(service, u"/MenuBar"_qs, menuInterface, u"GetLayout"_qs, {0, -1, QStringList()});
        MenuLayout layout;
        reply.arguments().value(1).value<QDBusArgument>() >> layout;
        return layout;
    }

    const QString name = u"fake-panel"_qs;
    QDBusConnection bus;
    QThread thread;
    std::unique_ptr<FakeTrayWatcher> watcher;
};

class SignalCounter : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void count() { ++seen; }

public:
    int seen = 0;
};

template<typename T> T fromBus(const QVariant &value)
{
    T decoded;
    value.value<QDBusArgument>() >> decoded;
    return decoded;
}

} // namespace

class TestStatusNotifierTray : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void shownToThePanel();
    void menuClicks_data();
    void menuClicks();

private:
    QDBusConnection m_bus = QDBusConnection::sessionBus();
};

void TestStatusNotifierTray::init()
{
    if (!m_bus.isConnected())
        QSKIP("no session bus");
    if (m_bus.interface()->isServiceRegistered(watcherService))
        QSKIP("this desktop has a tray already");
    registerTrayDBusTypes();
}

void TestStatusNotifierTray::shownToThePanel()
{
    FakePanel panel;
    std::unique_ptr<TrayIcon> tray = createSystemTrayIcon(m_bus);
    // No panel with a tray: nothing to show the icon in.
    QVERIFY(!tray->isAvailable());
    QVERIFY(panel.startWatching());
    QVERIFY(tray->isAvailable());

    tray->setStatus(u"(2) Mivo IM"_qs, 2);
    tray->setMenuTexts(u"Open"_qs, u"Quit_now"_qs);
    QVERIFY(panel.watcher->items().isEmpty());
    tray->setVisible(true);
    QVERIFY(waitFor([&] { return panel.watcher->items().size() == 1; }));
    const QString service = panel.watcher->items().constFirst();
    QVERIFY(service.startsWith(u"org.kde.StatusNotifierItem-"));
    QVERIFY(m_bus.interface()->isServiceRegistered(service));

    const QString item = u"/StatusNotifierItem"_qs;
    // What panels read, with the types they expect.
    const auto introspection = [&](const QString &path) {
        return panel.ask(service, path, u"org.freedesktop.DBus.Introspectable"_qs, u"Introspect"_qs)
            .arguments()
            .value(0)
            .toString();
    };
    const QString itemXml = introspection(item);
    for (const QString &expected :
         {u"<property name=\"IconPixmap\" type=\"a(iiay)\" access=\"read\""_qs,
          u"<property name=\"ToolTip\" type=\"(sa(iiay)ss)\" access=\"read\""_qs,
          u"<property name=\"Menu\" type=\"o\" access=\"read\""_qs,
          u"<method name=\"Activate\">"_qs, u"<signal name=\"NewIcon\">"_qs})
        QVERIFY2(itemXml.contains(expected), qPrintable(expected));
    const QString menuXml = introspection(u"/MenuBar"_qs);
    for (const QString &expected :
         {u"<arg name=\"layout\" type=\"(ia{sv}av)\" direction=\"out\"/>"_qs,
          u"<arg type=\"a(ia{sv})\" direction=\"out\"/>"_qs,
          u"<arg name=\"events\" type=\"a(isvu)\" direction=\"in\"/>"_qs,
          u"<property name=\"Version\" type=\"u\" access=\"read\"/>"_qs,
          u"<signal name=\"LayoutUpdated\">"_qs})
        QVERIFY2(menuXml.contains(expected), qPrintable(expected));
    QCOMPARE(panel.property(service, item, itemInterface, u"Status"_qs).toString(), u"Active"_qs);
    QCOMPARE(
        panel.property(service, item, itemInterface, u"Menu"_qs).value<QDBusObjectPath>().path(),
        u"/MenuBar"_qs);
    QCOMPARE(
        fromBus<TrayToolTip>(panel.property(service, item, itemInterface, u"ToolTip"_qs)).title,
        u"(2) Mivo IM"_qs);
    const auto icon =
        fromBus<TrayPixmaps>(panel.property(service, item, itemInterface, u"IconPixmap"_qs));
    QCOMPARE(icon.size(), 2);
    for (const TrayPixmap &pixmap : icon) {
        QVERIFY(pixmap.width > 0);
        QCOMPARE(pixmap.argb.size(), qsizetype(pixmap.width) * pixmap.height * 4);
    }

    // The panel hears of a new count and a new tooltip, and of nothing that did not change.
    SignalCounter icons;
    SignalCounter toolTips;
    QVERIFY(panel.bus.connect(service, item, itemInterface, u"NewIcon"_qs, &icons, SLOT(count())));
    QVERIFY(panel.bus.connect(service, item, itemInterface, u"NewToolTip"_qs, &toolTips,
                              SLOT(count())));
    tray->setStatus(u"(2) Mivo IM"_qs, 2);
    tray->setStatus(u"(3) Mivo IM"_qs, 3);
    QVERIFY(waitFor([&] { return icons.seen == 1 && toolTips.seen == 1; }));
    // The count's badge at the top right, its pixels alpha first and most significant first.
    const TrayPixmap large =
        fromBus<TrayPixmaps>(panel.property(service, item, itemInterface, u"IconPixmap"_qs))
            .constLast();
    QCOMPARE(large.width, 64);
    const QColor red = Palette::light().failure;
    const qsizetype badge = (17 * large.width + 34) * 4;
    const char expected[] = {char(0xff), char(red.red()), char(red.green()), char(red.blue())};
    QCOMPARE(large.argb.mid(badge, 4), QByteArray(expected, 4));

    // The menu's entries, with the access-key marker escaped.
    const MenuLayout menu = panel.layout(service);
    QCOMPARE(menu.children.size(), 3);
    QCOMPARE(menu.children[0].properties.value(u"label"_qs).toString(), u"Open"_qs);
    QCOMPARE(menu.children[1].properties.value(u"type"_qs).toString(), u"separator"_qs);
    QCOMPARE(menu.children[2].properties.value(u"label"_qs).toString(), u"Quit__now"_qs);
    // In another language the panel is told to read the menu again.
    tray->setMenuTexts(u"開く"_qs, u"終了"_qs);
    QCOMPARE(panel.layout(service).children[2].properties.value(u"label"_qs).toString(),
             u"終了"_qs);

    // A click on the icon asks for the window.
    QSignalSpy opened(tray.get(), &TrayIcon::openRequested);
    panel.ask(service, item, itemInterface, u"Activate"_qs, {0, 0});
    QVERIFY(waitFor([&] { return opened.size() == 1; }));

    // A panel that restarts is told about the icon again.
    panel.stopWatching();
    QVERIFY(panel.startWatching());
    QVERIFY(waitFor([&] { return panel.watcher->items() == QStringList{service}; }));

    // Hidden, its name leaves the bus, and with it the icon leaves the panel.
    tray->setVisible(false);
    QVERIFY(waitFor([&] { return !m_bus.interface()->isServiceRegistered(service); }));
    tray->setVisible(true);
    QVERIFY(waitFor([&] { return m_bus.interface()->isServiceRegistered(service); }));
    tray.reset();
    QVERIFY(waitFor([&] { return !m_bus.interface()->isServiceRegistered(service); }));
}

void TestStatusNotifierTray::menuClicks_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("event");
    QTest::addColumn<int>("opens");
    QTest::addColumn<int>("quits");

    QTest::newRow("Open") << 1 << u"clicked"_qs << 1 << 0;
    QTest::newRow("Quit") << 3 << u"clicked"_qs << 0 << 1;
    QTest::newRow("the separator") << 2 << u"clicked"_qs << 0 << 0;
    QTest::newRow("a hover") << 1 << u"hovered"_qs << 0 << 0;
    QTest::newRow("the menu itself") << 0 << u"clicked"_qs << 0 << 0;
    QTest::newRow("no such entry") << 9 << u"clicked"_qs << 0 << 0;
}

void TestStatusNotifierTray::menuClicks()
{
    QFETCH(int, id);
    QFETCH(QString, event);
    QFETCH(int, opens);
    QFETCH(int, quits);

    FakePanel panel;
    QVERIFY(panel.startWatching());
    std::unique_ptr<TrayIcon> tray = createSystemTrayIcon(m_bus);
    tray->setMenuTexts(u"Open"_qs, u"Quit"_qs);
    tray->setVisible(true);
    QVERIFY(waitFor([&] { return panel.watcher->items().size() == 1; }));
    const QString service = panel.watcher->items().constFirst();
    QSignalSpy opened(tray.get(), &TrayIcon::openRequested);
    QSignalSpy quit(tray.get(), &TrayIcon::quitRequested);

    const QDBusMessage reply =
        panel.ask(service, u"/MenuBar"_qs, menuInterface, u"Event"_qs,
                  {id, event, QVariant::fromValue(QDBusVariant(QString())), 0u});
    QCOMPARE(reply.type() == QDBusMessage::ErrorMessage, id > 3);
    // The same event as part of a group: the unknown entry comes back as an error.
    const MenuEvents group{{id, event, QDBusVariant(QString()), 0u}};
    const QDBusMessage groupReply = panel.ask(service, u"/MenuBar"_qs, menuInterface,
                                              u"EventGroup"_qs, {QVariant::fromValue(group)});
    const auto unknown = qdbus_cast<QList<int>>(groupReply.arguments().value(0));
    QCOMPARE(unknown, id > 3 ? QList<int>{id} : QList<int>{});
    QTest::qWait(50);
    QCOMPARE(opened.size(), 2 * opens);
    QCOMPARE(quit.size(), 2 * quits);
}

QTEST_MAIN(TestStatusNotifierTray)
#include "tst_status_notifier_tray.moc"
