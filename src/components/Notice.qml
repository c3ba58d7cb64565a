import QtQuick
import QtQuick.Controls

// A transient notice at the bottom of the window.
Popup {
    id: notice

    property alias text: label.text

    function show(message) {
        label.text = message
        open()
        timer.restart()
    }

    x: (parent.width - width) / 2
    y: parent.height - height - 72
    padding: Theme.spaceM
    leftPadding: Theme.spaceL
    rightPadding: Theme.spaceL
    closePolicy: Popup.CloseOnPressOutside
    background: Rectangle {
        radius: Theme.radiusMedium
        color: Theme.toast
    }

    PlainLabel {
        id: label
        objectName: "noticeText"
        color: Theme.onAccent
    }

    Timer {
        id: timer
        interval: 2500
        onTriggered: notice.close()
    }
}
