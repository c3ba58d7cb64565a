import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivo

// The account's devices that are online, this one marked; the others can be signed out.
Dialog {
    id: dialog
    objectName: "devicesDialog"

    property alias devices: vm.devices

    modal: true
    title: qsTr("onlineDevices")
    Component.onCompleted: vm.load()

    DevicesViewModel {
        id: vm
        onNoticeRequested: text => MivoApp.showNotice(text)
    }

    contentItem: Item {
        implicitHeight: vm.loading || vm.rows.length === 0 ? 96 : rows.implicitHeight
        implicitWidth: 320

        BusyIndicator {
            objectName: "devicesLoading"
            anchors.centerIn: parent
            running: vm.loading
            visible: vm.loading
        }
        PlainLabel {
            objectName: "noDevices"
            anchors.centerIn: parent
            visible: !vm.loading && vm.rows.length === 0
            text: qsTr("noDevices")
            color: Theme.subtle
        }
        ColumnLayout {
            id: rows
            width: parent.width
            spacing: 0
            visible: !vm.loading

            Repeater {
                model: vm.loading ? [] : vm.rows
                ColumnLayout {
                    id: row
                    required property var modelData
                    required property int index
                    objectName: "deviceRow_" + modelData.id
                    spacing: 0
                    Layout.fillWidth: true

                    Rectangle {
                        visible: row.index > 0
                        color: Theme.divider
                        implicitHeight: 1
                        Layout.fillWidth: true
                    }
                    RowLayout {
                        spacing: Theme.spaceM
                        Layout.fillWidth: true
                        Layout.topMargin: Theme.spaceS
                        Layout.bottomMargin: Theme.spaceS
                        Icon {
                            name: row.modelData.isCurrent ? "smartphone" : "devices"
                            color: row.modelData.isCurrent ? Theme.brand : Theme.subtle
                        }
                        ColumnLayout {
                            spacing: Theme.spaceXxs
                            Layout.fillWidth: true
                            PlainLabel {
                                objectName: "deviceTitle"
                                text: row.modelData.title
                                font.bold: row.modelData.isCurrent
                                Layout.fillWidth: true
                            }
                            PlainLabel {
                                objectName: "deviceConnectedAt"
                                text: row.modelData.connectedText
                                font.pixelSize: Theme.textSmall
                                color: Theme.subtle
                                Layout.fillWidth: true
                            }
                        }
                        Button {
                            objectName: "kickButton"
                            visible: !row.modelData.isCurrent
                            text: qsTr("kickDevice")
                            flat: true
                            Material.foreground: Theme.failure
                            onClicked: vm.kick(row.modelData.id)
                        }
                    }
                }
            }
        }
    }

    footer: DialogButtonBox {
        Button { objectName: "devicesCancel"; text: qsTr("cancel"); flat: true; onClicked: dialog.close() }
    }
}
