import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivo

Page {
    id: tab
    objectName: "conversationsTab"
    Accessible.name: qsTr("chats")

    property Session session
    // Beside an open chat the row of that chat stays marked.
    property string selectedConversationId
    // Whether Ctrl+F means this list's search (and not the open chat's).
    property bool takesFindKey: true

    Shortcut {
        sequence: StandardKey.Find
        enabled: tab.takesFindKey && tab.visible
        onActivated: search.forceActiveFocus()
    }

    ConversationsViewModel {
        id: vm
        session: tab.session
    }

    header: ToolBar {
        Material.background: Theme.card
        PlainLabel {
            anchors.centerIn: parent
            text: qsTr("chats")
            font.pixelSize: Theme.textHeading
            font.bold: true
        }
        ToolButton {
            objectName: "refreshButton"
            Accessible.name: qsTr("refresh")
            FocusRing { round: true }
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            enabled: !vm.refreshing
            contentItem: Icon { name: "refresh"; color: Theme.subtle }
            onClicked: vm.refresh()
        }
    }

    // Searches every message kept on this device; the results take the list's place.
    TextField {
        id: search
        objectName: "messageSearch"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: Theme.spaceM
        placeholderText: qsTr("searchMessages")
        Accessible.name: qsTr("searchMessages")
        leftPadding: 40
        selectByMouse: true
        onTextChanged: vm.searchText = text
        Keys.onEscapePressed: text = ""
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

    ListView {
        id: searchResults
        objectName: "messageSearchResults"
        anchors.top: search.bottom
        anchors.topMargin: Theme.spaceS
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: vm.searching
        clip: true
        model: vm.searchResults
        delegate: ItemDelegate {
            id: result
            required property int index
            required property string messageId
            required property string chatTitle
            required property string content
            required property var createdAt
            objectName: "searchResult_" + messageId
            FocusRing {}
            width: ListView.view.width
            onClicked: vm.openResult(index)
            contentItem: ColumnLayout {
                spacing: Theme.spaceXxs
                RowLayout {
                    PlainLabel {
                        text: result.chatTitle
                        font.weight: Font.DemiBold
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                    PlainLabel {
                        text: vm.formatTime(result.createdAt, MivoApp.language)
                        font.pixelSize: Theme.textSmall
                        color: Theme.subtle
                    }
                }
                PlainLabel {
                    objectName: "resultText"
                    text: MessagePreview.line(result.content)
                    color: Theme.subtle
                    elide: Text.ElideRight
                    maximumLineCount: 2
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }
        }
        PlainLabel {
            objectName: "noResults"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 48
            visible: searchResults.count === 0
            text: qsTr("noResults")
            color: Theme.subtle
        }
    }

    ListView {
        id: list
        objectName: "conversationList"
        anchors.top: search.bottom
        anchors.topMargin: Theme.spaceS
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: !vm.searching
        model: vm.model
        clip: true
        // Always draggable, so an empty list can be pulled down to refresh too.
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.DragOverBounds
        ScrollBar.vertical: ScrollBar {}

        onDragEnded: if (contentY < originY - 64) vm.refresh()

        header: Item {
            width: list.width
            height: vm.refreshing ? 48 : 0
            BusyIndicator {
                objectName: "refreshIndicator"
                anchors.centerIn: parent
                running: vm.refreshing
                visible: vm.refreshing
                width: 32
                height: 32
            }
        }

        delegate: SwipeDelegate {
            id: row
            required property int index
            required property string conversationId
            required property string title
            required property var avatarUrl
            required property var lastMessage
            required property var lastMessageAt
            required property int unreadCount
            required property string draft

            property bool leaving: false

            objectName: "conversationRow_" + conversationId
            FocusRing {}
            // Reachable by Tab; Return opens it as a click does.
            focusPolicy: Qt.StrongFocus
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            width: ListView.view.width
            height: leaving ? 0 : 72
            visible: !leaving
            padding: 0
            // Only from the trailing edge towards the leading edge.
            swipe.right: Rectangle {
                width: row.width
                height: row.height
                color: Theme.failure
                Icon {
                    name: "delete"
                    color: Theme.onAccent
                    anchors.right: parent.right
                    anchors.rightMargin: Theme.spaceXl
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            swipe.onOpened: confirmLeave.ask(row)
            onClicked: vm.open(row.conversationId)
            highlighted: row.conversationId === tab.selectedConversationId
            Accessible.name: row.title

            contentItem: ConversationTile {
                title: row.title
                avatarUrl: row.avatarUrl ?? ""
                preview: MessagePreview.rowLine(row.lastMessage ?? "")
                draft: row.draft
                badge: vm.badgeText(row.unreadCount)
                timeText: vm.formatTime(row.lastMessageAt, MivoApp.language)
            }

            Rectangle {
                // Divider, starting after the avatar column.
                x: 72
                width: parent.width - 72
                height: 1
                anchors.bottom: parent.bottom
                color: Theme.divider
            }
        }
    }

    BusyIndicator {
        objectName: "listLoading"
        anchors.centerIn: parent
        visible: vm.isEmpty && vm.isLoading
        running: visible
    }

    PlainLabel {
        objectName: "noConversations"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 120
        visible: vm.isEmpty && !vm.isLoading && !vm.searching
        text: qsTr("noConversations")
        color: Theme.subtle
    }

    Dialog {
        id: confirmLeave
        objectName: "leaveDialog"
        property var row: null

        function ask(target) {
            row = target
            open()
        }

        anchors.centerIn: parent
        width: Math.min(400, tab.width - 48)
        modal: true
        title: qsTr("deleteConversation")
        // The title is drawn with the text rather than in the dialog's own header: an elided
        // header over wrapped text feeds the dialog's height back into itself whenever the list
        // changes width (a binding loop logged at every start).
        header: null
        Column {
            width: confirmLeave.availableWidth
            spacing: Theme.spaceM
            PlainLabel {
                width: parent.width
                text: confirmLeave.title
                elide: Text.ElideRight
                font.bold: true
                font.pixelSize: Theme.textTitle
            }
            PlainLabel {
                width: parent.width
                text: qsTr("deleteConversationConfirm")
                wrapMode: Text.Wrap
            }
        }
        footer: DialogButtonBox {
            Button {
                objectName: "leaveCancel"
                text: qsTr("cancel")
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "leaveConfirm"
                text: qsTr("delete")
                flat: true
                Material.foreground: Theme.failure
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onAccepted: {
            if (row) {
                row.leaving = true
                vm.leave(row.conversationId)
            }
            row = null
        }
        // Closing in any other way counts as no.
        onClosed: {
            if (row)
                row.swipe.close()
            row = null
        }
    }
}
