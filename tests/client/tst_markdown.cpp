// Markdown in message bubbles, checked on the built and laid-out document rather than on any
// markup: the format at the position of a known piece of text, the geometry of what the view
// paints around it, and clicks on the QML item and on the bubble that carries it.
#include "markdown_checkbox.h"
#include "markdown_document.h"
#include "markdown_limits.h"
#include "markdown_view.h"
#include "test_utils.h"

#include <QAbstractTextDocumentLayout>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextTable>

#include <algorithm>
#include <memory>

using namespace mivo;
using namespace mivo::test;
using Kind = MarkdownDecoration::Kind;

namespace {

// Expected text colours for the two sides, own messages white-based and others' black-based. They
// are compared as whole QColors, so alpha counts: a right hue with opacity 178 instead of 179
// fails.
const QColor ownPrimary(Qt::white);
const QColor othersPrimary(0, 0, 0, 222);
const QColor ownSecondary(255, 255, 255, 179);
const QColor othersSecondary(0, 0, 0, 138);

// One message laid out at a width, and where its text ended up.
struct Rendered
{
    MarkdownDocument markdown;

    // The tests hold their Rendered objects as const, so each document is laid out once, here, at
    // a fixed width. The default of 300 is what tests naming no width rely on, such as the one
    // that expects a rule exactly 300 wide.
    explicit Rendered(const QString &text, bool isMe = false, qreal width = 300)
        : markdown(text, isMe)
    {
        // Has to run before any rectangle, decoration or hit test is asked for, as all of these
        // are read from the laid-out document.
        markdown.layout(width);
    }

    const QTextDocument &document() const { return markdown.textDocument(); }

    QTextCursor find(const QString &needle) const
    {
        // Gives the first match from the start of the document, and matches only inside one block.
        // A needle should therefore be unique, or its first occurrence be the one meant, and it
        // can't span two paragraphs.
        const QTextCursor found = document().find(needle, 0, QTextDocument::FindCaseSensitively);
        // The null cursor is still returned after the warning. Its block is invalid and has no
        // layout, so rectOf needs text that is present; tests that doubt it ask contains first.
        if (found.isNull())
            qWarning("text not found: %s", qPrintable(needle));
        return found;
    }
    bool contains(const QString &needle) const
    {
        // Searches like find but without the warning, because several tests expect the text to be
        // absent.
        return !document().find(needle, 0, QTextDocument::FindCaseSensitively).isNull();
    }
    // The format the first character of `needle` is drawn with.
    QTextCharFormat formatAt(const QString &needle) const
    {
        QTextCursor cursor = find(needle);
        // A cursor's charFormat is that of the character before its position. A needle starting at
        // 2 therefore needs position 3; position 2 would give the format of whatever stands before
        // the needle.
        cursor.setPosition(cursor.selectionStart() + 1);
        return cursor.charFormat();
    }
    QTextBlock blockOf(const QString &needle) const { return find(needle).block(); }
    // Where `needle` is drawn, in document coordinates (on the line of its first character).
    QRectF rectOf(const QString &needle) const
    {
        const QTextCursor cursor = find(needle);
        const QTextBlock block = cursor.block();
        // Cursor positions count from the start of the document, but a block's layout counts from
        // the start of the block, so the block's own position is taken off both ends.
        const int start = cursor.selectionStart() - block.position();
        const int end = cursor.selectionEnd() - block.position();
        const QTextLine line = block.layout()->lineForTextPosition(start);
        const QRectF blockRect = document().documentLayout()->blockBoundingRect(block);
        const qreal left = blockRect.left() + line.cursorToX(start);
        // A needle that wraps is cut at its first line. If the line covers characters 0 to 20 and
        // the needle runs from 15 to 30, the end is not on this line and the right edge becomes
        // the end of the line's text.
        const qreal right = line.textStart() + line.textLength() >= end
                                ? blockRect.left() + line.cursorToX(end)
                                : blockRect.left() + line.x() + line.naturalTextWidth();
        return QRectF(left, blockRect.top() + line.y(), right - left, line.height());
    }
    // The texts of the blocks that show something, in document order.
    QStringList blockTexts() const
    {
        QStringList texts;
        // The walk goes through table cells as well as paragraphs. Empty blocks are left out, so
        // the expected lists need not mention those that only stand next to a table or frame.
        for (QTextBlock block = document().begin(); block.isValid(); block = block.next()) {
            // A rule's block holds one zero-width space.
            if (!block.text().isEmpty() && block.text() != u"\u200B")
                texts << block.text();
        }
        return texts;
    }
    QList<MarkdownDecoration> decorations(Kind kind) const
    {
        QList<MarkdownDecoration> found;
        for (const MarkdownDecoration &decoration : markdown.decorations()) {
            if (decoration.kind == kind)
                found << decoration;
        }
        return found;
    }
};

// Reads the raw property, which is 0 when the format sets no pixel size. A size left to the
// default font or given in points therefore fails a comparison with 15 instead of passing by luck.
qreal pixelSize(const QTextCharFormat &format)
{
    return format.property(QTextFormat::FontPixelSize).toReal();
}

// QML created in a shown window, so that clicks reach it as they would in the application.
struct Scene
{
    // Members are destroyed in reverse order: the root object goes first, then the window that
    // shows it, and the engine that created it last. Moving root above the others would turn that
    // round.
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QObject> root;

    // The QML given must have an Item at its root, since it is parented to the window's content
    // item. Failures to create it or to expose the window are only warned about, so tests check
    // what find returns before using it.
    explicit Scene(const QByteArray &qml)
    {
        engine.addImportPath(u"qrc:/"_qs);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Mivo\n" + qml, QUrl(u"scene.qml"_qs));
        // Creation is split in two so that the item is already in the window when completeCreate
        // finishes its bindings and completion handlers. beginCreate leaves ownership with the
        // caller, hence the unique_ptr.
        root.reset(component.beginCreate(engine.rootContext()));
        if (!root)
            qWarning("%s", qPrintable(component.errorString()));
        else
            qobject_cast<QQuickItem *>(root.get())->setParentItem(window.contentItem());
        component.completeCreate();
        window.resize(480, 400);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            qWarning("window not exposed");
    }
    template<typename T = QQuickItem> T *find(const QString &name) const
    {
        // findChild looks at descendants only, so the root's own name is compared first. The
        // result is null if the name is missing or the object is not a T; asking for QObject
        // accepts an object that is not an item.
        return root->objectName() == name ? qobject_cast<T *>(root.get())
                                          : root->findChild<T *>(name);
    }
    void click(QQuickItem *item, QPointF at)
    {
        // The point is given in the item's own coordinates and rounded to a whole window pixel.
        // Tests therefore aim a few pixels inside a letter rather than at its edge, where rounding
        // could move the click off it.
        QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, item->mapToScene(at).toPoint());
    }
};

} // namespace

// Qt Test runs the private slots in the order declared and calls a slot once per row of the
// function with the same name and _data. The slots down to the needed-width test work on a
// Rendered alone; the last three open a window through Scene.
class TestMarkdown : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void inlineFormats_data();
    void inlineFormats();
    void headingSizes_data();
    void headingSizes();
    void links_data();
    void links();
    void lineBreaks_data();
    void lineBreaks();
    void listMarkers_data();
    void listMarkers();
    void listTextHangsEightPixelsAfterItsBullet();
    void taskItemsShowTheirBoxes();
    void tableHasBoldHeadAndLinesAroundEveryCell();
    void codeBlockSitsInARoundedPaddedBox_data();
    void codeBlockSitsInARoundedPaddedBox();
    void quoteHasABarAndIndentedSecondaryText_data();
    void quoteHasABarAndIndentedSecondaryText();
    void ruleIsAThinLine_data();
    void ruleIsAThinLine();
    void footnotesAreNumberedAndListedAtTheEnd();
    void imageShowsItsAltTextOnly();
    void rawHtmlIsShownAsTyped_data();
    void rawHtmlIsShownAsTyped();
    void beyondTheLimitsTheTextIsShownAsTyped_data();
    void beyondTheLimitsTheTextIsShownAsTyped();
    void longWordsBreakBetweenWholeCharacters_data();
    void longWordsBreakBetweenWholeCharacters();
    void neededWidthStaysWithinTheWidth_data();
    void neededWidthStaysWithinTheWidth();

    void viewSizesItselfToItsContent();
    void viewTakesOnlyClicksOnLinks();
    void bubbleShowsMarkdownAndForwardsLinks();
};

void TestMarkdown::inlineFormats_data()
{
    // Rows are filled in column order and each value must have exactly the column's type. That is
    // why sizes are written 15.0, not 15, and why a new column needs a value in every row.
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<bool>("isMe");
    QTest::addColumn<int>("weight");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<bool>("struck");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<qreal>("size");
    QTest::addColumn<bool>("monospace");
    QTest::addColumn<QColor>("background"); // invalid: none

    // A default-constructed QColor is invalid, which the test reads as "this text has no
    // background at all".
    const QColor none;
    // The enum value is turned into an int once here, because the weight column holds int and the
    // rows are checked against that type.
    const int normal = QFont::Normal;
    QTest::newRow("bold, own") << "a **word** b"
                               << "word" << true << 700 << false << false << ownPrimary << 15.0
                               << false << none;
    QTest::newRow("bold, others'")
        << "a **word** b"
        << "word" << false << 700 << false << false << othersPrimary << 15.0 << false << none;
    // Shows that the bold format ends with its markers. The built text is "a word b", so the first
    // "b" found is the one after the bold word.
    QTest::newRow("plain beside bold")
        << "a **word** b"
        << "b" << false << normal << false << false << othersPrimary << 15.0 << false << none;
    QTest::newRow("italic") << "an *aside*"
                            << "aside" << false << normal << true << false << othersPrimary << 15.0
                            << false << none;
    QTest::newRow("bold italic") << "***both***"
                                 << "both" << false << 700 << true << false << othersPrimary << 15.0
                                 << false << none;
    QTest::newRow("strike-through")
        << "was ~~gone~~"
        << "gone" << false << normal << false << true << othersPrimary << 15.0 << false << none;
    // Inline code is 13 pixels against 15 for its surroundings and carries its background in the
    // character format. A code block has no such background; its box is a painted decoration.
    QTest::newRow("inline code, own") << "run `make` now"
                                      << "make" << true << normal << false << false << ownPrimary
                                      << 13.0 << true << QColor(0x15, 0x65, 0xC0);
    QTest::newRow("inline code, others'")
        << "run `make` now"
        << "make" << false << normal << false << false << othersPrimary << 13.0 << true
        << QColor(0xE8, 0xE8, 0xE8);
    // Underscores inside a word do not open emphasis in Markdown, so the whole name must stay one
    // piece of text with no italics.
    QTest::newRow("snake_case stays text") << "call snake_case_name now"
                                           << "snake_case_name" << false << normal << false << false
                                           << othersPrimary << 15.0 << false << none;
    // The tags must be found in the text, and at the same time the weight stays normal and the
    // italics off. Dropping the tags fails the search, applying them fails the format.
    QTest::newRow("raw HTML is shown as typed, not applied")
        << "<b>x</b> and <i>y</i>"
        << "<b>x</b> and <i>y</i>" << false << normal << false << false << othersPrimary << 15.0
        << false << none;
    QTest::newRow("quote, own") << "> said"
                                << "said" << true << normal << false << false << ownSecondary
                                << 15.0 << false << none;
    QTest::newRow("quote, others'")
        << "> said"
        << "said" << false << normal << false << false << othersSecondary << 15.0 << false << none;
    QTest::newRow("list item") << "- milk"
                               << "milk" << false << normal << false << false << othersPrimary
                               << 15.0 << false << none;
}

void TestMarkdown::inlineFormats()
{
    QFETCH(QString, markdown);
    QFETCH(QString, needle);
    QFETCH(bool, isMe);
    QFETCH(int, weight);
    QFETCH(bool, italic);
    QFETCH(bool, struck);
    QFETCH(QColor, color);
    QFETCH(qreal, size);
    QFETCH(bool, monospace);
    QFETCH(QColor, background);

    const Rendered r(markdown, isMe);
    QVERIFY(r.contains(needle));
    const QTextCharFormat format = r.formatAt(needle);
    QCOMPARE(format.fontWeight(), weight);
    QCOMPARE(format.fontItalic(), italic);
    QCOMPARE(format.fontStrikeOut(), struck);
    QCOMPARE(format.foreground().color(), color);
    QCOMPARE(pixelSize(format), size);
    // The families are a list of fallbacks, so the test asks whether the generic name is among
    // them and leaves the others open.
    QCOMPARE(format.fontFamilies().toStringList().contains(u"monospace"_qs), monospace);
    // The property's presence is checked rather than the colour alone: for a format without a
    // background, background() still returns a brush, and that brush has a colour.
    QCOMPARE(format.hasProperty(QTextFormat::BackgroundBrush), background.isValid());
    if (background.isValid())
        QCOMPARE(format.background().color(), background);
    QVERIFY(!format.isAnchor());
}

// The sizes step down to 14 at level 6, which is below the 15 of body text, and level 5 equals it.
// For those two the weight of 600 is what still sets the heading apart.
void TestMarkdown::headingSizes_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<qreal>("size");
    QTest::addColumn<int>("weight");

    QTest::newRow("h1") << 1 << 22.0 << 700;
    QTest::newRow("h2") << 2 << 20.0 << 700;
    QTest::newRow("h3") << 3 << 18.0 << 600;
    QTest::newRow("h4") << 4 << 16.0 << 600;
    QTest::newRow("h5") << 5 << 15.0 << 600;
    QTest::newRow("h6") << 6 << 14.0 << 600;
}

void TestMarkdown::headingSizes()
{
    QFETCH(int, level);
    QFETCH(qreal, size);
    QFETCH(int, weight);

    // Level 3 gives "### Title", a blank line and "body text". The body is there to show that the
    // heading's size stops at its own block.
    const Rendered r(QString(level, u'#') + u" Title\n\nbody text"_qs, true);
    const QTextCharFormat title = r.formatAt(u"Title"_qs);
    QCOMPARE(pixelSize(title), size);
    QCOMPARE(title.fontWeight(), weight);
    QCOMPARE(title.foreground().color(), ownPrimary);
    QCOMPARE(pixelSize(r.formatAt(u"body"_qs)), 15.0);
    QVERIFY(r.rectOf(u"body"_qs).top() >= r.rectOf(u"Title"_qs).bottom());
}

void TestMarkdown::links_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<bool>("isMe");
    QTest::addColumn<QString>("href"); // empty: must not be a link

    QTest::newRow("link, own") << "see [text](https://example.com) here"
                               << "text" << true << "https://example.com";
    QTest::newRow("link, others'") << "see [text](https://example.com) here"
                                   << "text" << false << "https://example.com";
    // Bold inside the link text starts a new format run, which has to keep the anchor. The query
    // part of the address must also come through unchanged.
    QTest::newRow("bold inside a link") << "[**big** deal](https://example.com/a?b=c)"
                                        << "big" << false << "https://example.com/a?b=c";
    // An address typed without a scheme gets one: http for a web address, mailto for the mail
    // address in the next row. The shown text stays as typed, only the target is completed.
    QTest::newRow("bare address") << "go to www.example.com now"
                                  << "www.example.com" << false << "http://www.example.com";
    QTest::newRow("mail address") << "write to a@example.com"
                                  << "a@example.com" << false << "mailto:a@example.com";
    // From here on the expected target is empty. The link's text must still be shown, but as plain
    // text with no anchor, whatever the case of the scheme and also when the address has no
    // scheme.
    QTest::newRow("javascript") << "[click](javascript:alert(1))"
                                << "click" << false << "";
    QTest::newRow("javascript, mixed case") << "[click](JaVaScRiPt:alert(1))"
                                            << "click" << false << "";
    QTest::newRow("data address") << "[x](data:text/html,hi)"
                                  << "x" << false << "";
    QTest::newRow("relative address") << "[page](other.html)"
                                      << "page" << false << "";
    QTest::newRow("raw HTML anchor") << "<a href=\"https://example.com\">raw</a> after"
                                     << "raw" << false << "";
}

void TestMarkdown::links()
{
    QFETCH(QString, markdown);
    QFETCH(QString, needle);
    QFETCH(bool, isMe);
    QFETCH(QString, href);

    const Rendered r(markdown, isMe);
    QVERIFY(r.contains(needle));
    const QTextCharFormat format = r.formatAt(needle);
    // The link is checked in two ways: by the format of its text and by asking linkAt for the
    // point in the middle of where that text is drawn, as a click would.
    const QPointF middle = r.rectOf(needle).center();
    if (href.isEmpty()) {
        // A refused link must show no trace of being one, neither anchor nor underline nor a hit
        // under the pointer. The test ends here because the link colours below do not apply.
        QVERIFY(!format.isAnchor());
        QVERIFY(!format.fontUnderline());
        QCOMPARE(r.markdown.linkAt(middle), QString());
        return;
    }
    const QColor link = isMe ? QColor(0xBB, 0xDE, 0xFB) : QColor(0x1A, 0x73, 0xE8);
    QVERIFY(format.isAnchor());
    QCOMPARE(format.anchorHref(), href);
    QCOMPARE(format.foreground().color(), link);
    QVERIFY(format.fontUnderline());
    QCOMPARE(format.underlineColor(), link);
    QCOMPARE(r.markdown.linkAt(middle), href);
    // The texts here are short, so a point 200 pixels further down is well below them. linkAt must
    // return an empty string there and not the nearest link.
    QCOMPARE(r.markdown.linkAt(middle + QPointF(0, 200)), QString());
}

// A line break inside a paragraph is stored as U+2028 in the same block, while a blank line starts
// a new block. The expected lists tell the two apart: one entry holding U+2028, or two entries.
void TestMarkdown::lineBreaks_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QStringList>("blocks");

    QTest::newRow("soft break joins with a space")
        << "plain\n**bold**" << QStringList{"plain bold"};
    QTest::newRow("hard break by two spaces") << "one  \ntwo" << QStringList{u"one\u2028two"_qs};
    QTest::newRow("hard break by backslash") << "one\\\ntwo" << QStringList{u"one\u2028two"_qs};
    QTest::newRow("blank line parts paragraphs") << "one\n\ntwo" << QStringList{"one", "two"};
    // Each CRLF counts as one line end. Were it read as two, the first one would already part the
    // paragraphs and give three blocks instead of two.
    QTest::newRow("CRLF line ends") << "one\r\ntwo\r\n\r\nthree" << QStringList{"one two", "three"};
}

void TestMarkdown::lineBreaks()
{
    QFETCH(QString, markdown);
    QFETCH(QStringList, blocks);

    const Rendered r(markdown);
    QCOMPARE(r.blockTexts(), blocks);
    // Only the hard-break rows get this check. Both words lie in one block, so the rectangles of
    // their lines show that the break is drawn and not merely stored.
    if (markdown.contains(u"\\\n") || markdown.contains(u"  \n"))
        QVERIFY(r.rectOf(u"two"_qs).top() >= r.rectOf(u"one"_qs).bottom());
}

// Markers are part of the block's text, between two tabs: the first tab leads to the marker, the
// second to the item's text. A search for marker or text therefore works as for any other words.
void TestMarkdown::listMarkers_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QStringList>("blocks");

    QTest::newRow("two bullets") << "- a\n- b" << QStringList{u"\t\u2022\ta"_qs, u"\t\u2022\tb"_qs};
    // The source starts at 3, so the list must count 3, 4, 5 rather than start again at 1.
    QTest::newRow("numbers from the first")
        << "3. x\n4. y\n5. z" << QStringList{"\t3.\tx", "\t4.\ty", "\t5.\tz"};
    QTest::newRow("parenthesis delimiter") << "1) x" << QStringList{"\t1)\tx"};
    // The bullet goes by depth: filled, hollow, then square. The depth does not show in the text
    // otherwise, as each level has the same two tabs.
    QTest::newRow("nested bullets change shape")
        << "- a\n  - b\n    - c"
        << QStringList{u"\t\u2022\ta"_qs, u"\t\u25E6\tb"_qs, u"\t\u25AA\tc"_qs};
    QTest::newRow("second paragraph of an item has no marker")
        << "- a\n\n  more\n- b" << QStringList{u"\t\u2022\ta"_qs, "more", u"\t\u2022\tb"_qs};
    // An item whose first content is a code block has no paragraph to carry its marker, so the
    // marker gets a block of its own, ending in the second tab, and the code follows as the next
    // block.
    QTest::newRow("item starting with code")
        << "- ```\n  code\n  ```" << QStringList{u"\t\u2022\t"_qs, "code"};
}

void TestMarkdown::listMarkers()
{
    QFETCH(QString, markdown);
    QFETCH(QStringList, blocks);

    const Rendered r(markdown);
    QCOMPARE(r.blockTexts(), blocks);
    // Markers are drawn as paragraph text, whatever the item's own text looks like.
    const QTextBlock first = r.blockOf(blocks.first());
    QTextCursor marker(first);
    // The block starts with a tab at 0 and the marker at 1. A cursor at 2 reports the format of
    // the character before it, which is the marker.
    marker.setPosition(first.position() + 2);
    QCOMPARE(pixelSize(marker.charFormat()), 15.0);
    QCOMPARE(marker.charFormat().foreground().color(), othersPrimary);
    QCOMPARE(marker.charFormat().fontWeight(), int(QFont::Normal));
}

void TestMarkdown::listTextHangsEightPixelsAfterItsBullet()
{
    const QString longItem = u"this item is long enough to wrap onto a second line here"_qs;
    // The width of 200 forces the long item onto a second line. The numbers begin a second list in
    // the same document, so bullets and numbers are measured in one layout.
    const Rendered r(u"- a\n- "_qs + longItem + u"\n\n10. ten\n11. eleven"_qs, false, 200);

    const QRectF bullet = r.rectOf(u"\u2022"_qs);
    const QRectF a = r.rectOf(u"a"_qs);
    QCOMPARE(a.left(), bullet.right() + 8);
    QCOMPARE(r.rectOf(u"this"_qs).left(), a.left());
    // The item's bullet shares the line, and so the baseline, of its text.
    QCOMPARE(bullet.top(), a.top());
    // Its wrapped line starts under its text, not under its bullet.
    const QTextBlock wrapped = r.blockOf(longItem);
    QVERIFY(wrapped.layout()->lineCount() > 1);
    const qreal blockLeft = r.document().documentLayout()->blockBoundingRect(wrapped).left();
    // A line's x is relative to its block, so the block's left edge is added before it is compared
    // with a position in the document.
    QCOMPARE(blockLeft + wrapped.layout()->lineAt(1).x(), a.left());
    // Numbers are right-aligned so that both items' text starts in one column.
    QCOMPARE(r.rectOf(u"ten"_qs).left(), r.rectOf(u"eleven"_qs).left());
    QCOMPARE(r.rectOf(u"10."_qs).right(), r.rectOf(u"11."_qs).right());
    // The gap is measured from the number's right edge, the same 8 pixels as after a bullet.
    QCOMPARE(r.rectOf(u"ten"_qs).left(), r.rectOf(u"10."_qs).right() + 8);
}

void TestMarkdown::taskItemsShowTheirBoxes()
{
    const Rendered r(u"- [x] done\n- [ ] todo\n- plain"_qs, true);

    // Runs the same checks for a ticked and an unticked item, so a box that ignores its state
    // fails on one of them.
    for (const auto &[text, checked] : {std::pair{u"done"_qs, true}, {u"todo"_qs, false}}) {
        const QTextBlock block = r.blockOf(text);
        // The box is a single object replacement character in the text. What is painted there, and
        // whether it is ticked, comes from the properties of that character's format.
        const int box = block.text().indexOf(QChar::ObjectReplacementCharacter);
        QVERIFY2(box >= 0, qPrintable(text));
        QTextCursor cursor(block);
        // One past the box, so that charFormat reports the box itself and not the tab before it.
        cursor.setPosition(block.position() + box + 1);
        const QTextCharFormat format = cursor.charFormat();
        QCOMPARE(format.objectType(), int(MarkdownCheckbox::objectType));
        QCOMPARE(format.boolProperty(MarkdownCheckbox::checkedProperty), checked);
        QCOMPARE(format.foreground().color(), ownPrimary);
        // The box stands where a bullet would: its text keeps the 8-pixel gap.
        const QTextLine line = block.layout()->lineAt(0);
        const qreal left = r.document().documentLayout()->blockBoundingRect(block).left();
        QCOMPARE(r.rectOf(text).left(), left + line.cursorToX(box + 1) + 8);
    }
    // A bullet item between task items must start its text in the same column, although a bullet
    // and a box differ in width.
    QCOMPARE(r.rectOf(u"plain"_qs).left(), r.rectOf(u"done"_qs).left());
    QVERIFY(!r.blockOf(u"plain"_qs).text().contains(QChar::ObjectReplacementCharacter));
}

void TestMarkdown::tableHasBoldHeadAndLinesAroundEveryCell()
{
    // The second column is marked right-aligned and its head is wider than its numbers, so the
    // different alignment of head and body cells can be seen in one column.
    const Rendered r(u"| Name | Qty |\n|:--|--:|\n| apple | 3 |\n| kiwi | 12 |"_qs);

    QCOMPARE(r.formatAt(u"Name"_qs).fontWeight(), 700);
    QCOMPARE(r.formatAt(u"Qty"_qs).fontWeight(), 700);
    QCOMPARE(r.formatAt(u"apple"_qs).fontWeight(), int(QFont::Normal));
    QCOMPARE(r.formatAt(u"apple"_qs).foreground().color(), othersPrimary);
    QCOMPARE(pixelSize(r.formatAt(u"apple"_qs)), 15.0);
    // Head cells are left-aligned even over a right-aligned column; body cells follow it.
    QCOMPARE(r.blockOf(u"Qty"_qs).blockFormat().alignment() & Qt::AlignHorizontal_Mask,
             Qt::AlignLeft);
    QCOMPARE(r.blockOf(u"12"_qs).blockFormat().alignment() & Qt::AlignHorizontal_Mask,
             Qt::AlignRight);

    const QList<MarkdownDecoration> lines = r.decorations(Kind::TableLine);
    QList<qreal> xs;
    QList<qreal> ys;
    for (const MarkdownDecoration &line : lines) {
        QCOMPARE(line.color, othersSecondary);
        // A line is a rectangle half a pixel thin in one direction. The thin side decides which
        // list it joins: a thin width makes it vertical and its left edge is kept, otherwise its
        // top edge.
        QCOMPARE(std::min(line.rect.width(), line.rect.height()), 0.5);
        (line.rect.width() == 0.5 ? xs : ys)
            << (line.rect.width() == 0.5 ? line.rect.left() : line.rect.top());
    }
    // Three vertical lines for two columns and four horizontal ones for three rows.
    QCOMPARE(xs.size(), 3);
    QCOMPARE(ys.size(), 4);
    // Sorting makes the indexes below mean left to right and top to bottom, whatever order the
    // lines are painted in.
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    // Each cell's text sits 8 pixels right of its column's line and 4 below its row's.
    QCOMPARE(r.rectOf(u"Name"_qs).left(), xs[0] + 8);
    QCOMPARE(r.rectOf(u"Qty"_qs).left(), xs[1] + 8);
    QCOMPARE(r.rectOf(u"Name"_qs).top(), ys[0] + 4);
    QCOMPARE(r.rectOf(u"apple"_qs).top(), ys[1] + 4);
    QCOMPARE(r.rectOf(u"kiwi"_qs).top(), ys[2] + 4);
    // The stored value is the line's left edge, so 0.5 is added to reach its right edge before the
    // padding comes off. With the last line at 100, right-aligned text ends at 92.5.
    QCOMPARE(r.rectOf(u"12"_qs).right(), xs[2] + 0.5 - 8);
    QVERIFY(r.rectOf(u"kiwi"_qs).bottom() <= ys[3]);
}

void TestMarkdown::codeBlockSitsInARoundedPaddedBox_data()
{
    QTest::addColumn<bool>("isMe");
    QTest::addColumn<QColor>("box");
    QTest::addColumn<QColor>("text");

    QTest::newRow("own") << true << QColor(0x15, 0x65, 0xC0) << ownPrimary;
    QTest::newRow("others'") << false << QColor(0xE0, 0xE0, 0xE0) << othersPrimary;
}

void TestMarkdown::codeBlockSitsInARoundedPaddedBox()
{
    QFETCH(bool, isMe);
    QFETCH(QColor, box);
    QFETCH(QColor, text);

    // The code has two lines and the fence names a language. One box must enclose both lines, and
    // the language name must not appear in the text.
    const Rendered r(u"before\n\n```js\nlet x = 1;\nreturn x;\n```\n\nafter"_qs, isMe);
    const QList<MarkdownDecoration> boxes = r.decorations(Kind::CodeBox);
    QCOMPARE(boxes.size(), 1);
    const MarkdownDecoration &code = boxes.first();
    QCOMPARE(code.radius, 8.0);
    QCOMPARE(code.color, box);

    const QRectF first = r.rectOf(u"let x"_qs);
    const QRectF last = r.rectOf(u"return"_qs);
    // The padding is 12 pixels on each side measured here. Left and top are exact, while the
    // bottom edge may differ by less than a pixel.
    QCOMPARE(first.left(), code.rect.left() + 12);
    QCOMPARE(first.top(), code.rect.top() + 12);
    QVERIFY(qAbs(code.rect.bottom() - 12 - last.bottom()) < 1);
    QVERIFY(r.rectOf(u"before"_qs).bottom() <= code.rect.top());
    // Blocks keep their spacing after a box as before it.
    QCOMPARE(r.rectOf(u"after"_qs).top(), code.rect.bottom() + 8);

    const QTextCharFormat format = r.formatAt(u"let x"_qs);
    QVERIFY(format.fontFamilies().toStringList().contains(u"monospace"_qs));
    QCOMPARE(pixelSize(format), 13.0);
    QCOMPARE(format.foreground().color(), text);
    // The painted box already fills the background. A background in the character format as well
    // would lie over it behind the text.
    QVERIFY(!format.hasProperty(QTextFormat::BackgroundBrush));
    QVERIFY(!r.contains(u"js"_qs));
}

void TestMarkdown::quoteHasABarAndIndentedSecondaryText_data()
{
    QTest::addColumn<bool>("isMe");
    QTest::addColumn<QColor>("bar");

    QTest::newRow("own") << true << QColor(255, 255, 255, 138);
    QTest::newRow("others'") << false << QColor(0x9E, 0x9E, 0x9E);
}

void TestMarkdown::quoteHasABarAndIndentedSecondaryText()
{
    QFETCH(bool, isMe);
    QFETCH(QColor, bar);

    // The quote holds a paragraph and a list, so the single bar expected below has to run through
    // both blocks instead of being painted once for each.
    const Rendered r(u"> quoted words\n> - and a list\n\nafter"_qs, isMe);
    const QList<MarkdownDecoration> bars = r.decorations(Kind::QuoteBar);
    QCOMPARE(bars.size(), 1);
    const QRectF rect = bars.first().rect;
    QCOMPARE(bars.first().color, bar);
    QCOMPARE(rect.width(), 3.0);
    QCOMPARE(rect.left(), 0.0);
    // The quote comes first in the document, so these 4 pixels are its own space above the bar.
    QCOMPARE(rect.top(), 4.0);
    const QRectF quoted = r.rectOf(u"quoted"_qs);
    // Measured from the bar's left edge: 3 pixels of bar and 9 of gap.
    QCOMPARE(quoted.left(), rect.left() + 12);
    QCOMPARE(quoted.top(), rect.top());
    QCOMPARE(rect.bottom(), r.rectOf(u"and a list"_qs).bottom());
    // Below the bar come the quote's own 4 pixels and then the usual 8 between blocks, so the next
    // paragraph starts 12 pixels under it and, as the next check shows, without the indent.
    QCOMPARE(r.rectOf(u"after"_qs).top(), rect.bottom() + 4 + 8);
    QCOMPARE(r.rectOf(u"after"_qs).left(), 0.0);
    QCOMPARE(r.formatAt(u"and a list"_qs).foreground().color(),
             isMe ? ownSecondary : othersSecondary);
}

void TestMarkdown::ruleIsAThinLine_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("above");

    QTest::newRow("between paragraphs") << "above\n\n---\n\nbelow"
                                        << "above";
    // The layout tucks empty blocks next to a table away inside it.
    QTest::newRow("after a table") << "| a |\n|---|\n| above |\n\n---\n\nbelow"
                                   << "above";
    // No blank line is needed here. The dashes would turn a paragraph above them into a heading,
    // but after a closed code block there is none, so they are a rule.
    QTest::newRow("after a code block") << "```\nabove\n```\n---\nbelow"
                                        << "above";
}

void TestMarkdown::ruleIsAThinLine()
{
    QFETCH(QString, markdown);
    QFETCH(QString, above);

    const Rendered r(markdown, true);
    const QList<MarkdownDecoration> rules = r.decorations(Kind::Rule);
    QCOMPARE(rules.size(), 1);
    const QRectF rule = rules.first().rect;
    QCOMPARE(rule.height(), 1.0);
    QCOMPARE(rule.left(), 0.0);
    // The rule spans the whole layout width, which is Rendered's default of 300, and not just the
    // width of the text.
    QCOMPARE(rule.width(), 300.0);
    QCOMPARE(rules.first().color, ownSecondary);
    // The rule must clear what is painted around the text too. A code box ends 12 pixels below its
    // text, so a rule only 8 below the text would cut through it; taking the lowest edge of both
    // prevents that.
    qreal bottom = r.rectOf(above).bottom();
    // The rule's own entry counts as 0, as otherwise it would have to lie below itself.
    for (const MarkdownDecoration &other : r.markdown.decorations())
        bottom = std::max(bottom, other.kind == Kind::Rule ? 0 : other.rect.bottom());
    QVERIFY(rule.top() >= bottom + 8);
    QVERIFY(rule.bottom() + 8 <= r.rectOf(u"below"_qs).top());
}

void TestMarkdown::footnotesAreNumberedAndListedAtTheEnd()
{
    // The definitions stand in the opposite order to the references and before the last paragraph.
    // Numbering by definition, or leaving them where they were written, would therefore show.
    const Rendered r(u"Fact[^src] and more[^two].\n\n[^two]: Second note.\n[^src]: A book.\n\n"
                     u"Last paragraph."_qs);

    // References are superscript numbers in the order they appear, not their labels.
    QTextCursor reference = r.find(u"Fact1"_qs);
    QVERIFY(!reference.isNull());
    // With the cursor at the end of the match, charFormat reports the last character found, which
    // is the number and not the word before it.
    reference.setPosition(reference.selectionEnd());
    QCOMPARE(reference.charFormat().verticalAlignment(), QTextCharFormat::AlignSuperScript);
    QVERIFY(r.contains(u"more2."_qs));
    QVERIFY(!r.contains(u"src"_qs));

    // Definitions come last, below a line, numbered the same way, in the secondary colour.
    const QStringList blocks = r.blockTexts();
    // Only the last two blocks are compared. "src" is referenced first and so is number 1, though
    // it is defined second.
    QCOMPARE(blocks.mid(blocks.size() - 2), (QStringList{"\t1.\tA book.", "\t2.\tSecond note."}));
    QCOMPARE(r.formatAt(u"A book"_qs).foreground().color(), othersSecondary);
    // The search text starts with the number, so this reads the colour of the marker, where the
    // line above reads that of the note.
    QCOMPARE(r.formatAt(u"1.\tA"_qs).foreground().color(), othersSecondary);
    const QList<MarkdownDecoration> rules = r.decorations(Kind::Rule);
    QCOMPARE(rules.size(), 1);
    QVERIFY(rules.first().rect.top() >= r.rectOf(u"Last"_qs).bottom());
    QVERIFY(rules.first().rect.bottom() <= r.rectOf(u"A book"_qs).top());
}

void TestMarkdown::imageShowsItsAltTextOnly()
{
    const Rendered r(u"look ![a *grey* cat](https://example.com/cat.png) here"_qs);
    // The alternative text takes the picture's place in the sentence as ordinary text. Emphasis
    // inside it loses its markers and is applied, which the italic check confirms.
    QCOMPARE(r.blockTexts(), QStringList{"look a grey cat here"});
    QVERIFY(r.formatAt(u"grey"_qs).fontItalic());
    QVERIFY(!r.formatAt(u"a grey"_qs).isAnchor());
    // A fragment is a run of characters with one format, so going through the fragments of each
    // block covers the whole document and finds an image format wherever it stands.
    for (QTextBlock block = r.document().begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it)
            QVERIFY(!it.fragment().charFormat().isImageFormat());
    }
}

// Nothing in the document is a picture or a link: nothing is fetched, nothing can be followed.
bool hasNoPictureOrLink(const QTextDocument &document)
{
    // Visits each run of equally formatted text, table cells included, and stops at the first
    // picture or link. An empty document has no runs and passes.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat() || format.isAnchor())
                return false;
        }
    }
    return true;
}

void TestMarkdown::rawHtmlIsShownAsTyped_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QStringList>("blocks");

    QTest::newRow("inline tag") << "the <br> tag" << QStringList{"the <br> tag"};
    // Markdown and tags in one paragraph are treated separately: the asterisks disappear and the
    // word becomes bold, while the tag beside it stays as typed.
    QTest::newRow("inline tag beside Markdown")
        << "**bold** <span style=\"color:red\">red</span>"
        << QStringList{"bold <span style=\"color:red\">red</span>"};
    // The picture's address points at the local machine, so even a wrongly started request would
    // not go out to the network.
    QTest::newRow("picture tag inline")
        << "see <img src=\"http://127.0.0.1:9/x.png\"> here"
        << QStringList{"see <img src=\"http://127.0.0.1:9/x.png\"> here"};
    QTest::newRow("picture tag as a block")
        << "<img src=\"http://127.0.0.1:9/x.png\">\n\nafter"
        << QStringList{"<img src=\"http://127.0.0.1:9/x.png\">", "after"};
    // An HTML block is kept whole: its line ends become line breaks within one block, and the
    // asterisks inside it stay because its content is not read as Markdown.
    QTest::newRow("block keeps its lines and its Markdown unread")
        << "<div>\n*not emphasis*\n</div>"
        << QStringList{u"<div>\u2028*not emphasis*\u2028</div>"_qs};
    QTest::newRow("comment") << "a <!-- note --> b" << QStringList{"a <!-- note --> b"};
    // The two spaces that place the lines inside the list item belong to the list and are dropped,
    // so the shown lines start at "item" and the closing tag.
    QTest::newRow("block in a list item")
        << "- <div>\n  item\n  </div>" << QStringList{u"\t\u2022\t<div>\u2028item\u2028</div>"_qs};
    QTest::newRow("script block") << "<script>alert(1)</script>"
                                  << QStringList{"<script>alert(1)</script>"};
}

void TestMarkdown::rawHtmlIsShownAsTyped()
{
    QFETCH(QString, markdown);
    QFETCH(QStringList, blocks);

    const Rendered r(markdown);
    // Tags must not push the message into the plain fallback, which would show them as typed as
    // well but lose all Markdown around them.
    QVERIFY(!r.markdown.isLiteral());
    QCOMPARE(r.blockTexts(), blocks);
    QVERIFY(hasNoPictureOrLink(r.document()));
}

namespace {

// A table of `columns` columns and `rows` rows, the header row included, each line begun with
// `prefix` and ended with `end`.
QString table(int columns, int rows, const QString &prefix = {}, const QString &end = u"\n"_qs)
{
    // There are no outer pipes, so at least two columns are needed: with one, "h" over "-" would
    // be a heading. The delimiter line comes on top of the rows and is not counted as one.
    QString text = prefix + QStringList(columns, u"h"_qs).join(u'|') + end + prefix +
                   QStringList(columns, u"-"_qs).join(u'|') + end;
    // Starts at 1 because the header is the first row. table(8, 32) therefore has 31 body rows and
    // 256 cells, and one row gives just the header and its delimiter.
    for (int r = 1; r < rows; ++r)
        text += prefix + QStringList(columns, u"c"_qs).join(u'|') + end;
    return text;
}

QString repeated(const QString &unit, int times)
{
    return unit.repeated(times);
}

// Each line one quote deeper than the last.
QString quoteSteps(int depth)
{
    QString text;
    // Depth 3 gives "> x", "> > x" and "> > > x", so the last line holds as many markers as the
    // depth.
    for (int level = 1; level <= depth; ++level)
        text += repeated(u"> "_qs, level) + u"x\n"_qs;
    return text;
}

// Each item nested in the one above by its indent alone.
QString indentedList(int depth)
{
    QString text;
    // Two spaces are the width of "- ", so each item begins where the text of the one above does
    // and becomes its child. Every line holds a single marker, however deep the list gets.
    for (int level = 0; level < depth; ++level)
        text += QString(2 * level, u' ') + u"- x\n"_qs;
    return text;
}

} // namespace

void TestMarkdown::beyondTheLimitsTheTextIsShownAsTyped_data()
{
    QTest::addColumn<QString>("markdown");
    // Set where the message falls back to its source text. Rows refused before parsing have both
    // flags set; where only this one is set, the input passes the first check and the limit takes
    // effect later.
    QTest::addColumn<bool>("literal");
    // Refused before the parser sees it: the parser's own work is what the limit is for.
    QTest::addColumn<bool>("unparsed");

    QTest::newRow("31 columns") << table(31, 2) << false << false;
    QTest::newRow("32 columns") << table(32, 2) << false << false;
    QTest::newRow("33 columns") << table(33, 2) << true << true;
    // The rows around the limit count header cells too: 5 by 51 is 255 and 8 by 32 is 256. The
    // next one adds a table with a single header cell, and 257 is too many.
    QTest::newRow("255 cells") << table(5, 51) << false << false;
    QTest::newRow("256 cells") << table(8, 32) << false << false;
    QTest::newRow("257 cells") << table(8, 32) + u"\n|h|\n|-|\n"_qs << true << true;
    // Cells are added up over the whole message. Two tables of 128 make 256, which is just
    // allowed.
    QTest::newRow("256 cells in two tables")
        << table(8, 16) + u"\n"_qs + table(8, 16) << false << false;
    // A table goes on until a blank line, so this line is another row although it has no pipe, and
    // it takes the count past 256.
    QTest::newRow("rows run on to a blank line") << table(8, 32) + u"one more"_qs << true << true;
    // This and the next rows hold 8 by 40, or 320, cells. They vary the quote marker, the indent
    // and the line ends, none of which may hide a table from the count made before parsing.
    QTest::newRow("cells over in a quote") << table(8, 40, u"> "_qs) << true << true;
    QTest::newRow("cells over in a list item")
        << u"- x\n\n"_qs + table(8, 40, u"  "_qs) << true << true;
    QTest::newRow("cells over, CR line ends") << table(8, 40, {}, u"\r"_qs) << true << true;
    QTest::newRow("cells over, CRLF line ends") << table(8, 40, {}, u"\r\n"_qs) << true << true;
    // 2,500 columns, then one-character rows to the server's 20,000 characters: the parser
    // would make millions of cells of it.
    QTest::newRow("20,000-character table")
        << table(2500, 1) + repeated(u"a\n"_qs, (20'000 - table(2500, 1).size()) / 2) << true
        << true;

    QTest::newRow("16 quotes") << repeated(u"> "_qs, 16) + u"x"_qs << false << false;
    QTest::newRow("17 quotes") << repeated(u"> "_qs, 17) + u"x"_qs << true << true;
    QTest::newRow("17 bullets") << repeated(u"- "_qs, 17) + u"x"_qs << true << true;
    QTest::newRow("17 numbered items") << repeated(u"1. "_qs, 17) + u"x"_qs << true << true;
    // Quotes and lists count together: eight pairs make 16 levels and the last quote is the 17th.
    QTest::newRow("quotes and lists, 17") << repeated(u"> - "_qs, 8) + u"> x"_qs << true << true;
    QTest::newRow("quotes, a level a line, 17") << quoteSteps(17) << true << true;
    QTest::newRow("indented list, 16") << indentedList(16) << false << false;
    // No line holds more than one marker, so the check before parsing lets it through. Its depth
    // comes from the indents, and it still ends up as typed.
    QTest::newRow("indented list, 17") << indentedList(17) << true << false;
    // A line of nothing but dashes and spaces is a rule. Its 40 dashes look like 40 nested
    // bullets, and counting them as such would wrongly refuse the message.
    QTest::newRow("a long rule is no nesting")
        << repeated(u"- "_qs, 40) + u"\n\nx"_qs << false << false;

    QTest::newRow("1,000 paragraphs") << repeated(u"p\n\n"_qs, 1000) << false << false;
    QTest::newRow("1,001 paragraphs") << repeated(u"p\n\n"_qs, 1001) << true << false;
    // These rows show that 500 pass and 5,000 do not, without fixing where between them the limit
    // lies. The paragraph rows above do pin theirs, at 1,000.
    QTest::newRow("500 emphases") << repeated(u"*a* "_qs, 500) << false << false;
    QTest::newRow("5,000 emphases") << repeated(u"*a* "_qs, 5000) << true << false;
    QTest::newRow("2,000 bare addresses") << repeated(u"www.a.io "_qs, 2000) << true << false;
    // Six characters of bold text and 20,000 letters make 20,006. The asterisks would disappear if
    // this were still read as Markdown.
    QTest::newRow("longer than the server takes")
        << u"**a** "_qs + QString(20'000, u'b') << true << true;
}

void TestMarkdown::beyondTheLimitsTheTextIsShownAsTyped()
{
    QFETCH(QString, markdown);
    QFETCH(bool, literal);
    QFETCH(bool, unparsed);

    QCOMPARE(!markdown::inputWithinLimits(markdown), unparsed);
    const Rendered r(markdown);
    QCOMPARE(r.markdown.isLiteral(), literal);
    // For a message within the limits only the flag matters here; how it is formatted is checked
    // by the other tests.
    if (!literal)
        return;
    // Every character as typed, line ends as line breaks, in paragraph text; a very long word
    // gets invisible break opportunities, and nothing else is added.
    QString typed = markdown;
    // CRLF has to be replaced first. The other way round, each pair would become two line ends and
    // no longer match the shown text.
    typed.replace(u"\r\n"_qs, u"\n"_qs).replace(u'\r', u'\n');
    QCOMPARE(r.document().toPlainText().remove(QChar(0x200B)), typed);
    // Line ends become breaks inside one paragraph, so even the message of 1,001 paragraphs makes
    // a single block.
    QCOMPARE(r.document().blockCount(), 1);
    QVERIFY(r.markdown.decorations().isEmpty());
    QVERIFY(hasNoPictureOrLink(r.document()));
    const QTextCharFormat format = r.formatAt(markdown.left(1));
    QCOMPARE(format.fontWeight(), int(QFont::Normal));
    QCOMPARE(format.foreground().color(), othersPrimary);
    QCOMPARE(pixelSize(format), 15.0);
}

// Except for the letters, each unit repeated here takes several UTF-16 code units: a surrogate
// pair, a letter with its accent, two pictographs with a joiner, a symbol with its selector. A
// break counted in code units alone could fall inside one.
void TestMarkdown::longWordsBreakBetweenWholeCharacters_data()
{
    QTest::addColumn<QString>("word");

    QTest::newRow("letters") << QString(3000, u'w');
    QTest::newRow("pictographs") << u"\U0001F600"_qs.repeated(400);
    QTest::newRow("combining accents") << u"e\u0301"_qs.repeated(400);
    QTest::newRow("joined pictographs") << u"\U0001F469\u200D\U0001F4BB"_qs.repeated(200);
    QTest::newRow("variation selectors") << u"\u2764\uFE0F"_qs.repeated(400);
}

void TestMarkdown::longWordsBreakBetweenWholeCharacters()
{
    QFETCH(QString, word);

    // The asterisks send the word through formatted text, not the plain fallback. The bold check
    // at the end confirms that the format survives the inserted breaks.
    const Rendered r(u"**"_qs + word + u"**"_qs, false, 200);
    const QString shown = r.document().toPlainText();
    QCOMPARE(QString(shown).remove(QChar(0x200B)), word);
    // Without this the loop below would pass without checking a single break.
    QVERIFY(shown.count(QChar(0x200B)) > 0);
    for (qsizetype i = shown.indexOf(QChar(0x200B)); i >= 0;
         i = shown.indexOf(QChar(0x200B), i + 1)) {
        // A break at either end of the text would separate nothing, and both neighbours are needed
        // for the next checks.
        QVERIFY(i > 0 && i + 1 < shown.size());
        const QChar after = shown[i + 1];
        // A low surrogate after the break would mean a split pair, and an accent, selector or
        // joiner after it would be cut from its base. A joiner before the break is just as wrong,
        // since it ties to what follows.
        QVERIFY2(!after.isLowSurrogate() && !after.isMark() && after != QChar(0x200D) &&
                     after != QChar(0xFE0F) && shown[i - 1] != QChar(0x200D),
                 qPrintable(QString::number(i)));
    }
    QVERIFY(r.markdown.neededWidth() <= 200);
    QVERIFY(r.formatAt(word.left(1)).fontWeight() == QFont::Bold);
}

// The short text must need far less than the 200 it is laid out in, so returning the layout width
// fails. The long ones have no spaces and must still be broken to fit, in text, code, tables and
// links alike.
void TestMarkdown::neededWidthStaysWithinTheWidth_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<qreal>("atMost");

    QTest::newRow("short text") << "**hi**" << 40.0;
    QTest::newRow("long unbroken word") << QString(400, u'w') << 200.0;
    QTest::newRow("long word in a code block") << "```\n" + QString(300, u'x') + "\n```" << 200.0;
    QTest::newRow("long word in a table")
        << "| a |\n|---|\n| " + QString(300, u'y') + " |" << 200.0;
    QTest::newRow("long link") << "[" + QString(300, u'z') + "](https://example.com)" << 200.0;
}

void TestMarkdown::neededWidthStaysWithinTheWidth()
{
    QFETCH(QString, markdown);
    QFETCH(qreal, atMost);

    const Rendered r(markdown, false, 200);
    QVERIFY2(r.markdown.neededWidth() <= atMost,
             qPrintable(QString::number(r.markdown.neededWidth())));
    // Rules out a width of 0, which would meet each upper bound above.
    QVERIFY(r.markdown.neededWidth() > 0);
    QVERIFY(r.markdown.size().width() <= 200);
}

void TestMarkdown::viewSizesItselfToItsContent()
{
    Scene scene("MarkdownView { objectName: \"md\"; maxWidth: 240; content: \"**hi**\" }");
    auto *view = scene.find<MarkdownView>(u"md"_qs);
    QVERIFY(view);
    // Ranges are used because the exact size depends on the font. They are narrow enough to tell
    // the two letters from the 240 the view may take.
    QVERIFY(view->implicitWidth() > 5 && view->implicitWidth() < 40);
    QVERIFY(view->implicitHeight() > 10 && view->implicitHeight() < 30);
    // No width is set in the QML, so the item takes its implicit one.
    QCOMPARE(view->width(), view->implicitWidth());

    const qreal shortHeight = view->implicitHeight();
    // A wrapped text asks for its longest line, which the wrapping keeps within maxWidth.
    view->setContent(u"**a much longer text** that needs more than one line of 240 pixels"_qs);
    // Above 180 shows that the lines are filled rather than broken early. The height check after
    // it shows that there is more than one of them.
    QVERIFY(view->implicitWidth() > 180 && view->implicitWidth() <= 240);
    QVERIFY(view->implicitHeight() > shortHeight * 1.5);

    // Given a narrower width than it asked for, it lays out again and grows taller.
    const qreal wideHeight = view->implicitHeight();
    // A width set from outside wins over the implicit one. The document must then be laid out at
    // 120, or its lines would stick out of the item.
    view->setWidth(120);
    QVERIFY(view->implicitHeight() > wideHeight);
    QCOMPARE(view->document()->size().width(), 120.0);

    // The side changes the colours.
    QCOMPARE(view->document()->style().primary, othersPrimary);
    view->setIsMe(true);
    QCOMPARE(view->document()->style().primary, ownPrimary);

    // Empty content leaves no document at all, so code using document() has to allow for null. The
    // height of 0 keeps an empty view from taking up room.
    view->setContent(QString());
    QCOMPARE(view->implicitHeight(), 0.0);
    QVERIFY(!view->document());
}

void TestMarkdown::viewTakesOnlyClicksOnLinks()
{
    // The view is a child of the mouse area and so lies on top of it. A press it does not accept
    // goes on to the area, whose counter shows which clicks got through.
    Scene scene("MouseArea { objectName: \"behind\"; width: 400; height: 200\n"
                "  property int clicks: 0\n  onClicked: clicks++\n"
                "  MarkdownView { objectName: \"md\"; maxWidth: 300\n"
                "    content: \"Read [the docs](https://example.com/docs) today\" } }");
    auto *view = scene.find<MarkdownView>(u"md"_qs);
    QQuickItem *behind = scene.find(u"behind"_qs);
    QVERIFY(view && behind);
    // Has to be connected before the first click, as a spy records only what is emitted after its
    // creation.
    QSignalSpy activated(view, &MarkdownView::linkActivated);

    const QTextCursor link = view->document()->textDocument().find(u"docs"_qs);
    const QTextBlock block = link.block();
    const QTextLine line = block.layout()->lineForTextPosition(link.selectionStart());
    // Aims 4 pixels into the first letter of the link and at half the line's height. The text is
    // one paragraph, so positions in the document and in the block are the same.
    const QPointF onLink(line.cursorToX(link.selectionStart() - block.position()) + 4,
                         line.y() + line.height() / 2);
    // The pointer turns into a hand over the link only.
    QTest::mouseMove(&scene.window, view->mapToScene(onLink).toPoint());
    QCOMPARE(view->cursor().shape(), Qt::PointingHandCursor);
    scene.click(view, onLink);
    QCOMPARE(activated.size(), 1);
    QCOMPARE(activated.first().first().toString(), u"https://example.com/docs"_qs);
    // The click on the link must stop at the view. Otherwise following a link would also trigger
    // whatever the surroundings do on a click.
    QCOMPARE(behind->property("clicks").toInt(), 0);

    // A click on plain text is not the view's: it goes on to what lies behind.
    const QTextCursor plain = view->document()->textDocument().find(u"today"_qs);
    // Uses the line found for the link, which works because the whole sentence fits on one line at
    // 300 pixels.
    const QPointF onText(line.cursorToX(plain.selectionStart() - block.position()) + 4,
                         line.y() + line.height() / 2);
    QTest::mouseMove(&scene.window, view->mapToScene(onText).toPoint());
    QCOMPARE(view->cursor().shape(), Qt::ArrowCursor);
    scene.click(view, onText);
    QCOMPARE(activated.size(), 1);
    QCOMPARE(behind->property("clicks").toInt(), 1);
}

void TestMarkdown::bubbleShowsMarkdownAndForwardsLinks()
{
    // The root item stands in for the page around the bubble: it stores the address it receives
    // from the bubble's signal, so the test can see that the link travels from the view through
    // the bubble to its user.
    Scene scene(
        "Item { width: 480; height: 300\n"
        "  property string lastUrl\n"
        "  MessageBubble { objectName: \"bubbleItem\"; width: 480; messageId: \"m1\"\n"
        "    senderName: \"\"; contentType: \"text\"; mediaName: \"\"; createdAt: 0\n"
        "    mediaUrl: \"\"; mediaMime: \"\"; externalMediaUrl: \"\"; externalMediaHost: \"\"\n"
        "    isEdited: false; isMe: false; isRead: false; canCopy: true; canEdit: false\n"
        "    content: \"**Hi**, see [site](https://example.com)\"\n"
        "    onLinkActivated: url => parent.lastUrl = url } }");
    QQuickItem *root = qobject_cast<QQuickItem *>(scene.root.get());
    auto *markdown = scene.find<MarkdownView>(u"messageMarkdown"_qs);
    QQuickItem *plain = scene.find(u"messageText"_qs);
    QQuickItem *card = scene.find(u"bubble"_qs);
    QVERIFY(markdown && plain && card);
    QVERIFY(markdown->isVisible());
    // The bubble holds a plain text item as well as the Markdown view. Just one of them may be
    // visible, or the message would be shown twice.
    QVERIFY(!plain->isVisible());
    QVERIFY(markdown->document());
    // The bound is 345.6 less 60, or 285.6 pixels. A short message must keep its card near the
    // size of its text, while the next check makes sure that the text still fits.
    QVERIFY(card->width() < 480 * 0.72 - 60);
    QVERIFY(card->width() >= markdown->implicitWidth());

    const QTextCursor link = markdown->document()->textDocument().find(u"site"_qs);
    const QTextLine line = link.block().layout()->lineForTextPosition(link.selectionStart());
    scene.click(markdown,
                QPointF(line.cursorToX(link.selectionStart()) + 4, line.y() + line.height() / 2));
    QCOMPARE(root->property("lastUrl").toString(), u"https://example.com"_qs);
    // The menu is looked up by name and must not exist yet, so finding it after the long press
    // below proves that the press created it.
    QVERIFY(!scene.find<QObject>(u"messageMenu"_qs));

    // A long press on the text (not on the link) still opens the message menu.
    const QTextCursor hi = markdown->document()->textDocument().find(u"Hi"_qs);
    const QPoint onText = markdown
                              ->mapToScene(QPointF(line.cursorToX(hi.selectionStart()) + 4,
                                                   line.y() + line.height() / 2))
                              .toPoint();
    // The button goes down and stays down while the wait runs, as a click would not be a long
    // press. The menu is searched for again at each call of the condition.
    QTest::mousePress(&scene.window, Qt::LeftButton, Qt::NoModifier, onText);
    QVERIFY(waitFor([&] { return scene.find<QObject>(u"messageMenu"_qs) != nullptr; }, 3000));
    QTest::mouseRelease(&scene.window, Qt::LeftButton, Qt::NoModifier, onText);
    QCOMPARE(root->property("lastUrl").toString(), u"https://example.com"_qs);
}

// Supplies main, which creates the application object and runs the slots. The moc file is included
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestMarkdown)
#include "tst_markdown.moc"
