#include "markdown_limits.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <cstring>
#include <memory>
#include <vector>

namespace mivo::markdown {

namespace {

// The parser's white space: besides space and tab it takes vertical tab and form feed, and a
// carriage return ends a line as a line feed does.
bool isSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f';
}

bool isBlank(QStringView line)
{
    for (QChar c : line) {
        if (!isSpace(c))
            return false;
    }
    return true;
}

// Lines as the parser splits them: at LF, CR or CRLF.
std::vector<QStringView> splitLines(QStringView text)
{
    std::vector<QStringView> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\n' && text[i] != u'\r')
            continue;
        lines.push_back(text.sliced(start, i - start));
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    lines.push_back(text.sliced(start));
    return lines;
}

// Three or more of one of "-", "*", "_" and nothing else but spaces: a rule, whose markers
// open no list.
bool isRule(QStringView line)
{
    QChar mark;
    int count = 0;
    for (QChar c : line) {
        if (isSpace(c))
            continue;
        if ((c != u'-' && c != u'*' && c != u'_') || (count > 0 && c != mark))
            return false;
        mark = c;
        ++count;
    }
    return count >= 3;
}

// The quote and list markers at the start of a line, each of which opens a container; the
// line's content starts at `rest`.
struct LineStart
{
    int markers = 0;
    QStringView rest;
};

LineStart containerMarkers(QStringView line)
{
    LineStart start;
    qsizetype i = 0;
    const qsizetype n = line.size();
    const auto endsMarker = [&](qsizetype at) { return at >= n || isSpace(line[at]); };
    while (true) {
        while (i < n && isSpace(line[i]))
            ++i;
        if (i >= n)
            break;
        const QChar c = line[i];
        if (c == u'>') {
            ++i;
        } else if ((c == u'-' || c == u'+' || c == u'*') && endsMarker(i + 1)) {
            ++i;
        } else {
            // An ordered item: up to nine digits and "." or ")".
            qsizetype digits = i;
            while (digits < n && digits - i < 9 && line[digits].unicode() >= u'0' &&
                   line[digits].unicode() <= u'9')
                ++digits;
            if (digits == i || digits >= n || (line[digits] != u'.' && line[digits] != u')') ||
                !endsMarker(digits + 1))
                break;
            i = digits + 1;
        }
        ++start.markers;
    }
    start.rest = line.sliced(i);
    return start;
}

// The number of cells of a table delimiter row such as "|:--|--:|", or 0 when the text is not
// one. Cells are what lies between pipes, leading and trailing pipes opening and closing none.
int delimiterCells(QStringView rest)
{
    int pipes = 0;
    bool dash = false;
    for (QChar c : rest) {
        if (c == u'|')
            ++pipes;
        else if (c == u'-')
            dash = true;
        else if (c != u':' && !isSpace(c))
            return 0;
    }
    // Without a pipe it is a rule or a heading underline, and one column costs no more than
    // the lines it spans.
    if (pipes == 0 || !dash)
        return 0;
    const QStringView trimmed = rest.trimmed();
    return pipes + 1 - (trimmed.startsWith(u'|') ? 1 : 0) - (trimmed.endsWith(u'|') ? 1 : 0);
}

int childCount(cmark_node *node)
{
    int count = 0;
    for (cmark_node *child = cmark_node_first_child(node); child; child = cmark_node_next(child))
        ++count;
    return count;
}

struct IterDeleter
{
    void operator()(cmark_iter *iter) const { cmark_iter_free(iter); }
};

} // namespace

bool inputWithinLimits(QStringView text)
{
    if (text.size() > Limits::maxLength)
        return false;
    const std::vector<QStringView> lines = splitLines(text);
    // How many lines follow each line before the next blank one: the most rows a table whose
    // delimiter row is that line can take.
    std::vector<int> runAfter(lines.size() + 1, 0);
    for (qsizetype i = qsizetype(lines.size()) - 1; i >= 0; --i)
        runAfter[i] = isBlank(lines[i]) ? 0 : 1 + runAfter[i + 1];

    qint64 cells = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const LineStart start = containerMarkers(lines[i]);
        if (start.markers > Limits::maxDepth && !isRule(lines[i]))
            return false;
        // A delimiter row makes a table only under a header line.
        if (i == 0 || isBlank(lines[i - 1]))
            continue;
        const int columns = delimiterCells(start.rest);
        if (columns == 0)
            continue;
        if (columns > Limits::maxColumns)
            return false;
        // The header, and every line up to a blank one as a row padded to the header's width.
        cells += qint64(columns) * (1 + runAfter[i + 1]);
        if (cells > Limits::maxCells)
            return false;
    }
    return true;
}

bool treeWithinLimits(cmark_node *root)
{
    const std::unique_ptr<cmark_iter, IterDeleter> iter(cmark_iter_new(root));
    int depth = 0;
    int blocks = 0;
    int inlines = 0;
    qint64 cells = 0;
    cmark_event_type event;
    while ((event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE) {
        cmark_node *node = cmark_iter_get_node(iter.get());
        const cmark_node_type type = cmark_node_get_type(node);
        const bool container = type == CMARK_NODE_BLOCK_QUOTE || type == CMARK_NODE_LIST;
        if (event == CMARK_EVENT_EXIT) {
            depth -= container ? 1 : 0;
            continue;
        }
        if (container && ++depth > Limits::maxDepth)
            return false;
        if (type == CMARK_NODE_DOCUMENT || container)
            continue;
        // Leaves have no exit event; every other block is counted once, on entering it.
        if ((type & CMARK_NODE_TYPE_MASK) == CMARK_NODE_TYPE_BLOCK) {
            if (++blocks > Limits::maxBlocks)
                return false;
        } else if (++inlines > Limits::maxInlines) {
            return false;
        }
        if (std::strcmp(cmark_node_get_type_string(node), "table") == 0) {
            const int columns = cmark_gfm_extensions_get_table_columns(node);
            if (columns > Limits::maxColumns)
                return false;
            cells += qint64(columns) * childCount(node);
            if (cells > Limits::maxCells)
                return false;
        }
    }
    return true;
}

} // namespace mivo::markdown
