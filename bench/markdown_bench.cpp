// The Markdown view's cost per message: a 200-line message (paragraphs, lists, a code block,
// a table) built into a document and laid out at a bubble's width, and laid out alone, as when
// the window is resized. Run: build-bench/bench/mivo-markdown-bench (offscreen is enough).
#include "markdown_document.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

using namespace mivo;

namespace {

constexpr qreal bubbleWidth = 300;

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
    lines << QStringLiteral("```") ;
    for (int i = 0; i < 14; ++i)
        lines << QStringLiteral("    value_%1 = compute(%1) + offset;").arg(i);
    lines << QStringLiteral("```") << QString() << QStringLiteral("| Name | Qty | Note |")
          << QStringLiteral("|:--|--:|:-:|");
    while (lines.size() < 200)
        lines << QStringLiteral("| item %1 | %1 | fine |").arg(lines.size());
    return lines.join(u'\n');
}

void buildAndLayout(benchmark::State &state)
{
    const QString text = longMessage();
    for (auto _ : state) {
        MarkdownDocument markdown(text, false);
        markdown.layout(bubbleWidth);
        benchmark::DoNotOptimize(markdown.size());
    }
    state.counters["lines"] = double(text.count(u'\n') + 1);
}
BENCHMARK(buildAndLayout)->Unit(benchmark::kMillisecond);

void layoutOnly(benchmark::State &state)
{
    MarkdownDocument markdown(longMessage(), false);
    bool wide = false;
    for (auto _ : state) {
        // Alternating widths so that every round really lays out again.
        markdown.layout(wide ? bubbleWidth : bubbleWidth - 1);
        wide = !wide;
        benchmark::DoNotOptimize(markdown.size());
    }
}
BENCHMARK(layoutOnly)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
