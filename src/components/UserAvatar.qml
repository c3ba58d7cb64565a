import QtQuick
import Mivo

// A round avatar: the picture when there is one, else the name's letter on its colour.
Item {
    id: avatar

    property string name
    property string avatarUrl
    property real radius: Theme.avatarMedium

    implicitWidth: radius * 2
    implicitHeight: radius * 2

    // Only the server's own pictures are loaded; anything else keeps the letter.
    readonly property string pictureUrl: MivoApp ? MivoApp.pictureAddress(avatarUrl) : ""
    readonly property bool showsPicture: pictureUrl.length > 0 && picture.status !== Image.Error

    Rectangle {
        anchors.fill: parent
        radius: avatar.radius
        color: AvatarStyle.colorFor(avatar.name)
        visible: !avatar.showsPicture || picture.status !== Image.Ready

        Text {
            textFormat: Text.PlainText
            objectName: "avatarLetter"
            anchors.centerIn: parent
            text: AvatarStyle.letterFor(avatar.name)
            color: Theme.onAccent
            font.pixelSize: avatar.radius * Theme.avatarLetterShare
            font.weight: Font.DemiBold
        }
    }

    Image {
        id: picture
        anchors.fill: parent
        source: avatar.pictureUrl
        visible: false
        asynchronous: true
        fillMode: Image.PreserveAspectCrop
        sourceSize.width: avatar.radius * 2
        sourceSize.height: avatar.radius * 2
    }

    // Rounds the picture without an extra effects module: a circular mask by layering.
    Rectangle {
        id: mask
        anchors.fill: parent
        radius: avatar.radius
        visible: avatar.showsPicture && picture.status === Image.Ready
        color: "transparent"
        clip: true
        layer.enabled: visible
        layer.smooth: true

        Image {
            anchors.fill: parent
            source: picture.status === Image.Ready ? avatar.pictureUrl : ""
            fillMode: Image.PreserveAspectCrop
            sourceSize.width: avatar.radius * 2
            sourceSize.height: avatar.radius * 2
        }
    }
}
