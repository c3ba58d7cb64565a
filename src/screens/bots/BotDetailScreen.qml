import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivo

// One bot: its credentials and webhook, the lines that configure the agent tool, and deletion.
Page {
    id: screen
    objectName: "botDetailScreen"
    Accessible.name: vm.title

    property Session session
    property string botId

    BotDetailViewModel {
        id: vm
        bots: screen.session ? screen.session.bots : null
        botId: screen.botId
        onNoticeRequested: text => MivoApp.showNotice(text)
        onDeleted: screen.StackView.view.pop()
    }

    Component.onCompleted: vm.load()

    // Asks before something that cannot be undone; `onConfirmed` runs only on "Delete".
    function confirm(title, text, onConfirmed) {
        const dialog = confirmDialog.createObject(Overlay.overlay, { title: title, text: text })
        dialog.accepted.connect(onConfirmed)
        dialog.closed.connect(dialog.destroy)
        dialog.open()
    }

    background: Rectangle { color: Theme.page }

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
                objectName: "botTitle"
                text: vm.title
                font.pixelSize: Theme.textHeading
                font.bold: true
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }
    }

    BusyIndicator {
        objectName: "botLoading"
        anchors.centerIn: parent
        running: vm.loading
        visible: vm.loading
    }
    PlainLabel {
        objectName: "botNotFound"
        anchors.centerIn: parent
        visible: !vm.loading && !vm.hasBot
        text: "Bot not found"
        color: Theme.subtle
    }

    Flickable {
        anchors.fill: parent
        visible: !vm.loading && vm.hasBot
        contentHeight: body.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: body
            x: 16
            y: 16
            width: parent.width - 32
            spacing: Theme.spaceL

            UserAvatar {
                name: vm.displayName
                avatarUrl: vm.avatarUrl
                radius: Theme.avatarLarge
                Layout.alignment: Qt.AlignHCenter
                BotMark { size: 26 }
            }
            PlainLabel {
                objectName: "botName"
                text: vm.displayName
                font.pixelSize: Theme.textDisplay
                font.bold: true
                Layout.alignment: Qt.AlignHCenter
            }

            SectionCard {
                title: qsTr("botCredentials")
                CredentialLine {
                    label: "Token"
                    copyName: "copyToken"
                    regenerateName: "regenerateTokenButton"
                    regenerateTip: qsTr("regenerateToken")
                    onCopyClicked: vm.copy(vm.token, "Token")
                    onRegenerateClicked: screen.confirm(qsTr("regenerateToken"),
                                                        qsTr("regenerateConfirm"), vm.regenerateToken)
                }
                CodeField {
                    objectName: "tokenField"
                    Accessible.name: "Token"
                    text: vm.token
                    onTextEdited: vm.token = text
                }
                CredentialLine {
                    label: qsTr("webhookSecret")
                    copyName: "copySecret"
                    regenerateName: "regenerateSecretButton"
                    regenerateTip: qsTr("regenerateSecret")
                    onCopyClicked: vm.copy(vm.secret, "Secret")
                    onRegenerateClicked: screen.confirm(qsTr("regenerateSecret"),
                                                        qsTr("regenerateConfirm"), vm.regenerateSecret)
                }
                CodeField {
                    objectName: "secretField"
                    Accessible.name: qsTr("webhookSecret")
                    text: vm.secret
                    onTextEdited: vm.secret = text
                }
                PlainLabel { text: qsTr("webhookUrl"); font.pixelSize: Theme.textLabel; Layout.topMargin: Theme.spaceXs }
                TextField {
                    objectName: "webhookUrlField"
                    Accessible.name: qsTr("webhookUrl")
                    text: vm.webhookUrl
                    placeholderText: "http://127.0.0.1:18789/api/hook/mivo-im"
                    selectByMouse: true
                    Layout.fillWidth: true
                    onTextEdited: vm.webhookUrl = text
                }
                Button {
                    objectName: "saveBotButton"
                    text: qsTr("save")
                    highlighted: true
                    Material.accent: Theme.brand
                    Layout.fillWidth: true
                    onClicked: vm.save()
                }
            }

            SectionCard {
                title: qsTr("taskloomConfig")
                PlainLabel { text: "Taskloom channel config:"; color: Theme.subtle; font.pixelSize: Theme.textLabel }
                CommandLine { objectName: "tokenCommand"; command: vm.tokenCommand }
                CommandLine { objectName: "secretCommand"; command: vm.secretCommand }
            }

            SectionCard {
                title: qsTr("dangerZone")
                titleColor: Theme.failure
                Button {
                    objectName: "deleteBotButton"
                    text: qsTr("deleteBot")
                    flat: true
                    Material.foreground: Theme.failure
                    Layout.fillWidth: true
                    background: Rectangle { radius: Theme.radiusSmall; color: "transparent"; border.color: Theme.failure }
                    onClicked: screen.confirm(qsTr("deleteBot"), qsTr("deleteBotConfirm"), vm.deleteBot)
                }
            }
        }
    }

    // A white card with its title above its content.
    component SectionCard: Pane {
        id: card
        default property alias content: cardColumn.data
        property string title
        property color titleColor: Theme.text

        Layout.fillWidth: true
        padding: Theme.spaceL
        Material.elevation: 1
        background: Rectangle { radius: Theme.radiusCard; color: Theme.card; border.color: Theme.cardBorder }

        ColumnLayout {
            id: cardColumn
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: Theme.spaceS
            PlainLabel {
                text: card.title
                color: card.titleColor
                font.pixelSize: Theme.textTitle
                font.weight: Font.DemiBold
                Layout.bottomMargin: Theme.spaceXs
            }
        }
    }

    component CredentialLine: RowLayout {
        id: credential
        property string label
        property string copyName
        property string regenerateName
        property string regenerateTip
        signal copyClicked()
        signal regenerateClicked()

        Layout.fillWidth: true
        PlainLabel { text: credential.label; font.pixelSize: Theme.textLabel; Layout.fillWidth: true }
        ToolButton {
            objectName: credential.copyName
            Accessible.name: qsTr("copy")
            contentItem: Icon { name: "content_copy"; size: 20; color: Theme.subtle }
            ToolTip.visible: hovered
            ToolTip.text: qsTr("copy")
            onClicked: credential.copyClicked()
        }
        ToolButton {
            objectName: credential.regenerateName
            Accessible.name: credential.regenerateTip
            contentItem: Icon { name: "autorenew"; size: 20; color: Theme.warning }
            ToolTip.visible: hovered
            ToolTip.text: credential.regenerateTip
            onClicked: credential.regenerateClicked()
        }
    }

    component CodeField: TextField {
        font.family: "monospace"
        selectByMouse: true
        Layout.fillWidth: true
    }

    // One configuration line; a click anywhere copies the whole of it.
    component CommandLine: Rectangle {
        id: line
        property string command

        Layout.fillWidth: true
        implicitHeight: commandText.implicitHeight + 20
        radius: Theme.radiusLarge
        color: Theme.field

        Text {
            textFormat: Text.PlainText
            id: commandText
            objectName: "commandText"
            anchors.left: parent.left
            anchors.right: copyGlyph.left
            anchors.verticalCenter: parent.verticalCenter
            anchors.leftMargin: 10
            anchors.rightMargin: Theme.spaceS
            text: line.command
            font.family: "monospace"
            font.pixelSize: Theme.textSmall
            wrapMode: Text.WrapAnywhere
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        Icon {
            id: copyGlyph
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            name: "content_copy"
            size: 16
            color: Theme.subtle
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: vm.copy(line.command, "")
        }
    }

    Component {
        id: confirmDialog
        Dialog {
            objectName: "confirmDialog"
            property alias text: confirmText.text
            anchors.centerIn: parent
            width: Math.min(400, screen.width - 48)
            modal: true
            PlainLabel { id: confirmText; wrapMode: Text.Wrap; width: parent.width }
            footer: DialogButtonBox {
                Button {
                    objectName: "confirmCancel"
                    text: qsTr("cancel")
                    flat: true
                    DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                }
                Button {
                    objectName: "confirmDelete"
                    text: qsTr("delete")
                    flat: true
                    Material.foreground: Theme.failure
                    DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                }
            }
        }
    }
}
