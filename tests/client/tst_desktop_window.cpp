// What a window kept open all day shows, through the real QML against the development server:
// unread counts and drafts across restarts of the application on the same computer, and the
// bar that says the connection is down.
#include "fixture_server.h"
#include "participant.h"
#include "storage.h"
#include "tcp_relay.h"
#include "ui_harness.h"

#include <QTemporaryDir>

using namespace mivo;
using namespace mivo::test;

namespace {

void rememberAlice(FakePlatform &platform)
{
    Storage storage(platform.platform.preferences(), platform.platform.secureStore());
    run(storage.saveLoginPrefs(true, Demo::CountryCode, Demo::Password, Demo::AlicePhone, true));
}

// One run of the application, signed in and caught up.
struct Window
{
    UiHarness ui;

    Window(const ServerProcess &server, const QString &dataDir)
        : ui(server.apiUrl(), server.wsBaseUrl(), rememberAlice, dataDir)
    {
    }
    // Through a network the test can take away.
    explicit Window(const TcpRelay &network) : ui(network.httpUrl(), network.wsUrl(), rememberAlice)
    {
    }

    Session *session() const { return ui.root().session(); }
    bool ready() const
    {
        return ui.waitForItem(u"homeScreen"_qs)
               && waitFor([this] { return session() && session()->connectionId(); })
               && waitFor([this] { return !ui.root().conversations().isLoading(); });
    }
    QQuickItem *row(const QString &conversationId) const
    {
        return ui.waitForItem(u"conversationRow_"_qs + conversationId);
    }
    QString shown(const QString &conversationId, const char *part) const
    {
        QQuickItem *r = row(conversationId);
        QQuickItem *item = r ? r->findChild<QQuickItem *>(QString::fromLatin1(part)) : nullptr;
        if (!item || !item->isVisible())
            return {};
        if (QQuickItem *text = item->findChild<QQuickItem *>())
            if (text->property("text").isValid())
                return text->property("text").toString();
        return item->property("text").toString();
    }
    int unread(const QString &conversationId) const
    {
        return session() ? session()->readingMarks().unread(conversationId) : -1;
    }
    bool openChat(const QString &conversationId)
    {
        QQuickItem *r = row(conversationId);
        if (!r)
            return false;
        ui.click(r);
        return ui.waitForItem(u"chatScreen"_qs) != nullptr
               && waitFor([&] {
                      return ui.root().chat().currentConversationIdText() == conversationId;
                  });
    }
    bool back()
    {
        QQuickItem *button = ui.waitForItem(u"backButton"_qs);
        if (!button)
            return false;
        ui.click(button);
        return ui.waitForItem(u"conversationsTab"_qs) != nullptr
               && waitFor([&] { return !ui.find(u"chatScreen"_qs); });
    }
};

} // namespace

class TestDesktopWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void unreadCountsSurviveARestart();
    void draftsStayWithTheirChat();
    void bannerWhileTheConnectionIsDown();
    void placementParsing_data();
    void placementParsing();
    void windowComesBackWhereItWas();
};

void TestDesktopWindow::unreadCountsSurviveARestart()
{
    ServerProcess server;
    QVERIFY(server.start());
    QTemporaryDir data;
    Participant bob(server, Demo::BobPhone);
    {
        Window first(server, data.path());
        QVERIFY(first.ready());
        // A first run on this computer takes everything as read.
        QVERIFY(waitFor([&] { return first.session()->unreadTotal() == 0; }));
        QCOMPARE(first.ui.root().windowTitle(), u"Mivo IM"_qs);

        bob.say(Demo::AliceBobChat, u"one"_qs);
        bob.say(Demo::AliceBobChat, u"two"_qs);
        bob.say(Demo::HikeGroup, u"trail closed"_qs);
        QVERIFY(waitFor([&] { return first.session()->unreadTotal() == 3; }));
        QCOMPARE(first.unread(Demo::AliceBobChat), 2);
        QVERIFY(waitFor([&] { return first.shown(Demo::AliceBobChat, "unreadBadge") == u"2"; }));
        QCOMPARE(first.shown(Demo::HikeGroup, "unreadBadge"), u"1"_qs);
        QCOMPARE(first.shown(Demo::AliceCarolChat, "unreadBadge"), QString());
        QCOMPARE(first.ui.root().windowTitle(), u"(3) Mivo IM"_qs);
        QQuickItem *tabBadge = first.ui.find(u"chatsBadge"_qs);
        QVERIFY(tabBadge);
        QCOMPARE(tabBadge->findChild<QQuickItem *>()->property("text").toString(), u"3"_qs);
    }

    // While Alice's computer is off.
    bob.say(Demo::AliceBobChat, u"three"_qs);
    {
        Window second(server, data.path());
        QVERIFY(second.ready());
        QVERIFY(waitFor([&] { return second.unread(Demo::AliceBobChat) == 3; }));
        QCOMPARE(second.session()->unreadTotal(), 4);

        QVERIFY(second.openChat(Demo::AliceBobChat));
        QVERIFY(waitFor([&] { return second.unread(Demo::AliceBobChat) == 0; }));
        // A message in the open chat is read as it comes.
        bob.say(Demo::AliceBobChat, u"four"_qs);
        QVERIFY(waitFor([&] { return second.ui.root().chat().messages().last().content == u"four"; }));
        QCOMPARE(second.unread(Demo::AliceBobChat), 0);
        QVERIFY(second.back());
        QCOMPARE(second.session()->unreadTotal(), 1);
        QCOMPARE(second.ui.root().windowTitle(), u"(1) Mivo IM"_qs);
    }
    {
        Window third(server, data.path());
        QVERIFY(third.ready());
        QTest::qWait(300);
        QCOMPARE(third.unread(Demo::AliceBobChat), 0);
        QCOMPARE(third.unread(Demo::HikeGroup), 1);
    }
}

void TestDesktopWindow::draftsStayWithTheirChat()
{
    ServerProcess server;
    QVERIFY(server.start());
    QTemporaryDir data;
    const QString typed = u"half a thought"_qs;
    {
        Window first(server, data.path());
        QVERIFY(first.ready());
        QVERIFY(first.openChat(Demo::AliceBobChat));
        first.ui.type(first.ui.waitForItem(u"messageField"_qs), typed);
        QVERIFY(first.back());
        QVERIFY(waitFor([&] { return first.shown(Demo::AliceBobChat, "tilePreview") == typed; }));
        QVERIFY(!first.shown(Demo::AliceBobChat, "tileDraftMark").isEmpty());

        // Another chat has its own, empty composer.
        QVERIFY(first.openChat(Demo::AliceCarolChat));
        QCOMPARE(first.ui.waitForItem(u"messageField"_qs)->property("text").toString(), QString());
        QVERIFY(first.back());
        QVERIFY(first.shown(Demo::AliceCarolChat, "tileDraftMark").isEmpty());
    }
    {
        Window second(server, data.path());
        QVERIFY(second.ready());
        QVERIFY(waitFor([&] { return second.shown(Demo::AliceBobChat, "tilePreview") == typed; }));
        QVERIFY(second.openChat(Demo::AliceBobChat));
        QQuickItem *field = second.ui.waitForItem(u"messageField"_qs);
        QCOMPARE(field->property("text").toString(), typed);
        // Sent, the draft is gone.
        second.ui.click(field);
        second.ui.pressEnter();
        QVERIFY(waitFor([&] { return second.ui.root().chat().messages().last().content == typed; }));
        QVERIFY(second.back());
        QVERIFY(second.shown(Demo::AliceBobChat, "tileDraftMark").isEmpty());
        QCOMPARE(second.shown(Demo::AliceBobChat, "tilePreview"), typed); // now the preview
    }
}

void TestDesktopWindow::bannerWhileTheConnectionIsDown()
{
    ServerProcess server;
    QVERIFY(server.start());
    TcpRelay network(server.port());
    Window window(network);
    QVERIFY(window.ready());
    QVERIFY(!window.ui.find(u"connectionBanner"_qs));

    // Down long enough for the waits between attempts to grow past a few seconds.
    network.setUp(false);
    QQuickItem *banner = window.ui.waitForItem(u"connectionBanner"_qs);
    QVERIFY(banner);
    QQuickItem *text = window.ui.find(u"connectionText"_qs);
    QVERIFY(waitFor([&] {
        return text->property("text").toString().startsWith(u"Connecting... (next try in "_qs);
    }, 15000));
    QVERIFY(waitFor([&] { return window.session()->nextAttemptAt() - QDateTime::currentMSecsSinceEpoch() > 3000; }, 20000));

    // Back, and asked to try at once: no need to wait for the next attempt.
    network.setUp(true);
    window.ui.click(window.ui.find(u"retryNow"_qs));
    QVERIFY(waitFor([&] { return !window.ui.find(u"connectionBanner"_qs); }, 2500));
    QVERIFY(window.session()->realtime()->isOpen());
}

void TestDesktopWindow::placementParsing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("expected"); // null: not used

    QTest::newRow("as written") << u"100,80,1000,700"_qs << QRect(100, 80, 1000, 700);
    QTest::newRow("blanks") << u" -20, 0 ,800,600"_qs << QRect(-20, 0, 800, 600);
    QTest::newRow("too small") << u"0,0,200,100"_qs << QRect();
    QTest::newRow("three numbers") << u"0,0,800"_qs << QRect();
    QTest::newRow("not numbers") << u"a,b,c,d"_qs << QRect();
    QTest::newRow("empty") << QString() << QRect();
}

void TestDesktopWindow::placementParsing()
{
    QFETCH(QString, text);
    QFETCH(QRect, expected);
    QCOMPARE(WindowPlacement::parse(text).value_or(QRect()), expected);
}

void TestDesktopWindow::windowComesBackWhereItWas()
{
    FakePlatform platform;
    const AppSettings settings{FixtureServer::closedUrl(), AppSettings::defaultWsUrl, {}};
    {
        Application first(platform.platform, settings);
        QQuickWindow *window = first.load();
        QVERIFY(window);
        QCOMPARE(window->size(), QSize(960, 720)); // nothing kept yet
        window->setGeometry(40, 30, 1100, 650);
        QCOMPARE(window->size(), QSize(1100, 650));
    } // quitting right after the move still keeps it
    QCOMPARE(platform.preferences->text(WindowPlacement::key).value_or(QString()),
             u"40,30,1100,650"_qs);
    {
        Application second(platform.platform, settings);
        QQuickWindow *window = second.load();
        QVERIFY(window);
        QCOMPARE(window->size(), QSize(1100, 650));
    }
}

QTEST_MAIN(TestDesktopWindow)
#include "tst_desktop_window.moc"
