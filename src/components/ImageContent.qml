import QtQuick
import QtQuick.Controls
import Mivo

// A picture message: fitted within 240 x 240 with rounded corners; a box with progress while
// it loads, a broken-picture box when it cannot be loaded. A tap asks for the full view.
Item {
    id: content
    objectName: "imageContent"

    required property string mediaUrl
    // The bubble's colour, which rounds the picture's corners off.
    property color backdrop: Theme.card
    property color textColor: Theme.text

    signal opened(string url)

    readonly property bool hasAddress: mediaUrl !== ""
    readonly property int maxSide: 240
    readonly property int cornerRadius: 12

    implicitWidth: !hasAddress ? unavailable.implicitWidth
                   : picture.status === Image.Ready ? picture.implicitWidth
                   : 160
    implicitHeight: !hasAddress ? unavailable.implicitHeight
                    : picture.status === Image.Ready ? picture.implicitHeight
                    : picture.status === Image.Error ? 80 : 120

    Label {
        id: unavailable
        objectName: "imageUnavailable"
        visible: !content.hasAddress
        text: qsTr("imageUnavailable")
        color: content.textColor
        font.pixelSize: 15
    }

    Image {
        id: picture
        objectName: "imagePicture"
        visible: content.hasAddress && status === Image.Ready
        source: content.mediaUrl
        // Decoded at the size it is shown (for the screen's pixel ratio), never at the
        // photo's own: a bubble holds at most 240 x 240 of it. With the default fill mode the
        // decoder fits the whole picture in the box and never enlarges a small one.
        sourceSize: Qt.size(content.maxSide, content.maxSide)
        asynchronous: true

        // A ring in the bubble's colour over the picture's edge rounds its corners.
        Rectangle {
            readonly property int ring: 6
            x: -ring
            y: -ring
            width: parent.width + 2 * ring
            height: parent.height + 2 * ring
            radius: content.cornerRadius + ring
            color: "transparent"
            border.width: ring
            border.color: content.backdrop
        }
    }

    Rectangle {
        objectName: "imageLoading"
        visible: content.hasAddress && picture.status === Image.Loading
        anchors.fill: parent
        radius: content.cornerRadius
        color: Qt.rgba(0, 0, 0, 0.06)

        ProgressRing {
            objectName: "imageProgress"
            anchors.centerIn: parent
            width: 36
            height: 36
            value: picture.progress
            // The total is unknown until the progress moves: spin until then.
            indeterminate: picture.progress <= 0
            color: content.textColor
        }
    }

    Rectangle {
        objectName: "imageBroken"
        visible: content.hasAddress && picture.status === Image.Error
        anchors.fill: parent
        radius: content.cornerRadius
        color: Qt.rgba(0, 0, 0, 0.06)

        Icon {
            anchors.centerIn: parent
            name: "broken_image"
            size: 32
            color: Theme.outline
        }
    }

    TapHandler {
        enabled: picture.visible
        onTapped: content.opened(content.mediaUrl)
    }
}
