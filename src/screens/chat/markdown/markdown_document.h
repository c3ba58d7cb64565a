#pragma once

#include "markdown_builder.h"
#include "markdown_checkbox.h"
#include "markdown_decorations.h"
#include "markdown_style.h"

#include <QTextDocument>

#include <vector>

class QPainter;

namespace mivo {

// One message's Markdown as formatted text: parsed and built once, then laid out at a width.
// Everything it reports (size, decorations, links) is for the width of the last layout.
class MarkdownDocument
{
public:
    MarkdownDocument(const QString &markdown, bool isMe, bool dark = false);
    MarkdownDocument(const MarkdownDocument &) = delete;
    MarkdownDocument &operator=(const MarkdownDocument &) = delete;

    void layout(qreal width);
    // Whether the message went beyond what is drawn as Markdown and shows its text as typed.
    bool isLiteral() const { return m_literal; }
    // The width the content needs at most: its longest line, its widest table or code line.
    qreal neededWidth() const { return m_neededWidth; }
    QSizeF size() const;
    const QList<MarkdownDecoration> &decorations() const { return m_decorations; }
    // The address of the link drawn at this point, or an empty string.
    QString linkAt(QPointF point) const;
    void paint(QPainter &painter) const;

    const QTextDocument &textDocument() const { return m_document; }
    const MarkdownStyle &style() const { return m_style; }

private:
    MarkdownStyle m_style;
    MarkdownCheckbox m_checkbox;
    QTextDocument m_document;
    std::vector<DecorationAnchor> m_anchors;
    QList<MarkdownDecoration> m_decorations;
    qreal m_neededWidth = 0;
    bool m_literal = false;
    bool m_laidOut = false;
};

} // namespace mivo
