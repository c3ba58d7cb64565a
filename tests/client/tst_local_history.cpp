// What the device keeps of an account across runs, against the development server seen through
// a relay that can take the network away: an offline start on kept data, the catch-up once the
// server is back, and what ends the saved login.
#include "api_client.h"
#include "chat_view_model.h"
#include "conversations_view_model.h"
#include "demo_accounts.h"
#include "fake_platform.h"
#include "history_store.h"
#include "message_ids.h"
#include "participant.h"
#include "remembered_login.h"
#include "server_process.h"
#include "session.h"
#include "storage.h"
#include "tcp_relay.h"
#include "test_utils.h"
#include "ui_harness.h"
#include "ws_client.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace mivo;
using namespace mivo::test;

namespace {

// What stays on one computer between runs of the application.
struct Computer
{
    FakePlatform platform;
    QTemporaryDir data;
};

// One run of the application on that computer: its stores, and the session once signed in.
struct Run
{
    Computer &device;
    ApiClient api;
    Storage storage{device.platform.platform.preferences(), device.platform.platform.secureStore()};
    AuthState auth{api, storage};
    std::unique_ptr<Session> session;

    Run(Computer &device, const QString &apiUrl) : device(device), api(apiUrl) {}

    // As the window does after sign-in: the session, with the account's history.
    void beginSession(const QString &wsUrl)
    {
        session =
            std::make_unique<Session>(SessionServices{api, device.platform.platform}, auth,
                                      HistoryStore::open(device.data.path(), auth.userId()), wsUrl);
    }

    ChatState &chat() const { return session->chat(); }
    ConversationState &conversations() const { return session->conversations(); }

    QStringList listIds() const
    {
        QStringList ids;
        for (const ConversationPtr &c : conversations().conversations())
            ids << c->id;
        return ids;
    }
    QStringList messageIds() const { return test::messageIds(chat().messages()); }
};

// As a user scrolling up to the first message does; the checks of older pages behind what is
// shown finish too.
bool scrollToTheStart(ChatState &chat)
{
    return waitFor(
        [&] {
            if (chat.hasMore() && !chat.isLoading())
                chat.loadOlderMessages();
            return !chat.hasMore() && !chat.isLoading();
        },
        60000);
}

QStringList idsOf(const QList<Message> &messages)
{
    QStringList ids;
    for (const Message &m : messages)
        ids << m.id;
    return ids;
}

// A chat of its own between Bob and Alice, with `count` messages from Bob in it.
QList<Message> chatWithHistory(Participant &bob, int count, QString *chatId)
{
    *chatId = bob.api.createGroup(u"Long story"_qs, {Demo::Alice})->id;
    QList<Message> posted;
    for (int i = 0; i < count; ++i)
        posted << bob.say(*chatId, u"part "_qs + QString::number(i));
    return posted;
}

} // namespace

class TestLocalHistory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void offlineStartShowsWhatWasKeptThenCatchesUp();
    void changesMadeWhileClosedAreAppliedWhereTheirPageComesAgain();
    void anInterruptedCatchUpLeavesNoHole();
    void aRejectedTokenEndsTheSavedLogin();
    void logoutDeletesTheFile();
    void theWindowStartsOfflineOnItsKeptList();
    void aResumedLoginTheServerRefuses_data();
    void aResumedLoginTheServerRefuses();
    void textsWrittenOfflineGoOutByThemselvesAcrossARestart();
    void searchOpensTheChatAtTheMessage();
};

void TestLocalHistory::offlineStartShowsWhatWasKeptThenCatchesUp()
{
    ServerProcess server;
    QVERIFY(server.start());
    TcpRelay network(server.port());
    ApiClient bob(server.apiUrl());
    const LoginResult bobLogin = run(bob.login(Demo::CountryCode, Demo::BobPhone, Demo::Password));
    bob.setToken(bobLogin.token);
    Computer device;
    QString chatId;
    QStringList keptList;
    QStringList keptTitles;
    QStringList keptMessages;
    {
        // First run, online: sign in with auto-login, look at the list and one chat, quit.
        Run first(device, network.httpUrl());
        QVERIFY(run(first.auth.login(Demo::CountryCode, Demo::AlicePhone, Demo::Password)));
        run(first.storage.saveLoginPrefs(true, Demo::CountryCode, std::nullopt, Demo::AlicePhone,
                                         false));
        first.beginSession(network.wsUrl());
        QSignalSpy connected(first.session.get(), &Session::connected);
        first.session->start();
        QVERIFY(connected.wait(10000));
        QVERIFY(waitFor([&] { return !first.conversations().isLoading(); }));
        keptList = first.listIds();
        for (const ConversationPtr &c : first.conversations().conversations())
            keptTitles << c->title();
        chatId = run(first.api.createConversation({bobLogin.user.id})).id;
        run(first.session->contacts().loadUsers());
        run(first.chat().openConversation(chatId));
        keptMessages = first.messageIds();
        QVERIFY(!keptMessages.isEmpty());
    }

    // Second run, started without a network: the saved login holds.
    network.setUp(false);
    Run second(device, network.httpUrl());
    QVERIFY(run(second.auth.tryAutoLogin()));
    QCOMPARE(second.auth.user()->phone, Demo::AlicePhone);
    second.beginSession(network.wsUrl());
    // The list, names included, is there before anything was asked of the server.
    QCOMPARE(second.listIds(), keptList);
    QStringList titles;
    for (const ConversationPtr &c : second.conversations().conversations())
        titles << c->title();
    QCOMPARE(titles, keptTitles);
    // So are the contacts.
    const QList<Contact> &contacts = second.session->contacts().contacts();
    QVERIFY(std::any_of(contacts.begin(), contacts.end(),
                        [&](const Contact &c) { return c.user.id == bobLogin.user.id; }));
    QVERIFY(std::none_of(contacts.begin(), contacts.end(),
                         [](const Contact &c) { return c.user.id == Demo::Alice; }));

    // A chat opened offline shows what was kept, and keeps showing it when the page fails.
    auto opening = second.chat().openConversation(chatId);
    QCOMPARE(second.messageIds(), keptMessages);
    QVERIFY(waitFor([&] { return opening.isReady(); }));
    QVERIFY(second.chat().loadFailed());
    QCOMPARE(second.messageIds(), keptMessages);
    second.session->start();

    // Bob writes meanwhile; then the network comes back and everything catches up.
    const Message missed = run(bob.sendMessage(chatId, u"While you were away"_qs));
    QSignalSpy connected(second.session.get(), &Session::connected);
    network.setUp(true);
    QVERIFY(connected.wait(20000));
    QVERIFY(waitFor([&] { return second.messageIds().contains(missed.id); }));
    QCOMPARE(second.messageIds(), keptMessages + QStringList{missed.id});
    QVERIFY(second.auth.signedIn());
}

void TestLocalHistory::changesMadeWhileClosedAreAppliedWhereTheirPageComesAgain()
{
    ServerProcess server;
    QVERIFY(server.start());
    Participant bob(server, Demo::BobPhone);
    QString chatId;
    const QList<Message> posted = chatWithHistory(bob, 360, &chatId);
    Computer device;
    {
        // Alice reads the whole chat once: the device keeps all of it.
        Run first(device, server.apiUrl());
        QVERIFY(run(first.auth.login(Demo::CountryCode, Demo::AlicePhone, Demo::Password)));
        first.beginSession(server.wsBaseUrl());
        run(first.chat().openConversation(chatId));
        QVERIFY(scrollToTheStart(first.chat()));
        QCOMPARE(first.messageIds(), idsOf(posted));
    }

    // While her client is closed, Bob deletes and edits, among his newest and 300 further back.
    const Message newestGone = posted.at(357);
    const Message newestEdited = posted.at(355);
    const Message deepGone = posted.at(59);
    const Message deepEdited = posted.at(61);
    run(bob.api.deleteMessage(newestGone.id));
    run(bob.api.deleteMessage(deepGone.id));
    run(bob.api.editMessage(newestEdited.id, u"newest, edited"_qs));
    run(bob.api.editMessage(deepEdited.id, u"deep, edited"_qs));
    QStringList onServer = idsOf(posted);
    onServer.removeOne(newestGone.id);
    onServer.removeOne(deepGone.id);

    Run second(device, server.apiUrl());
    QVERIFY(run(second.auth.login(Demo::CountryCode, Demo::AlicePhone, Demo::Password)));
    second.beginSession(server.wsBaseUrl());
    HistoryStore &kept = *second.session->history();
    const auto contentOf = [](const QList<Message> &messages, const QString &id) {
        for (const Message &m : messages) {
            if (m.id == id)
                return m.content;
        }
        return QString();
    };
    const auto keptNow = [&] { return kept.newestMessages(chatId, 1000); };
    run(second.chat().openConversation(chatId));

    // The newest page says what became of its own messages, on screen and on disk.
    QVERIFY(!second.chat().messages().contains(newestGone.id));
    QCOMPARE(second.chat().messages().find(newestEdited.id)->content, u"newest, edited"_qs);
    QVERIFY(!idsOf(keptNow()).contains(newestGone.id));
    QCOMPARE(contentOf(keptNow(), newestEdited.id), u"newest, edited"_qs);
    // The deep ones are as kept until their page is fetched again.
    QVERIFY(idsOf(keptNow()).contains(deepGone.id));

    QVERIFY(scrollToTheStart(second.chat()));
    QCOMPARE(second.messageIds(), onServer);
    QCOMPARE(second.chat().messages().find(deepEdited.id)->content, u"deep, edited"_qs);
    QCOMPARE(idsOf(keptNow()), onServer);
    QCOMPARE(contentOf(keptNow(), deepEdited.id), u"deep, edited"_qs);
}

void TestLocalHistory::anInterruptedCatchUpLeavesNoHole()
{
    ServerProcess server;
    QVERIFY(server.start());
    Participant bob(server, Demo::BobPhone);
    QString chatId;
    QList<Message> posted = chatWithHistory(bob, 60, &chatId);
    Computer device;
    Run alice(device, server.apiUrl());
    QVERIFY(run(alice.auth.login(Demo::CountryCode, Demo::AlicePhone, Demo::Password)));
    alice.beginSession(server.wsBaseUrl());
    run(alice.chat().openConversation(chatId));

    // Away from the channel for a while: more than two catch-up pages pile up, and then a few
    // messages that the channel brings at once when it is back.
    for (int i = 0; i < 2 * ChatState::catchUpSize + 50; ++i)
        posted << bob.say(chatId, u"while away "_qs + QString::number(i));
    QList<Message> live;
    for (int i = 0; i < 5; ++i)
        live << bob.say(chatId, u"live "_qs + QString::number(i));
    posted << live;

    // The catch-up starts, the live ones arrive, and the chat is closed after its first page.
    auto catchUp = alice.chat().syncNewMessages();
    for (const Message &m : std::as_const(live))
        alice.chat().addMessage(m);
    QObject context;
    bool closed = false;
    connect(&alice.chat().model(), &QAbstractItemModel::rowsInserted, &context, [&] {
        QMetaObject::invokeMethod(
            &context,
            [&] {
                if (!std::exchange(closed, true))
                    alice.chat().closeConversation();
            },
            Qt::QueuedConnection);
    });
    QVERIFY(waitFor([&] { return catchUp.isReady() && closed; }));
    context.disconnect();
    const QStringList all = idsOf(posted);
    const QStringList keptAtClose = idsOf(alice.session->history()->newestMessages(chatId, 1000));
    QVERIFY(keptAtClose.size() < all.size() - 10); // the catch-up did stop half way

    // Opened again: whatever is shown ends up as one unbroken stretch of the server's history,
    // and so does what the device keeps.
    run(alice.chat().openConversation(chatId));
    const auto unbroken = [&](const QStringList &ids) {
        return !ids.isEmpty() && ids == all.mid(all.size() - ids.size());
    };
    QVERIFY(waitFor([&] { return unbroken(alice.messageIds()); }, 30000));
    QVERIFY(alice.messageIds().size() > ChatState::pageSize);
    QVERIFY(unbroken(idsOf(alice.session->history()->newestMessages(chatId, 1000))));
    QVERIFY(scrollToTheStart(alice.chat()));
    QCOMPARE(alice.messageIds(), all);
}

void TestLocalHistory::aRejectedTokenEndsTheSavedLogin()
{
    ServerProcess server;
    QVERIFY(server.start());
    Computer device;
    Run start(device, server.apiUrl());
    User cached;
    cached.id = u"u-alice"_qs;
    cached.phone = Demo::AlicePhone;
    start.storage.saveToken(u"a token the server never gave"_qs);
    start.storage.saveUser(cached);
    run(start.storage.saveLoginPrefs(true, Demo::CountryCode, std::nullopt, Demo::AlicePhone,
                                     false));

    QVERIFY(!run(start.auth.tryAutoLogin()));
    QVERIFY(!start.auth.signedIn());
    QVERIFY(!start.storage.getToken());
    // Kept: it names whose history is on this device until someone else signs in.
    QCOMPARE(start.storage.savedUser()->id, cached.id);
}

void TestLocalHistory::logoutDeletesTheFile()
{
    ServerProcess server;
    QVERIFY(server.start());
    Computer device;
    Run only(device, server.apiUrl());
    QVERIFY(run(only.auth.login(Demo::CountryCode, Demo::AlicePhone, Demo::Password)));
    only.beginSession(server.wsBaseUrl());
    QVERIFY(only.session->history());
    const QString path = only.session->history()->path();
    run(only.session->start());
    QVERIFY(waitFor([&] { return !only.conversations().isLoading(); }));
    QVERIFY(QFileInfo::exists(path));

    only.session->logout();
    QVERIFY(!only.session->history());
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(!QFileInfo::exists(path + u"-wal"));
}

void TestLocalHistory::theWindowStartsOfflineOnItsKeptList()
{
    ServerProcess server;
    QVERIFY(server.start());
    TcpRelay network(server.port());
    QTemporaryDir data;
    const auto signIn = [](FakePlatform &platform) { rememberAlice(platform); };
    QString token;
    QString user;
    QString firstRow;
    {
        UiHarness online(network.httpUrl(), network.wsUrl(), signIn, data.path());
        QVERIFY(online.waitForItem(u"homeScreen"_qs));
        MivoApp &root = online.root();
        QVERIFY(waitFor([&] { return root.session() && root.session()->connectionId(); }));
        QVERIFY(waitFor([&] { return !root.session()->conversations().isLoading(); }));
        firstRow =
            u"conversationRow_"_qs + root.session()->conversations().conversations().front()->id;
        token = *root.auth().token();
        user = *online.platform().preferences->text(Storage::userKey);
    }

    // The next start, with the network gone: straight to the list, signed in as before.
    network.setUp(false);
    UiHarness offline(
        network.httpUrl(), network.wsUrl(),
        [&](FakePlatform &platform) {
            platform.preferences->setBoolean(Storage::autoLoginKey, true);
            platform.preferences->setText(Storage::tokenKey, token);
            platform.preferences->setText(Storage::userKey, user);
        },
        data.path());
    QVERIFY(offline.waitForItem(u"homeScreen"_qs));
    QVERIFY(offline.waitForItem(firstRow));
    QVERIFY(offline.root().auth().signedIn());
    QVERIFY(!offline.find(u"loginScreen"_qs));
}

void TestLocalHistory::aResumedLoginTheServerRefuses_data()
{
    QTest::addColumn<QString>("rememberedPassword"); // empty: none remembered
    QTest::newRow("nothing else to sign in with") << QString();
    QTest::newRow("a remembered password signs in again") << Demo::Password;
    QTest::newRow("the remembered password was changed elsewhere") << u"an old password"_qs;
}

void TestLocalHistory::aResumedLoginTheServerRefuses()
{
    QFETCH(QString, rememberedPassword);
    ServerProcess server;
    QVERIFY(server.start());
    QTemporaryDir data;
    QString user;
    QString file;
    {
        UiHarness online(server.apiUrl(), server.wsBaseUrl(), rememberAlice, data.path());
        QVERIFY(online.waitForItem(u"homeScreen"_qs));
        QVERIFY(waitFor([&] { return !online.root().session()->conversations().isLoading(); }));
        user = *online.platform().preferences->text(Storage::userKey);
        file = online.root().session()->history()->path();
    }

    // The token went stale meanwhile: the kept list shows, until the server says no.
    UiHarness next(
        server.apiUrl(), server.wsBaseUrl(),
        [&](FakePlatform &platform) {
            if (!rememberedPassword.isEmpty()) {
                Storage storage(platform.platform.preferences(), platform.platform.secureStore());
                run(storage.saveLoginPrefs(true, Demo::CountryCode, rememberedPassword,
                                           Demo::AlicePhone, true));
            }
            platform.preferences->setBoolean(Storage::autoLoginKey, true);
            platform.preferences->setText(Storage::tokenKey, u"stale"_qs);
            platform.preferences->setText(Storage::userKey, user);
        },
        data.path());
    if (rememberedPassword == Demo::Password) {
        QVERIFY(next.waitForItem(u"homeScreen"_qs));
        Session *session = next.root().session();
        QVERIFY(waitFor([&] { return next.root().auth().token() != u"stale"_qs; }));
        QVERIFY(waitFor([&] { return session->connectionId().has_value(); }));
        QVERIFY(QFileInfo::exists(file));
        QVERIFY(next.root().auth().signedIn());
        return;
    }
    QVERIFY(next.waitForItem(u"loginScreen"_qs));
    QVERIFY(!next.root().auth().signedIn());
    QVERIFY(!next.platform().preferences->text(Storage::tokenKey));
    // What the user chose to remember is all still there, and so is the account's history.
    auto &prefs = *next.platform().preferences;
    QCOMPARE(prefs.boolean(Storage::autoLoginKey), std::optional<bool>(true));
    QVERIFY(QFileInfo::exists(file));
    if (!rememberedPassword.isEmpty()) {
        QCOMPARE(prefs.boolean(Storage::rememberPasswordKey), std::optional<bool>(true));
        QCOMPARE(prefs.text(Storage::phoneKey), std::optional<QString>(Demo::AlicePhone));
        QCOMPARE(next.platform().secureStore->password, std::optional<QString>(rememberedPassword));
        // The login screen starts from them, and says why the password did not do.
        QVERIFY(waitFor([&] {
            QQuickItem *phone = next.find(u"phoneField"_qs);
            return phone && phone->property("text").toString() == Demo::AlicePhone;
        }));
        QCOMPARE(next.find(u"passwordField"_qs)->property("text").toString(), rememberedPassword);
        QVERIFY(next.find(u"rememberOption"_qs)->property("value").toBool());
        QVERIFY(next.find(u"autoLoginOption"_qs)->property("value").toBool());
        QVERIFY(next.waitForItem(u"errorLine"_qs));
        return;
    }

    // Someone else signing in on this device is what ends that history.
    QVERIFY(run(next.root().auth().login(Demo::CountryCode, Demo::BobPhone, Demo::Password)));
    QVERIFY(!QFileInfo::exists(file));
}

void TestLocalHistory::textsWrittenOfflineGoOutByThemselvesAcrossARestart()
{
    ServerProcess server;
    QVERIFY(server.start());
    TcpRelay network(server.port());
    Participant bob(server, Demo::BobPhone);
    bob.ws->stop();
    Computer device;
    const auto signIn = [&](Run &r) {
        r.beginSession(network.wsUrl());
        QSignalSpy connected(r.session.get(), &Session::connected);
        r.session->start();
        return connected.wait(10000);
    };
    const auto screenOn = [](Run &r, const QString &chat) {
        auto screen = std::make_unique<ChatViewModel>();
        screen->setSession(r.session.get());
        screen->setConversationId(chat);
        screen->open();
        return screen;
    };
    const auto waitingTexts = [](ChatViewModel &screen) {
        QStringList texts;
        for (const QVariant &text : screen.sending()->unsent()) {
            const QVariantMap fields = text.toMap();
            texts << fields.value(u"content"_qs).toString() +
                         (fields.value(u"refused"_qs).toBool() ? u" (refused)"_qs : QString());
        }
        return texts;
    };
    const QStringList written{u"Sent on the train"_qs, u"Second"_qs, u"Third"_qs};
    const QString chatId = Demo::AliceBobChat;
    {
        Run first(device, network.httpUrl());
        QVERIFY(run(first.auth.login(Demo::CountryCode, Demo::AlicePhone, Demo::Password)));
        run(first.storage.saveLoginPrefs(true, Demo::CountryCode, std::nullopt, Demo::AlicePhone,
                                         false));
        QVERIFY(signIn(first));
        auto screen = screenOn(first, chatId);
        QVERIFY(waitFor([&] { return !first.chat().isLoading(); }));

        QVERIFY(server.stop());
        QVERIFY(waitFor([&] { return first.session->connectionDown(); }, 10000));
        QSignalSpy notices(screen.get(), &ChatViewModel::noticeRequested);
        QSignalSpy givenBack(screen->sending(), &ChatSendQueue::textSendFailed);
        for (const QString &text : written) {
            screen->sending()->sendText(text);
            // Waiting at once: nothing was asked of the server.
            QCOMPARE(waitingTexts(*screen).constLast(), text);
        }
        QCOMPARE(notices.size(), 0);
        QCOMPARE(givenBack.size(), 0);
    }

    // A restart, still offline: the texts are there again, in order, waiting.
    {
        Run second(device, network.httpUrl());
        QVERIFY(run(second.auth.tryAutoLogin()));
        second.beginSession(network.wsUrl());
        second.session->start();
        auto screen = screenOn(second, chatId);
        QCOMPARE(waitingTexts(*screen), written);
    }

    // The next start finds the server again: they go out by themselves, once each, in order.
    QVERIFY(server.restart());
    Run third(device, network.httpUrl());
    QVERIFY(run(third.auth.tryAutoLogin()));
    QVERIFY(signIn(third));
    auto screen = screenOn(third, chatId);
    QVERIFY(waitFor([&] { return waitingTexts(*screen).isEmpty(); }, 20000));
    QVERIFY(third.session->history()->unsent().isEmpty());
    QStringList stored;
    for (const Message &message : run(bob.api.getMessages(chatId, 50))) {
        if (written.contains(message.content))
            stored << message.content;
    }
    QCOMPARE(stored, written);
    QVERIFY(waitFor([&] {
        const MessageListModel &messages = third.chat().messages();
        return messages.size() >= 3 && messages.last().content == u"Third";
    }));
}

void TestLocalHistory::searchOpensTheChatAtTheMessage()
{
    ServerProcess server;
    QVERIFY(server.start());
    QTemporaryDir data;
    UiHarness ui(server.apiUrl(), server.wsBaseUrl(), rememberAlice, data.path());
    QVERIFY(ui.waitForItem(u"homeScreen"_qs));
    Session *session = ui.root().session();
    QVERIFY(waitFor([&] { return session->connectionId().has_value(); }));
    // Whatever the searches find, the results keep the model contract.
    auto *conversations = ui.window()->findChild<ConversationsViewModel *>();
    QVERIFY(conversations);
    QAbstractItemModelTester searchTester(conversations->searchResults(),
                                          QAbstractItemModelTester::FailureReportingMode::QtTest);
    Participant bob(server, Demo::BobPhone);
    const Message target = bob.say(Demo::AliceBobChat, u"The **cabin code** is `4711`"_qs);

    // Looked at once, so the device keeps it; then the chat moves on by more than a page.
    session->openChat(Demo::AliceBobChat);
    QVERIFY(ui.waitForItem(u"message_" + target.id));
    QVERIFY(ui.waitForItem(u"backButton"_qs));
    ui.click(ui.find(u"backButton"_qs));
    QVERIFY(waitFor([&] { return !ui.find(u"chatScreen"_qs); }));
    for (int i = 0; i < ChatState::pageSize + 10; ++i)
        bob.say(Demo::AliceBobChat, u"later "_qs + QString::number(i));

    // Searching all chats finds it; the result opens the chat with the message in view.
    ui.type(ui.waitForItem(u"messageSearch"_qs), u"cabin code"_qs);
    QQuickItem *result = ui.waitForItem(u"searchResult_" + target.id);
    QVERIFY(result);
    QQuickItem *resultText = result->findChild<QQuickItem *>(u"resultText"_qs);
    QVERIFY(resultText);
    QCOMPARE(resultText->property("text").toString(), u"The cabin code is 4711"_qs);
    saveScreenshot(ui, u"search-all-en"_qs);
    ui.click(result);
    QVERIFY(ui.waitForItem(u"chatScreen"_qs));
    QQuickItem *list = ui.waitForItem(u"messageList"_qs);
    QVERIFY(list);
    const auto inView = [&](const QString &messageId) {
        QQuickItem *bubble = ui.find(u"message_" + messageId);
        if (!bubble)
            return false;
        const qreal y = bubble->mapToItem(list, QPointF(0, 0)).y();
        return y >= -1 && y + bubble->height() <= list->height() + 1;
    };
    QVERIFY(waitFor([&] { return inView(target.id); }));
    saveScreenshot(ui, u"search-opened-en"_qs);
    QVERIFY(inView(target.id)); // and it stays there once drawn

    // Ctrl+F searches this chat only (shortcuts reach the active window).
    ui.window()->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(ui.window()));
    ui.waitUntilSettled();
    QTest::keyClick(ui.window(), Qt::Key_F, Qt::ControlModifier);
    QQuickItem *field = ui.waitForItem(u"chatSearchField"_qs);
    QVERIFY(field);
    const QString newest = session->chat().messages().last().id;
    ui.type(field, u"later 59"_qs);
    QQuickItem *found = ui.waitForItem(u"chatSearchResult_" + newest);
    QVERIFY(found);
    saveScreenshot(ui, u"search-chat-en"_qs);
    ui.click(found);
    QVERIFY(waitFor([&] { return inView(newest); }));
    QVERIFY(!ui.find(u"chatSearchBar"_qs));
}

QTEST_MAIN(TestLocalHistory)
#include "tst_local_history.moc"
