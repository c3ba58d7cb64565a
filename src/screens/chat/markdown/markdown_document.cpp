#include "markdown_document.h"

#include "markdown_breaks.h"
#include "markdown_parser.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>

namespace mivo {

MarkdownDocument::MarkdownDocument(const QString &markdown, bool isMe, bool dark)
    : m_style(MarkdownStyle::forSide(isMe, dark))
{
    m_document.setDocumentMargin(0);
    m_document.setUndoRedoEnabled(false);
    QFont font = m_document.defaultFont();
    font.setPixelSize(int(MarkdownStyle::textSize));
    m_document.setDefaultFont(font);
    QTextOption option = m_document.defaultTextOption();
    // A word longer than the bubble is broken rather than let out of it.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_document.setDefaultTextOption(option);

    MarkdownBuilder builder(m_document, m_style);
    if (const markdown::NodePtr root = markdown::parseWithinLimits(markdown)) {
        builder.build(root.get());
        m_anchors = builder.anchors();
    } else {
        m_literal = true;
        builder.buildLiteral(markdown);
    }
    addBreakOpportunities(m_document);
}

void MarkdownDocument::layout(qreal width)
{
    m_document.setTextWidth(width);
    // The layout is made only once there is a width: made earlier, it would lay the document
    // out at no width first, all of it when one block holds the whole text.
    if (!m_laidOut) {
        m_document.documentLayout()->registerHandler(MarkdownCheckbox::objectType, &m_checkbox);
        m_laidOut = true;
    }
    m_decorations = placeDecorations(m_document, m_anchors, m_style);
    m_neededWidth = contentWidth(m_document, m_decorations);
}

QSizeF MarkdownDocument::size() const
{
    return m_laidOut ? m_document.size() : QSizeF();
}

QString MarkdownDocument::linkAt(QPointF point) const
{
    return m_laidOut ? m_document.documentLayout()->anchorAt(point) : QString();
}

void MarkdownDocument::paint(QPainter &painter) const
{
    if (!m_laidOut)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (const MarkdownDecoration &decoration : m_decorations) {
        painter.setBrush(decoration.color);
        if (decoration.radius > 0)
            painter.drawRoundedRect(decoration.rect, decoration.radius, decoration.radius);
        else
            painter.drawRect(decoration.rect);
    }
    painter.restore();
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, m_style.primary);
    m_document.documentLayout()->draw(&painter, context);
}

} // namespace mivo
