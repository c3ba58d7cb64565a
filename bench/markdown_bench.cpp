// The Markdown view's cost per message, built into a document (parse and build) and laid out at
// a bubble's width, each measured alone: a 200-line message of every block kind as the everyday
// case, and the worst messages the server accepts (up to 20,000 characters) as what a hostile
// sender can make every reader's client do. Run: build/bench/mivo-markdown-bench (offscreen is
// enough); --benchmark_filter=table picks cases by name.
#include "markdown_document.h"
#include "message_bubble_view_model.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <functional>

using namespace mivo;

namespace {

constexpr qreal bubbleWidth = 300;
// The longest message text the server accepts.
constexpr int serverLimit = 20'000;

// Exactly 200 lines, every block kind a long message mixes.
QString longMessage()
{
    QStringList lines;
    lines << QStringLiteral("# Weekly report") << QString();
    int section = 0;
    while (lines.size() < 168) {
        ++section;
        lines << QStringLiteral("## Section %1").arg(section) << QString()
              << QStringLiteral("Some **bold** and *italic* text with `code` and a "
                                "[link](https://example.com/%1) in paragraph %1.")
                     .arg(section)
              << QStringLiteral("A second line of the same paragraph, long enough to wrap "
                                "inside a bubble at least once.")
              << QString() << QStringLiteral("- first point of section %1").arg(section)
              << QStringLiteral("- second point with ~~old~~ new text")
              << QStringLiteral("  - a nested point") << QStringLiteral("- [x] a finished task")
              << QStringLiteral("- [ ] an open task") << QString()
              << QStringLiteral("> a quoted remark about section %1").arg(section) << QString();
    }
    lines << QStringLiteral("```");
    for (int i = 0; i < 14; ++i)
        lines << QStringLiteral("    value_%1 = compute(%1) + offset;").arg(i);
    lines << QStringLiteral("```") << QString() << QStringLiteral("| Name | Qty | Note |")
          << QStringLiteral("|:--|--:|:-:|");
    while (lines.size() < 200)
        lines << QStringLiteral("| item %1 | %1 | fine |").arg(lines.size());
    return lines.join(u'\n');
}

// `unit` repeated as often as it fits in the server's limit.
QString filled(const QString &unit, const QString &head = {}, const QString &tail = {})
{
    QString text = head;
    while (text.size() + unit.size() + tail.size() <= serverLimit)
        text += unit;
    return text + tail;
}

// A header and delimiter row of `columns` columns, then one-character rows up to the limit:
// the parser pads every row to the header's width.
QString wideTable(int columns)
{
    QStringList header(columns, QStringLiteral("a"));
    QStringList delimiter(columns, QStringLiteral("-"));
    return filled(QStringLiteral("a\n"), header.join(u'|') + u'\n' + delimiter.join(u'|') + u'\n');
}

// A table of `columns` filled columns and as many rows as make about `cells` cells, the
// largest a message keeps as a table.
QString fullTable(int columns, int cells)
{
    QString row = QStringLiteral("|");
    for (int c = 0; c < columns; ++c)
        row += QStringLiteral(" c%1 |").arg(c);
    QString delimiter = QStringLiteral("|");
    for (int c = 0; c < columns; ++c)
        delimiter += QStringLiteral("---|");
    QString text = row + u'\n' + delimiter + u'\n';
    for (int r = 1; r < cells / columns; ++r)
        text += row + u'\n';
    return text;
}

// Each list level indented two more spaces than the last, as deep as the limit allows.
QString indentedList()
{
    QString text;
    for (int depth = 0;; ++depth) {
        const QString line = QString(2 * depth, u' ') + QStringLiteral("- item\n");
        if (text.size() + line.size() > serverLimit)
            return text;
        text += line;
    }
}

struct Case
{
    const char *name;
    std::function<QString()> text;
};

const Case cases[] = {
    {"long200", longMessage},
    {"table20k_2500cols", [] { return wideTable(2500); }},
    {"table20k_100cols", [] { return wideTable(100); }},
    {"table_32cols_256cells", [] { return fullTable(32, 256); }},
    {"table_4cols_256cells", [] { return fullTable(4, 256); }},
    {"table_64cols_2000cells", [] { return fullTable(64, 2000); }},
    {"table_3cols_2000cells", [] { return fullTable(3, 2000); }},
    {"table20k_3cols",
     [] { return filled(QStringLiteral("|a|b|c|\n"), QStringLiteral("|a|b|c|\n|-|-|-|\n")); }},
    {"quotes20k", [] { return filled(QStringLiteral("> "), {}, QStringLiteral("x")); }},
    {"bullets20k", [] { return filled(QStringLiteral("- "), {}, QStringLiteral("x")); }},
    {"quoteBullets20k", [] { return filled(QStringLiteral("> - "), {}, QStringLiteral("x")); }},
    {"indentedList20k", indentedList},
    {"quoteLines20k",
     [] {
         // Each line one level deeper than the last: "> x", "> > x", ...
         QString text;
         for (QString prefix = QStringLiteral("> ");; prefix += QStringLiteral("> ")) {
             if (text.size() + prefix.size() + 2 > serverLimit)
                 return text;
             text += prefix + QStringLiteral("x\n");
         }
     }},
    {"emphasis20k", [] { return filled(QStringLiteral("*a* ")); }},
    {"strongOpen20k", [] { return filled(QStringLiteral("**a ")); }},
    {"underscoreOpen20k", [] { return filled(QStringLiteral("_a ")); }},
    {"nestedEmphasis20k", [] { return filled(QStringLiteral("*a **b ")); }},
    {"longLine20k",
     []() -> QString {
         return QStringLiteral("**") + QString(serverLimit - 4, u'x') + QStringLiteral("**");
     }},
    {"links20k", [] { return filled(QStringLiteral("[a](https://example.com/a) ")); }},
    {"autolinks20k", [] { return filled(QStringLiteral("www.example.com ")); }},
    {"openBrackets20k", [] { return filled(QStringLiteral("[a](")); }},
    {"images20k", [] { return filled(QStringLiteral("![a](https://example.com/a.png) ")); }},
    {"html20k", [] { return filled(QStringLiteral("<b>x</b> ")); }},
    {"lines20k", [] { return filled(QStringLiteral("a\n\n")); }},
};

void build(benchmark::State &state, const QString &text)
{
    for (auto _ : state) {
        MarkdownDocument markdown(text, false);
        benchmark::DoNotOptimize(&markdown);
    }
    state.counters["chars"] = double(text.size());
    // 1 where the message went beyond the limits and shows its text as typed.
    state.counters["literal"] = MarkdownDocument(text, false).isLiteral() ? 1 : 0;
}

void layout(benchmark::State &state, const QString &text)
{
    MarkdownDocument markdown(text, false);
    bool wide = false;
    for (auto _ : state) {
        // Alternating widths so that every round really lays out again.
        markdown.layout(wide ? bubbleWidth : bubbleWidth - 1);
        wide = !wide;
        benchmark::DoNotOptimize(markdown.size());
    }
}

// The bubble's pattern test, run on every text message before it picks a view.
void pattern(benchmark::State &state, const QString &text)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(MessageBubbleViewModel::containsMarkdown(text));
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    for (const Case &c : cases) {
        const QString text = c.text();
        for (const auto &[kind, run] :
             {std::pair{"build", &build}, {"layout", &layout}, {"pattern", &pattern}}) {
            benchmark::RegisterBenchmark(
                (std::string(kind) + '/' + c.name).c_str(),
                [run = run, text](benchmark::State &state) { run(state, text); })
                ->Unit(benchmark::kMillisecond)
                ->Repetitions(5)
                ->ReportAggregatesOnly(true);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
