/*
 * Turns one palette's Markdown colours and sizes into Qt text formats. forSide() copies one side's
 * colours into the struct, so side and theme are settled when the style is made, and the format
 * methods combine them with the shared constant sizes. Formats for text and code set a pixel size;
 * those for links and footnote references leave it out, so merging one over other text keeps that
 * text's size.
 */
#include "markdown_style.h"

#include <QFont>

#include <array>

namespace mivo {

namespace {

// The size goes in as a raw property because QTextCharFormat has a setter for point sizes only.
QTextCharFormat sized(const QColor &color, qreal pixelSize)
{
    QTextCharFormat format;
    format.setForeground(color);
    format.setProperty(QTextFormat::FontPixelSize, pixelSize);
    return format;
}

// The two largest headings are bold, the others demi-bold; their sizes are the palette's.
constexpr std::array<int, 6> headingWeights{QFont::Bold,     QFont::Bold,     QFont::DemiBold,
                                            QFont::DemiBold, QFont::DemiBold, QFont::DemiBold};

} // namespace

MarkdownStyle MarkdownStyle::forSide(bool isMe, bool dark)
{
    return forSide(isMe, Palette::of(dark));
}

MarkdownStyle MarkdownStyle::forSide(bool isMe, const Palette &palette)
{
    const MarkdownColours &colours = isMe ? palette.ownMarkdown : palette.otherMarkdown;
    // Filled by position, so the order must match the fields in the header; they are all QColor,
    // and a swapped pair would still compile.
    return {colours.primary,
            colours.secondary,
            colours.link,
            colours.inlineCodeBackground,
            colours.codeBlockBackground,
            colours.quoteBar};
}

QTextCharFormat MarkdownStyle::text() const
{
    return sized(primary, textSize);
}

QTextCharFormat MarkdownStyle::quoteText() const
{
    return sized(secondary, textSize);
}

QTextCharFormat MarkdownStyle::footnoteText() const
{
    return sized(secondary, footnoteSize);
}

QTextCharFormat MarkdownStyle::heading(int level) const
{
    // Levels outside 1 to 6 are clamped: 0 gives index 0, 3 gives 2, 9 gives 5.
    const auto index = size_t(qBound(1, level, 6) - 1);
    QTextCharFormat format = sized(primary, sizes.headings.at(index));
    format.setFontWeight(headingWeights.at(index));
    return format;
}

QTextCharFormat MarkdownStyle::codeText() const
{
    QTextCharFormat format = sized(primary, codeSize);
    format.setFontFamilies(QStringList{QStringLiteral("monospace")});
    // The hint steers font matching when no family of that name is found.
    format.setFontStyleHint(QFont::Monospace);
    format.setFontFixedPitch(true);
    return format;
}

QTextCharFormat MarkdownStyle::inlineCode() const
{
    QTextCharFormat format = codeText();
    format.setBackground(inlineCodeBackground);
    return format;
}

QTextCharFormat MarkdownStyle::linkTo(const QString &href) const
{
    QTextCharFormat format;
    format.setForeground(link);
    format.setFontUnderline(true);
    format.setUnderlineColor(link);
    format.setAnchor(true);
    format.setAnchorHref(href);
    return format;
}

QTextCharFormat MarkdownStyle::footnoteReference() const
{
    QTextCharFormat format;
    format.setForeground(link);
    format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    return format;
}

} // namespace mivo
