// The bot list and a bot's screen through the real QML against the development server: listing,
// making, editing, copying, regenerating and deleting bots, and a bot made in the window that
// answers a message through its webhook.
#include "account_window.h"
#include "bot.h"
#include "bot_detail_view_model.h"
#include "config_command.h"
#include "webhook_receiver.h"

#include <QJsonArray>

using namespace mivo;
using namespace mivo::test;

namespace {

// Asks the server through the given client instead of reading the screen, so that tests can
// compare what is stored with what is shown.
QList<Bot> botsOf(ApiClient &api)
{
    return run(api.getMyBots());
}

// Compares with the name as stored, so a bot typed as "  Helper  " is found only under "Helper".
// Gives nullopt when no bot matches.
std::optional<Bot> botNamed(ApiClient &api, const QString &name)
{
    for (const Bot &bot : botsOf(api)) {
        if (bot.displayName == name)
            return bot;
    }
    return std::nullopt;
}

} // namespace

// Qt Test calls init() and cleanup() around every test function and every data row, so each one
// works in its own AccountWindow. The tests count on an account that starts with exactly one bot,
// Demo::EchoBot: a bot count of 1 below means that nothing was added or removed.
class TestBotScreens : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void listShowsEachWebhook();
    void create_data();
    void create();
    void refusedCreationSaysWhy();
    void editCopyAndSave();
    void confirmations_data();
    void confirmations();
    void botGoneMeanwhileIsNotFound();
    void botMadeHereAnswersThroughItsWebhook();

private:
    // Opens the bot list from the "Me" tab and waits for its first load.
    bool openList();
    // Opens a listed bot's screen and waits for it to load.
    BotDetailViewModel *openBot(const QString &botId);
    // The window's own client, usable only between init() and cleanup(). Changes made through it
    // reach the server without passing through the bot screens.
    ApiClient &api() const { return m_window->ui.root().api(); }

    std::unique_ptr<AccountWindow> m_window;
};

void TestBotScreens::init()
{
    m_window = std::make_unique<AccountWindow>();
    QVERIFY(m_window->start());
}

void TestBotScreens::cleanup()
{
    m_window.reset();
}

bool TestBotScreens::openList()
{
    AccountWindow &w = *m_window;
    if (!w.clickWhenShown(u"botsRow"_qs) || !w.ui.waitForItem(u"botListScreen"_qs))
        return false;
    // This wait must come after the one for the screen: before the screen exists there is no
    // loading item either, and the condition would hold at once.
    return waitFor([&] { return !w.ui.find(u"botsLoading"_qs); });
}

// Needs the list to be open. Returns null when the row, the screen or the view model is missing or
// loading does not end. A pointer means only that loading has ended, not that the bot was found;
// botGoneMeanwhileIsNotFound() relies on that. The view model is found among the screen's
// children, so don't use it once the screen is gone.
BotDetailViewModel *TestBotScreens::openBot(const QString &botId)
{
    AccountWindow &w = *m_window;
    if (!w.clickWhenShown(u"botRow_"_qs + botId))
        return nullptr;
    QQuickItem *screen = w.ui.waitForItem(u"botDetailScreen"_qs);
    BotDetailViewModel *vm = screen ? screen->findChild<BotDetailViewModel *>() : nullptr;
    if (!vm || !waitFor([vm] { return !vm->loading(); }))
        return nullptr;
    return vm;
}

void TestBotScreens::listShowsEachWebhook()
{
    AccountWindow &w = *m_window;
    // Made before the list opens, so that the first load already contains it. The address is only
    // stored; no message is sent in this test, so nothing has to listen there.
    run(api().createBot(u"Hooked"_qs, std::nullopt, std::nullopt, u"http://127.0.0.1:9/hook"_qs));
    const QString hooked = botNamed(api(), u"Hooked"_qs)->id;
    QVERIFY(openList());

    // A missing row or label gives an empty text, which fails the comparison instead of
    // dereferencing null.
    auto statusOf = [&](const QString &botId) {
        QQuickItem *row = w.ui.waitForItem(u"botRow_"_qs + botId);
        QQuickItem *status = row ? row->findChild<QQuickItem *>(u"webhookStatus"_qs) : nullptr;
        return status ? status->property("text").toString() : QString();
    };
    QCOMPARE(statusOf(Demo::EchoBot), u"No webhook URL"_qs);
    QCOMPARE(statusOf(hooked), u"Webhook configured"_qs);
    QVERIFY(w.ui.find(u"botRow_"_qs + Demo::EchoBot)->findChild<QQuickItem *>(u"botMark"_qs));

    // Once the last bot is gone, the list says there are none.
    run(api().deleteBot(Demo::EchoBot));
    run(api().deleteBot(hooked));
    QQuickItem *list = w.ui.find(u"botList"_qs);
    // Pulls the list down by 320 pixels, from y = 80 to y = 400, to make it load again: the bots
    // were deleted through the client, not on this screen.
    w.ui.drag(list, {list->width() / 2, 80}, {list->width() / 2, 400});
    QVERIFY(w.ui.waitForItem(u"noBots"_qs));
}

void TestBotScreens::create_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("storedName"); // empty: nothing is made, the dialog stays

    QTest::newRow("blank name") << u"   "_qs << QString() << QString() << QString();
    QTest::newRow("name only, trimmed")
        << u"  Helper  "_qs << QString() << QString() << u"Helper"_qs;
    // The spaces around the address are typed on purpose; create() expects it to be stored without
    // them.
    QTest::newRow("name and webhook")
        << u"Hooked"_qs << QString() << u" http://127.0.0.1:9/hook "_qs << u"Hooked"_qs;
    // Only 17 characters, fewer than the 32 that create() asks of a generated token, so a token
    // given by hand is not held to that length.
    QTest::newRow("own token") << u"Tokened"_qs << u"my-own-token-0123"_qs << QString()
                               << u"Tokened"_qs;
}

void TestBotScreens::create()
{
    QFETCH(QString, name);
    QFETCH(QString, token);
    QFETCH(QString, url);
    QFETCH(QString, storedName);
    AccountWindow &w = *m_window;
    QVERIFY(openList());

    QVERIFY(w.clickWhenShown(u"addBotButton"_qs));
    QVERIFY(w.typeInto(u"botNameFieldInput"_qs, name));
    // An empty column leaves its field untouched, so these rows also cover a dialog where only the
    // name was filled in.
    if (!token.isEmpty())
        QVERIFY(w.typeInto(u"botTokenFieldInput"_qs, token));
    if (!url.isEmpty())
        QVERIFY(w.typeInto(u"botUrlFieldInput"_qs, url));
    QVERIFY(w.clickWhenShown(u"createSave"_qs));

    if (storedName.isEmpty()) {
        // There is no event to wait for when nothing should happen, so a creation sent by mistake
        // gets 300 ms to show up before the bots are counted.
        QTest::qWait(300);
        QVERIFY(w.dialogShown(u"createBotDialog"_qs));
        QCOMPARE(botsOf(api()).size(), 1);
        return;
    }
    // The new bot's own screen opens at once.
    QQuickItem *title = w.ui.waitForItem(u"botTitle"_qs);
    QVERIFY(title);
    // The title item can be there before it has the right text: without a bot it reads "Bot
    // Settings". Waiting for the item alone is therefore not enough.
    QVERIFY(waitFor([&] { return title->property("text") == storedName; }));
    QVERIFY(waitFor([&] { return !w.dialogShown(u"createBotDialog"_qs); }));

    const std::optional<Bot> made = botNamed(api(), storedName);
    QVERIFY(made);
    // A bot without an address may hold nullopt; value_or turns that into the empty text that the
    // row typed.
    QCOMPARE(made->webhookUrl.value_or(QString()), url.trimmed());
    QCOMPARE(made->webhookConfigured, !url.isEmpty());
    if (token.isEmpty())
        QVERIFY(made->token && made->token->size() >= 32); // generated
    else
        QCOMPARE(*made->token, token);
    // Checked for every bot made here, so a secret is expected even where no webhook address was
    // given.
    QVERIFY(made->webhookSecret && !made->webhookSecret->isEmpty());

    // Back on the list, which has loaded again with the new bot.
    QVERIFY(w.clickWhenShown(u"backButton"_qs));
    QVERIFY(w.ui.waitForItem(u"botRow_"_qs + made->id));
}

void TestBotScreens::refusedCreationSaysWhy()
{
    AccountWindow &w = *m_window;
    QVERIFY(openList());
    QVERIFY(w.clickWhenShown(u"addBotButton"_qs));
    QVERIFY(w.typeInto(u"botNameFieldInput"_qs, u"Echo Bot"_qs));
    QVERIFY(w.clickWhenShown(u"createSave"_qs));

    QVERIFY(w.waitForNotice(u"Name already taken"_qs));
    // Unlike a blank name, which keeps the dialog open, a refusal by the server closes it and
    // leaves the user on the list.
    QVERIFY(waitFor([&] { return !w.dialogShown(u"createBotDialog"_qs); }));
    QVERIFY(!w.ui.find(u"botDetailScreen"_qs));
    QVERIFY(w.ui.find(u"botListScreen"_qs));
}

void TestBotScreens::editCopyAndSave()
{
    AccountWindow &w = *m_window;
    // Gives the bot an address before its screen loads, so that clearing the field later really
    // changes something.
    run(api().updateBot(Demo::EchoBot, QString(), QString(), u"http://127.0.0.1:9/hook"_qs));
    QVERIFY(openList());
    BotDetailViewModel *vm = openBot(Demo::EchoBot);
    QVERIFY(vm);
    // Kept from before the edit, because the configuration line is compared with it while the
    // field already holds another token.
    const QString storedToken = vm->property("token").toString();
    QCOMPARE(w.textOf(u"tokenField"_qs), storedToken);
    QCOMPARE(w.textOf(u"webhookUrlField"_qs), u"http://127.0.0.1:9/hook"_qs);

    // A token the shell would otherwise run parts of.
    const QString edited = u"tok$(id)`id`\"x'y"_qs;
    QVERIFY(w.typeInto(u"tokenField"_qs, edited));
    // typeInto replaces what the field holds, so an empty text clears the address.
    QVERIFY(w.typeInto(u"webhookUrlField"_qs, QString()));

    // Copying takes what is typed; the configuration line still shows what is stored.
    QVERIFY(w.clickWhenShown(u"copyToken"_qs));
    QVERIFY(w.waitForNotice(u"Token Copied to clipboard"_qs));
    QCOMPARE(w.ui.platform().platform.clipboard().text(), edited);
    QQuickItem *tokenLine = w.ui.find(u"tokenCommand"_qs);
    QCOMPARE(tokenLine->property("command").toString(),
             u"taskloom config set channels.mivo-im.botToken \""_qs + storedToken + u'"');
    w.ui.click(tokenLine);
    // The notice for the token field begins with "Token"; this one has nothing before the space.
    QVERIFY(w.waitForNotice(u" Copied to clipboard"_qs));
    QCOMPARE(w.ui.platform().platform.clipboard().text(),
             tokenLine->property("command").toString());

    QVERIFY(w.clickWhenShown(u"saveBotButton"_qs));
    QVERIFY(w.waitForNotice(u"Saved"_qs));
    // Loading can be false before the save has got that far, so the wait also asks for a piece of
    // the new token in the command.
    QVERIFY(waitFor([&] { return !vm->loading() && vm->tokenCommand().contains(u"$(id)"_qs); }));
    QCOMPARE(vm->tokenCommand(), configCommand(u"botToken"_qs, edited));
    // Inside single quotes the shell leaves $(id), the backticks and the double quote alone. The
    // token's own single quote has to close the quoting, stand escaped and open it again: x'y
    // becomes x'\''y.
    QVERIFY(vm->tokenCommand().contains(u"'tok$(id)`id`\"x'\\''y'"_qs));
    const Bot stored = run(api().getBot(Demo::EchoBot));
    QCOMPARE(*stored.token, edited);
    QVERIFY(!stored.webhookConfigured); // the cleared address was sent, empty
    QCOMPARE(w.textOf(u"tokenField"_qs), edited);
}

void TestBotScreens::confirmations_data()
{
    QTest::addColumn<QString>("button");
    // The confirming button is called confirmDelete in the regeneration dialogs too.
    QTest::addColumn<QString>("answer"); // confirmDelete, confirmCancel, or "escape"

    QTest::newRow("regenerate secret: yes") << u"regenerateSecretButton"_qs << u"confirmDelete"_qs;
    QTest::newRow("regenerate secret: cancel")
        << u"regenerateSecretButton"_qs << u"confirmCancel"_qs;
    QTest::newRow("regenerate token: dismissed") << u"regenerateTokenButton"_qs << u"escape"_qs;
    QTest::newRow("regenerate token: yes") << u"regenerateTokenButton"_qs << u"confirmDelete"_qs;
    QTest::newRow("delete: cancel") << u"deleteBotButton"_qs << u"confirmCancel"_qs;
    QTest::newRow("delete: yes") << u"deleteBotButton"_qs << u"confirmDelete"_qs;
}

void TestBotScreens::confirmations()
{
    QFETCH(QString, button);
    QFETCH(QString, answer);
    AccountWindow &w = *m_window;
    QVERIFY(openList());
    BotDetailViewModel *vm = openBot(Demo::EchoBot);
    QVERIFY(vm);
    // Taken before the dialog opens, as the state that a cancelled regeneration must keep and a
    // confirmed one must change.
    const Bot before = run(api().getBot(Demo::EchoBot));
    // An address typed and not saved: a regeneration fetches the bot again and drops it.
    QVERIFY(w.typeInto(u"webhookUrlField"_qs, u"http://unsaved.example/hook"_qs));

    QQuickItem *target = w.ui.waitForItem(button);
    QVERIFY(target);
    // The danger zone may sit below the fold.
    w.ui.window()->resize(960, 1400);
    QVERIFY(w.clickWhenShown(button));
    QVERIFY(w.waitForDialog(u"confirmDialog"_qs));
    // "escape" is not the name of an item to click, so the key goes to the window itself.
    if (answer == u"escape")
        QTest::keyClick(w.ui.window(), Qt::Key_Escape);
    else
        QVERIFY(w.clickWhenShown(answer));
    QVERIFY(waitFor([&] { return !w.dialogShown(u"confirmDialog"_qs); }));

    const bool confirmed = answer == u"confirmDelete";
    if (button == u"deleteBotButton") {
        if (!confirmed) {
            QTest::qWait(300);
            QCOMPARE(botsOf(api()).size(), 1);
            QVERIFY(w.ui.find(u"botDetailScreen"_qs));
            return;
        }
        QVERIFY(w.waitForNotice(u"Bot deleted"_qs));
        QVERIFY(w.ui.waitForItem(u"botListScreen"_qs));
        QVERIFY(w.ui.waitForItem(u"noBots"_qs)); // reloaded without it
        QVERIFY(botsOf(api()).isEmpty());
        return;
    }

    const bool tokenButton = button == u"regenerateTokenButton";
    if (!confirmed) {
        QTest::qWait(300);
        const Bot after = run(api().getBot(Demo::EchoBot));
        QCOMPARE(after.token, before.token);
        QCOMPARE(after.webhookSecret, before.webhookSecret);
        // The typed address is still there, so a cancelled dialog has not made the screen fetch
        // the bot again.
        QCOMPARE(w.textOf(u"webhookUrlField"_qs), u"http://unsaved.example/hook"_qs);
        return;
    }
    // Asks the server anew on each try until the value differs. The screen may follow later, so it
    // gets a wait of its own below.
    QVERIFY(waitFor([&] {
        const Bot after = run(api().getBot(Demo::EchoBot));
        return tokenButton ? after.token != before.token
                           : after.webhookSecret != before.webhookSecret;
    }));
    const Bot after = run(api().getBot(Demo::EchoBot));
    QVERIFY(waitFor([&] {
        return w.textOf(tokenButton ? u"tokenField"_qs : u"secretField"_qs) ==
               *(tokenButton ? after.token : after.webhookSecret);
    }));
    QCOMPARE(vm->property(tokenButton ? "token" : "secret").toString(),
             *(tokenButton ? after.token : after.webhookSecret));
    QCOMPARE(w.textOf(u"webhookUrlField"_qs), QString()); // the unsaved edit is gone
    // Both commands are checked whichever value was regenerated, so that renewing one doesn't
    // leave the other outdated or empty.
    QVERIFY(vm->tokenCommand().contains(*after.token));
    QVERIFY(vm->secretCommand().contains(*after.webhookSecret));
    QVERIFY(w.notices.isEmpty());
}

void TestBotScreens::botGoneMeanwhileIsNotFound()
{
    AccountWindow &w = *m_window;
    QVERIFY(openList());
    // The row has to be on the list before the bot is deleted behind its back; openBot() then
    // clicks a row whose bot no longer exists.
    QVERIFY(w.ui.waitForItem(u"botRow_"_qs + Demo::EchoBot));
    run(api().deleteBot(Demo::EchoBot));
    QVERIFY(openBot(Demo::EchoBot));
    QVERIFY(w.ui.waitForItem(u"botNotFound"_qs));
    QCOMPARE(w.textOf(u"botNotFound"_qs), u"Bot not found"_qs);
    QCOMPARE(w.textOf(u"botTitle"_qs), u"Bot Settings"_qs);
    // The screen itself says that the bot is missing, so no notice may repeat it.
    QVERIFY(w.notices.isEmpty());
}

void TestBotScreens::botMadeHereAnswersThroughItsWebhook()
{
    AccountWindow &w = *m_window;
    WebhookReceiver receiver;
    QVERIFY(openList());
    QVERIFY(w.clickWhenShown(u"addBotButton"_qs));
    QVERIFY(w.typeInto(u"botNameFieldInput"_qs, u"Courier"_qs));
    QVERIFY(w.typeInto(u"botUrlFieldInput"_qs, receiver.url()));
    QVERIFY(w.clickWhenShown(u"createSave"_qs));
    QQuickItem *screen = w.ui.waitForItem(u"botDetailScreen"_qs);
    QVERIFY(screen);
    BotDetailViewModel *vm = screen->findChild<BotDetailViewModel *>();
    // hasBot() is needed as well, since loading() alone could be false before the bot has arrived,
    // and the token and secret are read next.
    QVERIFY(waitFor([&] { return vm->hasBot() && !vm->loading(); }));
    // What its owner would copy from this screen into the agent's configuration.
    const QString token = vm->property("token").toString();
    const QString secret = vm->property("secret").toString();
    const QString botId = botNamed(api(), u"Courier"_qs)->id;

    const QString chatId = run(api().createConversation({botId})).id;
    QVERIFY(!chatId.isEmpty());
    w.session()->openChat(chatId);
    QVERIFY(w.ui.waitForItem(u"chatScreen"_qs));
    // Typing starts only once the chat is the current one, so that the message goes to the
    // conversation with the bot.
    QVERIFY(waitFor(
        [&] { return w.ui.root().session()->chat().currentConversationIdText() == chatId; }));
    w.ui.type(w.ui.waitForItem(u"messageField"_qs), u"ping the courier"_qs);
    w.ui.pressEnter();

    QVERIFY(receiver.waitForDeliveries(1));
    const WebhookReceiver::Delivery delivery = receiver.deliveries().first();
    // The signature is worked out over the body as it was received, not over parsed JSON, with the
    // secret read from the screen. A match shows that the server signs with the same secret the
    // owner would copy.
    QCOMPARE(delivery.signature, WebhookReceiver::signatureFor(delivery.body, secret));
    const QJsonObject message = delivery.json().value(u"message").toObject();
    QCOMPARE(message.value(u"content").toString(), u"ping the courier"_qs);

    // The agent answers with the bot's token, and the answer shows in the open chat.
    ApiClient agent(w.server.apiUrl());
    // A client of its own, so that the bot's token does not replace the login of the window's
    // client.
    agent.setToken(token);
    run(agent.sendMessage(chatId, u"pong from the courier"_qs));
    // The sender is checked along with the text: it shows that the token copied from the screen
    // speaks for this bot and not for the window's user.
    QVERIFY(waitFor([&] {
        const auto &messages = w.ui.root().session()->chat().messages();
        return !messages.isEmpty() && messages.last().content == u"pong from the courier" &&
               messages.last().senderId == botId;
    }));
}

QTEST_MAIN(TestBotScreens)
#include "tst_bot_screens.moc"
