import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mivo

// One row of the conversation list: avatar, name, preview, short time. It only lays out; the
// row around it takes the taps and swipes.
Item {
    id: tile

    property string title
    property string avatarUrl
    property string preview
    property string timeText
    // Text left unsent in the chat's composer: shown in place of the preview.
    property string draft
    // The unread count as shown, empty when there is none.
    property string badge

    implicitHeight: 72

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: Theme.spaceL
        anchors.rightMargin: Theme.spaceL
        spacing: Theme.spaceM
        UserAvatar {
            name: tile.title
            avatarUrl: tile.avatarUrl
            radius: Theme.avatarMedium
        }
        ColumnLayout {
            spacing: Theme.spaceXs
            Layout.fillWidth: true
            RowLayout {
                Layout.fillWidth: true
                PlainLabel {
                    objectName: "tileTitle"
                    text: tile.title
                    color: Theme.text
                    font.pixelSize: Theme.textTitle
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Layout.fillWidth: true
                }
                PlainLabel {
                    objectName: "tileTime"
                    text: tile.timeText
                    font.pixelSize: Theme.textSmall
                    color: Theme.subtle
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.spaceXs
                PlainLabel {
                    objectName: "tileDraftMark"
                    visible: tile.draft.length > 0
                    text: qsTr("draft") + ":"
                    color: Theme.failure
                }
                PlainLabel {
                    objectName: "tilePreview"
                    text: tile.draft.length > 0 ? tile.draft : tile.preview
                    color: Theme.subtle
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                }
                Rectangle {
                    objectName: "unreadBadge"
                    visible: tile.badge.length > 0
                    implicitWidth: Math.max(20, badgeText.implicitWidth + 12)
                    implicitHeight: 20
                    radius: height / 2
                    color: Theme.failure
                    Text {
                        textFormat: Text.PlainText
                        id: badgeText
                        anchors.centerIn: parent
                        text: tile.badge
                        color: Theme.onAccent
                        font.pixelSize: Theme.textCaption
                        font.weight: Font.DemiBold
                    }
                }
            }
        }
    }
}
