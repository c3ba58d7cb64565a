import QtQuick
import QtQuick.Controls
import Mivo

// A file message: the icon for its kind, its name and "Tap to open". A tap fetches it and
// hands it to the system.
Item {
    id: content
    objectName: "fileContent"

    required property string mediaUrl
    required property string mediaName
    required property string mediaMime
    property var session
    property color textColor: Theme.text
    property real maxWidth: 240

    signal openFailed(string reason)

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    FileContentViewModel {
        id: vm
        files: content.session ? content.session.files : null
        mediaUrl: content.mediaUrl
        mediaName: content.mediaName
        mediaMime: content.mediaMime
        onOpenFailed: reason => content.openFailed(reason)
    }

    Row {
        id: row
        spacing: 10

        Icon {
            objectName: "fileIcon"
            name: vm.iconName
            size: 32
            color: content.textColor
            opacity: 0.8
            anchors.verticalCenter: parent.verticalCenter
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            PlainLabel {
                objectName: "fileName"
                text: vm.displayName
                color: content.textColor
                font.pixelSize: Theme.textDetail
                font.weight: Font.Medium
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                width: Math.min(implicitWidth, content.maxWidth - 42)
            }
            PlainLabel {
                text: vm.isOpening ? "…" : qsTr("tapToOpen")
                color: content.textColor
                opacity: 0.6
                font.pixelSize: Theme.textCaption
            }
        }
    }

    TapHandler {
        onTapped: vm.open()
    }
}
