// The message bubble's rules and the composer's: Markdown detection, sides and marks, menu
// entries, typing throttle, Return versus Shift+Return, and the text coming back after a failed
// send. The composer is also driven through its real QML with key presses.
#include "chat_input_view_model.h"
#include "message_bubble_view_model.h"
#include "test_utils.h"

#include <QDateTime>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

using namespace mivo;
using namespace mivo::test;

namespace {

// A composer on a clock the test moves by hand.
struct Composer
{
    // Milliseconds since the epoch. A fixed start keeps the throttle tests independent of the
    // machine's clock; they move time on by adding to this.
    qint64 now = 1'700'000'000'000;
    // Must stay above the spies: members are built in the order of declaration, and each spy
    // connects to this object as it is built.
    ChatInputViewModel vm;
    QSignalSpy typing{&vm, &ChatInputViewModel::typingDetected};
    QSignalSpy sent{&vm, &ChatInputViewModel::sendRequested};
    QSignalSpy replaced{&vm, &ChatInputViewModel::textReplaced};

    Composer()
    {
        // The clock reads the member through this on each call, so a changed now counts from the
        // next edit. It also ties the composer to its address, so it must stay where it was built.
        vm.setClock([this] { return now; });
        // The field shows whatever the composer puts in it, and reports it back, as in QML.
        QObject::connect(&vm, &ChatInputViewModel::textReplaced, &vm,
                         [this](const QString &text) { vm.edit(text); });
    }
};

} // namespace

// Tests two view models directly, then the composer's QML on top of one of them. The bubble tests
// set inputs and read back what would be drawn or which signal a menu entry raises; most of them
// are driven by tables in _data slots. The composer tests build a fresh Composer for each case,
// since text, sending state and throttle time carry over from call to call. The last test needs a
// window that can become active, because it sends real key events.
class TestMessageViews : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void containsMarkdown_data();
    void containsMarkdown();
    void contentKind_data();
    void contentKind();
    void sideNameAndTicks_data();
    void sideNameAndTicks();
    void timeIsLocalHoursAndMinutes();
    void menuOffersAndRunsOnlyGivenActions_data();
    void menuOffersAndRunsOnlyGivenActions();

    void blankTextIsNotSendable_data();
    void blankTextIsNotSendable();
    void sendTrimsAndClears();
    void nothingIsSentWhileSending();
    void typingIsThrottledToWholeSeconds();
    void returnSendsShiftReturnDoesNot();
    void failedTextComesBackOnlyIntoAnEmptyField();
    void composerQmlKeys();
};

// Rows come in near pairs, one just inside a rule and one just outside, so a loosened or tightened
// pattern shows up by name.
void TestMessageViews::containsMarkdown_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");

    QTest::newRow("plain") << "Hello, how are you?" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("bold") << "this is **important**" << true;
    // The markers must open and close on the same line.
    QTest::newRow("bold across lines") << "**start\nend**" << false;
    QTest::newRow("single asterisks") << "an *emphasised* word" << false;
    QTest::newRow("strike-through") << "~~gone~~" << false;
    QTest::newRow("bare address") << "see https://example.com/page" << false;
    // Two underscores enclose "case", which is enough to count as emphasis; file_name in the next
    // row has only one, so nothing is enclosed.
    QTest::newRow("snake case") << "call snake_case_name now" << true;
    QTest::newRow("one underscore") << "file_name" << false;
    QTest::newRow("link") << "[docs](https://example.com)" << true;
    QTest::newRow("link split over lines") << "[docs]\n(https://example.com)" << false;
    // The first bracket pair is not followed by an address, but the search must go on and find the
    // real link behind it.
    QTest::newRow("link after a lone bracket") << "[x] see [docs](https://a.io)" << true;
    QTest::newRow("link without text") << "[](https://example.com)" << false;
    QTest::newRow("link without address") << "[docs]()" << false;
    // A lone carriage return ends the line too, so the address is never closed.
    QTest::newRow("link closed on the next line") << "[docs](https://a.io\r)" << false;
    // 20,000 characters with 5,000 possible starts and no end. A matcher that scans the whole rest
    // from each start does quadratic work, and this row would make that noticeable.
    QTest::newRow("5,000 links never closed") << QString(u"[a]("_qs).repeated(5000) << false;
    QTest::newRow("heading") << "# Title" << true;
    QTest::newRow("heading level 6") << "###### Small" << true;
    // Six marks are the most a heading may have; the seventh makes it plain text.
    QTest::newRow("seven number signs") << "####### Not a heading" << false;
    QTest::newRow("heading on second line") << "intro\n## Part" << true;
    // The line break itself serves as the white space that must follow the mark.
    QTest::newRow("heading mark before a line break") << "#\nnext" << true;
    QTest::newRow("hashtag") << "#weekend plans" << false;
    // Heading marks count only at the start of a line.
    QTest::newRow("number sign mid-line") << "issue # 4" << false;
    QTest::newRow("quote") << "> said before" << true;
    QTest::newRow("greater-than without space") << ">nope" << false;
    QTest::newRow("dash bullet") << "- milk" << true;
    QTest::newRow("star bullet") << "list:\n* eggs" << true;
    QTest::newRow("plus bullet") << "+ bread" << true;
    QTest::newRow("dash without space") << "-5 degrees" << false;
    QTest::newRow("numbered item") << "1. first" << true;
    QTest::newRow("numbered item on later line") << "steps\n12. twelfth" << true;
    // These are digits to Unicode, but only ASCII digits number a list. A digit test that follows
    // Unicode would accept this row and the next.
    QTest::newRow("full-width digits") << u"\uFF11. first"_qs << false;
    QTest::newRow("Arabic-Indic digits") << u"\u0661. first"_qs << false;
    QTest::newRow("decimal number") << "3.14 is pi" << false;
    QTest::newRow("inline code") << "run `make` first" << true;
    // Two backticks enclose nothing, so they are no inline code; a third turns them into a fence.
    QTest::newRow("two backticks") << "``" << false;
    QTest::newRow("code fence") << "```" << true;
    QTest::newRow("table row") << "| a | b |" << true;
    QTest::newRow("table row inside text") << "x\n|cell|\ny" << true;
    // As with the backticks, a table row needs something between its bars.
    QTest::newRow("two bars") << "||" << false;
    QTest::newRow("bar only at start") << "| open" << false;
    QTest::newRow("rule") << "---" << true;
    QTest::newRow("long rule between lines") << "above\n------\nbelow" << true;
    QTest::newRow("two hyphens") << "--" << false;
    // A rule must have the line to itself.
    QTest::newRow("rule followed by text") << "--- x" << false;
    QTest::newRow("uppercase does not matter") << "**BOLD**" << true;
    // Line ends written as CRLF or CR count as line breaks too.
    QTest::newRow("table row before CRLF") << "| a |\r\nnext" << true;
    // The rule has to end at the carriage return, not run on into "next".
    QTest::newRow("rule before CR") << "---\rnext" << true;
    QTest::newRow("bold across CR") << "**a\rb**" << false;
    // Any white space follows a heading mark, also a non-ASCII one.
    QTest::newRow("heading with tab") << "#\tTitle" << true;
    // U+3000 is the wide space of Chinese and Japanese typing; a check for ASCII space and tab
    // alone would miss it.
    QTest::newRow("heading with ideographic space") << u"#\u3000标题"_qs << true;
}

void TestMessageViews::containsMarkdown()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QCOMPARE(MessageBubbleViewModel::containsMarkdown(text), expected);
}

void TestMessageViews::contentKind_data()
{
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("kind");

    QTest::newRow("text") << "text"
                          << "hello"
                          << "text";
    QTest::newRow("markdown text") << "text"
                                   << "**hi**"
                                   << "markdown";
    // The type decides before the content is looked at, so Markdown in a caption does not turn a
    // picture into text.
    QTest::newRow("image") << "image"
                           << "**caption**"
                           << "image";
    QTest::newRow("audio") << "audio"
                           << ""
                           << "audio";
    QTest::newRow("file") << "file"
                          << ""
                          << "file";
    // Compared exactly; anything unknown is drawn as text.
    QTest::newRow("capitalised type") << "Image"
                                      << "x"
                                      << "text";
    // An unknown type goes the whole way of a text message, Markdown detection included, so "# x"
    // gives "markdown" and not "text".
    QTest::newRow("unknown type") << "sticker"
                                  << "# x"
                                  << "markdown";
}

void TestMessageViews::contentKind()
{
    QFETCH(QString, contentType);
    QFETCH(QString, content);
    QFETCH(QString, kind);
    MessageBubbleViewModel vm;
    vm.setContentType(contentType);
    vm.setContent(content);
    QCOMPARE(vm.contentKind(), kind);
}

void TestMessageViews::sideNameAndTicks_data()
{
    QTest::addColumn<bool>("isMe");
    QTest::addColumn<bool>("isGroup");
    QTest::addColumn<bool>("isRead");
    QTest::addColumn<QString>("senderName");
    QTest::addColumn<bool>("showsName");
    // 0 is no mark at all, for others' messages; 1 is an own message not yet read, 2 one that was
    // read.
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("textColor");

    const QColor blue(0x1A, 0x73, 0xE8);
    const QColor grey(0xF0, 0xF0, 0xF0);
    const QColor white(Qt::white);
    const QColor dark(0x1F, 0x1F, 0x1F);
    QTest::newRow("own unread") << true << false << false << "Alice" << false << 1 << blue << white;
    QTest::newRow("own read") << true << false << true << "Alice" << false << 2 << blue << white;
    QTest::newRow("own in group") << true << true << true << "Alice" << false << 2 << blue << white;
    QTest::newRow("other direct") << false << false << false << "Bob" << false << 0 << grey << dark;
    // The read flag means nothing on others' messages.
    QTest::newRow("other read flag")
        << false << false << true << "Bob" << false << 0 << grey << dark;
    // The name needs all three: someone else's message, a group, and a name to show. The rows
    // around this one each take away one of them.
    QTest::newRow("other in group") << false << true << false << "Bob" << true << 0 << grey << dark;
    QTest::newRow("other in group, no name")
        << false << true << false << "" << false << 0 << grey << dark;
}

void TestMessageViews::sideNameAndTicks()
{
    QFETCH(bool, isMe);
    QFETCH(bool, isGroup);
    QFETCH(bool, isRead);
    QFETCH(QString, senderName);
    MessageBubbleViewModel vm;
    vm.setIsMe(isMe);
    vm.setIsGroup(isGroup);
    vm.setIsRead(isRead);
    vm.setSenderName(senderName);
    // QTEST compares with the named column of the current row, which is why the expected values
    // are not fetched above.
    QTEST(vm.showsSenderName(), "showsName");
    QTEST(vm.tickCount(), "ticks");
    QTEST(vm.background(), "background");
    QTEST(vm.textColor(), "textColor");
}

void TestMessageViews::timeIsLocalHoursAndMinutes()
{
    const QDate day(2024, 3, 9);
    // Builds the timestamp from local time, so the expected texts hold whatever time zone the test
    // runs in.
    auto at = [&](int h, int m, int s) {
        return QDateTime(day, QTime(h, m, s), Qt::LocalTime).toMSecsSinceEpoch();
    };
    // Seconds are cut off, not rounded: 9:05:59 is still 09:05.
    QCOMPARE(MessageBubbleViewModel::formatTime(at(9, 5, 59)), u"09:05"_qs);
    QCOMPARE(MessageBubbleViewModel::formatTime(at(0, 0, 0)), u"00:00"_qs);
    QCOMPARE(MessageBubbleViewModel::formatTime(at(23, 59, 59)), u"23:59"_qs);

    MessageBubbleViewModel vm;
    QSignalSpy changed(&vm, &MessageBubbleViewModel::inputsChanged);
    vm.setCreatedAt(at(18, 30, 0));
    QCOMPARE(vm.timeText(), u"18:30"_qs);
    vm.setCreatedAt(at(18, 30, 0)); // no change, no announcement
    // The first call changed the value and announced it; the second set the same value and must
    // stay silent, leaving one signal.
    QCOMPARE(changed.size(), 1);
}

void TestMessageViews::menuOffersAndRunsOnlyGivenActions_data()
{
    QTest::addColumn<bool>("canCopy");
    QTest::addColumn<bool>("canEdit");
    QTest::addColumn<QStringList>("entries");

    QTest::newRow("own text") << true << true << QStringList{"copy", "edit", "delete"};
    QTest::newRow("others' text") << true << false << QStringList{"copy", "delete"};
    // Delete is offered even when nothing else is.
    QTest::newRow("media") << false << false << QStringList{"delete"};
}

void TestMessageViews::menuOffersAndRunsOnlyGivenActions()
{
    QFETCH(bool, canCopy);
    QFETCH(bool, canEdit);
    QFETCH(QStringList, entries);
    MessageBubbleViewModel vm;
    vm.setCanCopy(canCopy);
    vm.setCanEdit(canEdit);
    QCOMPARE(vm.menuEntries(), entries);

    QSignalSpy copy(&vm, &MessageBubbleViewModel::copyRequested);
    QSignalSpy edit(&vm, &MessageBubbleViewModel::editRequested);
    QSignalSpy remove(&vm, &MessageBubbleViewModel::deleteRequested);
    // Chooses all the entries whether offered or not, plus one that does not exist. The view model
    // itself has to refuse what is not offered, and not rely on the menu hiding it.
    for (const QString &entry : {u"copy"_qs, u"edit"_qs, u"delete"_qs, u"other"_qs})
        vm.choose(entry);
    QCOMPARE(copy.size(), canCopy ? 1 : 0);
    QCOMPARE(edit.size(), canEdit ? 1 : 0);
    // Exactly one, from "delete" itself: neither a refused entry nor the unknown one may end up
    // deleting.
    QCOMPARE(remove.size(), 1);
}

void TestMessageViews::blankTextIsNotSendable_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("hasText");

    QTest::newRow("empty") << "" << false;
    QTest::newRow("spaces and line breaks") << "  \n \t\n " << false;
    QTest::newRow("word") << "hi" << true;
    QTest::newRow("word in spaces") << "\n hi \n" << true;
}

void TestMessageViews::blankTextIsNotSendable()
{
    QFETCH(QString, text);
    QFETCH(bool, hasText);
    Composer c;
    c.vm.edit(text);
    QCOMPARE(c.vm.hasText(), hasText);
    QCOMPARE(c.vm.showsSendButton(), hasText); // else the microphone
    // With no send running, the button shown and the permission to send agree; they part only
    // while sending, as nothingIsSentWhileSending checks.
    QCOMPARE(c.vm.canSend(), hasText);
    // White space alone does not tell the other side that someone is typing.
    QCOMPARE(c.typing.size(), hasText ? 1 : 0);

    // Called without asking canSend() first: the check has to be inside handleSend() as well.
    c.vm.handleSend();
    QCOMPARE(c.sent.size(), hasText ? 1 : 0);
    QCOMPARE(c.vm.text(), hasText ? QString() : text); // a blank text stays as it is
}

void TestMessageViews::sendTrimsAndClears()
{
    Composer c;
    c.vm.edit(u"  hello world \n"_qs);
    c.vm.handleSend();
    QCOMPARE(c.sent.size(), 1);
    // The outer index picks the signal, the inner one its argument.
    QCOMPARE(c.sent.at(0).at(0).toString(), u"hello world"_qs);
    // Clearing announces one replacement. Composer feeds it straight back into edit(), as a field
    // would, and that echo must not cause another.
    QCOMPARE(c.replaced.size(), 1);
    QCOMPARE(c.replaced.at(0).at(0).toString(), QString());
    QCOMPARE(c.vm.text(), QString());
    QVERIFY(!c.vm.hasText());
    QVERIFY(!c.vm.showsSendButton());
}

void TestMessageViews::nothingIsSentWhileSending()
{
    Composer c;
    c.vm.edit(u"second"_qs);
    c.vm.setIsSending(true);
    QVERIFY(c.vm.showsSendButton()); // with its spinner
    QVERIFY(!c.vm.canSend());
    QVERIFY(c.vm.handleReturnKey(Qt::NoModifier)); // taken, but nothing happens
    QCOMPARE(c.sent.size(), 0);
    QCOMPARE(c.vm.text(), u"second"_qs);

    // The spinner shows for a running send even with an empty field.
    Composer empty;
    empty.vm.setIsSending(true);
    QVERIFY(empty.vm.showsSendButton());
    QVERIFY(!empty.vm.canSend());

    // Ending the send releases the composer but sends nothing by itself. The Return pressed
    // meanwhile was not queued, so the single signal below comes from the explicit handleSend().
    c.vm.setIsSending(false);
    QVERIFY(c.vm.canSend());
    c.vm.handleSend();
    QCOMPARE(c.sent.size(), 1);
}

void TestMessageViews::typingIsThrottledToWholeSeconds()
{
    Composer c;
    const qint64 start = c.now;
    // Milliseconds after the first keystroke, and whether that keystroke raises the signal:
    // only once at least three whole seconds have passed since the last signal.
    const QList<std::pair<qint64, bool>> keystrokes = {
        {0, true},     {1000, false}, {2900, false}, {2999, false}, {3000, true},
        {5999, false}, {6500, true},  {9000, false}, {9499, false}, {9500, true},
    };
    QString text;
    int expected = 0;
    // The wait runs from the last signal, not the last keystroke. After the signal at 3000, 5999
    // is 2999 ms later and stays silent; 6500 is 3500 ms later and raises, which moves the next
    // possible signal to 9500.
    for (const auto &[offset, raises] : keystrokes) {
        c.now = start + offset;
        text += u'x';
        c.vm.edit(text);
        expected += raises ? 1 : 0;
        // Prints the offset, since otherwise a failure in the loop would not tell which keystroke
        // it was.
        QVERIFY2(c.typing.size() == expected, qPrintable(QString::number(offset)));
    }

    // Moving the cursor inside a written text counts as typing; clearing it does not.
    c.now += 3000;
    // The text is the same as in the last call; an edit counts as typing even without a change,
    // given that three seconds have passed.
    c.vm.edit(text);
    QCOMPARE(c.typing.size(), expected + 1);
    c.now += 3000;
    // Again three seconds have passed, so the throttle would let a signal through; only the empty
    // text holds it back.
    c.vm.edit(QString());
    QCOMPARE(c.typing.size(), expected + 1);
}

void TestMessageViews::returnSendsShiftReturnDoesNot()
{
    Composer c;
    c.vm.edit(u"line one"_qs);
    // The result tells whether the key was taken: false leaves it to the field, true keeps it from
    // the field.
    QVERIFY(!c.vm.handleReturnKey(Qt::ShiftModifier)); // left to the field: a line break
    QCOMPARE(c.sent.size(), 0);
    QVERIFY(c.vm.handleReturnKey(Qt::NoModifier));
    QCOMPARE(c.sent.size(), 1);
    // Return on an empty field is still taken: no stray line break.
    QVERIFY(c.vm.handleReturnKey(Qt::KeypadModifier));
    // The first Return had already emptied the field, so the second is taken without sending
    // anything.
    QCOMPARE(c.sent.size(), 1);
}

void TestMessageViews::failedTextComesBackOnlyIntoAnEmptyField()
{
    Composer c;
    c.vm.edit(u"lost?"_qs);
    c.vm.handleSend();
    const int typingBefore = int(c.typing.size());
    // Moves well past the three seconds. Otherwise the throttle alone could keep the signal back,
    // and the unchanged count below would prove nothing about restoring.
    c.now += 10'000;
    c.vm.restoreText(u"lost?"_qs);
    QCOMPARE(c.vm.text(), u"lost?"_qs);
    QVERIFY(c.vm.hasText());
    // The field learns of the restored text through the same signal that clears it after a send.
    QCOMPARE(c.replaced.last().at(0).toString(), u"lost?"_qs);
    // Putting it back is not the user typing.
    QCOMPARE(c.typing.size(), typingBefore);

    // Whatever the user started writing meanwhile wins.
    Composer busy;
    busy.vm.edit(u"first"_qs);
    busy.vm.handleSend();
    // Typed after the send had cleared the field, so the failed text arrives to find it occupied.
    busy.vm.edit(u"new words"_qs);
    busy.vm.restoreText(u"first"_qs);
    QCOMPARE(busy.vm.text(), u"new words"_qs);
    // A field holding only white space is not empty: nothing is thrown away.
    Composer spaces;
    spaces.vm.edit(u"  "_qs);
    spaces.vm.restoreText(u"first"_qs);
    QCOMPARE(spaces.vm.text(), u"  "_qs);
}

void TestMessageViews::composerQmlKeys()
{
    QQuickView view;
    // Lets the engine find the application's QML modules among the built-in resources.
    view.engine()->addImportPath(u"qrc:/"_qs);
    view.setInitialProperties({});
    view.setSource(QUrl(u"qrc:/Mivo/screens/chat/composer/ChatInput.qml"_qs));
    // A local resource is loaded within setSource(), so the status is final here; a QML error
    // shows up as anything but Ready.
    QCOMPARE(view.status(), QQuickView::Ready);
    view.resize(480, 200);
    view.show();
    view.requestActivate();
    // Key focus works only in an active window, so no key is sent before this.
    QVERIFY(QTest::qWaitForWindowActive(&view));

    QQuickItem *composer = view.rootObject();
    auto *field = composer->findChild<QQuickItem *>(u"messageField"_qs);
    QVERIFY(field);
    // The signals are declared in QML and have no C++ member to point to, hence the connection by
    // name.
    QSignalSpy sent(composer, SIGNAL(send(QString)));
    QSignalSpy typing(composer, SIGNAL(typing()));
    // Focus is given directly, so the keys below reach the field without a click.
    field->forceActiveFocus();

    auto typeText = [&](const char *text) {
        for (const char *c = text; *c; ++c)
            QTest::keyClick(&view, *c);
    };
    typeText("one");
    // Goes through the same rule as returnSendsShiftReturnDoesNot, but here the field itself has
    // to add the line break.
    QTest::keyClick(&view, Qt::Key_Return, Qt::ShiftModifier);
    typeText("two");
    QCOMPARE(field->property("text").toString(), u"one\ntwo"_qs);
    QCOMPARE(sent.size(), 0);
    QCOMPARE(typing.size(), 1); // all within three seconds

    auto *sendButton = composer->findChild<QQuickItem *>(u"sendButton"_qs);
    auto *micButton = composer->findChild<QQuickItem *>(u"micButton"_qs);
    // The two buttons take turns in one place: send while there is text, the microphone otherwise.
    QVERIFY(sendButton->isVisible() && !micButton->isVisible());

    QTest::keyClick(&view, Qt::Key_Return);
    QCOMPARE(sent.size(), 1);
    // The inner line break is sent as typed; only the ends of a text are trimmed.
    QCOMPARE(sent.at(0).at(0).toString(), u"one\ntwo"_qs);
    QCOMPARE(field->property("text").toString(), QString());
    QVERIFY(!sendButton->isVisible() && micButton->isVisible());

    // A failed text comes back into the empty field.
    QMetaObject::invokeMethod(composer, "restoreText", Q_ARG(QVariant, u"one\ntwo"_qs));
    // The call runs on this thread and returns when done, so the field can be read at once without
    // waiting.
    QCOMPARE(field->property("text").toString(), u"one\ntwo"_qs);

    // While a send runs, Return does nothing and the text stays.
    composer->setProperty("isSending", true);
    // The button follows the property through a binding, which is updated as soon as the property
    // is set.
    QVERIFY(!sendButton->isEnabled());
    QTest::keyClick(&view, Qt::Key_Return);
    // Still the one signal from the first Return; this key press added none.
    QCOMPARE(sent.size(), 1);
    QCOMPARE(field->property("text").toString(), u"one\ntwo"_qs);
}

// Starts a GUI application before the tests run, which the window in composerQmlKeys needs.
QTEST_MAIN(TestMessageViews)
#include "tst_message_views.moc"
