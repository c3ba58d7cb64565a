import QtQuick
import QtQuick.Controls
import Mivo

// A picture message: fitted within 240 x 240 with rounded corners; a box with progress while
// it loads, a broken-picture box when it cannot be loaded. A tap asks for the full view. A
// picture on another host than the server waits behind a button until the user asks for it.
Item {
    id: content
    objectName: "imageContent"

    required property string mediaUrl
    property string externalUrl
    property string externalHost
    // The bubble's colour, which rounds the picture's corners off.
    property color backdrop: Theme.card
    property color textColor: Theme.text

    signal opened(string url)

    property bool externalAllowed: false
    readonly property string shownUrl: mediaUrl !== "" ? mediaUrl : externalAllowed ? externalUrl : ""
    readonly property bool waitsForConsent: mediaUrl === "" && externalUrl !== "" && !externalAllowed
    readonly property bool hasAddress: shownUrl !== ""
    readonly property int maxSide: 240
    readonly property int cornerRadius: Theme.radiusCard

    implicitWidth: waitsForConsent ? consent.implicitWidth
                   : !hasAddress ? unavailable.implicitWidth
                   : picture.status === Image.Ready ? picture.implicitWidth
                   : 160
    implicitHeight: waitsForConsent ? consent.implicitHeight
                    : !hasAddress ? unavailable.implicitHeight
                    : picture.status === Image.Ready ? picture.implicitHeight
                    : picture.status === Image.Error ? 80 : 120

    Column {
        id: consent
        visible: content.waitsForConsent
        spacing: Theme.spaceXs
        Icon {
            name: "image"
            size: 32
            color: content.textColor
        }
        Button {
            objectName: "loadExternalPicture"
            flat: true
            contentItem: PlainLabel {
                text: qsTr("loadPictureFrom").arg(content.externalHost)
                color: content.textColor
                elide: Text.ElideMiddle
            }
            Accessible.name: qsTr("loadPictureFrom").arg(content.externalHost)
            onClicked: content.externalAllowed = true
        }
    }

    PlainLabel {
        id: unavailable
        objectName: "imageUnavailable"
        visible: !content.hasAddress && !content.waitsForConsent
        text: qsTr("imageUnavailable")
        color: content.textColor
        font.pixelSize: Theme.textBody
    }

    Image {
        id: picture
        objectName: "imagePicture"
        visible: content.hasAddress && status === Image.Ready
        source: content.shownUrl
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
        color: Theme.imagePlaceholder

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
        color: Theme.imagePlaceholder

        Icon {
            anchors.centerIn: parent
            name: "broken_image"
            size: 32
            color: Theme.outline
        }
    }

    TapHandler {
        enabled: picture.visible
        onTapped: content.opened(content.shownUrl)
    }
}
