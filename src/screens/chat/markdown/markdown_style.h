#pragma once

#include "palette.h"

#include <QColor>
#include <QTextCharFormat>

namespace mivo {

// How Markdown looks in a bubble: the colours of one side (own messages on the blue bubble,
// others' on the light grey one) and the sizes both share, in logical pixels. The engine asks
// it for formats and never picks a colour or size itself.
struct MarkdownStyle
{
    QColor primary;
    QColor secondary;
    QColor link;
    QColor inlineCodeBackground;
    QColor codeBlockBackground;
    QColor quoteBar;

    static constexpr qreal textSize = 15;
    static constexpr qreal codeSize = 13;
    static constexpr qreal footnoteSize = 13;
    static constexpr qreal blockSpacing = 8;
    static constexpr qreal tightItemSpacing = 4;
    static constexpr qreal codePadding = 12;
    static constexpr qreal codeRadius = 8;
    static constexpr qreal quoteBarWidth = 3;
    static constexpr qreal quoteIndent = 12;
    static constexpr qreal quoteSpacing = 4;
    static constexpr qreal bulletGap = 8;
    static constexpr qreal checkboxSize = 14;
    static constexpr qreal ruleThickness = 1;
    static constexpr qreal tableLine = 0.5;
    static constexpr qreal cellPaddingX = 8;
    static constexpr qreal cellPaddingY = 4;

    // Own messages sit on the accent colour in both themes; others' on a grey that darkens.
    static MarkdownStyle forSide(bool isMe, bool dark = false);
    // The same from a palette of the caller's choosing.
    static MarkdownStyle forSide(bool isMe, const Palette &palette);

    // Paragraphs, list items, table bodies and list markers.
    QTextCharFormat text() const;
    // The same text as part of a block quote or a footnote.
    QTextCharFormat quoteText() const;
    QTextCharFormat footnoteText() const;
    QTextCharFormat heading(int level) const;
    // Inline code and code blocks share the text style; only inline code has a background,
    // code blocks sit on their rounded box.
    QTextCharFormat codeText() const;
    QTextCharFormat inlineCode() const;
    QTextCharFormat linkTo(const QString &href) const;
    QTextCharFormat footnoteReference() const;
};

} // namespace mivo
