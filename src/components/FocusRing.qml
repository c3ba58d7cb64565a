import QtQuick
import Mivo

// The ring around the control that Tab moved the keyboard to; a mouse click shows none. Placed
// as a child of the control it marks.
Rectangle {
    property Item control: parent
    // Round buttons get a round ring.
    property bool round: false

    anchors.fill: control
    anchors.margins: round ? -2 : 1
    z: 100
    radius: round ? width / 2 : Theme.radiusSmall
    color: "transparent"
    border.width: 2
    border.color: Theme.dark ? Theme.ownBubble : Theme.brand
    visible: control !== null && control.visualFocus === true
}
