import QtQuick
import QtQuick.Controls
import Mivo

// A voice note inside a bubble: the play/pause button, how far it has played, and the times.
Row {
    id: root
    objectName: "audioContent"

    property Session session
    property string url
    property bool isMe
    property color textColor

    spacing: Theme.spaceS

    AudioContentViewModel {
        id: vm
        session: root.session
        url: root.url
    }

    Icon {
        objectName: "voicePlay"
        Accessible.name: qsTr("playPause")
        anchors.verticalCenter: parent.verticalCenter
        name: vm.isPlaying ? "pause_circle_filled" : "play_circle_filled"
        size: 36
        color: root.isMe ? Theme.voiceOwnIcon : Theme.voiceOtherIcon

        TapHandler { onTapped: vm.toggle() }
        HoverHandler { cursorShape: Qt.PointingHandCursor }
    }

    Column {
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6

        ProgressBar {
            id: progress
            objectName: "voiceProgress"
            width: 140
            height: 4
            from: 0
            to: 1
            value: vm.progress
            background: Rectangle {
                implicitHeight: 4
                radius: Theme.radiusTiny
                color: root.isMe ? Theme.voiceOwnTrack : Theme.voiceOtherTrack
            }
            contentItem: Item {
                implicitHeight: 4
                Rectangle {
                    width: progress.visualPosition * parent.width
                    height: parent.height
                    radius: Theme.radiusTiny
                    color: root.isMe ? Theme.voiceOwnBar : Theme.voiceOtherBar
                }
            }
        }

        PlainLabel {
            objectName: "voiceTimes"
            text: vm.timesText
            color: root.textColor
            opacity: 0.7
            font.pixelSize: Theme.textCaption
        }
    }
}
