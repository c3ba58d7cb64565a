import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivo

// The composer: the attachment button, a growing text field and the send (or microphone)
// button; while a voice note records, the recording bar takes their place. Return sends,
// Shift+Return starts a new line.
Pane {
    id: composer
    objectName: "chatInput"

    property bool isSending: false
    // Where the pickers and the microphone come from.
    property Session session

    signal send(string text)
    signal typing()
    // A picture, file or voice note to send; `contentType` is "image", "file" or "audio".
    signal sendMedia(string path, string name, string mime, string contentType)
    signal noticeRequested(string text)
    // Up in an empty composer: the user wants to correct what they sent last.
    signal editLastRequested()

    // A text that could not be sent comes back when the field is still empty.
    function restoreText(text) { vm.restoreText(text) }
    // What is typed and not sent.
    readonly property string text: vm.text
    // The screen is leaving: a recording ends unsent.
    function close() { vm.close() }
    // Files dropped on the chat; false when none of them can be sent.
    function dropFiles(urls) { return vm.dropFiles(urls) }

    padding: Theme.spaceS
    Material.background: Theme.card
    Material.elevation: 2

    ChatInputViewModel {
        id: vm
        session: composer.session
        isSending: composer.isSending
        onSendRequested: text => composer.send(text)
        onTypingDetected: composer.typing()
        onTextReplaced: text => field.text = text
        onMediaSendRequested: (path, name, mime, contentType) =>
                              composer.sendMedia(path, name, mime, contentType)
        onNoticeRequested: text => composer.noticeRequested(text)
        onPendingChanged: hasPending ? pendingDialog.open() : pendingDialog.close()
        onCameraRequested: cameraPreview.open()
    }

    CameraPreview {
        id: cameraPreview
        session: composer.session
        onPhotoTaken: path => vm.offerPhoto(path)
    }

    component SheetRow: ItemDelegate {
        id: row
        property string iconName
        FocusRing {}
        height: visible ? implicitHeight : 0
        contentItem: Row {
            spacing: 20
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: row.iconName
                color: Theme.subtle
            }
            PlainLabel {
                anchors.verticalCenter: parent.verticalCenter
                text: row.text
                font.pixelSize: Theme.textBody
            }
        }
    }

    Item {
        anchors.fill: parent
        implicitHeight: Math.max(writing.implicitHeight, recordingBar.implicitHeight)

        Item {
            id: writing
            anchors.fill: parent
            visible: !vm.isRecording
            implicitHeight: Math.max(fieldBox.height, trailing.height)

            RoundButton {
                id: attachButton
                objectName: "attachButton"
                Accessible.name: qsTr("attach")
                FocusRing { round: true }
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                width: 44
                height: 44
                flat: true
                padding: 0
                enabled: !vm.isSending
                contentItem: Icon {
                    name: "add_circle_outline"
                    color: Theme.subtle
                    opacity: attachButton.enabled ? 1 : 0.4
                }
                onClicked: {
                    vm.openAttachments()
                    attachSheet.open()
                }
            }

            Rectangle {
                id: fieldBox
                anchors.left: attachButton.right
                anchors.leftMargin: Theme.spaceXs
                anchors.right: trailing.left
                anchors.rightMargin: Theme.spaceS
                anchors.verticalCenter: parent.verticalCenter
                // One line when empty, growing with the text up to four lines, then scrolling.
                readonly property real lineHeight: fontProbe.height
                height: Math.min(field.implicitHeight, lineHeight * 4 + field.topPadding
                                 + field.bottomPadding)
                radius: Theme.radiusComposer
                color: Theme.field

                Text { textFormat: Text.PlainText; id: fontProbe; visible: false; text: "Mg"; font: field.font }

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
                        Accessible.name: qsTr("messageText")
                        Accessible.description: qsTr("messageTextHint")
                        wrapMode: TextEdit.Wrap
                        font.pixelSize: Theme.textBody
                        leftPadding: Theme.spaceL
                        rightPadding: Theme.spaceL
                        topPadding: 10
                        bottomPadding: 10
                        background: null
                        selectByMouse: true

                        onTextChanged: vm.edit(text)
                        onCursorPositionChanged: vm.edit(text)
                        Keys.onReturnPressed: event => event.accepted = vm.handleReturnKey(event.modifiers)
                        Keys.onEnterPressed: event => event.accepted = vm.handleReturnKey(event.modifiers)
                        // Tab moves on to the next control rather than typing a tab.
                        Keys.onTabPressed: event => nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                        Keys.onBacktabPressed: event => nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                        Keys.onPressed: event => {
                            if (event.matches(StandardKey.Paste))
                                event.accepted = vm.pastePicture()
                        }
                        Keys.onUpPressed: event => {
                            event.accepted = text.length === 0
                            if (event.accepted)
                                composer.editLastRequested()
                        }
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
                    Accessible.name: qsTr("send")
                    FocusRing { round: true }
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
                    Accessible.name: qsTr("recordVoice")
                    FocusRing { round: true }
                    anchors.fill: parent
                    visible: !vm.showsSendButton
                    flat: true
                    padding: 0
                    contentItem: Icon { name: "mic"; color: Theme.subtle }
                    onClicked: vm.startRecording()
                }
            }
        }

        RowLayout {
            id: recordingBar
            objectName: "recordingBar"
            anchors.fill: parent
            visible: vm.isRecording
            spacing: Theme.spaceM

            Rectangle {
                Layout.leftMargin: Theme.spaceM
                Layout.alignment: Qt.AlignVCenter
                implicitWidth: 10
                implicitHeight: 10
                radius: height / 2
                color: Theme.recordingDot
            }
            PlainLabel {
                objectName: "recordingTime"
                text: qsTr("recording") + " " + vm.recordTime
                font.pixelSize: Theme.textBody
                Layout.fillWidth: true
            }
            Button {
                objectName: "recordCancel"
                Accessible.name: qsTr("cancel")
                FocusRing {}
                text: qsTr("cancel")
                flat: true
                onClicked: vm.cancelRecording()
            }
            RoundButton {
                objectName: "recordSend"
                Accessible.name: qsTr("send")
                FocusRing { round: true }
                Layout.preferredWidth: 44
                Layout.preferredHeight: 44
                padding: 0
                Material.background: Theme.ownBubble
                Material.elevation: 0
                contentItem: Icon { name: "stop"; color: Theme.onAccent }
                onClicked: vm.stopRecording()
            }
        }
    }

    // The attachment choices, from the bottom of the window. A choice closes them, then picks.
    Drawer {
        id: attachSheet
        objectName: "attachSheet"
        edge: Qt.BottomEdge
        modal: true
        // Opened by the button only: no swipe up from the window's edge.
        interactive: false
        closePolicy: Popup.CloseOnPressOutside
        width: composer.Window.width
        height: sheetRows.implicitHeight + topPadding + bottomPadding
        topPadding: Theme.spaceS
        bottomPadding: Theme.spaceS

        // The drawer does not take the keyboard focus here, so its own close on Escape would
        // never fire.
        Shortcut {
            sequence: StandardKey.Cancel
            enabled: attachSheet.opened
            onActivated: attachSheet.close()
        }

        Column {
            id: sheetRows
            width: parent.width

            SheetRow {
                objectName: "photoLibrary"
                width: sheetRows.width
                iconName: "photo_library"
                text: qsTr("photoLibrary")
                onClicked: {
                    attachSheet.close()
                    vm.pickImage()
                }
            }
            SheetRow {
                objectName: "camera"
                width: sheetRows.width
                visible: vm.hasCamera
                iconName: "photo_camera"
                text: qsTr("camera")
                onClicked: {
                    attachSheet.close()
                    vm.takePhoto()
                }
            }
            SheetRow {
                objectName: "file"
                width: sheetRows.width
                iconName: "insert_drive_file"
                text: qsTr("file")
                onClicked: {
                    attachSheet.close()
                    vm.pickFile()
                }
            }
        }
    }

    // A pasted picture or dropped files, shown before they go.
    Dialog {
        id: pendingDialog
        objectName: "pendingDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(440, composer.Window.width - 48)
        modal: true
        title: qsTr(vm.pendingQuestion)
        onClosed: vm.cancelPending()

        Column {
            width: pendingDialog.availableWidth
            spacing: Theme.spaceS

            Image {
                objectName: "pendingPreview"
                visible: vm.pendingPreview.toString() !== ""
                source: vm.pendingPreview
                width: parent.width
                height: visible ? Math.min(implicitHeight, 240) : 0
                fillMode: Image.PreserveAspectFit
                horizontalAlignment: Image.AlignLeft
                sourceSize.width: width
                asynchronous: true
                cache: false
            }
            Repeater {
                model: vm.pendingNames
                PlainLabel {
                    required property string modelData
                    required property int index
                    objectName: "pendingName_" + index
                    width: parent.width
                    text: modelData
                    elide: Text.ElideMiddle
                    color: Theme.text
                }
            }
        }

        footer: DialogButtonBox {
            Button {
                objectName: "pendingCancel"
                text: qsTr("cancel")
                flat: true
                onClicked: pendingDialog.close()
            }
            Button {
                objectName: "pendingRetake"
                visible: vm.pendingIsPhoto
                text: qsTr("retakePhoto")
                flat: true
                onClicked: vm.retakePhoto()
            }
            Button {
                objectName: "pendingSend"
                text: qsTr("send")
                flat: true
                onClicked: vm.confirmPending()
            }
        }
    }
}
