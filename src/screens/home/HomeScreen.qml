import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivo

Page {
    id: screen
    objectName: "homeScreen"

    // The signed-in session, handed over by the window.
    property Session session

    HomeViewModel {
        id: vm
        session: screen.session
    }

    // The list loads and the realtime channel connects once the first frame is up.
    Component.onCompleted: Qt.callLater(vm.start)

    // All three tabs are made once and kept alive while hidden.
    ConnectionBanner {
        id: banner
        anchors.left: parent.left
        anchors.right: parent.right
        session: screen.session
    }

    StackLayout {
        anchors.top: banner.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        currentIndex: vm.selectedTab

        ConversationsTab { session: screen.session }
        ContactsTab { session: screen.session }
        ProfileScreen {
            session: screen.session
            onLogoutRequested: vm.logout()
            onBotsRequested: screen.StackView.view.push(botListView, { session: screen.session })
        }
    }

    Component { id: botListView; BotListScreen {} }

    footer: TabBar {
        objectName: "homeTabs"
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
                                id: tabBadgeText
                                anchors.centerIn: parent
                                text: vm.unreadBadge
                                color: "white"
                                font.pixelSize: 10
                                font.weight: Font.DemiBold
                            }
                        }
                    }
                    Label {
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
