// What a window kept open all day shows, through the real QML against the development server:
// unread counts and drafts across restarts of the application on the same computer, and the
// bar that says the connection is down.
#include "fixture_server.h"
#include "home_view_model.h"
#include "participant.h"
#include "quick_switcher_view_model.h"
#include "remembered_login.h"
#include "storage.h"
#include "tcp_relay.h"
#include "ui_harness.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace mivo;
using namespace mivo::test;

namespace {

// One run of the application, signed in and caught up.
struct Window
{
    UiHarness ui;

    Window(const ServerProcess &server, const QString &dataDir,
           std::function<void(FakePlatform &)> prepare = rememberAlice)
        : ui(server.apiUrl(), server.wsBaseUrl(), std::move(prepare), dataDir)
    {
    }
    // Through a network the test can take away.
    explicit Window(const TcpRelay &network) : ui(network.httpUrl(), network.wsUrl(), rememberAlice)
    {
    }

    Session *session() const { return ui.root().session(); }
    bool ready() const
    {
        return ui.waitForItem(u"homeScreen"_qs) &&
               waitFor([this] { return session() && session()->connectionId(); }) &&
               waitFor([this] { return !ui.root().session()->conversations().isLoading(); });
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
        return ui.waitForItem(u"chatScreen"_qs) != nullptr && waitFor([&] {
                   return ui.root().session()->chat().currentConversationIdText() == conversationId;
               });
    }
    bool highlighted(const QString &conversationId) const
    {
        QQuickItem *r = row(conversationId);
        return r && r->property("highlighted").toBool();
    }
    QString composerText() const
    {
        QQuickItem *field = ui.waitForItem(u"messageField"_qs);
        return field ? field->property("text").toString() : u"<none>"_qs;
    }
    bool back()
    {
        QQuickItem *button = ui.waitForItem(u"backButton"_qs);
        if (!button)
            return false;
        ui.click(button);
        return ui.waitForItem(u"conversationsTab"_qs) != nullptr &&
               waitFor([&] { return !ui.find(u"chatScreen"_qs); });
    }
};

} // namespace

class TestDesktopWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void unreadCountsSurviveARestart();
    void draftsStayWithTheirChat();
    void bannerWhileTheConnectionIsDown();
    void twoPanesSideBySide();
    void listWidthStaysWithinBounds();
    void openChatComesBackNextRun_data();
    void openChatComesBackNextRun();
    void quickSwitcherGoesToChatsAndPeople();
    void upInAnEmptyComposerEditsTheLastOwnMessage();
    void tabReachesControlsWithARingAndAName();
    void placementParsing_data();
    void placementParsing();
    void windowComesBackWhereItWas();
    void firstFrameOnlyOnAFirstStart_data();
    void firstFrameOnlyOnAFirstStart();
    void askedForTheWindowItComesToTheFront_data();
    void askedForTheWindowItComesToTheFront();
};

void TestDesktopWindow::init()
{
    // The list changes width here (two panes, the divider dragged): no view may lay itself out
    // in a circle over it.
    QTest::failOnWarning(QRegularExpression(u"Binding loop detected"_qs));
}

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
        // Counts are redrawn once a frame, not message by message.
        QVERIFY(waitFor([&] { return first.shown(Demo::HikeGroup, "unreadBadge") == u"1"; }));
        QCOMPARE(first.shown(Demo::AliceCarolChat, "unreadBadge"), QString());
        QCOMPARE(first.ui.root().windowTitle(), u"(3) Mivo IM"_qs);
        QQuickItem *tabBadge = first.ui.find(u"chatsBadge"_qs);
        QVERIFY(tabBadge);
        QVERIFY(waitFor([&] {
            return tabBadge->findChild<QQuickItem *>()->property("text").toString() == u"3";
        }));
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
        QVERIFY(waitFor([&] {
            return second.ui.root().session()->chat().messages().last().content == u"four";
        }));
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
        QVERIFY(waitFor(
            [&] { return second.ui.root().session()->chat().messages().last().content == typed; }));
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
    QVERIFY(waitFor(
        [&] {
            return text->property("text").toString().startsWith(u"Connecting... (next try in "_qs);
        },
        15000));
    QVERIFY(waitFor(
        [&] {
            return window.session()->nextAttemptAt() - QDateTime::currentMSecsSinceEpoch() > 3000;
        },
        20000));

    // Back, and asked to try at once: no need to wait for the next attempt.
    network.setUp(true);
    window.ui.click(window.ui.find(u"retryNow"_qs));
    QVERIFY(waitFor([&] { return !window.ui.find(u"connectionBanner"_qs); }, 2500));
    QVERIFY(window.session()->realtime()->isOpen());
}

void TestDesktopWindow::twoPanesSideBySide()
{
    ServerProcess server;
    QVERIFY(server.start());
    Window window(server, {});
    window.ui.resize(UiHarness::wideSize);
    QVERIFY(window.ready());
    QVERIFY(window.ui.find(u"noChatOpen"_qs));
    QQuickItem *list = window.ui.find(u"conversationList"_qs);
    QVERIFY(list);

    QVERIFY(window.openChat(Demo::AliceBobChat));
    QVERIFY(list->isVisible());
    QQuickItem *chat = window.ui.find(u"chatScreen"_qs);
    QVERIFY(chat->mapToScene({0, 0}).x() >= HomeViewModel::listMinimumWidth());
    QVERIFY(!window.ui.find(u"backButton"_qs));
    QVERIFY(window.highlighted(Demo::AliceBobChat));

    // Switching keeps the very same list (and so where it was scrolled to).
    QVERIFY(window.openChat(Demo::AliceCarolChat));
    QCOMPARE(window.ui.find(u"conversationList"_qs), list);
    QVERIFY(!window.highlighted(Demo::AliceBobChat));
    QVERIFY(window.highlighted(Demo::AliceCarolChat));

    // Narrower, the chat goes over the list with what was typed in it; wider, beside it again.
    window.ui.type(window.ui.waitForItem(u"messageField"_qs), u"half typed"_qs);
    window.ui.resize(QSize(700, 720));
    QVERIFY(window.ui.waitForItem(u"backButton"_qs));
    QVERIFY(waitFor([&] { return !list->isVisible(); }));
    QCOMPARE(window.composerText(), u"half typed"_qs);
    QCOMPARE(window.ui.root().session()->chat().currentConversationIdText(), Demo::AliceCarolChat);
    window.ui.resize(UiHarness::wideSize);
    QVERIFY(waitFor([&] { return !window.ui.find(u"backButton"_qs) && list->isVisible(); }));
    QCOMPARE(window.composerText(), u"half typed"_qs);

    // Escape closes the chat; the pane waits for the next one.
    window.ui.click(window.ui.find(u"messageField"_qs));
    QTest::keyClick(window.ui.window(), Qt::Key_Escape);
    QVERIFY(window.ui.waitForItem(u"noChatOpen"_qs));
    QVERIFY(window.ui.root().session()->chat().currentConversationIdText().isEmpty());
    QVERIFY(!window.highlighted(Demo::AliceCarolChat));
}

void TestDesktopWindow::listWidthStaysWithinBounds()
{
    ServerProcess server;
    QVERIFY(server.start());
    Window window(server, {});
    window.ui.resize(UiHarness::wideSize);
    QVERIFY(window.ready());
    QQuickItem *column = window.ui.find(u"listColumn"_qs);
    QQuickItem *resizer = window.ui.find(u"paneResizer"_qs);
    QCOMPARE(column->width(), qreal(HomeViewModel::listDefaultWidth));
    const auto dragTo = [&](qreal sceneX) {
        // The target is taken relative to the handle: it must be where it will be pressed.
        window.ui.waitUntilSettled();
        const QPointF middle(resizer->width() / 2, resizer->height() / 2);
        const QPointF target = resizer->mapFromScene({sceneX, resizer->mapToScene(middle).y()});
        window.ui.drag(resizer, middle, target);
    };
    const auto kept = [&] {
        return window.ui.platform()
            .preferences->text(HomeViewModel::listWidthKey)
            .value_or(QString());
    };

    dragTo(400);
    QVERIFY2(qAbs(column->width() - 400) <= 2, qPrintable(QString::number(column->width())));
    QCOMPARE(kept(), QString::number(int(column->width())));
    dragTo(900);
    QCOMPARE(column->width(), qreal(HomeViewModel::listMaximumWidth()));
    QCOMPARE(kept(), u"480"_qs);
    dragTo(40);
    QCOMPARE(column->width(), qreal(HomeViewModel::listMinimumWidth()));
    QCOMPARE(kept(), u"280"_qs);
}

void TestDesktopWindow::openChatComesBackNextRun_data()
{
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QString>("opened"); // empty: none

    QTest::newRow("this account's chat")
        << Demo::Alice + u"\n"_qs + Demo::AliceCarolChat << Demo::AliceCarolChat;
    QTest::newRow("another account's") << Demo::Bob + u"\n"_qs + Demo::AliceCarolChat << QString();
    QTest::newRow("chat no longer there") << Demo::Alice + u"\nc-gone"_qs << QString();
    QTest::newRow("not ours at all") << u"c-alice-carol"_qs << QString();
}

void TestDesktopWindow::openChatComesBackNextRun()
{
    QFETCH(QString, kept);
    QFETCH(QString, opened);
    ServerProcess server;
    QVERIFY(server.start());
    {
        // What a run writes when its chat is open as it ends.
        Window first(server, {});
        first.ui.resize(UiHarness::wideSize);
        QVERIFY(first.ready());
        QVERIFY(first.openChat(Demo::AliceCarolChat));
        QCOMPARE(first.ui.platform().preferences->text(HomeViewModel::openChatKey),
                 Demo::Alice + u"\n"_qs + Demo::AliceCarolChat);
    }
    Window next(server, {}, [kept](FakePlatform &platform) {
        rememberAlice(platform);
        platform.preferences->setText(HomeViewModel::openChatKey, kept);
    });
    next.ui.resize(UiHarness::wideSize);
    QVERIFY(next.ready());
    if (opened.isEmpty()) {
        QTest::qWait(300);
        QVERIFY(next.ui.find(u"noChatOpen"_qs));
        return;
    }
    QVERIFY(waitFor(
        [&] { return next.ui.root().session()->chat().currentConversationIdText() == opened; }));
    QVERIFY(next.highlighted(opened));
    // Closed by hand, it is not opened again.
    QTest::keyClick(next.ui.window(), Qt::Key_Escape);
    QVERIFY(next.ui.waitForItem(u"noChatOpen"_qs));
    QVERIFY(!next.ui.platform().preferences->contains(HomeViewModel::openChatKey));
}

void TestDesktopWindow::quickSwitcherGoesToChatsAndPeople()
{
    ServerProcess server;
    QVERIFY(server.start());
    server.addUser(Demo::CountryCode, u"13800000009"_qs, Demo::Password, u"Carla Moss"_qs);
    Window window(server, {});
    window.ui.resize(UiHarness::wideSize);
    QVERIFY(window.ready());
    QVERIFY(waitFor([&] { return window.session()->contacts().contacts().size() >= 3; }));
    // Whatever the switcher shows, its rows keep the model contract.
    auto *switcher = window.ui.window()->findChild<QuickSwitcherViewModel *>();
    QVERIFY(switcher);
    QAbstractItemModelTester switcherTester(switcher,
                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
    const auto rowTitles = [&] {
        QStringList titles;
        for (int i = 0; QQuickItem *row = window.ui.find(u"switcherRow_"_qs + QString::number(i));
             ++i)
            titles << row->property("title").toString();
        return titles;
    };

    const auto openSwitcher = [&] {
        // Ctrl+K closes a switcher still on screen: the last one must be gone first.
        auto *popup = window.ui.window()->findChild<QObject *>(u"quickSwitcher"_qs);
        if (popup && !waitFor([popup] { return !popup->property("visible").toBool(); }))
            return false;
        QTest::keyClick(window.ui.window(), Qt::Key_K, Qt::ControlModifier);
        QQuickItem *field = window.ui.waitForItem(u"switcherField"_qs);
        return field && waitFor([&] { return field->hasActiveFocus(); });
    };
    QVERIFY(openSwitcher());
    // Blank: every chat, most recent first, under each its last message as its row draws it.
    QCOMPARE(rowTitles().size(), int(window.session()->conversations().conversations().size()));
    const int echo = rowTitles().indexOf(u"Echo Bot"_qs);
    QVERIFY(echo >= 0);
    QQuickItem *echoPreview = window.ui.find(u"switcherRow_"_qs + QString::number(echo))
                                  ->findChild<QQuickItem *>(u"switcherPreview"_qs);
    QVERIFY(echoPreview && echoPreview->isVisible());
    QCOMPARE(echoPreview->property("text").toString(),
             u"Hello! I'm Echo Bot. Give me a webhook URL in the bot settings and I'll start "
             u"answering."_qs);

    // "car": Carol's chat first, then Carla, who has no chat yet.
    for (const char c : QByteArrayLiteral("CAR"))
        QTest::keyClick(window.ui.window(), c);
    QVERIFY(waitFor([&] {
        return rowTitles() == QStringList{u"Carol Wang"_qs, u"Carla Moss"_qs};
    }));
    QTest::keyClick(window.ui.window(), Qt::Key_Return);
    QVERIFY(waitFor([&] {
        return window.ui.root().session()->chat().currentConversationIdText() ==
               Demo::AliceCarolChat;
    }));
    QVERIFY(waitFor([&] { return !window.ui.find(u"switcherField"_qs); }));

    // Down to Carla: a direct chat with her is started and opened.
    QVERIFY(openSwitcher());
    for (const char c : QByteArrayLiteral("car"))
        QTest::keyClick(window.ui.window(), c);
    QVERIFY(waitFor([&] { return rowTitles().size() == 2; }));
    QTest::keyClick(window.ui.window(), Qt::Key_Down);
    QTest::keyClick(window.ui.window(), Qt::Key_Down); // stops at the last row
    QTest::keyClick(window.ui.window(), Qt::Key_Return);
    QVERIFY(waitFor([&] {
        QQuickItem *title = window.ui.find(u"chatTitle"_qs);
        return title && title->property("text").toString() == u"Carla Moss";
    }));

    // Nothing matches: nothing to open, and Escape leaves things as they were.
    QVERIFY(openSwitcher());
    for (const char c : QByteArrayLiteral("zzz"))
        QTest::keyClick(window.ui.window(), c);
    QVERIFY(window.ui.waitForItem(u"switcherEmpty"_qs));
    const QString before = window.ui.root().session()->chat().currentConversationIdText();
    QTest::keyClick(window.ui.window(), Qt::Key_Return);
    QTest::keyClick(window.ui.window(), Qt::Key_Escape);
    QVERIFY(waitFor([&] { return !window.ui.find(u"switcherField"_qs); }));
    QCOMPARE(window.ui.root().session()->chat().currentConversationIdText(), before);
    QVERIFY(window.ui.find(u"chatScreen"_qs)); // the chat stays open under it
}

void TestDesktopWindow::upInAnEmptyComposerEditsTheLastOwnMessage()
{
    ServerProcess server;
    QVERIFY(server.start());
    Participant bob(server, Demo::BobPhone);
    Window window(server, {});
    QVERIFY(window.ready());
    QVERIFY(window.openChat(Demo::AliceBobChat));
    QQuickItem *field = window.ui.waitForItem(u"messageField"_qs);
    window.ui.type(field, u"see you at 5"_qs);
    window.ui.pressEnter();
    QVERIFY(waitFor([&] {
        return window.ui.root().session()->chat().messages().last().content == u"see you at 5";
    }));
    // Someone else's newer message is not the one to correct.
    bob.say(Demo::AliceBobChat, u"ok"_qs);
    QVERIFY(waitFor(
        [&] { return window.ui.root().session()->chat().messages().last().content == u"ok"; }));

    // With text in the composer, Up only moves the cursor.
    window.ui.type(field, u"x"_qs);
    QTest::keyClick(window.ui.window(), Qt::Key_Up);
    QTest::qWait(100);
    QVERIFY(!window.ui.find(u"editField"_qs));

    QTest::keyClick(window.ui.window(), Qt::Key_Backspace);
    QTest::keyClick(window.ui.window(), Qt::Key_Up);
    QQuickItem *edit = window.ui.waitForItem(u"editField"_qs);
    QVERIFY(edit);
    QCOMPARE(edit->property("text").toString(), u"see you at 5"_qs);
    QVERIFY(waitFor([&] { return edit->hasActiveFocus(); }));
    QTest::keyClick(window.ui.window(), Qt::Key_6, Qt::NoModifier);
    window.ui.click(window.ui.find(u"editSave"_qs));
    QVERIFY(waitFor([&] {
        const QList<Message> held = run(bob.api.getMessages(Demo::AliceBobChat, 2));
        return !held.isEmpty() && held.first().content == u"see you at 56";
    }));
}

void TestDesktopWindow::tabReachesControlsWithARingAndAName()
{
    ServerProcess server;
    QVERIFY(server.start());
    Window window(server, {});
    window.ui.resize(UiHarness::wideSize);
    QVERIFY(window.ready());
    QVERIFY(window.openChat(Demo::AliceBobChat));
    QQuickWindow *view = window.ui.window();
    view->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(view));

    QSet<QString> reached;
    QStringList unnamed;
    QStringList unmarked;
    QQuickItem *first = nullptr;
    for (int step = 0; step < 80; ++step) {
        QTest::keyClick(view, Qt::Key_Tab);
        QQuickItem *focused = view->activeFocusItem();
        if (!focused || focused == first)
            break; // round the whole window
        if (!first)
            first = focused;
        reached.insert(focused->objectName());
        if (!focused->inherits("QQuickAbstractButton"))
            continue;
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(focused);
        if (!accessible || accessible->text(QAccessible::Name).trimmed().isEmpty())
            unnamed.append(focused->objectName());
        const QList<QQuickItem *> children = focused->findChildren<QQuickItem *>();
        const bool ringed = std::any_of(children.begin(), children.end(), [](QQuickItem *child) {
            return QString::fromLatin1(child->metaObject()->className()).startsWith(u"FocusRing") &&
                   child->isVisible();
        });
        if (!ringed)
            unmarked.append(focused->objectName());
    }
    for (const QString &name : QStringList{u"messageField"_qs, u"attachButton"_qs, u"tab_chats"_qs,
                                           u"conversationRow_"_qs + Demo::AliceBobChat})
        QVERIFY2(reached.contains(name), qPrintable(name));
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u", ")));
    QVERIFY2(unmarked.isEmpty(), qPrintable(unmarked.join(u", ")));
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

namespace {
// The frame the program asks for on a first start.
constexpr QRect firstFrame(160, 90, 960, 720);
} // namespace

void TestDesktopWindow::windowComesBackWhereItWas()
{
    FakePlatform platform;
    const AppSettings settings{FixtureServer::closedUrl(), AppSettings::defaultWsUrl, {}};
    {
        Application first(platform.platform, settings);
        QQuickWindow *window = first.load(firstFrame);
        QVERIFY(window);
        QCOMPARE(window->geometry(), firstFrame); // nothing kept yet
        window->setGeometry(40, 30, 700, 500);
        QCOMPARE(window->size(), QSize(700, 500));
    } // quitting right after the move still keeps it
    QCOMPARE(platform.preferences->text(WindowPlacement::key).value_or(QString()),
             u"40,30,700,500"_qs);
    for (int run = 0; run < 2; ++run) {
        // Shown and closed untouched, a second start keeps the place for a third.
        Application next(platform.platform, settings);
        QQuickWindow *window = next.load(firstFrame);
        QVERIFY(window);
        QCOMPARE(window->geometry(), QRect(40, 30, 700, 500));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }
    QCOMPARE(platform.preferences->text(WindowPlacement::key).value_or(QString()),
             u"40,30,700,500"_qs);
}

void TestDesktopWindow::firstFrameOnlyOnAFirstStart_data()
{
    QTest::addColumn<QString>("kept"); // null: a first start
    QTest::addColumn<QRect>("expected");

    QTest::newRow("first start") << QString() << firstFrame;
    QTest::newRow("kept on a screen") << u"20,10,640,480"_qs << QRect(20, 10, 640, 480);
    // A screen that has gone: the kept size where a first start would put the window.
    QTest::newRow("kept off every screen")
        << u"5000,4000,640,480"_qs << QRect(firstFrame.topLeft(), QSize(640, 480));
    QTest::newRow("kept but unreadable") << u"20,10"_qs << firstFrame;
}

void TestDesktopWindow::firstFrameOnlyOnAFirstStart()
{
    QFETCH(QString, kept);
    QFETCH(QRect, expected);
    FakePlatform platform;
    if (!kept.isNull())
        platform.preferences->setText(WindowPlacement::key, kept);
    Application application(platform.platform,
                            {FixtureServer::closedUrl(), AppSettings::defaultWsUrl, {}});
    QQuickWindow *window = application.load(firstFrame);
    QVERIFY(window);
    QCOMPARE(window->geometry(), expected);
}

void TestDesktopWindow::askedForTheWindowItComesToTheFront_data()
{
    QTest::addColumn<QString>("before");

    // As loaded, or closed into the tray.
    QTest::newRow("hidden") << u"hidden"_qs;
    QTest::newRow("minimised") << u"minimised"_qs;
    QTest::newRow("behind another window") << u"behind"_qs;
}

void TestDesktopWindow::askedForTheWindowItComesToTheFront()
{
    QFETCH(QString, before);
    FakePlatform platform;
    Application application(platform.platform,
                            {FixtureServer::closedUrl(), AppSettings::defaultWsUrl, {}});
    QQuickWindow *window = application.load(firstFrame);
    QVERIFY(window);
    QWindow other;
    other.resize(200, 200);
    if (before == u"minimised") {
        window->showMinimized();
        QCOMPARE(window->visibility(), QWindow::Minimized);
    } else if (before == u"behind") {
        window->show();
        other.show();
        other.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&other));
    }

    // What a desktop notice or the tray's Open asks for.
    Q_EMIT application.root().windowRequested();
    QVERIFY(window->isVisible());
    QCOMPARE(window->windowStates(), Qt::WindowNoState);
    QVERIFY(QTest::qWaitForWindowActive(window));
}

QTEST_MAIN(TestDesktopWindow)
#include "tst_desktop_window.moc"
