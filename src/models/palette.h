#pragma once

#include <QColor>
#include <QRgb>
#include <QtGlobal>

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

// The sizes Markdown text takes in a bubble, in logical pixels.
struct MarkdownMetrics
{
    qreal text = 15;
    qreal code = 13;
    qreal footnote = 13;
    // Headings of levels 1 to 6.
    std::array<qreal, 6> headings = {22, 20, 18, 16, 15, 14};
    qreal blockSpacing = 8;
    qreal tightItemSpacing = 4;
    qreal codePadding = 12;
    qreal codeRadius = 8;
    qreal quoteBarWidth = 3;
    qreal quoteIndent = 12;
    qreal quoteSpacing = 4;
    qreal bulletGap = 8;
    qreal checkboxSize = 14;
    qreal checkboxRadius = 2;
    qreal ruleThickness = 1;
    qreal tableLine = 0.5;
    qreal cellPaddingX = 8;
    qreal cellPaddingY = 4;
};

// Every size of text, corner and gap the screens draw with, in logical pixels; the same in
// both themes. A circle's corner is half its side and named nowhere.
struct Metrics
{
    // Text, smallest first.
    // The count on a tab's badge.
    qreal textTiny = 10;
    // Times, file sizes and counts beside other text.
    qreal textCaption = 11;
    // Second lines: previews, statuses, captions over fields.
    qreal textSmall = 12;
    // Form labels, options and links under a form.
    qreal textLabel = 13;
    // A file's name in its bubble.
    qreal textDetail = 14;
    // Message text and the rows of lists and menus.
    qreal textBody = 15;
    // Names in lists, the titles of cards.
    qreal textTitle = 16;
    // The conversation's name on the chat's bar.
    qreal textChatTitle = 17;
    // The title of a page.
    qreal textHeading = 18;
    qreal textLarge = 20;
    // A person's or a bot's name on their own page.
    qreal textDisplay = 22;
    // The product's name on the login screen.
    qreal textHero = 26;

    // Corners.
    // Thin bars.
    qreal radiusTiny = 2;
    // Outlined boxes and fields.
    qreal radiusSmall = 4;
    // Notices and the server choice.
    qreal radiusMedium = 6;
    // Pop-ups, drop targets and copyable values.
    qreal radiusLarge = 8;
    // Cards and pictures in the chat.
    qreal radiusCard = 12;
    // The rounded search wells over the lists.
    qreal radiusSearchField = 20;
    // The composer's text well.
    qreal radiusComposer = 24;
    // Message bubbles, and their bottom corner on the sender's side.
    qreal bubbleRadius = 16;
    qreal bubbleTailRadius = 4;

    // Avatars, by their radius.
    qreal avatarSmall = 16;
    qreal avatarMedium = 22;
    qreal avatarLarge = 40;
    qreal avatarHuge = 48;
    // The letter of an avatar without a picture, as a share of its radius.
    qreal avatarLetterShare = 0.8;

    // Gaps and paddings, smallest first.
    qreal spaceXxs = 2;
    qreal spaceXs = 4;
    qreal spaceS = 8;
    qreal spaceM = 12;
    qreal spaceL = 16;
    qreal spaceXl = 24;

    // The unread count over the tray icon (64 px): up to two digits, and "99+".
    qreal trayCount = 20;
    qreal trayCountLong = 14;

    MarkdownMetrics markdown;
};

// Every colour the application draws, one set for the light theme and one for the dark, and
// the sizes both share. The screens read it through Theme, the bubble, Markdown, avatar and
// tray code take it directly; nothing else names a colour or a size, so a designer changes
// one here and only here.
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

    static constexpr Metrics sizes{};

    static const Palette &light();
    static const Palette &dark();
    static const Palette &of(bool dark) { return dark ? Palette::dark() : light(); }
};

} // namespace mivo
