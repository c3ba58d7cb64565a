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
    padding: 12
    leftPadding: 16
    rightPadding: 16
    closePolicy: Popup.CloseOnPressOutside
    background: Rectangle {
        radius: 6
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
