// Lists and footnote definitions: both are items with a marker in a hanging indent.
#include "markdown_builder.h"

#include <QFontMetricsF>
#include <QTextDocument>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <cstring>

namespace mivo {

namespace {

constexpr int maxListDepth = 6;

bool isTaskItem(cmark_node *node)
{
    return std::strcmp(cmark_node_get_type_string(node), "tasklist") == 0;
}

QString numberMarker(int number, QChar delimiter)
{
    return QString::number(number) + delimiter;
}

// Nested bullets change shape so that the levels stay apart when indents are small.
QString bullet(int depth)
{
    static const QString shapes[] = {QStringLiteral("\u2022"), QStringLiteral("\u25E6"),
                                     QStringLiteral("\u25AA")};
    return shapes[qMin(depth, 2)];
}

} // namespace

void MarkdownBuilder::enterList(cmark_node *node)
{
    flushMarker();
    const Scope &parent = m_scopes.back();
    Scope scope = parent;
    scope.list = true;
    scope.tight = cmark_node_get_list_tight(node) != 0;
    scope.ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
    scope.next = cmark_node_get_list_start(node);
    scope.delimiter = cmark_node_get_list_delim(node) == CMARK_PAREN_DELIM ? u')' : u'.';
    scope.items = 0;
    // Counted through quotes too, so that alternating quotes and lists cannot indent forever.
    scope.depth = parent.depth + 1;

    const QFontMetricsF metrics(scope.text.font().resolve(m_document.defaultFont()));
    bool hasTasks = false;
    int count = 0;
    for (cmark_node *item = cmark_node_first_child(node); item; item = cmark_node_next(item)) {
        hasTasks = hasTasks || isTaskItem(item);
        ++count;
    }
    qreal width = 0;
    if (scope.ordered) {
        // Digits may differ in width, so both ends of the numbering are measured.
        const int last = scope.next + qMax(count - 1, 0);
        width = qMax(metrics.horizontalAdvance(numberMarker(scope.next, scope.delimiter)),
                     metrics.horizontalAdvance(numberMarker(last, scope.delimiter)));
    } else {
        width = metrics.horizontalAdvance(bullet(scope.depth - 1));
    }
    if (hasTasks)
        width = qMax(width, MarkdownStyle::checkboxSize);
    scope.markerWidth = width;
    if (scope.depth <= maxListDepth)
        scope.indent = parent.indent + width + MarkdownStyle::bulletGap;
    m_scopes.push_back(scope);
}

void MarkdownBuilder::enterItem(cmark_node *node)
{
    Scope &list = m_scopes.back();
    if (!list.list)
        return;
    if (list.items > 0)
        m_spacing = list.tight ? MarkdownStyle::tightItemSpacing : MarkdownStyle::blockSpacing;
    ++list.items;
    Marker marker;
    marker.width = list.markerWidth;
    if (isTaskItem(node))
        marker.checkbox = cmark_gfm_extensions_get_tasklist_item_checked(node);
    else if (list.ordered)
        marker.text = numberMarker(list.next, list.delimiter);
    else
        marker.text = bullet(list.depth - 1);
    ++list.next;
    m_marker = marker;
}

// The library gathers the definitions at the end of the document, in the order of their first
// reference, and numbers the references the same way.
void MarkdownBuilder::enterFootnote(cmark_node *node)
{
    if (!m_inFootnotes) {
        m_inFootnotes = true;
        // Notes start below a thin line, in the smaller secondary text, at the document's edge.
        while (m_scopes.size() > 1)
            m_scopes.pop_back();
        addRule();
        Scope scope;
        scope.text = m_style.footnoteText();
        scope.list = true;
        scope.ordered = true;
        scope.depth = 1;
        int count = 0;
        for (cmark_node *n = node; n; n = cmark_node_next(n))
            ++count;
        const QFontMetricsF metrics(scope.text.font().resolve(m_document.defaultFont()));
        scope.markerWidth = metrics.horizontalAdvance(numberMarker(qMax(count, 1), u'.'));
        scope.indent = scope.markerWidth + MarkdownStyle::bulletGap;
        m_scopes.push_back(scope);
    }
    enterItem(node);
}

} // namespace mivo
