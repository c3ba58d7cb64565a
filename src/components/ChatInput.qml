import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Mivo

// The composer: a growing text field and the send (or microphone) button. Return sends,
// Shift+Return starts a new line.
Pane {
    id: composer
    objectName: "chatInput"

    property bool isSending: false

    signal send(string text)
    signal typing()

    // A text that could not be sent comes back when the field is still empty.
    function restoreText(text) { vm.restoreText(text) }

    padding: 8
    Material.background: Theme.card
    Material.elevation: 2

    ChatInputViewModel {
        id: vm
        isSending: composer.isSending
        onSendRequested: text => composer.send(text)
        onTypingDetected: composer.typing()
        onTextReplaced: text => field.text = text
    }

    Item {
        anchors.fill: parent
        implicitHeight: Math.max(fieldBox.height, trailing.height)

        Rectangle {
            id: fieldBox
            anchors.left: parent.left
            anchors.right: trailing.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            // One line when empty, growing with the text up to four lines, then scrolling.
            readonly property real lineHeight: fontProbe.height
            height: Math.min(field.implicitHeight, lineHeight * 4 + field.topPadding
                             + field.bottomPadding)
            radius: 24
            color: "#F5F5F5"

            Text { id: fontProbe; visible: false; text: "Mg"; font: field.font }

            Flickable {
                id: scroller
                anchors.fill: parent
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar { visible: scroller.contentHeight > scroller.height }

                TextArea.flickable: TextArea {
                    id: field
                    objectName: "messageField"
                    placeholderText: qsTr("typeMessage")
                    wrapMode: TextEdit.Wrap
                    font.pixelSize: 15
                    leftPadding: 16
                    rightPadding: 16
                    topPadding: 10
                    bottomPadding: 10
                    background: null
                    selectByMouse: true

                    onTextChanged: vm.edit(text)
                    onCursorPositionChanged: vm.edit(text)
                    Keys.onReturnPressed: event => event.accepted = vm.handleReturnKey(event.modifiers)
                    Keys.onEnterPressed: event => event.accepted = vm.handleReturnKey(event.modifiers)
                }
            }
        }

        Item {
            id: trailing
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 44
            height: 44

            RoundButton {
                id: sendButton
                objectName: "sendButton"
                anchors.fill: parent
                visible: vm.showsSendButton
                enabled: vm.canSend
                flat: true
                padding: 0
                onClicked: vm.handleSend()

                contentItem: Item {
                    Icon {
                        anchors.centerIn: parent
                        visible: !vm.isSending
                        name: "send"
                        color: Theme.ownBubble
                        opacity: sendButton.enabled ? 1 : 0.4
                    }
                    BusyIndicator {
                        objectName: "sendProgress"
                        anchors.centerIn: parent
                        visible: vm.isSending
                        running: vm.isSending
                        width: 20
                        height: 20
                        padding: 0
                    }
                }
            }

            RoundButton {
                objectName: "micButton"
                anchors.fill: parent
                visible: !vm.showsSendButton
                flat: true
                padding: 0
                contentItem: Icon { name: "mic"; color: Theme.subtle }
            }
        }
    }
}
