import QtQuick

// The amber disc with a robot that marks a bot's avatar, at its lower right corner.
Rectangle {
    objectName: "botMark"
    property real size: 18

    width: size
    height: size
    radius: size / 2
    color: Theme.bot
    border.color: Theme.card
    border.width: 1.5
    anchors.right: parent.right
    anchors.bottom: parent.bottom
    Icon { anchors.centerIn: parent; name: "smart_toy"; size: parent.size * 2 / 3; color: Theme.onAccent }
}
