import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mivo

// Changing the password: the new one twice, checked before it goes to the server.
Dialog {
    id: dialog
    objectName: "passwordDialog"

    property alias auth: vm.auth

    modal: true
    title: qsTr("changePassword")
    onOpened: currentField.forceActiveFocus()

    PasswordDialogViewModel {
        id: vm
        onNoticeRequested: text => MivoApp.showNotice(text)
        onSucceeded: dialog.close()
    }

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: Theme.spaceXs

        FieldLabel { text: qsTr("currentPassword") }
        PasswordField {
            id: currentField
            objectName: "currentPasswordField"
            caption: qsTr("currentPassword")
        }
        FieldLabel { text: qsTr("newPassword") }
        PasswordField {
            id: newField
            objectName: "newPasswordField"
            caption: qsTr("newPassword")
            Accessible.description: qsTr("passwordTooShort")
        }
        FieldLabel { text: qsTr("confirmNewPassword") }
        PasswordField {
            id: confirmField
            objectName: "confirmPasswordField"
            caption: qsTr("confirmNewPassword")
            onAccepted: saveButton.clicked()
        }
    }

    component FieldLabel: PlainLabel {
        font.pixelSize: Theme.textSmall
        color: Theme.subtle
        Layout.topMargin: Theme.spaceS
    }

    // Shown as dots; no input method may learn or rewrite it.
    component PasswordField: TextField {
        // What the field is for, as a screen reader says it.
        property string caption
        Accessible.name: caption
        Layout.fillWidth: true
        echoMode: TextInput.Password
        passwordCharacter: "•"
        inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
    }

    footer: DialogButtonBox {
        Button { objectName: "passwordCancel"; text: qsTr("cancel"); flat: true; onClicked: dialog.close() }
        Button {
            id: saveButton
            objectName: "passwordSave"
            text: qsTr("save")
            flat: true
            onClicked: vm.save(currentField.text, newField.text, confirmField.text)
        }
    }
}
