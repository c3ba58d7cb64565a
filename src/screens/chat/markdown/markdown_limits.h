#pragma once

#include <QStringView>

struct cmark_node;

namespace mivo::markdown {

// How much structure a message may hold and still be drawn as Markdown. Message text comes from
// other people and stays in the local history, so the worst text the server accepts must build
// and lay out within a frame each time a chat opens; beyond these the message is shown as the
// literal text it is. The values follow from bench/markdown_bench.cpp.
struct Limits
{
    // The server's own limit on message text, in UTF-16 units: anything longer did not come
    // through it as a message.
    static constexpr qsizetype maxLength = 20'000;
    // A bubble shows a handful of columns; the parser pads every row to the header's width, so
    // the width times the rows is what a table costs.
    static constexpr int maxColumns = 32;
    // Cells of all tables together; a table cell costs the text layout far more than a line.
    static constexpr int maxCells = 256;
    // Quotes and lists inside each other; hand-written replies stay well within it.
    static constexpr int maxDepth = 16;
    // Blocks (paragraphs, headings, items, rows, code blocks) and inline pieces (text runs,
    // emphasis, links, code spans) of the whole message.
    static constexpr int maxBlocks = 1'000;
    static constexpr int maxInlines = 2'000;
};

// Before parsing: whether the text could make the parser itself do more work than the limits
// allow. It over-estimates rather than misses: tables by the columns of each delimiter row
// times the lines that follow it up to a blank line, nesting by the quote and list markers a
// line opens with.
bool inputWithinLimits(QStringView text);

// After parsing: whether the tree stays within the limits.
bool treeWithinLimits(cmark_node *root);

} // namespace mivo::markdown
