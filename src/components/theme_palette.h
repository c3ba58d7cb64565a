/*
 * Exposes the palette to QML as properties, of which only dark can be written. A colour read goes
 * through its getter to colours(), which picks the theme by the flag at that moment; no colour is
 * stored here. setDark is therefore the single switch: it changes the flag and raises darkChanged,
 * the notify signal all the colour properties share, and bindings read their colours again. Sizes
 * come straight from Palette::sizes and are declared constant, so they take no part in a switch. A
 * new entry needs a member in Palette, a getter and a property line.
 */
#pragma once

#include "palette.h"

#include <QColor>
#include <QObject>
#include <QQmlEngine>

namespace mivo {

// The palette as QML sees it: the colours of the light or the dark theme, whichever `dark`
// picks, and the sizes both share. Theme.qml is one of these, bound to the application's
// appearance.
class ThemePalette : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)
    Q_PROPERTY(QColor brand READ brand NOTIFY darkChanged)
    Q_PROPERTY(QColor bar READ bar NOTIFY darkChanged)
    Q_PROPERTY(QColor page READ page NOTIFY darkChanged)
    Q_PROPERTY(QColor card READ card NOTIFY darkChanged)
    Q_PROPERTY(QColor cardBorder READ cardBorder NOTIFY darkChanged)
    Q_PROPERTY(QColor text READ text NOTIFY darkChanged)
    Q_PROPERTY(QColor subtle READ subtle NOTIFY darkChanged)
    Q_PROPERTY(QColor faint READ faint NOTIFY darkChanged)
    Q_PROPERTY(QColor outline READ outline NOTIFY darkChanged)
    Q_PROPERTY(QColor divider READ divider NOTIFY darkChanged)
    Q_PROPERTY(QColor field READ field NOTIFY darkChanged)
    Q_PROPERTY(QColor failure READ failure NOTIFY darkChanged)
    Q_PROPERTY(QColor success READ success NOTIFY darkChanged)
    Q_PROPERTY(QColor warning READ warning NOTIFY darkChanged)
    Q_PROPERTY(QColor online READ online NOTIFY darkChanged)
    Q_PROPERTY(QColor bot READ bot NOTIFY darkChanged)
    Q_PROPERTY(QColor onAccent READ onAccent NOTIFY darkChanged)
    Q_PROPERTY(QColor onBarSubtle READ onBarSubtle NOTIFY darkChanged)
    Q_PROPERTY(QColor onBarOnline READ onBarOnline NOTIFY darkChanged)
    Q_PROPERTY(QColor ownBubble READ ownBubble NOTIFY darkChanged)
    Q_PROPERTY(QColor otherBubble READ otherBubble NOTIFY darkChanged)
    Q_PROPERTY(QColor ownBubbleText READ ownBubbleText NOTIFY darkChanged)
    Q_PROPERTY(QColor otherBubbleText READ otherBubbleText NOTIFY darkChanged)
    Q_PROPERTY(QColor ownBubbleFooter READ ownBubbleFooter NOTIFY darkChanged)
    Q_PROPERTY(QColor otherBubbleFooter READ otherBubbleFooter NOTIFY darkChanged)
    Q_PROPERTY(QColor readTick READ readTick NOTIFY darkChanged)
    Q_PROPERTY(QColor unreadTick READ unreadTick NOTIFY darkChanged)
    Q_PROPERTY(QColor senderName READ senderName NOTIFY darkChanged)
    Q_PROPERTY(QColor imagePlaceholder READ imagePlaceholder NOTIFY darkChanged)
    Q_PROPERTY(QColor dropVeil READ dropVeil NOTIFY darkChanged)
    Q_PROPERTY(QColor toast READ toast NOTIFY darkChanged)
    Q_PROPERTY(QColor viewer READ viewer NOTIFY darkChanged)
    Q_PROPERTY(QColor bannerBackground READ bannerBackground NOTIFY darkChanged)
    Q_PROPERTY(QColor bannerText READ bannerText NOTIFY darkChanged)
    Q_PROPERTY(QColor voiceOwnIcon READ voiceOwnIcon NOTIFY darkChanged)
    Q_PROPERTY(QColor voiceOwnBar READ voiceOwnBar NOTIFY darkChanged)
    Q_PROPERTY(QColor voiceOwnTrack READ voiceOwnTrack NOTIFY darkChanged)
    Q_PROPERTY(QColor voiceOtherIcon READ voiceOtherIcon NOTIFY darkChanged)
    Q_PROPERTY(QColor voiceOtherBar READ voiceOtherBar NOTIFY darkChanged)
    Q_PROPERTY(QColor voiceOtherTrack READ voiceOtherTrack NOTIFY darkChanged)
    Q_PROPERTY(QColor recordingDot READ recordingDot NOTIFY darkChanged)
    // Sizes, the same in both themes.
    Q_PROPERTY(qreal textTiny READ textTiny CONSTANT)
    Q_PROPERTY(qreal textCaption READ textCaption CONSTANT)
    Q_PROPERTY(qreal textSmall READ textSmall CONSTANT)
    Q_PROPERTY(qreal textLabel READ textLabel CONSTANT)
    Q_PROPERTY(qreal textDetail READ textDetail CONSTANT)
    Q_PROPERTY(qreal textBody READ textBody CONSTANT)
    Q_PROPERTY(qreal textTitle READ textTitle CONSTANT)
    Q_PROPERTY(qreal textChatTitle READ textChatTitle CONSTANT)
    Q_PROPERTY(qreal textHeading READ textHeading CONSTANT)
    Q_PROPERTY(qreal textLarge READ textLarge CONSTANT)
    Q_PROPERTY(qreal textDisplay READ textDisplay CONSTANT)
    Q_PROPERTY(qreal textHero READ textHero CONSTANT)
    Q_PROPERTY(qreal radiusTiny READ radiusTiny CONSTANT)
    Q_PROPERTY(qreal radiusSmall READ radiusSmall CONSTANT)
    Q_PROPERTY(qreal radiusMedium READ radiusMedium CONSTANT)
    Q_PROPERTY(qreal radiusLarge READ radiusLarge CONSTANT)
    Q_PROPERTY(qreal radiusCard READ radiusCard CONSTANT)
    Q_PROPERTY(qreal radiusSearchField READ radiusSearchField CONSTANT)
    Q_PROPERTY(qreal radiusComposer READ radiusComposer CONSTANT)
    Q_PROPERTY(qreal bubbleRadius READ bubbleRadius CONSTANT)
    Q_PROPERTY(qreal bubbleTailRadius READ bubbleTailRadius CONSTANT)
    Q_PROPERTY(qreal avatarSmall READ avatarSmall CONSTANT)
    Q_PROPERTY(qreal avatarMedium READ avatarMedium CONSTANT)
    Q_PROPERTY(qreal avatarLarge READ avatarLarge CONSTANT)
    Q_PROPERTY(qreal avatarHuge READ avatarHuge CONSTANT)
    Q_PROPERTY(qreal avatarLetterShare READ avatarLetterShare CONSTANT)
    Q_PROPERTY(qreal spaceXxs READ spaceXxs CONSTANT)
    Q_PROPERTY(qreal spaceXs READ spaceXs CONSTANT)
    Q_PROPERTY(qreal spaceS READ spaceS CONSTANT)
    Q_PROPERTY(qreal spaceM READ spaceM CONSTANT)
    Q_PROPERTY(qreal spaceL READ spaceL CONSTANT)
    Q_PROPERTY(qreal spaceXl READ spaceXl CONSTANT)

public:
    using QObject::QObject;

    bool dark() const { return m_dark; }
    // Writing the value already held does nothing: setDark(true) on a dark palette raises no
    // signal, which spares every colour binding a pointless re-evaluation.
    void setDark(bool dark)
    {
        if (dark == m_dark)
            return;
        // Stored before the signal, because directly connected handlers and bindings run inside
        // the emit and call the getters there; the other way round they would fetch the colours of
        // the old theme.
        m_dark = dark;
        Q_EMIT darkChanged();
    }
    // The one place where the flag selects a theme; the colour getters all rely on it. It returns
    // a reference, so what Palette::of hands back has to outlive the call.
    const Palette &colours() const { return Palette::of(m_dark); }

    // The colour getters return a QColor by value, made from the palette member of the same name.
    // A colour kept in C++ therefore stays as it was after a switch: brand() read while dark is
    // false comes from Palette::of(false), and only a new call after setDark(true) gives the one
    // from Palette::of(true). The getter's name must match the READ name of its property, or the
    // generated meta-object code does not compile.
    QColor brand() const { return colours().brand; }
    QColor bar() const { return colours().bar; }
    QColor page() const { return colours().page; }
    QColor card() const { return colours().card; }
    QColor cardBorder() const { return colours().cardBorder; }
    QColor text() const { return colours().text; }
    QColor subtle() const { return colours().subtle; }
    QColor faint() const { return colours().faint; }
    QColor outline() const { return colours().outline; }
    QColor divider() const { return colours().divider; }
    QColor field() const { return colours().field; }
    QColor failure() const { return colours().failure; }
    QColor success() const { return colours().success; }
    QColor warning() const { return colours().warning; }
    QColor online() const { return colours().online; }
    QColor bot() const { return colours().bot; }
    QColor onAccent() const { return colours().onAccent; }
    // This and onBarOnline are palette entries of their own, not worked out from subtle and
    // online; changing those leaves these two as they are.
    QColor onBarSubtle() const { return colours().onBarSubtle; }
    QColor onBarOnline() const { return colours().onBarOnline; }
    // Bubble colours come in own and other pairs. Nothing here knows whose message is being drawn,
    // so the caller has to choose the side, and to choose it alike for bubble, text and footer.
    QColor ownBubble() const { return colours().ownBubble; }
    QColor otherBubble() const { return colours().otherBubble; }
    QColor ownBubbleText() const { return colours().ownBubbleText; }
    QColor otherBubbleText() const { return colours().otherBubbleText; }
    QColor ownBubbleFooter() const { return colours().ownBubbleFooter; }
    QColor otherBubbleFooter() const { return colours().otherBubbleFooter; }
    QColor readTick() const { return colours().readTick; }
    QColor unreadTick() const { return colours().unreadTick; }
    QColor senderName() const { return colours().senderName; }
    QColor imagePlaceholder() const { return colours().imagePlaceholder; }
    // No alpha is applied here; the colour goes out just as it converts from the palette entry.
    QColor dropVeil() const { return colours().dropVeil; }
    QColor toast() const { return colours().toast; }
    QColor viewer() const { return colours().viewer; }
    QColor bannerBackground() const { return colours().bannerBackground; }
    QColor bannerText() const { return colours().bannerText; }
    // Six separate entries, three for each side; none of them falls back to a bubble colour when
    // the palette changes.
    QColor voiceOwnIcon() const { return colours().voiceOwnIcon; }
    QColor voiceOwnBar() const { return colours().voiceOwnBar; }
    QColor voiceOwnTrack() const { return colours().voiceOwnTrack; }
    QColor voiceOtherIcon() const { return colours().voiceOtherIcon; }
    QColor voiceOtherBar() const { return colours().voiceOtherBar; }
    QColor voiceOtherTrack() const { return colours().voiceOtherTrack; }
    QColor recordingDot() const { return colours().recordingDot; }

    // The size getters are static because they depend on no theme, so C++ can call them without an
    // object; the properties still work, since a static method may be called through an instance.
    // CONSTANT promises QML that the value stays the same for the object's lifetime, and bindings
    // do not watch it. A size that is to vary at run time needs a NOTIFY signal in place of
    // CONSTANT and a getter that reads the changing state.
    static qreal textTiny() { return Palette::sizes.textTiny; }
    static qreal textCaption() { return Palette::sizes.textCaption; }
    static qreal textSmall() { return Palette::sizes.textSmall; }
    static qreal textLabel() { return Palette::sizes.textLabel; }
    static qreal textDetail() { return Palette::sizes.textDetail; }
    static qreal textBody() { return Palette::sizes.textBody; }
    static qreal textTitle() { return Palette::sizes.textTitle; }
    static qreal textChatTitle() { return Palette::sizes.textChatTitle; }
    static qreal textHeading() { return Palette::sizes.textHeading; }
    static qreal textLarge() { return Palette::sizes.textLarge; }
    static qreal textDisplay() { return Palette::sizes.textDisplay; }
    static qreal textHero() { return Palette::sizes.textHero; }
    // Radii are handed out as they stand; nothing here limits them to half the height of the item
    // that uses them.
    static qreal radiusTiny() { return Palette::sizes.radiusTiny; }
    static qreal radiusSmall() { return Palette::sizes.radiusSmall; }
    static qreal radiusMedium() { return Palette::sizes.radiusMedium; }
    static qreal radiusLarge() { return Palette::sizes.radiusLarge; }
    static qreal radiusCard() { return Palette::sizes.radiusCard; }
    static qreal radiusSearchField() { return Palette::sizes.radiusSearchField; }
    static qreal radiusComposer() { return Palette::sizes.radiusComposer; }
    // The two bubble radii are independent entries: changing one does not scale the other.
    static qreal bubbleRadius() { return Palette::sizes.bubbleRadius; }
    static qreal bubbleTailRadius() { return Palette::sizes.bubbleTailRadius; }
    static qreal avatarSmall() { return Palette::sizes.avatarSmall; }
    static qreal avatarMedium() { return Palette::sizes.avatarMedium; }
    static qreal avatarLarge() { return Palette::sizes.avatarLarge; }
    static qreal avatarHuge() { return Palette::sizes.avatarHuge; }
    // Passed on unchanged like the sizes around it; it is not multiplied by an avatar size here.
    static qreal avatarLetterShare() { return Palette::sizes.avatarLetterShare; }
    // Nothing checks that the steps grow from spaceXxs to spaceXl; that order rests on the values
    // in Palette.
    static qreal spaceXxs() { return Palette::sizes.spaceXxs; }
    static qreal spaceXs() { return Palette::sizes.spaceXs; }
    static qreal spaceS() { return Palette::sizes.spaceS; }
    static qreal spaceM() { return Palette::sizes.spaceM; }
    static qreal spaceL() { return Palette::sizes.spaceL; }
    static qreal spaceXl() { return Palette::sizes.spaceXl; }

Q_SIGNALS:
    // Carries no value, so a handler reads dark or the colours it needs. It is raised once for a
    // whole switch, also for colours that happen to be equal in both themes.
    void darkChanged();

private:
    // Light until something sets dark; a first setDark(false) therefore raises no signal.
    bool m_dark = false;
};

} // namespace mivo
