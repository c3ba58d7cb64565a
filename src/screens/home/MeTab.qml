import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivo

// The signed-in account, and the way out.
Page {
    id: tab
    objectName: "meTab"

    signal logoutRequested()

    header: ToolBar {
        Material.background: Theme.card
        Label {
            anchors.centerIn: parent
            text: qsTr("me")
            font.pixelSize: 18
            font.bold: true
        }
    }

    ColumnLayout {
        anchors.horizontalCenter: parent.horizontalCenter
        y: 48
        spacing: 16
        UserAvatar {
            name: MivoApp.auth.displayName
            radius: 48
            Layout.alignment: Qt.AlignHCenter
        }
        Label {
            text: MivoApp.auth.displayName
            font.pixelSize: 20
            font.bold: true
            Layout.alignment: Qt.AlignHCenter
        }
        Button {
            objectName: "logoutButton"
            text: qsTr("logout")
            Material.foreground: Theme.failure
            flat: true
            Layout.alignment: Qt.AlignHCenter
            onClicked: tab.logoutRequested()
        }
    }
}
