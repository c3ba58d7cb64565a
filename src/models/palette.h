#pragma once

#include <QColor>
#include <QRgb>

#include <array>

namespace mivo {

// The colours Markdown text takes on one side of the conversation.
struct MarkdownColours
{
    QColor primary;
    QColor secondary;
    QColor link;
    QColor inlineCodeBackground;
    QColor codeBlockBackground;
    QColor quoteBar;
};

// Every colour the application draws, one set for the light theme and one for the dark. The
// screens read it through Theme, the bubble, Markdown, avatar and tray code take it directly;
// nothing else names a colour, so a designer changes a colour here and only here.
struct Palette
{
    // Accent for text, icons and controls on the page.
    QColor brand;
    // Bars and buttons that carry white text.
    QColor bar;
    QColor page;
    QColor card;
    QColor cardBorder;
    QColor text;
    QColor subtle;
    QColor faint;
    QColor outline;
    QColor divider;
    // Search fields and other inset wells.
    QColor field;
    QColor failure;
    QColor success;
    QColor warning;
    QColor online;
    QColor bot;
    // Text and icons drawn on the bar, the failure red and own bubbles.
    QColor onAccent;
    QColor onBarSubtle;
    QColor onBarOnline;
    // Bubbles: own ones on the accent blue in both themes, others' on a grey that darkens.
    QColor ownBubble;
    QColor otherBubble;
    QColor ownBubbleText;
    QColor otherBubbleText;
    // The time and ticks under the text.
    QColor ownBubbleFooter;
    QColor otherBubbleFooter;
    QColor readTick;
    QColor unreadTick;
    QColor senderName;
    // Behind a picture that is still loading.
    QColor imagePlaceholder;
    // Over a chat while files are dragged onto it: the page, see-through.
    QColor dropVeil;
    QColor toast;
    QColor viewer;
    QColor bannerBackground;
    QColor bannerText;
    // Voice notes: the play button and the progress bar, on own and on others' bubbles.
    QColor voiceOwnIcon;
    QColor voiceOwnBar;
    QColor voiceOwnTrack;
    QColor voiceOtherIcon;
    QColor voiceOtherBar;
    QColor voiceOtherTrack;
    QColor recordingDot;
    // Markdown on own bubbles and on others'.
    MarkdownColours ownMarkdown;
    MarkdownColours otherMarkdown;

    // An avatar without a picture takes one of these, picked by the name; the same in both
    // themes, so a person keeps their colour.
    static constexpr std::array<QRgb, 10> avatarColours = {
        0xFF1ABC9C, 0xFF2ECC71, 0xFF3498DB, 0xFF9B59B6, 0xFFE67E22,
        0xFFE74C3C, 0xFF34495E, 0xFF16A085, 0xFF27AE60, 0xFF2980B9};

    static const Palette &light();
    static const Palette &dark();
    static const Palette &of(bool dark) { return dark ? Palette::dark() : light(); }
};

} // namespace mivo
