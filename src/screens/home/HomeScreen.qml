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

    // Where a chat opens, and where it goes when the layout changes, is the view-model's
    // call; the screen moves the pages as it asks.
    HomeViewModel {
        id: vm
        session: screen.session
        availableWidth: screen.width
        onChatPaneRequested: (conversationId, focusMessageId) => {
            const navigation = screen.StackView.view
            // Popping to the page already on top would only log a warning.
            if (navigation.currentItem !== screen)
                navigation.pop(screen, StackView.Immediate)
            const chat = chatPane.replace(null, chatView, {
                session: screen.session, conversationId: conversationId,
                focusMessageId: focusMessageId, inPane: true }, StackView.Immediate)
            chat.closeRequested.connect(vm.closeChat)
        }
        onChatPageRequested: (conversationId, focusMessageId, replacingChat) => {
            const navigation = screen.StackView.view
            const properties = { session: screen.session, conversationId: conversationId,
                                 focusMessageId: focusMessageId, inPane: false }
            const chat = replacingChat ? navigation.replace(chatView, properties)
                                       : navigation.push(chatView, properties)
            chat.closeRequested.connect(vm.closeChat)
        }
        onChatPaneClearRequested: chatPane.replace(null, emptyPane, {}, StackView.Immediate)
        onChatPageCloseRequested: toList => toList
            ? screen.StackView.view.pop(screen, StackView.Immediate)
            : screen.StackView.view.pop()
    }

    // The list loads and the realtime channel connects once the first frame is up.
    Component.onCompleted: Qt.callLater(vm.start)

    Connections {
        target: screen.session
        function onChatRequested(conversationId, focusMessageId) {
            vm.openChat(conversationId, focusMessageId)
        }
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
                        spacing: Theme.spaceXxs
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
                                radius: height / 2
                                color: Theme.failure
                                Text {
                                    textFormat: Text.PlainText
                                    id: tabBadgeText
                                    anchors.centerIn: parent
                                    text: vm.unreadBadge
                                    color: Theme.onAccent
                                    font.pixelSize: Theme.textTiny
                                    font.weight: Font.DemiBold
                                }
                            }
                        }
                        PlainLabel {
                            text: qsTr(modelData.key)
                            font.pixelSize: Theme.textSmall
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
                font.pixelSize: Theme.textBody
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
            }
        }
    }

    Component { id: chatView; ChatScreen {} }
    Component { id: botListView; BotListScreen {} }
}
