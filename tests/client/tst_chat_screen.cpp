// The chat screen through the real QML against the development server: Alice in the window,
// Bob (and in groups Carol) scripted by the test with their own REST and realtime clients.
#include "chat_message_model.h"
#include "fixture_server.h"
#include "message_builder.h"
#include "tst_chat_screen_session.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QElapsedTimer>

using namespace mivo;
using namespace mivo::test;

namespace {

Message message(const QString &id, const QString &senderId,
                const QString &contentType = QStringLiteral("text"))
{
    return aMessage(id).from(senderId).ofType(contentType).saying(u"text of "_qs + id);
}

QStringList rowIds(const QAbstractItemModel &model)
{
    QStringList ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids << model.index(row, 0).data(ChatMessageModel::MessageIdRole).toString();
    return ids;
}

} // namespace

class TestChatScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listIsTheStoreNewestFirst();
    void historyOpensAtTheNewestAndNewMessagesArriveAtTheBottom();
    void scrollingToTheTopLoadsOlderPages();
    void newMessageKeepsTheViewAtTheBottom_data();
    void newMessageKeepsTheViewAtTheBottom();
    void olderMessagesStayWhileReadAndGoAtTheNewestEnd();
    void typedMessageIsSentOnceAndTicksFollowReceipts();
    void headerStatusInADirectChat();
    void groupShowsNamesAndTypingButNeverOnline();
    void copyEditAndDeleteOwnMessage();
    void othersMessagesOfferNoEditAndRefusedDeleteLeavesThem();
    void failedSendShowsTheErrorOnceAndKeepsTheText();
    void textSentWithoutANetworkGoesOutWhenItIsBack();
    void closingForgetsTheChatQuietly();
    void screenshots();
};

void TestChatScreen::listIsTheStoreNewestFirst()
{
    ApiClient api(FixtureServer::closedUrl());
    ChatState chat(api);
    run(chat.openConversation(u"c1"_qs)); // nothing loads, but the chat is open
    QString me = u"me"_qs;
    ChatMessageModel model(chat, [&] { return me; });
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    chat.model().reset({message(u"m1"_qs, me), message(u"m2"_qs, u"bob"_qs)});
    QCOMPARE(rowIds(model), (QStringList{u"m2"_qs, u"m1"_qs}));
    chat.addMessage(message(u"m3"_qs, me, u"image"_qs));
    QCOMPARE(rowIds(model), (QStringList{u"m3"_qs, u"m2"_qs, u"m1"_qs}));
    chat.model().prepend({message(u"o1"_qs, u"bob"_qs), message(u"o2"_qs, me)});
    QCOMPARE(rowIds(model), (QStringList{u"m3"_qs, u"m2"_qs, u"m1"_qs, u"o2"_qs, u"o1"_qs}));

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    chat.updateMessage(u"m1"_qs, u"changed"_qs, 42);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 2);
    QCOMPARE(model.index(2, 0).data(ChatMessageModel::ContentRole).toString(), u"changed"_qs);
    QVERIFY(model.index(2, 0).data(ChatMessageModel::IsEditedRole).toBool());
    QVERIFY(!model.index(1, 0).data(ChatMessageModel::IsEditedRole).toBool());
    chat.removeMessage(u"m2"_qs);
    QCOMPARE(rowIds(model), (QStringList{u"m3"_qs, u"m1"_qs, u"o2"_qs, u"o1"_qs}));

    // What each row offers, for whom: (isMe, canCopy, canEdit) by row.
    auto flags = [&](int row) {
        const QModelIndex index = model.index(row, 0);
        return QList<bool>{index.data(ChatMessageModel::IsMeRole).toBool(),
                           index.data(ChatMessageModel::CanCopyRole).toBool(),
                           index.data(ChatMessageModel::CanEditRole).toBool()};
    };
    QCOMPARE(flags(0), (QList<bool>{true, false, false})); // own picture
    QCOMPARE(flags(1), (QList<bool>{true, true, true}));   // own text
    QCOMPARE(flags(3), (QList<bool>{false, true, false})); // others' text

    // Bob has read up to m1: it and everything older of mine is read, the newer picture not.
    auto read = [&](int row) {
        return model.index(row, 0).data(ChatMessageModel::IsReadRole).toBool();
    };
    QVERIFY(!read(1));
    changed.clear();
    chat.setReadReceipt(u"c1"_qs, u"bob"_qs, u"m1"_qs);
    QVERIFY(!read(0) && read(1) && read(2));
    QVERIFY(!read(3)); // Bob's own message carries no read mark
    // Only the rows whose mark changed are redrawn: m1 and o2, in one run.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 1);
    QCOMPARE(changed.at(0).at(1).toModelIndex().row(), 2);

    me = u"someone else"_qs;
    QCOMPARE(flags(1), (QList<bool>{false, true, false}));
    QVERIFY(!read(1));
}

void TestChatScreen::historyOpensAtTheNewestAndNewMessagesArriveAtTheBottom()
{
    ChatSession s;
    QVERIFY(s.start());
    const ConversationPtr chat = s.directWithBob();
    const Message first = s.aliceSays(chat->id, u"Hi Bob"_qs);
    const Message second = s.bob->say(chat->id, u"Hi Alice, long time"_qs);
    QVERIFY(s.open(chat));

    QCOMPARE(s.ui.find(u"chatTitle"_qs)->property("text").toString(), u"Bob Li"_qs);
    QVERIFY(s.ui.waitForItem(u"message_" + second.id));
    QQuickItem *older = s.bubble(first.id);
    QVERIFY(older);
    QVERIFY(older->mapToScene({}).y() < s.bubble(second.id)->mapToScene({}).y());
    QVERIFY(!s.ui.find(u"noMessages"_qs));
    // The receipt after the redraw names the newest loaded message.
    QVERIFY(waitFor([&] { return s.bob->readIds.contains(second.id); }));

    // Bob's next message appears under the others, inside the visible part of the list.
    const Message third = s.bob->say(chat->id, u"Are you there?"_qs);
    QQuickItem *newest = s.ui.waitForItem(u"message_" + third.id);
    QVERIFY(newest);
    QQuickItem *list = s.ui.find(u"messageList"_qs);
    QVERIFY(waitFor([&] {
        const qreal bottom = newest->mapToItem(list, QPointF(0, newest->height())).y();
        return bottom <= list->height() + 1 && bottom > list->height() - 40;
    }));
    QVERIFY(newest->mapToScene({}).y() > s.bubble(second.id)->mapToScene({}).y());
    QVERIFY(waitFor([&] { return s.bob->readIds.contains(third.id); }));
    QCOMPARE(s.part(third.id, u"messageText"_qs)->property("text").toString(),
             u"Are you there?"_qs);

    // Bob has written here, so his presence shows.
    QVERIFY(waitFor([&] { return s.status() == u"online"; }));
    s.bob->ws->stop();
    QVERIFY(waitFor([&] { return !s.ui.find(u"chatStatus"_qs); }));
}

void TestChatScreen::scrollingToTheTopLoadsOlderPages()
{
    ChatSession s;
    QVERIFY(s.start());
    const ConversationPtr chat = s.groupWithBob(u"Long story"_qs);
    const int total = ChatState::pageSize + 12;
    QString oldestId;
    for (int i = 0; i < total; ++i) {
        const Message sent = s.bob->say(chat->id, u"line %1"_qs.arg(i));
        if (i == 0)
            oldestId = sent.id;
    }
    QVERIFY(s.open(chat));
    QCOMPARE(s.ui.root().session()->chat().messages().size(), ChatState::pageSize);
    QVERIFY(!s.bubble(oldestId));

    // Places the top edge of the list this far below the oldest end; the list measures itself
    // as it goes, so the place is set again until the oldest end stays put.
    QQuickItem *list = s.ui.find(u"messageList"_qs);
    QVERIFY(list);
    auto scrollTo = [&](qreal distanceFromOldestEnd) {
        qreal top = 0;
        do {
            top = list->property("originY").toReal() - list->property("topMargin").toReal();
            list->setProperty("contentY", top + distanceFromOldestEnd);
            QTest::qWait(50);
        } while (top != list->property("originY").toReal() - list->property("topMargin").toReal());
    };
    scrollTo(150);
    QTest::qWait(300);
    QCOMPARE(s.ui.root().session()->chat().messages().size(), ChatState::pageSize);

    scrollTo(90);
    QVERIFY(waitFor([&] { return s.ui.root().session()->chat().messages().size() == total; }));
    scrollTo(0);
    QVERIFY(waitFor([&] { return s.bubble(oldestId) != nullptr; }));
    // Still the same newest message at the bottom end of the list.
    QCOMPARE(s.ui.root().session()->chat().messages().at(0).id, oldestId);
}

void TestChatScreen::newMessageKeepsTheViewAtTheBottom_data()
{
    QTest::addColumn<QStringList>("texts");
    // How far the view stands above its newest end when they come.
    QTest::addColumn<int>("scrolledUp");

    const QString longText = u"## Plan\n\n"_qs +
                             QStringList(12, u"- a line of the plan"_qs).join(u'\n') +
                             u"\n\n> and a quote\n\n```\ncode\nmore code\n```"_qs;
    QTest::newRow("one line") << QStringList{u"one line"_qs} << 0;
    QTest::newRow("a tall Markdown message") << QStringList{longText} << 0;
    QTest::newRow("several at once") << QStringList{u"one"_qs, longText, u"three"_qs} << 0;
    // Scrolled back down by hand, a few pixels short of the very end.
    QTest::newRow("nearly at the end") << QStringList{u"one line"_qs} << 6;
    QTest::newRow("nearly at the end, several") << QStringList{u"one"_qs, longText} << 12;
    // Someone reading older messages is left where they are.
    QTest::newRow("while reading older ones") << QStringList{longText} << 300;
}

void TestChatScreen::newMessageKeepsTheViewAtTheBottom()
{
    QFETCH(QStringList, texts);
    QFETCH(int, scrolledUp);
    ChatSession s;
    QVERIFY(s.start());
    const ConversationPtr chat = s.groupWithBob(u"Busy"_qs);
    Message last;
    for (int i = 0; i < 25; ++i)
        last =
            s.bob->say(chat->id, i % 3 ? u"line %1"_qs.arg(i) : u"**line** %1\nsecond"_qs.arg(i));
    QVERIFY(s.open(chat));
    QQuickItem *list = s.ui.find(u"messageList"_qs);
    QVERIFY(list);
    // How far the bottom of a bubble is below the bottom of the list; 0 or less is in view.
    const auto belowBottom = [&](const QString &messageId) {
        QQuickItem *bubble = s.bubble(messageId);
        return bubble ? bubble->mapToItem(list, QPointF(0, bubble->height())).y() - list->height()
                      : 1e9;
    };
    QVERIFY(waitFor([&] { return belowBottom(last.id) <= 0; }));
    QTest::qWait(200);
    const qreal atTheEnd = belowBottom(last.id);
    if (scrolledUp > 0) {
        list->setProperty("contentY", list->property("contentY").toReal() - scrolledUp);
        QTest::qWait(100);
    }
    const qreal contentY = list->property("contentY").toReal();

    for (const QString &text : texts)
        last = s.bob->say(chat->id, text);
    QVERIFY(waitFor([&] { return s.session()->chat().messages().last().id == last.id; }));
    QTest::qWait(500); // and stays so once everything has been laid out
    if (scrolledUp > 100) {
        QCOMPARE(list->property("contentY").toReal(), contentY);
        QVERIFY(belowBottom(last.id) > 0);
    } else {
        // At the very end again, as far from the edge as the newest was before.
        QCOMPARE(belowBottom(last.id), atTheEnd);
    }
}

void TestChatScreen::olderMessagesStayWhileReadAndGoAtTheNewestEnd()
{
    ChatSession s;
    QVERIFY(s.start());
    ChatState &store = s.session()->chat();
    store.setWindow(20);
    const ConversationPtr chat = s.groupWithBob(u"Long"_qs);
    for (int i = 0; i < 25; ++i)
        s.bob->say(chat->id, u"line %1"_qs.arg(i));
    QVERIFY(s.open(chat));
    QQuickItem *list = s.ui.find(u"messageList"_qs);
    QVERIFY(list);
    QVERIFY(waitFor([&] { return store.messages().size() == 20 && store.hasMore(); }));

    // Reading older messages: what arrives meanwhile is added, nothing is let go.
    list->setProperty("contentY", list->property("contentY").toReal() - 300);
    QTest::qWait(100);
    Message last;
    for (int i = 0; i < 3; ++i)
        last = s.bob->say(chat->id, u"later %1"_qs.arg(i));
    QVERIFY(waitFor([&] { return store.messages().last().id == last.id; }));
    QVERIFY(store.messages().size() >= 23);

    // Back at the newest end, the chat holds its window again.
    QMetaObject::invokeMethod(list, "showNewest");
    QVERIFY(waitFor([&] { return store.messages().size() == 20; }));
    QCOMPARE(store.messages().last().id, last.id);
}

void TestChatScreen::typedMessageIsSentOnceAndTicksFollowReceipts()
{
    ChatSession s;
    QVERIFY(s.start());
    const ConversationPtr chat = s.groupWithBob(u"Lunch"_qs);
    QVERIFY(s.open(chat));
    QCOMPARE(s.ui.find(u"noMessages"_qs)->property("text").toString(),
             u"No messages yet.\nSay hello!"_qs);
    QVERIFY(s.ui.find(u"micButton"_qs));

    s.ui.type(s.ui.find(u"messageField"_qs), u"Lunch at noon?"_qs);
    QVERIFY(s.ui.find(u"sendButton"_qs));
    s.ui.pressEnter();
    QCOMPARE(s.ui.find(u"messageField"_qs)->property("text").toString(), QString());

    QVERIFY(waitFor([&] { return s.bob->messagesWithContent(u"Lunch at noon?"_qs) == 1; }));
    QCOMPARE(s.bob->typing, 1); // every keystroke came within three seconds
    QVERIFY(waitFor([&] { return s.ui.root().session()->chat().messages().size() == 1; }));
    const QString sentId = s.ui.root().session()->chat().messages().last().id;
    QQuickItem *ticks = s.ui.waitForItem(u"readTicks"_qs);
    QVERIFY(ticks);
    QCOMPARE(ticks->property("name").toString(), u"done"_qs);
    QVERIFY(!s.ui.find(u"editedMark"_qs));

    s.bob->ws->sendRead(chat->id, sentId);
    QVERIFY(waitFor([&] { return ticks->property("name").toString() == u"done_all"; }));
    // Nothing was sent twice meanwhile.
    QTest::qWait(200);
    QCOMPARE(s.bob->messagesWithContent(u"Lunch at noon?"_qs), 1);
    QCOMPARE(s.ui.root().session()->chat().messages().size(), 1);
}

void TestChatScreen::headerStatusInADirectChat()
{
    ChatSession s;
    QVERIFY(s.start());
    const std::unique_ptr<Participant> dee = s.newcomer();
    QVERIFY(dee);
    const ConversationPtr chat = s.directWith(*dee, u"Dee Tester"_qs);
    s.aliceSays(chat->id, u"Only I have written"_qs);
    QVERIFY(s.open(chat));
    // Dee is online, but none of her messages is loaded: nobody to say it of.
    QVERIFY(waitFor([&] { return s.ui.root().session()->presence().isOnline(dee->userId); }));
    QTest::qWait(100);
    QVERIFY(!s.ui.find(u"chatStatus"_qs));

    // Alice's own typing (from another device) never shows.
    s.ui.root().session()->chat().setTyping(chat->id, s.aliceId);
    QVERIFY(!s.ui.find(u"chatStatus"_qs));

    dee->ws->sendTyping(chat->id);
    QVERIFY(waitFor([&] { return s.status() == u"typing..."; }));
    QElapsedTimer shown;
    shown.start();
    QVERIFY(waitFor([&] { return s.status() != u"typing..."; }, 6000));
    QVERIFY2(shown.elapsed() >= 2500, qPrintable(QString::number(shown.elapsed())));

    dee->say(chat->id, u"Here!"_qs);
    QVERIFY(waitFor([&] { return s.status() == u"online"; }));

    s.ui.root().locale().setLocale(u"zh"_qs);
    QVERIFY(waitFor([&] { return s.status() == u"在线"; }));
    s.ui.root().locale().setLocale(u"en"_qs);

    dee->ws->stop();
    QVERIFY(waitFor([&] { return !s.ui.find(u"chatStatus"_qs); }));
}

void TestChatScreen::groupShowsNamesAndTypingButNeverOnline()
{
    ChatSession s;
    QVERIFY(s.start());
    Participant carol(s.server, Demo::CarolPhone);
    const ConversationPtr group =
        s.bob->api.createGroup(u"Weekend trip"_qs, {s.aliceId, carol.userId});
    const Message mine = s.aliceSays(group->id, u"I'll bring snacks"_qs);
    const Message bobs = s.bob->say(group->id, u"Great"_qs);
    QVERIFY(s.open(group));

    QCOMPARE(s.ui.find(u"chatTitle"_qs)->property("text").toString(), u"Weekend trip"_qs);
    QVERIFY(s.ui.waitForItem(u"message_" + bobs.id));
    QQuickItem *name = s.part(bobs.id, u"senderName"_qs);
    QVERIFY(name && name->isVisible());
    QCOMPARE(name->property("text").toString(), u"Bob Li"_qs);
    QVERIFY(!s.part(mine.id, u"senderName"_qs)->isVisible());
    QVERIFY(!s.part(bobs.id, u"readTicks"_qs)->isVisible());
    QVERIFY(s.part(mine.id, u"readTicks"_qs)->isVisible());

    QVERIFY(waitFor([&] { return s.ui.root().session()->presence().isOnline(s.bob->userId); }));
    QTest::qWait(100);
    QVERIFY(!s.ui.find(u"chatStatus"_qs));
    carol.ws->sendTyping(group->id);
    QVERIFY(waitFor([&] { return s.status() == u"typing..."; }));

    // Someone else's read receipt is enough for the double tick.
    carol.ws->sendRead(group->id, bobs.id);
    QVERIFY(waitFor([&] {
        return s.part(mine.id, u"readTicks"_qs)->property("name").toString() == u"done_all";
    }));
}

void TestChatScreen::copyEditAndDeleteOwnMessage()
{
    ChatSession s;
    QVERIFY(s.start());
    const ConversationPtr chat = s.directWithBob();
    const Message mine = s.aliceSays(chat->id, u"See you at 5"_qs);
    QVERIFY(s.open(chat));
    QQuickItem *bubble = s.ui.waitForItem(u"message_" + mine.id);
    QVERIFY(bubble);
    QQuickItem *card = bubble->findChild<QQuickItem *>(u"bubble"_qs);

    // Copy: the clipboard and a notice that goes after a second.
    QVERIFY(s.rightClick(card));
    QVERIFY(s.ui.waitForItem(u"menu_delete"_qs));
    QCOMPARE(s.menuEntries(), (QStringList{u"copy"_qs, u"edit"_qs, u"delete"_qs}));
    QVERIFY(s.tap(u"menu_copy"_qs));
    QCOMPARE(s.ui.platform().platform.clipboard().text(), u"See you at 5"_qs);
    QVERIFY(waitFor([&] { return s.noticeText() == u"Copied to clipboard"; }));
    QElapsedTimer shown;
    shown.start();
    QVERIFY(waitFor([&] { return !s.ui.find(u"chatNotice"_qs); }, 3000));
    QVERIFY(shown.elapsed() < 1500);

    // Edit with the same text (after trimming): nothing is sent and the dialog closes.
    QVERIFY(s.rightClick(card));
    QVERIFY(s.tap(u"menu_edit"_qs));
    QQuickItem *field = s.ui.waitForItem(u"editField"_qs);
    QVERIFY(field);
    QCOMPARE(field->property("text").toString(), u"See you at 5"_qs);
    QVERIFY(waitFor([&] { return field->hasActiveFocus(); }));
    QTest::keyClick(s.ui.window(), Qt::Key_Space);
    QVERIFY(s.tap(u"editSave"_qs));
    QVERIFY(waitFor([&] { return !s.ui.find(u"editField"_qs); }));

    // Cancel sends nothing either.
    QVERIFY(s.rightClick(card));
    QVERIFY(s.tap(u"menu_edit"_qs));
    s.ui.type(s.ui.waitForItem(u"editField"_qs), u"never sent"_qs);
    QVERIFY(s.tap(u"editCancel"_qs));
    QVERIFY(waitFor([&] { return !s.ui.find(u"editField"_qs); }));

    // A real edit arrives through the realtime channel, with the edit mark.
    QVERIFY(s.rightClick(card));
    QVERIFY(s.tap(u"menu_edit"_qs));
    s.ui.type(s.ui.waitForItem(u"editField"_qs), u"  See you at 6 "_qs);
    QVERIFY(s.tap(u"editSave"_qs));
    QVERIFY(waitFor([&] {
        QQuickItem *text = s.part(mine.id, u"messageText"_qs);
        return text && text->property("text").toString() == u"See you at 6";
    }));
    QVERIFY(waitFor([&] { return !s.ui.find(u"editField"_qs); }));
    QQuickItem *edited = s.part(mine.id, u"editedMark"_qs);
    QVERIFY(edited && edited->isVisible());
    QCOMPARE(edited->property("text").toString(), u"(edited)"_qs);
    QCOMPARE(s.bob->edits, 1);

    // Delete asks first; the message leaves when the server says it is gone.
    QVERIFY(s.rightClick(s.part(mine.id, u"bubble"_qs)));
    QVERIFY(s.tap(u"menu_delete"_qs));
    QVERIFY(s.ui.waitForItem(u"deleteConfirm"_qs));
    QCOMPARE(s.ui.find(u"deleteConfirm"_qs)->property("text").toString(),
             u"Are you sure you want to delete this message?"_qs);
    QVERIFY(s.tap(u"deleteConfirmButton"_qs));
    QVERIFY(waitFor([&] { return !s.bubble(mine.id) && !s.ui.find(u"deleteConfirm"_qs); }));
    QVERIFY(!s.ui.root().session()->chat().messages().contains(mine.id));
}

void TestChatScreen::othersMessagesOfferNoEditAndRefusedDeleteLeavesThem()
{
    ChatSession s;
    QVERIFY(s.start());
    const ConversationPtr chat = s.directWithBob();
    const Message bobs = s.bob->say(chat->id, u"Mine to keep"_qs);
    QVERIFY(s.open(chat));
    QQuickItem *card = nullptr;
    QVERIFY(waitFor([&] { return (card = s.part(bobs.id, u"bubble"_qs)) != nullptr; }));

    // A long press opens the same menu as a right click.
    const QPoint at = card->mapToScene(QPointF(card->width() / 2, card->height() / 2)).toPoint();
    QTest::mousePress(s.ui.window(), Qt::LeftButton, Qt::NoModifier, at);
    QVERIFY(s.ui.waitForItem(u"menu_delete"_qs, 3000));
    QTest::mouseRelease(s.ui.window(), Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(s.menuEntries(), (QStringList{u"copy"_qs, u"delete"_qs}));

    QVERIFY(s.tap(u"menu_delete"_qs));
    QVERIFY(s.tap(u"deleteConfirmButton"_qs));
    // The server refuses: the dialog closes, the message stays, no notice.
    QVERIFY(waitFor([&] { return !s.ui.find(u"deleteConfirm"_qs); }));
    QTest::qWait(300);
    QVERIFY(s.bubble(bobs.id));
    QVERIFY(!s.ui.find(u"chatNotice"_qs));
}

void TestChatScreen::failedSendShowsTheErrorOnceAndKeepsTheText()
{
    ChatSession s;
    QVERIFY(s.start());
    // A chat Alice is not a member of: loading fails and says so, sending fails loudly.
    Participant carol(s.server, Demo::CarolPhone);
    const ConversationPtr elsewhere = s.bob->api.createGroup(u"Not Alice's"_qs, {carol.userId});
    QVERIFY(s.open(elsewhere));
    QVERIFY(s.ui.find(u"loadFailure"_qs));
    QVERIFY(!s.ui.find(u"noMessages"_qs));
    QSignalSpy reloaded(&s.session()->chat(), &ChatState::loadingChanged);
    QVERIFY(s.tap(u"retryLoad"_qs));
    QVERIFY(waitFor([&] { return reloaded.size() >= 2 && !s.session()->chat().isLoading(); }));
    QVERIFY(s.ui.find(u"loadFailure"_qs)); // still refused, still said

    QSignalSpy notices(s.viewModel(), &ChatViewModel::noticeRequested);
    s.ui.type(s.ui.find(u"messageField"_qs), u"Hello?"_qs);
    s.ui.pressEnter();
    QVERIFY(waitFor([&] { return !s.noticeText().isEmpty(); }));
    QVERIFY(s.noticeText() != u"Hello?");
    QVERIFY(!s.ui.root().session()->chat().error());
    // Refused, the text stays in the chat marked as not sent, for the user to throw away.
    QVERIFY(s.ui.waitForItem(u"unsentMark"_qs));
    QCOMPARE(s.ui.find(u"messageField"_qs)->property("text").toString(), QString());
    QCOMPARE(s.session()->chat().unsent().size(), 1);
    QCOMPARE(s.session()->chat().unsent().first().content, u"Hello?"_qs);

    // Later redraws do not show it again.
    s.ui.root().session()->chat().setTyping(elsewhere->id, s.bob->userId);
    QTest::qWait(100);
    QCOMPARE(notices.size(), 1);
}

void TestChatScreen::textSentWithoutANetworkGoesOutWhenItIsBack()
{
    ChatSession s;
    QVERIFY(s.start());
    const ConversationPtr chat = s.directWithBob();
    // More than one screen of messages, so that a new bubble at the end has to be scrolled to.
    for (int i = 0; i < 30; ++i)
        s.bob->say(chat->id, u"Line "_qs + QString::number(i));
    QVERIFY(s.open(chat));
    QQuickItem *list = s.ui.find(u"messageList"_qs);
    const auto inView = [&](const QString &name) {
        const QQuickItem *item = s.ui.find(name);
        const qreal bottom = item ? item->mapToItem(list, QPointF(0, item->height())).y() : -1;
        return bottom > 0 && bottom <= list->height() + 1;
    };

    s.network.setUp(false);
    QVERIFY(waitFor([&] { return s.session()->connectionDown(); }, 10000));
    s.ui.type(s.ui.find(u"messageField"_qs), u"On the train"_qs);
    s.ui.pressEnter();
    // A clock at once, no notice and nothing to press: it goes out by itself.
    QVERIFY(s.ui.find(u"unsentWaiting"_qs));
    QVERIFY(waitFor([&] { return inView(u"unsentWaiting"_qs); }));
    QVERIFY(!s.ui.find(u"unsentMark"_qs));
    const QQuickItem *retry = s.ui.find(u"unsentRetry"_qs);
    QVERIFY(!retry || !retry->isVisible());
    QCOMPARE(s.ui.find(u"messageField"_qs)->property("text").toString(), QString());
    QTest::qWait(200);
    QVERIFY(s.noticeText().isEmpty());

    s.network.setUp(true);
    s.session()->reconnectNow();
    QVERIFY(waitFor([&] { return !s.ui.find(u"unsentWaiting"_qs); }, 20000));
    QVERIFY(waitFor([&] { return s.bob->messagesWithContent(u"On the train"_qs) == 1; }));
    const MessageListModel &messages = s.session()->chat().messages();
    QVERIFY(!messages.isEmpty());
    QCOMPARE(messages.last().content, u"On the train"_qs);
    QVERIFY(s.ui.waitForItem(u"message_" + messages.last().id));

    // Thrown away instead: gone for good.
    s.network.setUp(false);
    QVERIFY(waitFor([&] { return s.session()->connectionDown(); }, 10000));
    s.ui.type(s.ui.find(u"messageField"_qs), u"Never mind"_qs);
    s.ui.pressEnter();
    QVERIFY(s.tap(u"unsentDiscard"_qs));
    QVERIFY(waitFor([&] { return !s.ui.find(u"unsentWaiting"_qs); }));
    QVERIFY(s.session()->chat().unsent().isEmpty());
    s.network.setUp(true);
    s.session()->reconnectNow();
    QVERIFY(waitFor([&] { return !s.session()->connectionDown(); }, 20000));
    QTest::qWait(300);
    QCOMPARE(s.bob->messagesWithContent(u"Never mind"_qs), 0);
}

void TestChatScreen::closingForgetsTheChatQuietly()
{
    ChatSession s;
    QVERIFY(s.start());
    const ConversationPtr chat = s.directWithBob();
    const Message old = s.aliceSays(chat->id, u"From the first chat"_qs);
    QVERIFY(s.open(chat));
    QVERIFY(s.ui.waitForItem(u"message_" + old.id));

    QSignalSpy announced(&s.ui.root().session()->chat(), &ChatState::openingChanged);
    QVERIFY(s.tap(u"backButton"_qs));
    QVERIFY(waitFor([&] { return !s.ui.find(u"chatScreen"_qs); }));
    QCOMPARE(announced.size(), 0);
    QVERIFY(!s.ui.root().session()->chat().currentConversationId());
    QVERIFY(s.ui.root().session()->chat().messages().isEmpty());
    QVERIFY(s.ui.find(u"homeScreen"_qs)); // what was under it

    // Closing and opening at once: the old screen's closing does not empty the new one.
    Participant carol(s.server, Demo::CarolPhone);
    const ConversationPtr group = s.bob->api.createGroup(u"Second"_qs, {s.aliceId, carol.userId});
    const Message other = carol.say(group->id, u"In the second chat"_qs);
    QVERIFY(s.open(chat));
    QVERIFY(s.tap(u"backButton"_qs));
    s.session()->openChat(group->id);
    QVERIFY(waitFor([&] { return s.bubble(other.id) != nullptr; }));
    QTest::qWait(500); // the popped screen is gone by now
    QCOMPARE(s.ui.root().session()->chat().currentConversationId(),
             std::optional<QString>(group->id));
    QVERIFY(!s.bubble(old.id));
    QVERIFY(s.bubble(other.id));
}

// Renders the chat for a person to look at; runs only when MIVO_SCREENSHOT_DIR names a folder
// (under xvfb-run, so that Material backgrounds and shadows are drawn).
void TestChatScreen::screenshots()
{
    const QString dir = qEnvironmentVariable("MIVO_SCREENSHOT_DIR");
    if (dir.isEmpty())
        QSKIP("MIVO_SCREENSHOT_DIR is not set");
    QDir().mkpath(dir);
    ChatSession s;
    QVERIFY(s.start());
    Participant carol(s.server, Demo::CarolPhone);
    const ConversationPtr group =
        s.bob->api.createGroup(u"Weekend trip"_qs, {s.aliceId, carol.userId});
    s.bob->say(group->id, u"Who is coming on Saturday?"_qs);
    s.aliceSays(group->id, u"Me! I'll bring snacks and the board games."_qs);
    carol.say(group->id,
              u"Count me in. The forecast says sunny all day, so let's meet at the station at "
              "nine and take the first train — tickets are cheaper before ten."_qs);
    const Message edited = s.aliceSays(group->id, u"Nine works"_qs);
    run(s.ui.root().api().editMessage(edited.id, u"Nine works for me"_qs));
    s.bob->say(group->id, u"**Great**, see you there"_qs);
    const Message last = s.aliceSays(group->id, u"Perfect"_qs);
    QVERIFY(s.open(group));
    QVERIFY(s.ui.waitForItem(u"message_" + last.id));
    carol.ws->sendRead(group->id, last.id);
    s.bob->ws->sendTyping(group->id);

    auto save = [&](const QString &name) {
        QTest::qWait(500);
        const QString path = QDir(dir).filePath(name + u".png");
        QVERIFY(s.ui.window()->grabWindow().save(path));
        qInfo("%s", qPrintable(path));
    };
    for (const QString &language : {u"en"_qs, u"zh"_qs}) {
        s.ui.root().locale().setLocale(language);
        QVERIFY(waitFor([&] { return !s.status().isEmpty(); }));
        save(u"chat-group-" + language);

        QVERIFY(s.rightClick(s.part(edited.id, u"bubble"_qs)));
        QVERIFY(s.ui.waitForItem(u"menu_edit"_qs));
        save(u"chat-menu-" + language);
        QVERIFY(s.tap(u"menu_edit"_qs));
        QVERIFY(s.ui.waitForItem(u"editField"_qs));
        save(u"chat-edit-" + language);
        QVERIFY(s.tap(u"editCancel"_qs));
        QVERIFY(waitFor([&] { return !s.ui.find(u"editField"_qs); }));

        QVERIFY(s.rightClick(s.part(last.id, u"bubble"_qs)));
        QVERIFY(s.tap(u"menu_delete"_qs));
        QVERIFY(s.ui.waitForItem(u"deleteConfirm"_qs));
        save(u"chat-delete-" + language);
        QVERIFY(s.tap(u"deleteCancel"_qs));
        QVERIFY(waitFor([&] { return !s.ui.find(u"deleteConfirm"_qs); }));
        s.bob->ws->sendTyping(group->id);
    }

    // A direct chat: Bob online, an own message not read yet, and the copy notice.
    s.ui.root().locale().setLocale(u"en"_qs);
    QVERIFY(s.tap(u"backButton"_qs));
    QVERIFY(waitFor([&] { return !s.ui.find(u"chatScreen"_qs); }));
    const ConversationPtr direct = s.directWithBob();
    const Message unread = s.aliceSays(direct->id, u"Did you get the tickets?"_qs);
    QVERIFY(s.open(direct));
    QVERIFY(waitFor([&] { return s.status() == u"online"; }));
    QVERIFY(s.rightClick(s.part(unread.id, u"bubble"_qs)));
    QVERIFY(s.tap(u"menu_copy"_qs));
    // Five lines in the composer: it shows four and scrolls.
    s.ui.type(s.ui.find(u"messageField"_qs), u"one"_qs);
    for (const char *line : {"two", "three", "four", "five"}) {
        QTest::keyClick(s.ui.window(), Qt::Key_Return, Qt::ShiftModifier);
        for (const char *c = line; *c; ++c)
            QTest::keyClick(s.ui.window(), *c);
    }
    save(u"chat-direct-en"_qs);

    // A text that waits for the network.
    s.network.setUp(false);
    s.ui.type(s.ui.find(u"messageField"_qs), u"Sent from the tunnel"_qs);
    s.ui.pressEnter();
    QVERIFY(s.ui.waitForItem(u"unsentMark"_qs));
    save(u"chat-unsent-en"_qs);
    QVERIFY(s.tap(u"unsentDiscard"_qs));
    s.network.setUp(true);

    // A chat whose messages could not be loaded.
    QVERIFY(s.tap(u"backButton"_qs));
    QVERIFY(waitFor([&] { return !s.ui.find(u"chatScreen"_qs); }));
    const ConversationPtr closed = s.bob->api.createGroup(u"Not Alice's"_qs, {carol.userId});
    QVERIFY(s.open(closed));
    QVERIFY(s.ui.waitForItem(u"loadFailure"_qs));
    save(u"chat-load-failed-en"_qs);
}

QTEST_MAIN(TestChatScreen)
#include "tst_chat_screen.moc"
