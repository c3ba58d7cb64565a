// Tables: a QTextTable sized to its content, its lines drawn as decorations.
#include "markdown_builder.h"

#include <QTextTable>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

namespace mivo {

bool MarkdownBuilder::enterTable(cmark_node *node)
{
    const int columns = cmark_gfm_extensions_get_table_columns(node);
    int rows = 0;
    for (cmark_node *row = cmark_node_first_child(node); row; row = cmark_node_next(row))
        ++rows;
    // A table inside a table cell cannot come from the parser; an empty one has nothing to show.
    if (m_table || columns <= 0 || rows <= 0)
        return false;
    flushMarker();
    const uint8_t *alignments = cmark_gfm_extensions_get_table_alignments(node);
    m_alignments = QByteArray(reinterpret_cast<const char *>(alignments), alignments ? columns : 0);

    QTextTableFormat format;
    format.setBorder(0);
    format.setCellSpacing(0);
    format.setCellPadding(0);
    format.setLeftMargin(m_scopes.back().indent);
    format.setTopMargin(m_spacing);
    m_spacing = 0;
    if (m_blockFresh)
        markSeparator();
    m_table = m_cursor.insertTable(rows, columns, format);
    m_frameBefore = nullptr;
    m_row = -1;
    m_anchors.push_back({DecorationAnchor::Kind::Table, m_table, {}});
    return true;
}

bool MarkdownBuilder::enterCell(cmark_node *)
{
    ++m_column;
    if (!m_table || m_row < 0 || m_row >= m_table->rows() || m_column >= m_table->columns())
        return false;
    QTextBlockFormat block;
    const char alignment = m_column < m_alignments.size() ? m_alignments.at(m_column) : 0;
    if (!m_headerRow && alignment == 'c')
        block.setAlignment(Qt::AlignHCenter);
    else if (!m_headerRow && alignment == 'r')
        block.setAlignment(Qt::AlignRight);
    else
        block.setAlignment(Qt::AlignLeft);
    QTextCharFormat text = m_scopes.back().text;
    if (m_headerRow)
        text.setFontWeight(QFont::Bold);

    QTextTableCell cell = m_table->cellAt(m_row, m_column);
    m_cursor = cell.firstCursorPosition();
    m_cursor.setBlockFormat(block);
    // A cell keeps its format in its first block's character format, so the text format goes
    // into the cell format rather than over it.
    QTextTableCellFormat cellFormat;
    cellFormat.merge(text);
    cellFormat.setLeftPadding(MarkdownStyle::cellPaddingX);
    cellFormat.setRightPadding(MarkdownStyle::cellPaddingX);
    cellFormat.setTopPadding(MarkdownStyle::cellPaddingY);
    cellFormat.setBottomPadding(MarkdownStyle::cellPaddingY);
    cell.setFormat(cellFormat);
    m_blockFresh = false;
    m_inline.assign(1, text);
    return true;
}

} // namespace mivo
