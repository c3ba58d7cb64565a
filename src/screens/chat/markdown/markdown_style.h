#pragma once

#include "palette.h"

#include <QColor>
#include <QTextCharFormat>

namespace mivo {

// How Markdown looks in a bubble: the colours of one side (own messages on the blue bubble,
// others' on the light grey one) and the sizes both share, in logical pixels, all taken from
// the palette. The engine asks it for formats and never picks a colour or size itself.
struct MarkdownStyle
{
    QColor primary;
    QColor secondary;
    QColor link;
    QColor inlineCodeBackground;
    QColor codeBlockBackground;
    QColor quoteBar;

    // The sizes are the palette's, the same on both sides.
    static constexpr const MarkdownMetrics &sizes = Palette::sizes.markdown;
    static constexpr qreal textSize = sizes.text;
    static constexpr qreal codeSize = sizes.code;
    static constexpr qreal footnoteSize = sizes.footnote;
    static constexpr qreal blockSpacing = sizes.blockSpacing;
    static constexpr qreal tightItemSpacing = sizes.tightItemSpacing;
    static constexpr qreal codePadding = sizes.codePadding;
    static constexpr qreal codeRadius = sizes.codeRadius;
    static constexpr qreal quoteBarWidth = sizes.quoteBarWidth;
    static constexpr qreal quoteIndent = sizes.quoteIndent;
    static constexpr qreal quoteSpacing = sizes.quoteSpacing;
    static constexpr qreal bulletGap = sizes.bulletGap;
    static constexpr qreal checkboxSize = sizes.checkboxSize;
    static constexpr qreal checkboxRadius = sizes.checkboxRadius;
    static constexpr qreal ruleThickness = sizes.ruleThickness;
    static constexpr qreal tableLine = sizes.tableLine;
    static constexpr qreal cellPaddingX = sizes.cellPaddingX;
    static constexpr qreal cellPaddingY = sizes.cellPaddingY;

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
