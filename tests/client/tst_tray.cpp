// The tray: what closing the window does with and without it, Open and Quit in its menu, the
// choice in the profile and the unread total on the icon. Closing and quitting are tried in a
// running event loop, the way the application runs.
#include "account_window.h"

#include <QTimer>

using namespace mivo;
using namespace mivo::test;

namespace {

// Runs the application's event loop with `act` as its first step, until the application
// quits (true) or `patienceMs` pass with it still running (false).
bool quitsWhile(const std::function<void()> &act, int patienceMs = 1500)
{
    QTimer patience;
    patience.setSingleShot(true);
    QObject::connect(&patience, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    patience.start(patienceMs);
    QTimer::singleShot(0, act);
    return QCoreApplication::exec() == 0;
}

} // namespace

class TestTray : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void closingTheWindow_data();
    void closingTheWindow();
    void profileSwitchAndUnreadTotal();
};

void TestTray::closingTheWindow_data()
{
    QTest::addColumn<bool>("keepInTray");
    QTest::addColumn<bool>("trayAvailable");
    QTest::addColumn<bool>("keepsRunning");

    QTest::newRow("as always: closing quits") << false << true << false;
    QTest::newRow("no tray, not kept") << false << false << false;
    QTest::newRow("kept in the tray") << true << true << true;
    // A hidden window with no icon to bring it back would leave no way in.
    QTest::newRow("kept, but the desktop has no tray") << true << false << false;
}

void TestTray::closingTheWindow()
{
    QFETCH(bool, keepInTray);
    QFETCH(bool, trayAvailable);
    QFETCH(bool, keepsRunning);

    // The login screen is enough: nothing here asks the server.
    UiHarness ui(u"http://127.0.0.1:9"_qs, AppSettings::defaultWsUrl, [&](FakePlatform &platform) {
        platform.preferences->setBoolean(TrayState::key, keepInTray);
        platform.tray->available = trayAvailable;
    });
    QQuickWindow *window = ui.window();
    QVERIFY(window);
    // The desktop is asked for its tray only once the window has drawn its first screen.
    FakeTrayIcon &tray = *ui.platform().tray;
    QCOMPARE(tray.asked, 0);
    QVERIFY(!tray.visible);
    QVERIFY(ui.waitForItem(u"loginScreen"_qs));
    QVERIFY(waitFor([&] { return tray.asked > 0; }));
    QCOMPARE(tray.visible, trayAvailable);

    QCOMPARE(quitsWhile([window] { window->close(); }), !keepsRunning);
    QVERIFY(!window->isVisible());
    if (!keepsRunning)
        return;

    // Open in the tray's menu brings the window back; Quit ends the application, window and all.
    QSignalSpy requested(&ui.root(), &MivoApp::windowRequested);
    tray.clickOpen();
    QCOMPARE(requested.size(), 1);
    QVERIFY(waitFor([&] { return window->isVisible(); }));
    QVERIFY(!quitsWhile([window] { window->close(); }));
    QVERIFY(!window->isVisible());
    QVERIFY(quitsWhile([&tray] { tray.clickQuit(); }));
}

void TestTray::profileSwitchAndUnreadTotal()
{
    AccountWindow w;
    QVERIFY(w.start());
    FakeTrayIcon &tray = *w.ui.platform().tray;
    TrayState &state = w.ui.root().tray();
    QVERIFY(waitFor([&] { return tray.visible; }));
    QCOMPARE(tray.tooltip, u"Mivo IM"_qs);
    QCOMPARE(tray.unread, 0);
    QCOMPARE(tray.openText, u"Open"_qs);
    QCOMPARE(tray.quitText, u"Quit"_qs);

    // Off at first; the switch turns it on and off, and the choice is kept.
    QQuickItem *toggle = w.ui.waitForItem(u"keepInTraySwitch"_qs);
    QVERIFY(toggle);
    QVERIFY(!toggle->property("checked").toBool());
    QVERIFY(!state.keepsRunningOnClose());
    w.ui.click(toggle);
    QVERIFY(waitFor([&] { return toggle->property("checked").toBool(); }));
    QVERIFY(state.keepsRunningOnClose());
    QCOMPARE(w.ui.platform().preferences->boolean(TrayState::key), std::optional(true));
    QVERIFY(w.clickWhenShown(u"keepInTrayRow"_qs));
    QVERIFY(waitFor([&] { return !toggle->property("checked").toBool(); }));
    QCOMPARE(w.ui.platform().preferences->boolean(TrayState::key), std::optional(false));

    // The icon counts what is unread, as the window's title does.
    Participant bob(w.server, Demo::BobPhone);
    bob.say(Demo::AliceBobChat, u"one"_qs);
    bob.say(Demo::HikeGroup, u"two"_qs);
    QVERIFY(waitFor([&] { return tray.unread == 2; }));
    QCOMPARE(tray.tooltip, u"(2) Mivo IM"_qs);

    // The menu speaks the interface language.
    w.ui.root().locale().setLocaleCode(u"ja"_qs);
    QVERIFY(waitFor([&] { return tray.quitText == u"終了"; }));
    QCOMPARE(tray.openText, u"開く"_qs);
}

QTEST_MAIN(TestTray)
#include "tst_tray.moc"
