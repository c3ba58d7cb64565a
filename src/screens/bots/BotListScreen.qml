import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivo

// The user's bots, each with whether its webhook is set; new ones are made from here. Opened
// on top of the home screen; each bot's screen opens on top of this one.
Page {
    id: screen
    objectName: "botListScreen"
    Accessible.name: qsTr("myBots")

    property Session session

    BotListViewModel {
        id: vm
        bots: screen.session ? screen.session.bots : null
        onNoticeRequested: text => MivoApp.showNotice(text)
        onDetailRequested: botId => screen.StackView.view.push(detailView,
                                                               { session: screen.session, botId: botId })
    }

    Component.onCompleted: vm.load()
    StackView.onActivated: vm.activated()

    Component { id: detailView; BotDetailScreen {} }

    background: Rectangle { color: Theme.card }

    header: ToolBar {
        Material.background: Theme.card
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "backButton"
                Accessible.name: qsTr("back")
                FocusRing { round: true }
                contentItem: Icon { name: "arrow_back"; color: Theme.brand }
                onClicked: screen.StackView.view.pop()
            }
            PlainLabel {
                text: qsTr("myBots")
                font.pixelSize: Theme.textHeading
                font.bold: true
                Layout.fillWidth: true
            }
        }
    }

    ListView {
        id: list
        objectName: "botList"
        anchors.fill: parent
        model: vm.rows
        clip: true
        visible: !vm.loading && count > 0
        boundsBehavior: Flickable.DragOverBounds
        ScrollBar.vertical: ScrollBar {}
        onDragEnded: if (contentY < originY - 64) vm.load()

        delegate: ItemDelegate {
            id: row
            required property var modelData
            required property int index
            objectName: "botRow_" + modelData.id
            FocusRing {}
            width: ListView.view.width
            height: 64
            onClicked: vm.open(modelData.id)

            Rectangle {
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
                    name: row.modelData.displayName
                    avatarUrl: row.modelData.avatarUrl
                    radius: Theme.avatarMedium
                    BotMark {}
                }
                ColumnLayout {
                    spacing: Theme.spaceXxs
                    Layout.fillWidth: true
                    PlainLabel {
                        text: row.modelData.displayName
                        font.weight: Font.DemiBold
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                    PlainLabel {
                        objectName: "webhookStatus"
                        text: row.modelData.webhookConfigured ? qsTr("webhookConfigured")
                                                              : qsTr("webhookNotSet")
                        font.pixelSize: Theme.textSmall
                        color: row.modelData.webhookConfigured ? Theme.success : Theme.subtle
                        Layout.fillWidth: true
                    }
                }
                Icon { name: "chevron_right"; color: Theme.subtle }
            }
        }
    }

    BusyIndicator {
        objectName: "botsLoading"
        anchors.centerIn: parent
        running: vm.loading
        visible: vm.loading
    }

    // Also what a failed first load shows; pulling down retries.
    Flickable {
        anchors.fill: parent
        visible: !vm.loading && list.count === 0
        boundsBehavior: Flickable.DragOverBounds
        onDragEnded: if (contentY < -64) vm.load()
        ColumnLayout {
            objectName: "noBots"
            anchors.centerIn: parent
            spacing: Theme.spaceM
            Icon { name: "smart_toy"; size: 72; color: Theme.faint; Layout.alignment: Qt.AlignHCenter }
            PlainLabel { text: qsTr("noBotsYet"); color: Theme.subtle; Layout.alignment: Qt.AlignHCenter }
        }
    }

    RoundButton {
        objectName: "addBotButton"
        Accessible.name: qsTr("createBot")
        FocusRing { round: true }
        width: 56
        height: 56
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: Theme.spaceXl
        Material.background: Theme.bar
        contentItem: Icon { name: "add"; color: Theme.onAccent }
        onClicked: {
            const dialog = createDialog.createObject(Overlay.overlay)
            dialog.closed.connect(dialog.destroy)
            dialog.open()
        }
    }

    Component {
        id: createDialog
        Dialog {
            id: dialog
            objectName: "createBotDialog"
            anchors.centerIn: parent
            width: Math.min(440, screen.width - 48)
            modal: true
            title: qsTr("createBot")
            onOpened: nameField.forceActiveFocus()

            ColumnLayout {
                anchors.left: parent.left
                anchors.right: parent.right
                spacing: Theme.spaceS
                BotField { id: nameField; objectName: "botNameField"; label: qsTr("botName") }
                BotField {
                    id: tokenField
                    objectName: "botTokenField"
                    label: qsTr("botToken")
                    hint: qsTr("leaveEmptyAutoGenerate")
                }
                BotField {
                    id: secretField
                    objectName: "botSecretField"
                    label: qsTr("webhookSecret")
                    hint: qsTr("leaveEmptyAutoGenerate")
                }
                BotField {
                    id: urlField
                    objectName: "botUrlField"
                    label: qsTr("webhookUrl")
                    hint: "http://127.0.0.1:18789/api/hook/mivo-im"
                }
            }

            footer: DialogButtonBox {
                Button { objectName: "createCancel"; text: qsTr("cancel"); flat: true; onClicked: dialog.close() }
                Button {
                    objectName: "createSave"
                    text: qsTr("save")
                    flat: true
                    onClicked: if (vm.create(nameField.text, tokenField.text, secretField.text,
                                             urlField.text)) dialog.close()
                }
            }
        }
    }

    // A label above an outlined field; the hint shows only while the field is empty.
    component BotField: ColumnLayout {
        id: botField
        property string label
        property alias hint: field.placeholderText
        property alias text: field.text
        function forceActiveFocus() { field.forceActiveFocus() }

        spacing: Theme.spaceXxs
        Layout.fillWidth: true
        PlainLabel { text: botField.label; font.pixelSize: Theme.textSmall; color: Theme.subtle }
        TextField {
            id: field
            objectName: botField.objectName + "Input"
            Accessible.name: botField.label
            selectByMouse: true
            Layout.fillWidth: true
        }
    }
}
