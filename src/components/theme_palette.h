#pragma once

#include "palette.h"

#include <QColor>
#include <QObject>
#include <QQmlEngine>

namespace mivo {

// The palette as QML sees it: the colours of the light or the dark theme, whichever `dark`
// picks. Theme.qml is one of these, bound to the application's appearance.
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

public:
    using QObject::QObject;

    bool dark() const { return m_dark; }
    void setDark(bool dark)
    {
        if (dark == m_dark)
            return;
        m_dark = dark;
        Q_EMIT darkChanged();
    }
    const Palette &colours() const { return Palette::of(m_dark); }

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
    QColor onBarSubtle() const { return colours().onBarSubtle; }
    QColor onBarOnline() const { return colours().onBarOnline; }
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
    QColor dropVeil() const { return colours().dropVeil; }
    QColor toast() const { return colours().toast; }
    QColor viewer() const { return colours().viewer; }
    QColor bannerBackground() const { return colours().bannerBackground; }
    QColor bannerText() const { return colours().bannerText; }
    QColor voiceOwnIcon() const { return colours().voiceOwnIcon; }
    QColor voiceOwnBar() const { return colours().voiceOwnBar; }
    QColor voiceOwnTrack() const { return colours().voiceOwnTrack; }
    QColor voiceOtherIcon() const { return colours().voiceOtherIcon; }
    QColor voiceOtherBar() const { return colours().voiceOtherBar; }
    QColor voiceOtherTrack() const { return colours().voiceOtherTrack; }
    QColor recordingDot() const { return colours().recordingDot; }

Q_SIGNALS:
    void darkChanged();

private:
    bool m_dark = false;
};

} // namespace mivo
