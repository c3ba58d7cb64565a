pragma Singleton
import QtQuick
import Mivo

// Every colour the screens draw, in the light and the dark theme. Which one applies is decided
// by the application (the user's choice, or the desktop's).
QtObject {
    // Light where there is no application around (a component drawn on its own).
    readonly property bool dark: MivoApp?.appearance?.dark ?? false

    // Accent for text, icons and controls on the page.
    readonly property color brand: dark ? "#9FA8DA" : "#1A1A2E"
    // Bars and buttons that carry white text.
    readonly property color bar: dark ? "#262A3D" : "#1A1A2E"
    readonly property color page: dark ? "#121316" : "#F2F3F5"
    readonly property color card: dark ? "#1C1E22" : "#FFFFFF"
    readonly property color cardBorder: dark ? "#1FFFFFFF" : "#0F000000"
    readonly property color text: dark ? "#E6E6E6" : "#212121"
    readonly property color subtle: dark ? "#9E9E9E" : "#757575"
    readonly property color faint: dark ? "#5F6368" : "#BDBDBD"
    readonly property color outline: dark ? "#6E7278" : "#9E9E9E"
    readonly property color divider: dark ? "#2E3137" : "#E6E6E6"
    // Search fields and other inset wells.
    readonly property color field: dark ? "#2A2D33" : "#F0F0F0"
    readonly property color failure: dark ? "#EF5350" : "#D32F2F"
    readonly property color success: dark ? "#66BB6A" : "#2E7D32"
    readonly property color warning: "#FB8C00"
    readonly property color online: "#4CAF50"
    readonly property color bot: "#FFB300"
    // Text and icons drawn on the bar, the failure red and own bubbles.
    readonly property color onAccent: "white"
    readonly property color onBarSubtle: "#CCFFFFFF"
    readonly property color onBarOnline: "#69F0AE"
    readonly property color ownBubble: "#1A73E8"
    readonly property color otherBubble: dark ? "#2F333A" : "#F0F0F0"
    readonly property color senderName: dark ? "#90A4AE" : "#546E7A"
    readonly property color toast: "#323232"
    readonly property color viewer: "black"
    readonly property color bannerBackground: dark ? "#3A2E1A" : "#FFF3E0"
    readonly property color bannerText: dark ? "#FFCC80" : "#8D5300"
    // Voice notes: the play button and the progress bar, on own and on others' bubbles.
    readonly property color voiceOwnIcon: "white"
    readonly property color voiceOwnBar: "white"
    readonly property color voiceOwnTrack: "#4DFFFFFF"
    readonly property color voiceOtherIcon: dark ? "#E0E0E0" : "#212121"
    readonly property color voiceOtherBar: "#1A73E8"
    readonly property color voiceOtherTrack: dark ? "#33FFFFFF" : "#1F000000"
    readonly property color recordingDot: "#E53935"
}
