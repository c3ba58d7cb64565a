/*
 * Reads finished layout geometry back from the document and turns it into coloured rectangles to
 * paint under the text, and into the width the content really uses. The document must have its
 * text width set first, and the results hold only until it is laid out again. Placement runs
 * before measuring, since a table's right edge is known only from the lines placed for it.
 */
#include "markdown_decorations.h"

#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

#include <algorithm>

namespace mivo {

namespace {

using Kind = MarkdownDecoration::Kind;

// The bounding rectangle includes the frame's margins, so they are taken off and the border and
// padding stay. A frame 200 wide with a left margin of 12 and no right one gives a box that starts
// 12 further in and is 188 wide.
QRectF frameBox(const QTextDocument &document, QTextFrame *frame)
{
    const QTextFrameFormat format = frame->frameFormat();
    return document.documentLayout()->frameBoundingRect(frame).adjusted(
        format.leftMargin(), format.topMargin(), -format.rightMargin(), -format.bottomMargin());
}

QRectF blockRect(const QTextDocument &document, int position)
{
    return document.documentLayout()->blockBoundingRect(document.findBlock(position));
}

// The layout keeps cell rectangles to itself (and reports a table's own frame rectangle
// shifted by its first cell's padding), so the grid is rebuilt from the cells' text blocks:
// a column starts where its cells' text starts, less the padding; a row likewise.
void addTableLines(QList<MarkdownDecoration> &out, const QTextDocument &document, QTextTable *table,
                   const QColor &color)
{
    const int rows = table->rows();
    const int columns = table->columns();
    if (rows == 0 || columns == 0)
        return;
    // Starts beyond any real coordinate, so the first cell measured replaces it and later ones can
    // only move the edge left or up. Text at x = 8 in a cell with a left padding of 8 puts the
    // column's line at 0.
    std::vector<qreal> xs(size_t(columns), 1e9);
    std::vector<qreal> ys(size_t(rows), 1e9);
    qreal right = 0;
    qreal bottom = 0;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            const QTextTableCellFormat format = cell.format().toTableCellFormat();
            // A cell may hold several blocks: the first gives its top and the last its bottom.
            const QRectF first = blockRect(document, cell.firstPosition());
            const QRectF last = blockRect(document, cell.lastPosition());
            xs[size_t(c)] = std::min(xs[size_t(c)], first.left() - format.leftPadding());
            ys[size_t(r)] = std::min(ys[size_t(r)], first.top() - format.topPadding());
            if (c == columns - 1)
                right = std::max(right, first.right() + format.rightPadding());
            if (r == rows - 1)
                bottom = std::max(bottom, last.bottom() + format.bottomPadding());
        }
    }
    // Each column and row gets a line at its start, and the last line of each direction is pulled
    // in by its own thickness to stay inside the table's edge. Three columns and two rows make
    // four vertical and three horizontal lines.
    const qreal line = MarkdownStyle::tableLine;
    const qreal left = xs.front();
    const qreal top = ys.front();
    for (const qreal x : xs)
        out.append({Kind::TableLine, QRectF(x, top, line, bottom - top), color});
    out.append({Kind::TableLine, QRectF(right - line, top, line, bottom - top), color});
    for (const qreal y : ys)
        out.append({Kind::TableLine, QRectF(left, y, right - left, line), color});
    out.append({Kind::TableLine, QRectF(left, bottom - line, right - left, line), color});
}

// The padding between a block's text and the right edge of the box it sits in.
qreal rightInset(const QTextDocument &document, const QTextBlock &block)
{
    QTextCursor cursor(block);
    QTextFrame *frame = cursor.currentFrame();
    if (!frame || frame == document.rootFrame())
        return 0;
    // Has to come before the general case: a table is a frame too, but the space beside its text
    // is set by the cell's padding, not the frame's.
    if (auto *table = qobject_cast<QTextTable *>(frame))
        return table->cellAt(block.position()).format().toTableCellFormat().rightPadding();
    const QTextFrameFormat format = frame->frameFormat();
    return format.padding() + format.border() + format.rightMargin();
}

} // namespace

QList<MarkdownDecoration> placeDecorations(const QTextDocument &document,
                                           const std::vector<DecorationAnchor> &anchors,
                                           const MarkdownStyle &style)
{
    QList<MarkdownDecoration> out;
    // Later rectangles are painted over earlier ones, so the anchors' order is kept. One table
    // anchor yields many rectangles, so the two lists do not match by index.
    for (const DecorationAnchor &anchor : anchors) {
        switch (anchor.kind) {
        case DecorationAnchor::Kind::CodeBox:
            out.append({Kind::CodeBox, frameBox(document, anchor.frame), style.codeBlockBackground,
                        MarkdownStyle::codeRadius});
            break;
        case DecorationAnchor::Kind::QuoteBar: {
            const QRectF box = frameBox(document, anchor.frame);
            // The box starts after the frame's margin, so the bar steps back by the quote's indent
            // to stand left of the text. It is as tall as the whole frame, whatever the quote
            // contains.
            out.append({Kind::QuoteBar,
                        QRectF(box.left() - MarkdownStyle::quoteIndent, box.top(),
                               MarkdownStyle::quoteBarWidth, box.height()),
                        style.quoteBar});
            break;
        }
        case DecorationAnchor::Kind::Table:
            // The cast is unchecked: an anchor of this kind must hold a QTextTable.
            addTableLines(out, document, static_cast<QTextTable *>(anchor.frame), style.secondary);
            break;
        case DecorationAnchor::Kind::Rule: {
            const QRectF rect = document.documentLayout()->blockBoundingRect(anchor.block);
            const QTextBlockFormat format = anchor.block.blockFormat();
            // The margins are taken off by hand: a block rectangle 300 wide with a left margin of
            // 20 and no right one gives a rule 280 wide.
            out.append({Kind::Rule,
                        QRectF(rect.left() + format.leftMargin(), rect.top(),
                               rect.width() - format.leftMargin() - format.rightMargin(),
                               MarkdownStyle::ruleThickness),
                        style.secondary});
            break;
        }
        }
    }
    return out;
}

qreal contentWidth(const QTextDocument &document, const QList<MarkdownDecoration> &decorations)
{
    qreal width = 0;
    for (const MarkdownDecoration &decoration : decorations) {
        // Other kinds are passed over, so that a box or rule stretched across the available width
        // does not count as content that needs it.
        if (decoration.kind == Kind::TableLine)
            width = std::max(width, decoration.rect.right());
    }
    const QAbstractTextDocumentLayout *layout = document.documentLayout();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout *text = block.layout();
        // A block's length includes its separator, so 1 means it is empty; skipping it keeps its
        // padding from adding width.
        if (!text || text->lineCount() == 0 || block.length() <= 1)
            continue;
        const qreal left = layout->blockBoundingRect(block).left();
        qreal longest = 0;
        for (int i = 0; i < text->lineCount(); ++i) {
            const QTextLine line = text->lineAt(i);
            // The natural width is what the text takes up, not the width the line was offered.
            // With the block at 10, a line at x = 20 that is 150 long and an inset of 8, the
            // content reaches 188.
            longest = std::max(longest, line.x() + line.naturalTextWidth());
        }
        width = std::max(width, left + longest + rightInset(document, block));
    }
    return width;
}

} // namespace mivo
