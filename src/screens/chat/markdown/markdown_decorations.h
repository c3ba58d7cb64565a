#pragma once

#include "markdown_builder.h"

#include <QColor>
#include <QList>
#include <QRectF>

#include <vector>

class QTextDocument;

namespace mivo {

// A filled, possibly rounded rectangle drawn under the text: the parts of the Markdown look
// that QTextDocument cannot draw itself.
struct MarkdownDecoration
{
    enum class Kind
    {
        CodeBox,
        QuoteBar,
        TableLine,
        Rule
    };
    Kind kind;
    QRectF rect;
    QColor color;
    qreal radius = 0;
};

// Where the decorations go in a laid-out document, read from the layout's frame and block
// rectangles.
QList<MarkdownDecoration> placeDecorations(const QTextDocument &document,
                                           const std::vector<DecorationAnchor> &anchors,
                                           const MarkdownStyle &style);

// The width the laid-out content reaches: the right end of its longest line (with the padding
// of the box it sits in) or of its widest table.
qreal contentWidth(const QTextDocument &document, const QList<MarkdownDecoration> &decorations);

} // namespace mivo
