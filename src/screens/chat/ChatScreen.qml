import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivo

// One conversation: header with its name and status, the messages from the bottom up, and the
// composer. Opened on top of the home screen or beside the list; the back button and Escape
// ask whoever opened it to close it.
Page {
    id: screen
    objectName: "chatScreen"
    Accessible.name: vm.title

    property Session session
    property string conversationId
    property string focusMessageId
    // Beside the list rather than over it: no way back is needed, and the frame shows the
    // connection state above both panes.
    property bool inPane: false

    signal closeRequested()

    // The keyboard is somewhere in this chat; beside the list, Ctrl+F then searches here.
    readonly property bool holdsKeyboard: {
        for (let item = Window.activeFocusItem; item; item = item.parent)
            if (item === screen)
                return true
        return false
    }

    ChatViewModel {
        id: vm
        session: screen.session
        conversationId: screen.conversationId
        search.focusMessageId: screen.focusMessageId
        newestEnd.distance: list.distanceFromNewest
        onNoticeRequested: (text, durationMs) => notice.show(text, durationMs)
    }
    Connections {
        target: vm.search
        // Once now, and once more when the rows around it have their real heights.
        function onFocusRequested(row) {
            list.positionViewAtIndex(row, ListView.Center)
            Qt.callLater(() => list.positionViewAtIndex(row, ListView.Center))
        }
    }
    Connections {
        target: vm.sending
        // Only a send that could not even be kept comes back to the composer.
        function onTextSendFailed(text) { composer.restoreText(text) }
    }
    Connections {
        target: vm.actions
        function onEditStarted(content) {
            editField.text = content
            editField.cursorPosition = editField.length
            editDialog.open()
        }
        function onEditEnded() { editDialog.close() }
        function onDeleteStarted() { deleteDialog.open() }
        function onDeleteEnded() { deleteDialog.close() }
    }

    // The store starts loading once the screen has been shown.
    Component.onCompleted: {
        composer.restoreText(vm.sending.draft())
        Qt.callLater(vm.open)
    }
    StackView.onRemoved: {
        vm.sending.saveDraft(composer.text)
        composer.close()
        vm.close()
    }

    background: Rectangle { color: Theme.card }

    header: ToolBar {
        objectName: "chatHeader"
        Material.background: Theme.bar
        Material.foreground: Theme.onAccent
        height: 56

        RowLayout {
            anchors.fill: parent
            spacing: Theme.spaceXs

            ToolButton {
                objectName: "backButton"
                FocusRing { round: true }
                visible: !screen.inPane
                Accessible.name: qsTr("back")
                contentItem: Icon { name: "arrow_back"; color: Theme.onAccent }
                onClicked: screen.closeRequested()
            }
            Item { visible: screen.inPane; implicitWidth: 12 }
            ColumnLayout {
                spacing: 0
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter

                PlainLabel {
                    objectName: "chatTitle"
                    text: vm.title
                    color: Theme.onAccent
                    font.pixelSize: Theme.textChatTitle
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
                PlainLabel {
                    objectName: "chatStatus"
                    visible: vm.statusKey.length > 0
                    text: qsTr(vm.statusKey)
                    color: vm.statusKey === "typing" ? Theme.onBarSubtle : Theme.onBarOnline
                    font.pixelSize: Theme.textSmall
                    Layout.fillWidth: true
                }
            }
        }
    }

    ConnectionBanner {
        id: banner
        anchors.left: parent.left
        anchors.right: parent.right
        session: screen.inPane ? null : screen.session
        z: 1
    }

    ListView {
        id: list
        objectName: "messageList"
        anchors.top: banner.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: vm.showsMessages
        // Row 0 is the newest message, at the bottom; the list opens there and stays there.
        verticalLayoutDirection: ListView.BottomToTop
        model: vm.messages
        topMargin: Theme.spaceS
        bottomMargin: Theme.spaceS
        clip: true
        ScrollBar.vertical: ScrollBar {}
        // A message arriving while the newest end is in sight pushes the oldest shown one out;
        // its bubble is given to the new one rather than made anew.
        reuseItems: true

        delegate: MessageBubble {
            width: ListView.view.width
            isGroup: vm.isGroup
            session: vm.session
            onImageOpened: url => imageViewer.show(url)
            onLinkActivated: url => vm.actions.openLink(url)
            onNoticeRequested: text => vm.actions.showNotice(text)
            onCopyRequested: vm.actions.copyMessage(content)
            onEditRequested: vm.actions.beginEdit(messageId, content)
            onDeleteRequested: vm.actions.beginDelete(messageId)
        }

        // How far the view stands from the newest end; the view-model decides whether new
        // messages take the view all the way there.
        readonly property real distanceFromNewest:
            originY + contentHeight + bottomMargin - contentY - height
        function showNewest() {
            // positionViewAtBeginning() would leave the bottom margin out.
            contentY = originY + contentHeight + bottomMargin - height
        }
        Connections {
            target: vm.newestEnd
            function onShowNewestRequested() {
                list.showNewest()
                // Once more when the new rows have been laid out.
                Qt.callLater(list.showNewest)
            }
        }

        // Texts that could not be sent stay as the newest of the user's own messages until
        // sent again or thrown away.
        header: Column {
            objectName: "unsentMessages"
            width: list.width
            visible: vm.sending.unsent.length > 0
            topPadding: vm.sending.unsent.length > 0 ? 4 : 0
            spacing: 6
            // A text that could not be sent is shown where the user looks: at the newest end,
            // once its bubble has been laid out (positionViewAtBeginning() would leave the
            // header out).
            onHeightChanged: if (visible) Qt.callLater(list.showNewest)

            Repeater {
                model: vm.sending.unsent
                delegate: Column {
                    id: waiting
                    required property var modelData
                    objectName: "unsent_" + modelData.localId
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    spacing: 2

                    Rectangle {
                        anchors.right: parent.right
                        width: Math.min(unsentText.implicitWidth + 24, list.width * 0.7)
                        height: unsentText.implicitHeight + 16
                        radius: Theme.radiusCard
                        color: Theme.ownBubble
                        opacity: 0.75
                        PlainLabel {
                            id: unsentText
                            anchors.fill: parent
                            anchors.margins: 8
                            anchors.leftMargin: 12
                            anchors.rightMargin: 12
                            text: waiting.modelData.content
                            color: Theme.onAccent
                            wrapMode: Text.Wrap
                            maximumLineCount: 8
                            elide: Text.ElideRight
                        }
                    }
                    // A text waiting for the connection shows a clock and goes out by itself;
                    // one the server refused waits for the user.
                    RowLayout {
                        anchors.right: parent.right
                        spacing: 4
                        Icon {
                            name: waiting.modelData.refused ? "error_outline" : "schedule"
                            size: 16
                            color: waiting.modelData.refused ? Theme.failure : Theme.subtle
                        }
                        PlainLabel {
                            objectName: waiting.modelData.refused ? "unsentMark" : "unsentWaiting"
                            text: waiting.modelData.refused ? qsTr("notSent") : qsTr("waitingToSend")
                            color: waiting.modelData.refused ? Theme.failure : Theme.subtle
                            font.pixelSize: Theme.textSmall
                        }
                        Button {
                            objectName: "unsentRetry"
                            FocusRing {}
                            visible: waiting.modelData.refused
                            text: qsTr("retry")
                            flat: true
                            enabled: !vm.sending.isSending
                            onClicked: vm.sending.retryUnsent(waiting.modelData.localId)
                        }
                        Button {
                            objectName: "unsentDiscard"
                            FocusRing {}
                            text: qsTr("delete")
                            flat: true
                            onClicked: vm.sending.discardUnsent(waiting.modelData.localId)
                        }
                    }
                }
            }
        }

        // Both distances from contentY itself: a binding on it may not have followed yet.
        onContentYChanged: vm.listScrolled(contentY - originY + topMargin,
                                           originY + contentHeight + bottomMargin - contentY - height)
    }

    ImageViewer {
        id: imageViewer
    }

    Shortcut {
        sequence: StandardKey.Find
        enabled: !screen.inPane || screen.holdsKeyboard
        onActivated: searchBar.open()
    }
    // A search in the chat is closed first; then the chat itself.
    Shortcut {
        sequence: "Escape"
        onActivated: searchBar.visible ? searchBar.close() : screen.closeRequested()
    }

    // Ctrl+F: the messages of this chat kept on this device that contain a text.
    Rectangle {
        id: searchBar
        objectName: "chatSearchBar"
        visible: false
        z: 5
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: searchColumn.implicitHeight + 16
        color: Theme.card
        border.color: Theme.divider

        function open() {
            visible = true
            searchField.forceActiveFocus()
        }
        function close() {
            visible = false
            searchField.text = ""
        }

        ColumnLayout {
            id: searchColumn
            anchors.fill: parent
            anchors.margins: Theme.spaceS
            spacing: Theme.spaceXs

            RowLayout {
                Layout.fillWidth: true
                TextField {
                    id: searchField
                    objectName: "chatSearchField"
                    placeholderText: qsTr("searchInChat")
                    Accessible.name: qsTr("searchInChat")
                    selectByMouse: true
                    Layout.fillWidth: true
                    onTextChanged: vm.search.text = text
                    Keys.onEscapePressed: searchBar.close()
                }
                ToolButton {
                    objectName: "chatSearchClose"
                    Accessible.name: qsTr("cancel")
                    FocusRing { round: true }
                    contentItem: Icon { name: "close"; color: Theme.subtle }
                    onClicked: searchBar.close()
                }
            }
            PlainLabel {
                visible: searchField.text.trim().length > 0 && results.count === 0
                text: qsTr("noResults")
                color: Theme.subtle
            }
            ListView {
                id: results
                objectName: "chatSearchResults"
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(contentHeight, 240)
                clip: true
                model: vm.search.results
                delegate: ItemDelegate {
                    required property int index
                    required property string messageId
                    required property string content
                    objectName: "chatSearchResult_" + messageId
                    FocusRing {}
                    width: ListView.view.width
                    Accessible.name: resultText.text
                    contentItem: PlainLabel {
                        id: resultText
                        text: MessagePreview.line(content)
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    onClicked: {
                        vm.search.focusResult(index)
                        searchBar.close()
                    }
                }
            }
        }
    }

    BusyIndicator {
        objectName: "chatProgress"
        anchors.centerIn: parent
        visible: vm.showsProgress
        running: visible
    }

    PlainLabel {
        objectName: "noMessages"
        anchors.centerIn: parent
        visible: vm.showsEmptyState
        text: qsTr("noMessages")
        horizontalAlignment: Text.AlignHCenter
        color: Theme.subtle
        font.pixelSize: Theme.textBody
    }

    ColumnLayout {
        objectName: "loadFailure"
        anchors.centerIn: parent
        visible: vm.showsLoadFailure
        spacing: Theme.spaceS

        PlainLabel {
            text: qsTr("messagesLoadFailed")
            horizontalAlignment: Text.AlignHCenter
            color: Theme.subtle
            font.pixelSize: Theme.textBody
            Layout.alignment: Qt.AlignHCenter
        }
        Button {
            objectName: "retryLoad"
            text: qsTr("retry")
            flat: true
            Layout.alignment: Qt.AlignHCenter
            onClicked: vm.retryLoad()
        }
    }

    // A short notice at the bottom, over the list.
    Rectangle {
        id: notice
        objectName: "chatNotice"
        visible: false
        z: 10
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: Theme.spaceL
        width: Math.min(noticeText.implicitWidth + 32, screen.width - 32)
        height: noticeText.implicitHeight + 24
        radius: Theme.radiusMedium
        color: Theme.toast

        function show(text, durationMs) {
            noticeText.text = text
            noticeTimer.interval = durationMs
            noticeTimer.restart()
            visible = true
        }

        PlainLabel {
            id: noticeText
            objectName: "chatNoticeText"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, notice.width - 32)
            wrapMode: Text.Wrap
            color: Theme.onAccent
        }
        Timer {
            id: noticeTimer
            onTriggered: notice.visible = false
        }
    }

    // Files dragged from the desktop onto the chat go through the composer's confirmation.
    DropArea {
        id: fileDrop
        objectName: "fileDrop"
        anchors.fill: parent
        keys: ["text/uri-list"]
        onDropped: drop => {
            if (composer.dropFiles(drop.urls))
                drop.acceptProposedAction()
        }

        Rectangle {
            anchors.fill: parent
            anchors.margins: Theme.spaceS
            visible: fileDrop.containsDrag
            radius: Theme.radiusLarge
            color: Theme.dropVeil
            border.color: Theme.brand
            border.width: 2

            PlainLabel {
                anchors.centerIn: parent
                text: qsTr("dropToSend")
                font.pixelSize: Theme.textHeading
                color: Theme.brand
            }
        }
    }

    footer: ChatInput {
        id: composer
        session: screen.session
        isSending: vm.sending.isSending
        onSend: text => vm.sending.sendText(text)
        onTyping: vm.sending.sendTyping()
        onSendMedia: (path, name, mime, contentType) =>
                     vm.sending.sendMedia(path, name, mime, contentType)
        onNoticeRequested: text => vm.actions.showNotice(text)
        onEditLastRequested: vm.actions.editLastOwn()
    }

    Dialog {
        id: editDialog
        objectName: "editDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(440, screen.width - 48)
        modal: true
        title: qsTr("editMessage")
        onOpened: editField.forceActiveFocus()
        onClosed: vm.actions.cancelEdit()

        // Outlined, four lines high; a longer text scrolls inside.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            implicitHeight: editFontProbe.height * 4 + editField.topPadding
                            + editField.bottomPadding
            radius: Theme.radiusSmall
            border.width: editField.activeFocus ? 2 : 1
            border.color: editField.activeFocus ? Theme.ownBubble : Theme.outline
            color: "transparent"

            Text { textFormat: Text.PlainText; id: editFontProbe; visible: false; text: "Mg"; font: editField.font }

            Flickable {
                anchors.fill: parent
                anchors.margins: 1
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                TextArea.flickable: TextArea {
                    id: editField
                    objectName: "editField"
                    Accessible.name: qsTr("editMessage")
                    wrapMode: TextEdit.Wrap
                    selectByMouse: true
                    font.pixelSize: Theme.textBody
                    leftPadding: Theme.spaceM
                    rightPadding: Theme.spaceM
                    topPadding: 10
                    bottomPadding: 10
                    background: null
                }
            }
        }

        footer: DialogButtonBox {
            Button {
                objectName: "editCancel"
                text: qsTr("cancel")
                flat: true
                onClicked: vm.actions.cancelEdit()
            }
            Button {
                objectName: "editSave"
                text: qsTr("save")
                flat: true
                onClicked: vm.actions.saveEdit(editField.text)
            }
        }
    }

    Dialog {
        id: deleteDialog
        objectName: "deleteDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(440, screen.width - 48)
        modal: true
        title: qsTr("deleteMessage")
        onClosed: vm.actions.cancelDelete()

        PlainLabel {
            objectName: "deleteConfirm"
            anchors.left: parent.left
            anchors.right: parent.right
            text: qsTr("deleteConfirm")
            wrapMode: Text.Wrap
        }

        footer: DialogButtonBox {
            Button {
                objectName: "deleteCancel"
                text: qsTr("cancel")
                flat: true
                onClicked: vm.actions.cancelDelete()
            }
            Button {
                objectName: "deleteConfirmButton"
                text: qsTr("delete")
                flat: true
                Material.foreground: Theme.failure
                onClicked: vm.actions.confirmDelete()
            }
        }
    }
}
