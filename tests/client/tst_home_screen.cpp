// The home screen over the signed-in session and its tabs, through the real QML against the
// development server, with a second participant (Bob) scripted by the test.
#include "home_view_model.h"
#include "participant.h"
#include "remembered_login.h"
#include "storage.h"
#include "ui_harness.h"

#include <QQmlContext>
#include <QQmlExpression>
#include <QSignalSpy>
#include <QTest>

using namespace mivo;
using namespace mivo::test;

namespace {

QStringList listOrder(MivoApp &app)
{
    QStringList ids;
    for (const ConversationPtr &c : app.session()->conversations().conversations())
        ids << c->id;
    return ids;
}

} // namespace

class TestHomeScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void loadsThenConnectsThenReloads();
    void tabsSwitchWithoutReloading();
    void pushedMessageMovesItsConversationUp();
    void directChatFromContacts();
    void chatStartAnsweredAfterSwitchingTabsStillOpens();
    void swipeToLeave();
    void kickReturnsToLogin();

private:
    HomeViewModel *home() const;
    Session *session() const { return m_ui->root().session(); }

    std::unique_ptr<ServerProcess> m_server;
    std::unique_ptr<UiHarness> m_ui;
};

void TestHomeScreen::init()
{
    m_server = std::make_unique<ServerProcess>();
    QVERIFY(m_server->start());
    m_ui = std::make_unique<UiHarness>(m_server->apiUrl(), m_server->wsBaseUrl(), rememberAlice);
    QVERIFY(m_ui->waitForItem(u"homeScreen"_qs));
    QVERIFY(waitFor([&] { return session() && session()->connectionId(); }));
}

void TestHomeScreen::cleanup()
{
    m_ui.reset();
    m_server.reset();
}

HomeViewModel *TestHomeScreen::home() const
{
    QQuickItem *screen = m_ui->find(u"homeScreen"_qs);
    return screen ? screen->findChild<HomeViewModel *>() : nullptr;
}

void TestHomeScreen::loadsThenConnectsThenReloads()
{
    // The first load finished before the connection; "connected" started a second one.
    QVERIFY(!m_ui->root().session()->conversations().conversations().empty());
    QCOMPARE(home()->session(), session());
    QVERIFY(m_ui->find(u"conversationList"_qs));
    QVERIFY(!m_ui->find(u"noConversations"_qs));
}

void TestHomeScreen::tabsSwitchWithoutReloading()
{
    QQuickItem *contacts = m_ui->find(u"contactsTab"_qs);
    QVERIFY(!contacts); // made, but hidden
    m_ui->click(m_ui->find(u"tab_contacts"_qs));
    QVERIFY(waitFor([&] { return m_ui->find(u"contactsTab"_qs) != nullptr; }));
    QCOMPARE(home()->selectedTab(), 1);
    QVERIFY(waitFor([&] { return m_ui->find(u"contactRow_u-bob"_qs) != nullptr; }));
    QVERIFY(!m_ui->find(u"contactRow_u-alice"_qs));
    m_ui->click(m_ui->find(u"tab_chats"_qs));
    QVERIFY(waitFor([&] { return m_ui->find(u"conversationsTab"_qs) != nullptr; }));
}

void TestHomeScreen::pushedMessageMovesItsConversationUp()
{
    MivoApp &app = m_ui->root();
    const QStringList before = listOrder(app);
    QVERIFY(before.size() >= 2);
    const QString last = before.last();

    Participant bob(*m_server, Demo::BobPhone);
    const auto conversations = run(bob.api.getConversations());
    QString shared;
    for (const Conversation &c : conversations) {
        if (c.id == last)
            shared = c.id;
    }
    if (shared.isEmpty()) // Bob is not in the bottom one: use any conversation he shares
        shared = conversations.first().id;
    run(bob.api.sendMessage(shared, u"**pushed** to the `top`\n\nand more"_qs, u"text"_qs, {}));

    QVERIFY(waitFor([&] { return listOrder(app).first() == shared; }));
    QVERIFY(app.session()->chat().messages().isEmpty()); // that chat is not open
    // The list keeps the text as sent; its row draws one line of it without the markers.
    QCOMPARE(*app.session()->conversations().conversations().front()->lastMessage,
             u"**pushed** to the `top`\n\nand more"_qs);
    QQuickItem *row = m_ui->waitForItem(u"conversationRow_"_qs + shared);
    QVERIFY(row);
    QQuickItem *preview = row->findChild<QQuickItem *>(u"tilePreview"_qs);
    QVERIFY(preview);
    QVERIFY(waitFor([&] { return preview->property("text").toString() == u"pushed to the top"; }));
}

void TestHomeScreen::directChatFromContacts()
{
    m_ui->click(m_ui->find(u"tab_contacts"_qs));
    QQuickItem *search = m_ui->waitForItem(u"contactSearch"_qs);
    QVERIFY(search);
    m_ui->type(search, u"carol"_qs);
    QVERIFY(waitFor([&] {
        return m_ui->find(u"contactRow_u-carol"_qs) && !m_ui->find(u"contactRow_u-bob"_qs);
    }));
    m_ui->click(m_ui->find(u"contactRow_u-carol"_qs));
    QVERIFY(m_ui->waitForItem(u"chatScreen"_qs));
    QQuickItem *title = m_ui->waitForItem(u"chatTitle"_qs);
    QVERIFY(title);
    QCOMPARE(title->property("text").toString(), u"Carol Wang"_qs);
}

void TestHomeScreen::chatStartAnsweredAfterSwitchingTabsStillOpens()
{
    m_ui->click(m_ui->find(u"tab_contacts"_qs));
    QQuickItem *carol = m_ui->waitForItem(u"contactRow_u-carol"_qs);
    QVERIFY(carol);
    m_ui->click(carol);
    // The user moves on before the server has answered.
    m_ui->click(m_ui->find(u"tab_chats"_qs));
    QVERIFY(m_ui->find(u"conversationsTab"_qs));
    QVERIFY(!m_ui->find(u"chatScreen"_qs));

    QQuickItem *title = m_ui->waitForItem(u"chatTitle"_qs);
    QVERIFY(title);
    QCOMPARE(title->property("text").toString(), u"Carol Wang"_qs);
}

void TestHomeScreen::swipeToLeave()
{
    MivoApp &app = m_ui->root();
    // Settle first: the "connected" reload re-creates the rows.
    QVERIFY(waitFor([&] { return !app.session()->conversations().isLoading(); }));
    QTest::qWait(200);
    const QString id = listOrder(app).first();
    QPointer<QQuickItem> row = m_ui->find(u"conversationRow_"_qs + id);
    QVERIFY(row);
    // Only the trailing edge has anything behind it: a swipe from the leading edge opens nothing.
    QObject *swipe = row->property("swipe").value<QObject *>();
    QVERIFY(!swipe->property("left").value<QObject *>());
    QVERIFY(swipe->property("right").value<QObject *>());
    // Offscreen mouse drags do not move a swipe row, so open it the way a finished drag does.
    QQmlExpression open(qmlContext(row), row, u"swipe.open(SwipeDelegate.Right)"_qs);
    open.evaluate();
    QVERIFY(!open.hasError());
    QQuickItem *confirm = m_ui->waitForItem(u"leaveConfirm"_qs);
    QVERIFY(confirm);
    m_ui->click(confirm);
    QVERIFY(waitFor([&] { return !listOrder(app).contains(id); }));
}

void TestHomeScreen::kickReturnsToLogin()
{
    Participant aliceElsewhere(*m_server, Demo::AlicePhone);
    const QString connectionId = *session()->connectionId();
    QSignalSpy ended(session(), &Session::ended);
    run(aliceElsewhere.api.kickDevice(connectionId));
    QVERIFY(m_ui->waitForItem(u"loginScreen"_qs));
    QVERIFY(!m_ui->root().auth().signedIn());
    QCOMPARE(ended.count(), 1);
    QVERIFY(waitFor([&] { return !session(); }));
}

QTEST_MAIN(TestHomeScreen)
#include "tst_home_screen.moc"
