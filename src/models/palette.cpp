/*
 * Builds the light and dark colour sets, each in one function that fills a Palette member by
 * member, and hands them out as shared constants. Each set is made on the first request for it and
 * then reused. A member left out of a builder stays an invalid QColor, so a new colour has to be
 * set in both.
 */
#include "palette.h"

namespace mivo {

namespace {

// Takes the colour by value, so the caller's own colour keeps its alpha.
QColor withAlpha(QColor colour, qreal alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

// Values are written 0xAARRGGBB, and fromRgba keeps the alpha byte, whereas QColor's fromRgb would
// ignore it and make the translucent entries opaque.
Palette makeLight()
{
    Palette p;
    p.brand = QColor::fromRgba(0xFF1A1A2E);
    p.bar = QColor::fromRgba(0xFF1A1A2E);
    p.page = QColor::fromRgba(0xFFF2F3F5);
    p.card = QColor::fromRgba(0xFFFFFFFF);
    // Alpha 0x0F is 15 of 255, so this is black at about 6%, which darkens whatever lies beneath.
    p.cardBorder = QColor::fromRgba(0x0F000000);
    p.text = QColor::fromRgba(0xFF212121);
    p.subtle = QColor::fromRgba(0xFF757575);
    p.faint = QColor::fromRgba(0xFFBDBDBD);
    p.outline = QColor::fromRgba(0xFF9E9E9E);
    p.divider = QColor::fromRgba(0xFFE6E6E6);
    p.field = QColor::fromRgba(0xFFF0F0F0);
    p.failure = QColor::fromRgba(0xFFD32F2F);
    p.success = QColor::fromRgba(0xFF2E7D32);
    p.warning = QColor::fromRgba(0xFFFB8C00);
    p.online = QColor::fromRgba(0xFF4CAF50);
    p.bot = QColor::fromRgba(0xFFFFB300);
    p.onAccent = QColor::fromRgba(0xFFFFFFFF);
    p.onBarSubtle = QColor::fromRgba(0xCCFFFFFF);
    p.onBarOnline = QColor::fromRgba(0xFF69F0AE);
    p.ownBubble = QColor::fromRgba(0xFF1A73E8);
    p.otherBubble = QColor::fromRgba(0xFFF0F0F0);
    p.ownBubbleText = QColor::fromRgba(0xFFFFFFFF);
    p.otherBubbleText = QColor::fromRgba(0xFF1F1F1F);
    // 0xB3 is 179 of 255: white at about 70%, letting some of the bubble's blue through.
    p.ownBubbleFooter = QColor::fromRgba(0xB3FFFFFF);
    p.otherBubbleFooter = QColor::fromRgba(0xFF757575);
    p.readTick = QColor::fromRgba(0xFFB3E5FC);
    p.unreadTick = QColor::fromRgba(0xB3FFFFFF);
    p.senderName = QColor::fromRgba(0xFF546E7A);
    p.imagePlaceholder = QColor::fromRgbF(0, 0, 0, 0.06);
    // Derived from p.page, so it must come after that assignment; before it, the veil would be
    // built from an invalid colour.
    p.dropVeil = withAlpha(p.page, 0.85);
    p.toast = QColor::fromRgba(0xFF323232);
    p.viewer = QColor::fromRgba(0xFF000000);
    p.bannerBackground = QColor::fromRgba(0xFFFFF3E0);
    p.bannerText = QColor::fromRgba(0xFF8D5300);
    p.voiceOwnIcon = QColor::fromRgba(0xFFFFFFFF);
    p.voiceOwnBar = QColor::fromRgba(0xFFFFFFFF);
    p.voiceOwnTrack = QColor::fromRgba(0x4DFFFFFF);
    p.voiceOtherIcon = QColor::fromRgba(0xFF212121);
    p.voiceOtherBar = QColor::fromRgba(0xFF1A73E8);
    p.voiceOtherTrack = QColor::fromRgba(0x1F000000);
    p.recordingDot = QColor::fromRgba(0xFFE53935);
    // Filled by position, in the order MarkdownColours declares: primary, secondary, link, inline
    // code background, code block background, quote bar. Reordering that struct would silently
    // swap colours here.
    p.ownMarkdown = {QColor::fromRgba(0xFFFFFFFF), QColor::fromRgba(0xB3FFFFFF),
                     QColor::fromRgba(0xFFBBDEFB), QColor::fromRgba(0xFF1565C0),
                     QColor::fromRgba(0xFF1565C0), QColor::fromRgba(0x8AFFFFFF)};
    p.otherMarkdown = {QColor::fromRgba(0xDE000000), QColor::fromRgba(0x8A000000),
                       QColor::fromRgba(0xFF1A73E8), QColor::fromRgba(0xFFE8E8E8),
                       QColor::fromRgba(0xFFE0E0E0), QColor::fromRgba(0xFF9E9E9E)};
    return p;
}

Palette makeDark()
{
    Palette p;
    p.brand = QColor::fromRgba(0xFF9FA8DA);
    p.bar = QColor::fromRgba(0xFF262A3D);
    p.page = QColor::fromRgba(0xFF121316);
    p.card = QColor::fromRgba(0xFF1C1E22);
    // The light theme's border is translucent black; here it is white at 31 of 255, about 12%, to
    // stand out against a dark card.
    p.cardBorder = QColor::fromRgba(0x1FFFFFFF);
    p.text = QColor::fromRgba(0xFFE6E6E6);
    p.subtle = QColor::fromRgba(0xFF9E9E9E);
    p.faint = QColor::fromRgba(0xFF5F6368);
    p.outline = QColor::fromRgba(0xFF6E7278);
    p.divider = QColor::fromRgba(0xFF2E3137);
    p.field = QColor::fromRgba(0xFF2A2D33);
    p.failure = QColor::fromRgba(0xFFEF5350);
    p.success = QColor::fromRgba(0xFF66BB6A);
    p.warning = QColor::fromRgba(0xFFFB8C00);
    p.online = QColor::fromRgba(0xFF4CAF50);
    p.bot = QColor::fromRgba(0xFFFFB300);
    p.onAccent = QColor::fromRgba(0xFFFFFFFF);
    p.onBarSubtle = QColor::fromRgba(0xCCFFFFFF);
    p.onBarOnline = QColor::fromRgba(0xFF69F0AE);
    p.ownBubble = QColor::fromRgba(0xFF1A73E8);
    p.otherBubble = QColor::fromRgba(0xFF2F333A);
    p.ownBubbleText = QColor::fromRgba(0xFFFFFFFF);
    p.otherBubbleText = QColor::fromRgba(0xFFECECEC);
    p.ownBubbleFooter = QColor::fromRgba(0xB3FFFFFF);
    p.otherBubbleFooter = QColor::fromRgba(0xFF9E9E9E);
    p.readTick = QColor::fromRgba(0xFFB3E5FC);
    p.unreadTick = QColor::fromRgba(0xB3FFFFFF);
    p.senderName = QColor::fromRgba(0xFF90A4AE);
    p.imagePlaceholder = QColor::fromRgbF(0, 0, 0, 0.06);
    p.dropVeil = withAlpha(p.page, 0.85);
    p.toast = QColor::fromRgba(0xFF323232);
    p.viewer = QColor::fromRgba(0xFF000000);
    p.bannerBackground = QColor::fromRgba(0xFF3A2E1A);
    p.bannerText = QColor::fromRgba(0xFFFFCC80);
    p.voiceOwnIcon = QColor::fromRgba(0xFFFFFFFF);
    p.voiceOwnBar = QColor::fromRgba(0xFFFFFFFF);
    p.voiceOwnTrack = QColor::fromRgba(0x4DFFFFFF);
    p.voiceOtherIcon = QColor::fromRgba(0xFFE0E0E0);
    p.voiceOtherBar = QColor::fromRgba(0xFF1A73E8);
    p.voiceOtherTrack = QColor::fromRgba(0x33FFFFFF);
    p.recordingDot = QColor::fromRgba(0xFFE53935);
    // Own bubbles have the same blue in both themes, so their Markdown colours are taken from the
    // light set, and a change there reaches this theme too. Only otherMarkdown needs dark values
    // of its own.
    p.ownMarkdown = makeLight().ownMarkdown;
    p.otherMarkdown = {QColor::fromRgba(0xDEFFFFFF), QColor::fromRgba(0x99FFFFFF),
                       QColor::fromRgba(0xFF8AB4F8), QColor::fromRgba(0xFF3C4048),
                       QColor::fromRgba(0xFF24272E), QColor::fromRgba(0xFF757575)};
    return p;
}

} // namespace

const Palette &Palette::light()
{
    // Initialised once, even when threads race for the first call, so callers may hold the
    // reference without copying the palette.
    static const Palette palette = makeLight();
    return palette;
}

const Palette &Palette::dark()
{
    static const Palette palette = makeDark();
    return palette;
}

} // namespace mivo
