// Desktop notices: which live messages earn one and what it says; Alice's real window against
// the development server while Bob writes, with notices caught by a fake notifier; and the
// freedesktop notifier against a notification service the test puts on the session bus.
#include "account_window.h"
#include "application_id.h"
#include "freedesktop_notifier.h"
#include "notification_rule.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QScopeGuard>

using namespace mivo;
using namespace mivo::test;

namespace {

// A notification service as the desktop runs it, on its own bus connection. It answers Notify
// with fresh ids (or the replaced one), and can hold its answers back.
class FakeNotificationService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Call
    {
        QString appName;
        uint replaces = 0;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
    };
    QList<Call> notified;
    QList<uint> closed;
    QStringList capabilities;

    static inline const QString path = u"/org/freedesktop/Notifications"_qs;

    explicit FakeNotificationService(QDBusConnection bus) : m_bus(std::move(bus)) {}

    void emitSignal(const QString &name, const QVariantList &arguments)
    {
        QDBusMessage signal =
            QDBusMessage::createSignal(path, u"org.freedesktop.Notifications"_qs, name);
        signal.setArguments(arguments);
        m_bus.send(signal);
    }

public Q_SLOTS:
    uint Notify(const QString &appName, uint replacesId, const QString &, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int)
    {
        notified.append({appName, replacesId, summary, body, actions, hints});
        return replacesId ? replacesId : ++m_lastId;
    }
    void CloseNotification(uint id) { closed.append(id); }
    QStringList GetCapabilities() { return capabilities; }

private:
    QDBusConnection m_bus;
    uint m_lastId = 0;
};

// Alice's window signed in (on her "Me" tab), Bob on his own client.
struct AliceAndBob
{
    AccountWindow alice;
    std::unique_ptr<Participant> bob;

    bool start()
    {
        if (!alice.start())
            return false;
        bob = std::make_unique<Participant>(alice.server, Demo::BobPhone);
        return true;
    }
    FakeNotifier &notifier() { return *alice.ui.platform().notifier; }
    QString openChat() const
    {
        return alice.ui.root().session()->chat().currentConversationIdText();
    }
    bool chatShows(const QString &text) const
    {
        return waitFor([&] {
            const auto &messages = alice.ui.root().session()->chat().messages();
            return !messages.isEmpty() && messages.last().content == text;
        });
    }
};

} // namespace

class TestNotifications : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rule_data();
    void rule();
    void noticesForMessagesOutOfView();
    void clickedNoticeBringsTheHiddenWindowBack();
    void freedesktopService();
    void serviceThatComesLater();
};

void TestNotifications::rule_data()
{
    QTest::addColumn<QString>("senderId");
    QTest::addColumn<QString>("senderName");
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<QString>("content");
    QTest::addColumn<bool>("edited");
    // "direct", "group", or "unknown" for a conversation the list does not hold.
    QTest::addColumn<QString>("conversationType");
    QTest::addColumn<QString>("openConversation");
    QTest::addColumn<bool>("focused");
    QTest::addColumn<bool>("notice");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("body");

    const QString bob = u"u-bob"_qs;
    const QString me = u"u-me"_qs;
    const QString c1 = u"c1"_qs;
    const QString text = u"text"_qs;
    QTest::newRow("nothing open") << bob << "Bob Li" << text << "lunch?" << false << "direct"
                                  << "" << true << true << "Bob Li"
                                  << "lunch?";
    QTest::newRow("open, window not focused") << bob << "Bob Li" << text << "lunch?" << false
                                              << "direct" << c1 << false << true << "Bob Li"
                                              << "lunch?";
    QTest::newRow("open and focused")
        << bob << "Bob Li" << text << "lunch?" << false << "direct" << c1 << true << false << ""
        << "";
    QTest::newRow("another chat open and focused")
        << bob << "Bob Li" << text << "lunch?" << false << "direct"
        << "c2" << true << true << "Bob Li"
        << "lunch?";
    QTest::newRow("own message from another device")
        << me << "Me" << text << "hi" << false << "direct"
        << "" << false << false << ""
        << "";
    QTest::newRow("an edit") << bob << "Bob Li" << text << "lunch!" << true << "direct"
                             << "" << false << false << ""
                             << "";
    QTest::newRow("first line that is not blank, trimmed")
        << bob << "Bob Li" << text << "\n   \n  trail closed  \nsee the map" << false << "direct"
        << "" << false << true << "Bob Li"
        << "trail closed";
    QTest::newRow("Markdown markers removed, HTML as typed")
        << bob << "Bob Li" << text
        << "- **Trail** is `closed` <b>now</b>, see [the map](https://m.example)" << false
        << "direct"
        << "" << false << true << "Bob Li"
        << "Trail is closed <b>now</b>, see the map";
    QTest::newRow("a long line is cut")
        << bob << "Bob Li" << text << QString(200, u'x') << false << "direct"
        << "" << false << true << "Bob Li"
        << QString(NotificationRule::bodyMaxLength - 1, u'x') + u'…';
    // Cut where a character would be split in two, the whole character goes.
    QTest::newRow("a cut keeps characters whole")
        << bob << "Bob Li" << text << QString(NotificationRule::bodyMaxLength - 2, u'x') + u"😀😀😀"
        << false << "direct"
        << "" << false << true << "Bob Li"
        << QString(NotificationRule::bodyMaxLength - 2, u'x') + u'…';
    QTest::newRow("picture") << bob << "Bob Li"
                             << "image"
                             << "/media/a.png" << false << "direct"
                             << "" << false << true << "Bob Li"
                             << "[Image]";
    QTest::newRow("file") << bob << "Bob Li"
                          << "file"
                          << "/media/a.pdf" << false << "direct"
                          << "" << false << true << "Bob Li"
                          << "[File]";
    QTest::newRow("voice note") << bob << "Bob Li"
                                << "audio"
                                << "/media/a.m4a" << false << "direct"
                                << "" << false << true << "Bob Li"
                                << "[Voice]";
    QTest::newRow("group: its title, the sender before the text")
        << bob << "Bob Li" << text << "trail closed" << false << "group"
        << "" << false << true << "Weekend Hike"
        << "Bob Li: trail closed";
    QTest::newRow("group, sender not named") << bob << ""
                                             << "image"
                                             << "/media/a.png" << false << "group"
                                             << "" << false << true << "Weekend Hike"
                                             << "[Image]";
    QTest::newRow("direct, sender not named: the chat's name")
        << bob << "" << text << "hi" << false << "direct"
        << "" << false << true << "Bobby"
        << "hi";
    QTest::newRow("a chat the list does not hold yet")
        << bob << "Bob Li" << text << "hi" << false << "unknown"
        << "" << false << true << "Bob Li"
        << "hi";
}

void TestNotifications::rule()
{
    QFETCH(QString, senderId);
    QFETCH(QString, senderName);
    QFETCH(QString, contentType);
    QFETCH(QString, content);
    QFETCH(bool, edited);
    QFETCH(QString, conversationType);
    QFETCH(QString, openConversation);
    QFETCH(bool, focused);

    Message message;
    message.id = u"m1"_qs;
    message.conversationId = u"c1"_qs;
    message.senderId = senderId;
    if (!senderName.isEmpty())
        message.senderName = senderName;
    message.contentType = contentType;
    message.content = content;
    if (edited)
        message.editedAt = 2000;
    Conversation conversation;
    conversation.id = u"c1"_qs;
    conversation.type = conversationType == u"group" ? u"group"_qs : u"direct"_qs;
    if (conversation.type == u"group")
        conversation.name = u"Weekend Hike"_qs;
    else
        conversation.displayName = u"Bobby"_qs;
    const NotificationRule::Situation situation{
        u"u-me"_qs, openConversation.isEmpty() ? std::nullopt : std::optional(openConversation),
        focused};

    QTEST(NotificationRule::deservesNotice(message, situation), "notice");
    QFETCH(bool, notice);
    if (!notice)
        return;
    const DesktopNotice shown = NotificationRule::noticeFor(
        message, conversationType == u"unknown" ? nullptr : &conversation);
    QTEST(shown.title, "title");
    QTEST(shown.body, "body");
}

void TestNotifications::noticesForMessagesOutOfView()
{
    AliceAndBob c;
    QVERIFY(c.start());
    FakeNotifier &notifier = c.notifier();
    Participant alicesPhone(c.alice.server, Demo::AlicePhone);

    // Alice's own words from her phone are no news; Bob's are, one notice per chat, the newest
    // message replacing the one before.
    alicesPhone.say(Demo::HikeGroup, u"on my way"_qs);
    c.bob->say(Demo::HikeGroup, u"trail closed\nsee the map"_qs);
    QVERIFY(waitFor([&] { return notifier.shown.size() == 1; }));
    QCOMPARE(notifier.shown[0].first, Demo::HikeGroup);
    QCOMPARE(notifier.shown[0].second,
             (DesktopNotice{u"Weekend Hike"_qs, u"Bob Li: trail closed"_qs}));
    c.bob->say(Demo::AliceBobChat, u"lunch?"_qs);
    c.bob->say(Demo::AliceBobChat, u"at noon"_qs);
    QVERIFY(waitFor([&] { return notifier.shown.size() == 3; }));
    QCOMPARE(notifier.shown[2].first, Demo::AliceBobChat);
    QCOMPARE(notifier.shown[2].second, (DesktopNotice{u"Bob Li"_qs, u"at noon"_qs}));
    QCOMPARE(notifier.up, (QStringList{Demo::HikeGroup, Demo::AliceBobChat}));

    // A click opens the chat in the window, which is asked to come to the front.
    QSignalSpy raised(&c.alice.ui.root(), &MivoApp::windowRequested);
    notifier.activate(Demo::AliceBobChat);
    QVERIFY(c.alice.ui.waitForItem(u"chatScreen"_qs));
    QVERIFY(waitFor([&] { return c.openChat() == Demo::AliceBobChat; }));
    QCOMPARE(raised.size(), 1);
    QCOMPARE(notifier.up, QStringList{Demo::HikeGroup});

    // The open chat in the focused window shows what comes, with no notice.
    QVERIFY(QTest::qWaitForWindowActive(c.alice.ui.window()));
    QVERIFY(waitFor([&] { return c.alice.session()->windowFocused(); }));
    c.bob->say(Demo::AliceBobChat, u"in view"_qs);
    QVERIFY(c.chatShows(u"in view"_qs));
    QTest::qWait(100);
    QCOMPARE(notifier.shown.size(), 3);
    // An edit is no news either.
    const Message said = c.bob->say(Demo::HikeGroup, u"trail open"_qs);
    QVERIFY(waitFor([&] { return notifier.shown.size() == 4; }));
    run(c.bob->api.editMessage(said.id, u"trail open again"_qs));
    QTest::qWait(300);
    QCOMPARE(notifier.shown.size(), 4);

    // Opening a chat by other means takes its notice down too.
    c.alice.session()->openChat(Demo::HikeGroup);
    QVERIFY(waitFor([&] { return c.openChat() == Demo::HikeGroup; }));
    QVERIFY(waitFor([&] { return notifier.up.isEmpty(); }));

    // Once Alice has logged out, nothing of hers stays on the desktop, and an old notice that
    // is clicked opens nothing.
    c.bob->say(Demo::AliceBobChat, u"still there?"_qs);
    QVERIFY(waitFor([&] { return notifier.up == QStringList{Demo::AliceBobChat}; }));
    c.alice.session()->logout();
    QVERIFY(notifier.up.isEmpty());
    QVERIFY(c.alice.ui.waitForItem(u"loginScreen"_qs));
    notifier.activate(Demo::AliceBobChat);
    QTest::qWait(100);
    QCOMPARE(raised.size(), 1);
    QVERIFY(c.alice.ui.find(u"loginScreen"_qs));
}

void TestNotifications::clickedNoticeBringsTheHiddenWindowBack()
{
    AliceAndBob c;
    QVERIFY(c.start());
    FakeNotifier &notifier = c.notifier();
    QQuickWindow *window = c.alice.ui.window();
    c.alice.session()->openChat(Demo::AliceBobChat);
    QVERIFY(c.alice.ui.waitForItem(u"chatScreen"_qs));

    // Kept in the tray, the window hides on close; the chat stays open but is out of sight.
    c.alice.ui.root().tray().setKeepInTray(true);
    QVERIFY(!window->close());
    QVERIFY(!window->isVisible());
    QVERIFY(waitFor([&] { return !c.alice.session()->windowFocused(); }));
    c.bob->say(Demo::AliceBobChat, u"you there?"_qs);
    QVERIFY(waitFor([&] { return notifier.up == QStringList{Demo::AliceBobChat}; }));
    QCOMPARE(notifier.shown.last().second, (DesktopNotice{u"Bob Li"_qs, u"you there?"_qs}));

    notifier.activate(Demo::AliceBobChat);
    QVERIFY(waitFor([&] { return window->isVisible(); }));
    QVERIFY(QTest::qWaitForWindowActive(window));
    QCOMPARE(c.openChat(), Demo::AliceBobChat);
    QVERIFY(c.chatShows(u"you there?"_qs));
    QVERIFY(notifier.up.isEmpty());
}

void TestNotifications::freedesktopService()
{
    QDBusConnection client = QDBusConnection::sessionBus();
    if (!client.isConnected())
        QSKIP("no session bus");
    QDBusConnection desktop =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"fake-notification-service"_qs);
    FakeNotificationService service(desktop);
    service.capabilities = {u"actions"_qs, u"body-markup"_qs};
    QVERIFY(desktop.registerObject(FakeNotificationService::path, &service,
                                   QDBusConnection::ExportAllSlots));
    QVERIFY(desktop.registerService(u"org.freedesktop.Notifications"_qs));
    const auto cleanup = qScopeGuard([&] {
        desktop.unregisterService(u"org.freedesktop.Notifications"_qs);
        QDBusConnection::disconnectFromBus(u"fake-notification-service"_qs);
    });

    FreedesktopNotifier notifier(client, [] { return u"Open"_qs; });
    QSignalSpy activated(&notifier, &DesktopNotifier::activated);
    // Asked for its capabilities first: this service takes markup, so the text is escaped.
    QTest::qWait(200);

    // Two notices for one chat before the service has answered the first: the second waits,
    // then replaces the first rather than adding one.
    notifier.show(u"c1"_qs, {u"Bob Li"_qs, u"a < b & c"_qs});
    notifier.show(u"c1"_qs, {u"Bob Li"_qs, u"second"_qs});
    notifier.show(u"c2"_qs, {u"Weekend Hike"_qs, u"Bob Li: hi"_qs});
    QVERIFY(waitFor([&] { return service.notified.size() == 3; }));
    QTest::qWait(100);
    QCOMPARE(service.notified.size(), 3);
    const auto &first = service.notified[0];
    QCOMPARE(first.appName, u"Mivo"_qs);
    QCOMPARE(first.replaces, 0u);
    QCOMPARE(first.summary, u"Bob Li"_qs);
    QCOMPARE(first.body, u"a &lt; b &amp; c"_qs);
    QCOMPARE(first.actions, (QStringList{u"default"_qs, u"Open"_qs}));
    QCOMPARE(first.hints.value(u"desktop-entry"_qs).toString(), applicationId());
    const auto replacing = std::find_if(service.notified.begin(), service.notified.end(),
                                        [](const auto &call) { return call.body == u"second"; });
    QVERIFY(replacing != service.notified.end());
    QCOMPARE(replacing->replaces, 1u);

    // Only clicks on its own notices, on their default action, count.
    const uint c2Id = 2;
    service.emitSignal(u"ActionInvoked"_qs, {c2Id, u"default"_qs});
    service.emitSignal(u"ActionInvoked"_qs, {99u, u"default"_qs});
    service.emitSignal(u"ActionInvoked"_qs, {1u, u"reply"_qs});
    QVERIFY(activated.wait(2000));
    QTest::qWait(200);
    QCOMPARE(activated.size(), 1);
    QCOMPARE(activated[0][0].toString(), u"c2"_qs);

    // Withdrawn, it is closed on the desktop; one the desktop closed itself is not closed again
    // and the next notice for its key is a new one.
    notifier.withdraw(u"c1"_qs);
    QVERIFY(waitFor([&] { return service.closed == QList<uint>{1}; }));
    service.emitSignal(u"NotificationClosed"_qs, {c2Id, 2u});
    QTest::qWait(200);
    notifier.withdraw(u"c2"_qs);
    notifier.show(u"c2"_qs, {u"Weekend Hike"_qs, u"again"_qs});
    QVERIFY(waitFor([&] { return service.notified.size() == 4; }));
    QCOMPARE(service.notified[3].replaces, 0u);
    QTest::qWait(100);
    QCOMPARE(service.closed, QList<uint>{1});
}

void TestNotifications::serviceThatComesLater()
{
    QDBusConnection client = QDBusConnection::sessionBus();
    if (!client.isConnected())
        QSKIP("no session bus");
    if (client.interface()->isServiceRegistered(u"org.freedesktop.Notifications"_qs))
        QSKIP("this desktop has a notification service already");
    FreedesktopNotifier notifier(client, [] { return u"Open"_qs; });
    QSignalSpy activated(&notifier, &DesktopNotifier::activated);

    // Nobody to take notices: they go nowhere, and nothing waits for an answer.
    notifier.show(u"c1"_qs, {u"Bob Li"_qs, u"hi"_qs});
    notifier.show(u"c1"_qs, {u"Bob Li"_qs, u"again"_qs});
    QTest::qWait(500);

    // The desktop's service starts after the application: the next notice reaches it.
    QDBusConnection desktop =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"late-notification-service"_qs);
    FakeNotificationService service(desktop);
    service.capabilities = {u"body-markup"_qs};
    QVERIFY(desktop.registerObject(FakeNotificationService::path, &service,
                                   QDBusConnection::ExportAllSlots));
    QVERIFY(desktop.registerService(u"org.freedesktop.Notifications"_qs));
    const auto cleanup = qScopeGuard([&] {
        desktop.unregisterService(u"org.freedesktop.Notifications"_qs);
        QDBusConnection::disconnectFromBus(u"late-notification-service"_qs);
    });
    // Sent before the service has said whether it takes markup: escaped all the same.
    notifier.show(u"c1"_qs, {u"Bob Li"_qs, u"<i>now?</i>"_qs});
    QVERIFY(waitFor([&] { return service.notified.size() == 1; }));
    QCOMPARE(service.notified[0].body, u"&lt;i&gt;now?&lt;/i&gt;"_qs);
    QCOMPARE(service.notified[0].replaces, 0u);
    service.emitSignal(u"ActionInvoked"_qs, {1u, u"default"_qs});
    QVERIFY(activated.wait(2000));
    QCOMPARE(activated[0][0].toString(), u"c1"_qs);
    // Its capabilities were asked for again: a later notice is escaped for its markup.
    notifier.show(u"c1"_qs, {u"Bob Li"_qs, u"<b>"_qs});
    QVERIFY(waitFor([&] { return service.notified.size() == 2; }));
    QCOMPARE(service.notified[1].body, u"&lt;b&gt;"_qs);
}

QTEST_MAIN(TestNotifications)
#include "tst_notifications.moc"
