// One window, one account after another: Alice signs out and Carol signs in over a server slow to
// answer. Every frame drawn from then on is looked at for anything of Alice's session.
#include "participant.h"
#include "tcp_relay.h"
#include "ui_harness.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

using namespace mivo;
using namespace mivo::test;
using namespace std::chrono_literals;

namespace {

// Unique to Alice's list: a preview none of Carol's conversations can show.
const QString AlicePreview = u"only Alice's list shows this"_qs;

QString textIn(const QQuickItem *row, const QString &name)
{
    const auto *item = row->findChild<QQuickItem *>(name);
    return item ? item->property("text").toString() : QString();
}

bool shown(const QQuickItem *item)
{
    for (const QQuickItem *at = item; at; at = at->parentItem()) {
        if (!at->isVisible() || at->opacity() <= 0)
            return false;
    }
    return true;
}

// Looks at every item drawn and notes whatever belongs to the first account's session.
class SessionLeakWatch
{
public:
    SessionLeakWatch(QQuickWindow &window, QStringList aliceOnlyChats)
        : m_window(window), m_aliceOnlyChats(std::move(aliceOnlyChats))
    {
        // After the frame's layout, right before the scene is taken for drawing.
        QObject::connect(&m_window, &QQuickWindow::afterAnimating, &m_timer, [this] {
            ++m_frames;
            look();
        });
        // Between frames too, should the window skip some.
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { look(); });
        m_timer.start(10);
    }

    int frames() const { return m_frames; }
    const QStringList &seen() const { return m_seen; }

private:
    void look() { visit(m_window.contentItem()); }

    void visit(const QQuickItem *item)
    {
        if (!shown(item))
            return;
        const QString name = item->objectName();
        if (name.startsWith(u"conversationRow_")) {
            const QString id = name.mid(int(qstrlen("conversationRow_")));
            const QString title = textIn(item, u"tileTitle"_qs);
            if (m_aliceOnlyChats.contains(id))
                note(u"Alice's row " + id);
            // Alice names her chat with Carol after Carol; Carol must see it as Alice's.
            if (title == u"Carol Wang")
                note(u"a row titled Carol Wang: " + id);
        }
        if (name == u"chatScreen")
            note(u"an open chat"_qs);
        if (item->property("text").toString().contains(AlicePreview))
            note(u"Alice's preview in " + name);
        const QList<QQuickItem *> children = item->childItems();
        for (const QQuickItem *child : children)
            visit(child);
    }

    void note(const QString &what)
    {
        if (!m_seen.contains(what))
            m_seen << what;
    }

    QQuickWindow &m_window;
    QStringList m_aliceOnlyChats;
    QTimer m_timer;
    int m_frames = 0;
    QStringList m_seen;
};

} // namespace

class TestAccountSwitch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nothingOfThePreviousAccountIsDrawn();
};

void TestAccountSwitch::nothingOfThePreviousAccountIsDrawn()
{
    ServerProcess server;
    QVERIFY(server.start());
    TcpRelay slowNetwork(server.port());
    UiHarness ui(slowNetwork.httpUrl(), slowNetwork.wsUrl());
    QVERIFY(ui.waitForItem(u"loginScreen"_qs));

    // Alice, signed in, with her list named, a fresh preview and a chat open.
    Participant bob(server, Demo::BobPhone);
    run(bob.api.sendMessage(Demo::AliceBobChat, AlicePreview));
    QVERIFY(run(ui.root().auth().login(Demo::CountryCode, Demo::AlicePhone, Demo::Password)));
    ui.root().beginSession();
    const QPointer<Session> alice = ui.root().session();
    QVERIFY(alice);
    QVERIFY(waitFor([&] { return alice->connectionId().has_value(); }));
    QQuickItem *carolRow = ui.waitForItem(u"conversationRow_"_qs + Demo::AliceCarolChat);
    QVERIFY(carolRow);
    QVERIFY(waitFor([&] { return textIn(carolRow, u"tileTitle"_qs) == u"Carol Wang"; }));
    QQuickItem *bobRow = ui.waitForItem(u"conversationRow_"_qs + Demo::AliceBobChat);
    QVERIFY(bobRow);
    QCOMPARE(textIn(bobRow, u"tilePreview"_qs), AlicePreview);
    alice->openChat(Demo::AliceBobChat);
    QVERIFY(ui.waitForItem(u"chatScreen"_qs));
    // Bob, who never connects in this test, as Alice's session last heard of him.
    alice->presence().setStatus(Demo::Bob, u"online"_qs);

    // Every answer of the server now takes three seconds to arrive.
    slowNetwork.setDelay(3s);
    alice->logout();
    QVERIFY(ui.waitForItem(u"loginScreen"_qs));
    ui.waitUntilSettled();
    QVERIFY(!ui.find(u"homeScreen"_qs));
    // Everything Alice's login held went with it.
    QVERIFY(waitFor([&] { return !alice; }));

    SessionLeakWatch watch(*ui.window(), {Demo::AliceBobChat, Demo::AliceEchoChat});
    QVERIFY(
        run(ui.root().auth().login(Demo::CountryCode, Demo::CarolPhone, Demo::Password), 20000));
    ui.root().beginSession();
    QVERIFY(ui.waitForItem(u"homeScreen"_qs));
    QQuickItem *aliceRow = ui.waitForItem(u"conversationRow_"_qs + Demo::AliceCarolChat, 30000);
    QVERIFY(aliceRow);
    QVERIFY(waitFor([&] { return textIn(aliceRow, u"tileTitle"_qs) == u"Alice Chen"; }, 30000));
    QVERIFY(ui.waitForItem(u"conversationRow_"_qs + Demo::HikeGroup));
    Session *carol = ui.root().session();
    QVERIFY(carol);
    QVERIFY(!carol->presence().isOnline(Demo::Bob));
    QVERIFY(!carol->chat().currentConversationId());

    QVERIFY2(watch.frames() > 0, "no frame was drawn while Carol signed in");
    QVERIFY2(watch.seen().isEmpty(), qPrintable(watch.seen().join(u"; ")));
}

QTEST_MAIN(TestAccountSwitch)
#include "tst_account_switch.moc"
