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

    implicitHeight: 72

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 12
        UserAvatar {
            name: tile.title
            avatarUrl: tile.avatarUrl
            radius: 22
        }
        ColumnLayout {
            spacing: 4
            Layout.fillWidth: true
            RowLayout {
                Layout.fillWidth: true
                Label {
                    objectName: "tileTitle"
                    text: tile.title
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Layout.fillWidth: true
                }
                Label {
                    objectName: "tileTime"
                    text: tile.timeText
                    font.pixelSize: 12
                    color: Theme.subtle
                }
            }
            Label {
                objectName: "tilePreview"
                text: tile.preview
                color: Theme.subtle
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
                Layout.fillWidth: true
            }
        }
    }
}
