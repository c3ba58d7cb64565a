pragma Singleton
import QtQuick

QtObject {
    readonly property color brand: "#1A1A2E"
    readonly property color page: "#F2F3F5"
    readonly property color card: "#FFFFFF"
    readonly property color subtle: "#757575"
    readonly property color divider: "#E6E6E6"
    readonly property color failure: "#D32F2F"
    // Text and icons drawn on the brand, the failure red and own bubbles.
    readonly property color onAccent: "white"
    readonly property color ownBubble: "#1A73E8"
    readonly property color otherBubble: "#F0F0F0"
    // Voice notes: the play button and the progress bar, on own and on others' bubbles.
    readonly property color voiceOwnIcon: "white"
    readonly property color voiceOwnBar: "white"
    readonly property color voiceOwnTrack: "#4DFFFFFF"
    readonly property color voiceOtherIcon: "#212121"
    readonly property color voiceOtherBar: "#1A73E8"
    readonly property color voiceOtherTrack: "#1F000000"
    readonly property color recordingDot: "#E53935"
}
