import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivo

// The "Me" tab: the signed-in account, its settings, its bots and devices, and the way out.
Page {
    id: screen
    objectName: "profileScreen"
    Accessible.name: qsTr("me")

    property Session session

    signal logoutRequested()
    signal botsRequested()

    ProfileViewModel {
        id: vm
        profile: screen.session ? screen.session.profile : null
        localeState: MivoApp.localeState
        appearance: MivoApp.appearance
        tray: MivoApp.tray
        onNoticeRequested: text => MivoApp.showNotice(text)
    }

    // Dialogs are made when opened and dropped when closed, with whatever they were waiting for.
    function openDialog(component) {
        const dialog = component.createObject(Overlay.overlay)
        dialog.closed.connect(dialog.destroy)
        dialog.open()
        return dialog
    }

    background: Rectangle { color: Theme.card }

    header: ToolBar {
        Material.background: Theme.card
        PlainLabel {
            anchors.centerIn: parent
            text: qsTr("me")
            font.pixelSize: Theme.textHeading
            font.bold: true
        }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: parent.width
            spacing: 0

            Item {
                objectName: "profileAvatar"
                implicitWidth: 96
                implicitHeight: 96
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: Theme.spaceXl

                UserAvatar {
                    anchors.fill: parent
                    name: vm.avatarName
                    avatarUrl: vm.avatarUrl
                    radius: Theme.avatarHuge
                }
                Rectangle {
                    width: 30; height: 30; radius: width / 2
                    color: Theme.bar
                    border.color: Theme.card; border.width: 2
                    anchors.right: parent.right; anchors.bottom: parent.bottom
                    Icon { anchors.centerIn: parent; name: "photo_camera"; size: 16; color: Theme.onAccent }
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: vm.changeAvatar()
                }
            }
            PlainLabel {
                objectName: "profileName"
                text: vm.displayName
                font.pixelSize: Theme.textDisplay
                font.bold: true
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: Theme.spaceL
            }
            PlainLabel {
                objectName: "profilePhone"
                text: vm.phone
                color: Theme.subtle
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: Theme.spaceXs
                Layout.bottomMargin: Theme.spaceL
            }

            Rectangle { color: Theme.divider; implicitHeight: 1; Layout.fillWidth: true }
            ProfileRow {
                objectName: "changeNameRow"
                symbol: "edit"
                title: qsTr("changeDisplayName")
                onClicked: screen.openDialog(nameDialog)
            }
            ProfileRow {
                objectName: "changeAvatarRow"
                symbol: "photo_camera"
                title: qsTr("changeAvatar")
                onClicked: vm.changeAvatar()
            }
            ProfileRow {
                objectName: "changePasswordRow"
                symbol: "lock"
                title: qsTr("changePassword")
                onClicked: screen.openDialog(passwordDialog)
            }
            ProfileRow {
                objectName: "languageRow"
                symbol: "language"
                title: qsTr("languageSettings")
                subtitle: vm.currentLanguageLabel
                onClicked: screen.openDialog(languageDialog)
            }
            ProfileRow {
                objectName: "themeRow"
                symbol: "dark_mode"
                title: qsTr("theme")
                subtitle: vm.currentThemeLabel
                onClicked: screen.openDialog(themeDialog)
            }
            ProfileRow {
                objectName: "keepInTrayRow"
                visible: vm.trayAvailable
                symbol: "minimize"
                title: qsTr("keepInTray")
                switchName: "keepInTraySwitch"
                switchOn: vm.keepInTray
                onClicked: vm.setKeepInTray(!vm.keepInTray)
            }
            ProfileRow {
                objectName: "botsRow"
                symbol: "smart_toy"
                title: qsTr("myBots")
                chevron: true
                onClicked: screen.botsRequested()
            }
            ProfileRow {
                objectName: "devicesRow"
                symbol: "devices"
                title: qsTr("deviceManagement")
                divider: false
                onClicked: screen.openDialog(devicesDialog)
            }
            Rectangle { color: Theme.divider; implicitHeight: 1; Layout.fillWidth: true }

            Button {
                objectName: "logoutButton"
                text: qsTr("logout")
                flat: true
                Material.foreground: Theme.failure
                implicitHeight: 46
                Layout.fillWidth: true
                Layout.leftMargin: Theme.spaceXl
                Layout.rightMargin: Theme.spaceXl
                Layout.topMargin: Theme.spaceXl
                background: Rectangle {
                    radius: Theme.radiusSmall
                    color: "transparent"
                    border.color: Theme.failure
                }
                onClicked: screen.logoutRequested()
            }
        }
    }

    component ProfileRow: ItemDelegate {
        id: row
        property string symbol
        property string title
        property string subtitle
        property bool chevron: false
        property bool divider: true
        // A row with a switch shows it at its end, named so.
        property string switchName
        property bool switchOn: false
        FocusRing {}

        Layout.fillWidth: true
        implicitHeight: subtitle.length > 0 ? 64 : 52
        leftPadding: Theme.spaceL
        rightPadding: Theme.spaceL

        contentItem: RowLayout {
            spacing: Theme.spaceL
            Icon { name: row.symbol; color: Theme.brand }
            ColumnLayout {
                spacing: Theme.spaceXxs
                Layout.fillWidth: true
                PlainLabel { text: row.title; font.pixelSize: Theme.textBody; Layout.fillWidth: true }
                PlainLabel {
                    objectName: "rowSubtitle"
                    visible: row.subtitle.length > 0
                    text: row.subtitle
                    font.pixelSize: Theme.textSmall
                    color: Theme.subtle
                    Layout.fillWidth: true
                }
            }
            Icon { visible: row.chevron; name: "chevron_right"; color: Theme.subtle }
            Switch {
                objectName: row.switchName
                Accessible.name: row.title
                visible: row.switchName.length > 0
                // The row decides; the switch only shows what was decided.
                checkable: false
                checked: row.switchOn
                onClicked: row.clicked()
            }
        }
        Rectangle {
            visible: row.divider
            x: 56
            width: row.width - x
            height: 1
            anchors.bottom: parent.bottom
            color: Theme.divider
        }
    }

    Component {
        id: nameDialog
        Dialog {
            objectName: "nameDialog"
            anchors.centerIn: parent
            width: Math.min(400, screen.width - 48)
            modal: true
            title: qsTr("changeDisplayName")
            onOpened: nameField.forceActiveFocus()

            Connections {
                target: vm
                function onDisplayNameDone() { close() }
            }

            ColumnLayout {
                anchors.left: parent.left
                anchors.right: parent.right
                spacing: Theme.spaceXs
                PlainLabel { text: qsTr("displayName"); font.pixelSize: Theme.textSmall; color: Theme.subtle }
                TextField {
                    id: nameField
                    objectName: "nameField"
                    Accessible.name: qsTr("displayName")
                    text: vm.editableName
                    selectByMouse: true
                    Layout.fillWidth: true
                    onAccepted: vm.saveDisplayName(text)
                }
            }

            footer: DialogButtonBox {
                Button { objectName: "nameCancel"; text: qsTr("cancel"); flat: true; onClicked: close() }
                Button {
                    objectName: "nameSave"
                    text: qsTr("save")
                    flat: true
                    onClicked: vm.saveDisplayName(nameField.text)
                }
            }
        }
    }

    Component {
        id: passwordDialog
        PasswordDialog {
            anchors.centerIn: parent
            width: Math.min(400, screen.width - 48)
            auth: screen.session ? screen.session.auth : null
        }
    }

    Component {
        id: languageDialog
        Dialog {
            objectName: "languageDialog"
            anchors.centerIn: parent
            width: Math.min(360, screen.width - 48)
            modal: true
            title: qsTr("languageSettings")
            padding: 0
            topPadding: Theme.spaceS
            bottomPadding: Theme.spaceS

            // A choice closes the dialog, once the store has taken it.
            Connections {
                target: vm
                function onLanguageChanged() { close() }
            }

            ColumnLayout {
                anchors.left: parent.left
                anchors.right: parent.right
                spacing: 0
                Repeater {
                    model: vm.languageOptions
                    ItemDelegate {
                        required property var modelData
                        objectName: "language_" + (modelData.code || "system")
                        Layout.fillWidth: true
                        leftPadding: Theme.spaceXl
                        rightPadding: Theme.spaceXl
                        onClicked: vm.chooseLanguage(modelData.code)
                        contentItem: RowLayout {
                            spacing: Theme.spaceM
                            PlainLabel { text: modelData.flag; font.pixelSize: Theme.textLarge }
                            PlainLabel { text: modelData.label; font.pixelSize: Theme.textBody; Layout.fillWidth: true }
                            Icon {
                                objectName: "languageTick"
                                visible: modelData.current
                                name: "check"
                                color: Theme.brand
                            }
                        }
                    }
                }
            }
        }
    }

    Component {
        id: themeDialog
        Dialog {
            objectName: "themeDialog"
            anchors.centerIn: parent
            width: Math.min(360, screen.width - 48)
            modal: true
            title: qsTr("theme")
            padding: 0
            topPadding: Theme.spaceS
            bottomPadding: Theme.spaceS

            // Any choice closes the dialog, the theme already in force too.
            Connections {
                target: vm
                function onThemeChosen() { close() }
            }

            ColumnLayout {
                anchors.left: parent.left
                anchors.right: parent.right
                spacing: 0
                Repeater {
                    model: vm.themeOptions
                    ItemDelegate {
                        required property var modelData
                        objectName: "theme_" + modelData.mode
                        Layout.fillWidth: true
                        leftPadding: Theme.spaceXl
                        rightPadding: Theme.spaceXl
                        onClicked: vm.chooseTheme(modelData.mode)
                        contentItem: RowLayout {
                            spacing: Theme.spaceM
                            PlainLabel { text: modelData.label; font.pixelSize: Theme.textBody; Layout.fillWidth: true }
                            Icon {
                                objectName: "themeTick"
                                visible: modelData.current
                                name: "check"
                                color: Theme.brand
                            }
                        }
                    }
                }
            }
        }
    }

    Component {
        id: devicesDialog
        DevicesDialog {
            anchors.centerIn: parent
            width: Math.min(420, screen.width - 48)
            devices: screen.session ? screen.session.devices : null
        }
    }
}
