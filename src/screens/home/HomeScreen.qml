import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivo

// The signed-in frame. Narrow, the tabs fill the window and a chat opens over them; wide, the
// list stays on the left and the chat opens beside it.
Page {
    id: screen
    objectName: "homeScreen"
    Accessible.name: qsTr("appTitle")

    // The signed-in session, handed over by the window.
    property Session session

    HomeViewModel {
        id: vm
        session: screen.session
        availableWidth: screen.width
        onTwoPanesChanged: screen.moveOpenChat()
    }

    // The list loads and the realtime channel connects once the first frame is up.
    Component.onCompleted: Qt.callLater(vm.start)

    Connections {
        target: screen.session
        function onChatRequested(conversationId, focusMessageId) {
            screen.showChat(conversationId, focusMessageId)
        }
    }

    function showChat(conversationId, focusMessageId) {
        const properties = { session: screen.session, conversationId: conversationId,
                             focusMessageId: focusMessageId, inPane: vm.twoPanes }
        const navigation = screen.StackView.view
        vm.noteChatOpened(conversationId)
        if (vm.twoPanes) {
            // Whatever was opened over the list (a bot's settings, say) makes way.
            if (navigation.currentItem !== screen)
                navigation.pop(screen, StackView.Immediate)
            const chat = chatPane.replace(null, chatView, properties, StackView.Immediate)
            chat.closeRequested.connect(screen.closePaneChat)
            return
        }
        const onTop = navigation.currentItem.objectName === "chatScreen"
        const chat = onTop ? navigation.replace(chatView, properties)
                           : navigation.push(chatView, properties)
        chat.closeRequested.connect(() => {
            vm.noteChatClosed()
            navigation.pop()
        })
    }

    function closePaneChat() {
        vm.noteChatClosed()
        chatPane.replace(null, emptyPane, {}, StackView.Immediate)
    }

    // The window crossed the width where the layout changes: the open chat follows.
    function moveOpenChat() {
        const navigation = screen.StackView.view
        let open = ""
        if (vm.twoPanes && navigation && navigation.currentItem
                && navigation.currentItem.objectName === "chatScreen") {
            open = navigation.currentItem.conversationId
            navigation.pop(screen, StackView.Immediate)
        } else if (!vm.twoPanes && chatPane.currentItem
                   && chatPane.currentItem.objectName === "chatScreen") {
            open = chatPane.currentItem.conversationId
            chatPane.replace(null, emptyPane, {}, StackView.Immediate)
        }
        if (open.length > 0)
            showChat(open, "")
    }

    ConnectionBanner {
        id: banner
        anchors.left: parent.left
        anchors.right: parent.right
        session: screen.session
    }

    Item {
        id: listColumn
        objectName: "listColumn"
        anchors.top: banner.bottom
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        width: vm.twoPanes ? vm.listWidth : screen.width

        // All three tabs are made once and kept alive while hidden.
        StackLayout {
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: tabs.top
            currentIndex: vm.selectedTab

            ConversationsTab {
                session: screen.session
                selectedConversationId: vm.twoPanes ? vm.openConversationId : ""
                takesFindKey: !(vm.twoPanes && chatPane.currentItem
                                && chatPane.currentItem.holdsKeyboard === true)
            }
            ContactsTab { session: screen.session }
            ProfileScreen {
                session: screen.session
                onLogoutRequested: vm.logout()
                onBotsRequested: screen.StackView.view.push(botListView, { session: screen.session })
            }
        }

        TabBar {
            id: tabs
            objectName: "homeTabs"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            currentIndex: vm.selectedTab

            Repeater {
                model: [
                    { key: "chats", icon: "chat_bubble" },
                    { key: "contacts", icon: "contacts" },
                    { key: "me", icon: "person" }
                ]
                TabButton {
                    required property var modelData
                    required property int index
                    objectName: "tab_" + modelData.key
                    Accessible.name: qsTr(modelData.key)
                    FocusRing {}
                    onClicked: vm.selectedTab = index
                    contentItem: ColumnLayout {
                        spacing: 2
                        Icon {
                            name: modelData.icon
                            color: vm.selectedTab === index ? Theme.brand : Theme.subtle
                            Layout.alignment: Qt.AlignHCenter

                            Rectangle {
                                objectName: "chatsBadge"
                                visible: index === 0 && vm.unreadBadge.length > 0
                                x: parent.width - 6
                                y: -4
                                implicitWidth: Math.max(18, tabBadgeText.implicitWidth + 10)
                                implicitHeight: 18
                                radius: 9
                                color: Theme.failure
                                Text {
                                    textFormat: Text.PlainText
                                    id: tabBadgeText
                                    anchors.centerIn: parent
                                    text: vm.unreadBadge
                                    color: Theme.onAccent
                                    font.pixelSize: 10
                                    font.weight: Font.DemiBold
                                }
                            }
                        }
                        PlainLabel {
                            text: qsTr(modelData.key)
                            font.pixelSize: 12
                            color: vm.selectedTab === index ? Theme.brand : Theme.subtle
                            Layout.alignment: Qt.AlignHCenter
                        }
                    }
                }
            }
        }
    }

    // Between the panes; dragging it sets the list's width.
    Rectangle {
        id: paneDivider
        objectName: "paneDivider"
        visible: vm.twoPanes
        x: listColumn.width
        anchors.top: banner.bottom
        anchors.bottom: parent.bottom
        width: 1
        color: Theme.divider

        MouseArea {
            objectName: "paneResizer"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 9
            height: parent.height
            cursorShape: Qt.SplitHCursor
            preventStealing: true
            // Where on the handle it was taken, so the divider does not jump under the pointer.
            property real grabOffset: 0
            onPressed: mouse => grabOffset = mouse.x - width / 2
            onPositionChanged: mouse => {
                if (pressed)
                    vm.listWidth = Math.round(mapToItem(screen, mouse.x - grabOffset, 0).x)
            }
        }
    }

    StackView {
        id: chatPane
        objectName: "chatPane"
        visible: vm.twoPanes
        anchors.top: banner.bottom
        anchors.left: paneDivider.right
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        initialItem: emptyPane
    }

    Component {
        id: emptyPane
        Rectangle {
            objectName: "noChatOpen"
            color: Theme.page
            PlainLabel {
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width - 48)
                text: qsTr("selectChat")
                color: Theme.subtle
                font.pixelSize: 15
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
            }
        }
    }

    Component { id: chatView; ChatScreen {} }
    Component { id: botListView; BotListScreen {} }
}
