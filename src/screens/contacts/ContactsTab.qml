import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivo

Page {
    id: tab
    objectName: "contactsTab"
    Accessible.name: qsTr("contacts")

    property Session session

    ContactsViewModel {
        id: vm
        session: tab.session
        onNoticeRequested: text => MivoApp.showNotice(text)
    }

    header: ToolBar {
        Material.background: Theme.card
        PlainLabel {
            anchors.centerIn: parent
            text: qsTr("contacts")
            font.pixelSize: Theme.textHeading
            font.bold: true
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TextField {
            id: search
            objectName: "contactSearch"
            placeholderText: qsTr("searchContacts")
            Accessible.name: qsTr("searchContacts")
            leftPadding: 40
            selectByMouse: true
            text: vm.searchText
            onTextChanged: vm.searchText = text
            Layout.fillWidth: true
            Layout.margins: Theme.spaceM
            background: Rectangle {
                radius: Theme.radiusSearchField
                color: Theme.field
                implicitHeight: 40
            }
            Icon {
                name: "search"
                size: 20
                color: Theme.subtle
                x: 12
                anchors.verticalCenter: parent.verticalCenter
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ListView {
                id: list
                objectName: "contactList"
                anchors.fill: parent
                model: vm.model
                clip: true
                visible: !vm.loading && count > 0
                flickableDirection: Flickable.VerticalFlick
                boundsBehavior: Flickable.DragOverBounds
                ScrollBar.vertical: ScrollBar {}
                onDragEnded: if (contentY < originY - 64) vm.refresh()

                delegate: ItemDelegate {
                    id: row
                    required property int index
                    required property string userId
                    required property string name
                    required property string subtitle
                    required property string avatarUrl
                    required property string badge
                    FocusRing {}
                    focusPolicy: Qt.StrongFocus
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()

                    objectName: "contactRow_" + userId
                    Accessible.name: name
                    Accessible.description: subtitle
                    width: ListView.view.width
                    height: 64
                    onClicked: vm.startChat(index)

                    // Between rows only, starting where the text starts.
                    Rectangle {
                        objectName: "contactDivider"
                        visible: row.index < list.count - 1
                        x: row.leftPadding + 44 + 12
                        width: row.width - x
                        height: 1
                        anchors.bottom: parent.bottom
                        color: Theme.divider
                    }

                    contentItem: RowLayout {
                        spacing: Theme.spaceM
                        UserAvatar {
                            name: row.name
                            avatarUrl: row.avatarUrl
                            radius: Theme.avatarMedium
                            BotMark { visible: row.badge === "bot" }
                            Rectangle {
                                objectName: "onlineDot"
                                visible: row.badge === "online"
                                width: 12; height: 12; radius: width / 2
                                color: Theme.online
                                border.color: Theme.card; border.width: 2
                                anchors.right: parent.right; anchors.bottom: parent.bottom
                            }
                        }
                        ColumnLayout {
                            spacing: Theme.spaceXxs
                            Layout.fillWidth: true
                            PlainLabel {
                                text: row.name
                                font.weight: Font.DemiBold
                                elide: Text.ElideRight
                                Layout.fillWidth: true
                            }
                            PlainLabel {
                                text: row.subtitle
                                font.pixelSize: Theme.textSmall
                                color: Theme.subtle
                                Layout.fillWidth: true
                            }
                        }
                    }
                }
            }

            BusyIndicator {
                anchors.centerIn: parent
                running: vm.loading
                visible: vm.loading
            }

            // Also what shows when the first load failed; pulling down retries.
            Flickable {
                anchors.fill: parent
                visible: !vm.loading && list.count === 0
                flickableDirection: Flickable.VerticalFlick
                boundsBehavior: Flickable.DragOverBounds
                onDragEnded: if (contentY < -64) vm.refresh()
                PlainLabel {
                    objectName: "noContacts"
                    anchors.centerIn: parent
                    text: qsTr("noContacts")
                    color: Theme.subtle
                }
            }
        }
    }
}
