// One line of a message as lists, notices and search results draw it: the words without the
// Markdown markers, HTML-looking text as it was typed.
#include "conversation_state.h"
#include "plain_preview.h"

#include <QElapsedTimer>
#include <QTest>

using namespace mivo;

// Checks how message text becomes the one line shown in lists, both through plainPreview directly
// and through ConversationState::shownPreview, which also meets media marks. Each slot ending in
// _data fills a table, and Qt Test runs the slot of the same name once per row, so a new case is
// one more row and not new code. The columns are matched by name and type when a row is fetched.
// The last slot has no table: it builds its own oversized input, because it checks the time taken
// and the cut at plainPreviewInputLimit.
class TestPlainPreview : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstPlainLine_data();
    void firstPlainLine();
    void mediaMarksStayAsTheyAre_data();
    void mediaMarksStayAsTheyAre();
    void aHugeTableIsReadOnlyAsFarAsNeeded();
};

void TestPlainPreview::firstPlainLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    QTest::newRow("plain") << "lunch at 12?"
                           << "lunch at 12?";
    QTest::newRow("emphasis") << "Hello **Bob**, *really* ~~not~~ _now_"
                              << "Hello Bob, really not now";
    QTest::newRow("inline code") << "run `make check` first"
                                 << "run make check first";
    QTest::newRow("link: text kept, target dropped")
        << "see [the docs](https://example.com/x \"title\")"
        << "see the docs";
    QTest::newRow("autolink") << "<https://example.com> and www.example.org"
                              << "https://example.com and www.example.org";
    QTest::newRow("picture: its description") << "![a lake](https://x/lake.png)"
                                              << "a lake";
    QTest::newRow("heading") << "### Release notes\n\nmore"
                             << "Release notes";
    QTest::newRow("bullet list") << "- first item\n- second"
                                 << "first item";
    QTest::newRow("ordered list") << "1. first\n2. second"
                                  << "first";
    QTest::newRow("task list") << "- [x] parser done\n- [ ] layout"
                               << "parser done";
    QTest::newRow("nested list in a quote") << "> - *deep* item"
                                            << "deep item";
    QTest::newRow("block quote") << "> Quoted from the review,\n> over two lines."
                                 << "Quoted from the review,";
    QTest::newRow("table: the header's cells") << "| Name | Qty |\n|:--|--:|\n| apple | 3 |"
                                               << "Name Qty";
    QTest::newRow("code block: its first line") << "```cpp\nint main() {\n}\n```"
                                                << "int main() {";
    QTest::newRow("hard break ends the line") << "first  \nsecond"
                                              << "first";
    QTest::newRow("soft break ends the line") << "first\nsecond"
                                              << "first";
    // Blank lines are passed over before a line is picked, so the result is the first line with
    // words, trimmed on both sides, and not an empty string.
    QTest::newRow("first filled line") << "\n\n   \n  trail **closed**  \nsee the map"
                                       << "trail closed";
    QTest::newRow("footnote: the note is not the text") << "Text[^1] here\n\n[^1]: A note."
                                                        << "Text here";
    // The backslash goes but the character behind it stays: an escaped asterisk is a literal one
    // and does not open emphasis.
    QTest::newRow("escaped markers are words") << "2 \\* 3 = 6, \\_x\\_"
                                               << "2 * 3 = 6, _x_";
    QTest::newRow("inline HTML as typed") << "Use <b>bold</b> & <i>this</i>"
                                          << "Use <b>bold</b> & <i>this</i>";
    QTest::newRow("HTML block as typed") << "<div onclick=\"x()\">hi</div>\n\nafter"
                                         << "<div onclick=\"x()\">hi</div>";
    QTest::newRow("script as typed") << "<script>alert(1)</script>"
                                     << "<script>alert(1)</script>";
    QTest::newRow("picture tag as typed") << "<img src=\"http://evil/x.png\">"
                                          << "<img src=\"http://evil/x.png\">";
    QTest::newRow("comment as typed") << "<!-- hidden -->"
                                      << "<!-- hidden -->";
    // A rule has no words, so stripping would leave nothing; the typed text is expected instead,
    // which keeps a message that is not blank from showing as an empty line.
    QTest::newRow("only markers: as typed") << "---"
                                            << "---";
    QTest::newRow("link definition only: as typed") << "[a]: https://example.com"
                                                    << "[a]: https://example.com";
    QTest::newRow("emoji and CJK") << "**你好** 😀 *世界*"
                                   << "你好 😀 世界";
    QTest::newRow("empty") << ""
                           << "";
    // Typed text is the fallback only where there is something to see: blanks give an empty string
    // and not themselves.
    QTest::newRow("blank") << "  \n\t\n "
                           << "";
}

void TestPlainPreview::firstPlainLine()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(plainPreview(text), shown);
}

// The list keeps "[文件] name" for a file: its name is shown as it is, markers or not.
void TestPlainPreview::mediaMarksStayAsTheyAre_data()
{
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QString>("shown");

    QTest::newRow("picture") << "[图片]"
                             << "[图片]";
    QTest::newRow("voice note") << "[语音]"
                                << "[语音]";
    QTest::newRow("file") << "[文件] *draft*_v2_.md"
                          << "[文件] *draft*_v2_.md";
    QTest::newRow("text") << "Hello! I'm **Echo Bot**."
                          << "Hello! I'm Echo Bot.";
    // The mark is followed by a link target, so this is Markdown and goes the usual way: the link
    // text stays, its brackets and target go.
    QTest::newRow("text that starts like a mark") << "[图片](https://x) of the lake"
                                                  << "图片 of the lake";
}

void TestPlainPreview::mediaMarksStayAsTheyAre()
{
    QFETCH(QString, kept);
    QFETCH(QString, shown);
    QCOMPARE(ConversationState::shownPreview(kept), shown);
}

// A 20,000-character table of 2,500 columns takes the parser seconds when read whole.
void TestPlainPreview::aHugeTableIsReadOnlyAsFarAsNeeded()
{
    QString header = u"|"_qs;
    QString rule = u"|"_qs;
    // Header and rule each come to 1 + 2 * 2500 = 5001 characters; with 5000 rows of two
    // characters and two line ends the table has 20004, just over the size checked below.
    for (int i = 0; i < 2500; ++i) {
        header += u"a|";
        rule += u"-|";
    }
    QString rows;
    for (int i = 0; i < 5000; ++i)
        rows += u"|\n"_qs;
    const QString table = header + u'\n' + rule + u'\n' + rows;
    QVERIFY(table.size() >= 20000);
    // One clock covers the two table calls that follow, so their sum has to stay under a second.
    QElapsedTimer clock;
    clock.start();
    // The paragraph ahead of the table already gives the line, so the columns behind it must not
    // cost parsing time.
    QCOMPARE(plainPreview(u"Numbers:\n\n"_qs + table), u"Numbers:"_qs);
    QCOMPARE(plainPreview(table).left(6), u"|a|a|a"_qs); // cut inside the header: no table
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    // A character cut in two at the limit is dropped whole.
    const QString emoji = QString(plainPreviewInputLimit - 1, u'x') + u"😀";
    // The emoji takes two UTF-16 units. With limit - 1 letters before it, its first half is the
    // last unit inside the limit and its second half falls outside, so keeping the cut text as it
    // is would end in a lone surrogate.
    QCOMPARE(plainPreview(emoji), QString(plainPreviewInputLimit - 1, u'x'));
}

QTEST_GUILESS_MAIN(TestPlainPreview)
#include "tst_plain_preview.moc"
