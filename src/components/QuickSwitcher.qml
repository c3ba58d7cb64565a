import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivo

// Ctrl+K: a field over a short list of chats and people; arrows move, Return goes there.
Popup {
    id: switcher
    objectName: "quickSwitcher"

    property alias session: vm.session

    signal noticeRequested(string text)

    QuickSwitcherViewModel {
        id: vm
        onNoticeRequested: text => switcher.noticeRequested(text)
        onCloseRequested: switcher.close()
    }

    parent: Overlay.overlay
    x: Math.round((parent.width - width) / 2)
    y: Math.round(parent.height * 0.15)
    width: Math.min(480, parent.width - 48)
    modal: true
    focus: true
    padding: Theme.spaceS
    onAboutToShow: {
        vm.reset()
        field.text = ""
    }
    onOpened: field.forceActiveFocus()

    background: Rectangle {
        radius: Theme.radiusLarge
        color: Theme.card
        border.color: Theme.divider
    }

    contentItem: ColumnLayout {
        spacing: 6

        TextField {
            id: field
            objectName: "switcherField"
            placeholderText: qsTr("jumpTo")
            Accessible.name: qsTr("jumpTo")
            selectByMouse: true
            Layout.fillWidth: true
            onTextChanged: vm.query = text
            Keys.onUpPressed: vm.moveSelection(-1)
            Keys.onDownPressed: vm.moveSelection(1)
            Keys.onReturnPressed: vm.activate()
            Keys.onEnterPressed: vm.activate()
        }

        ListView {
            id: results
            objectName: "switcherResults"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(contentHeight, 56 * 8)
            clip: true
            model: vm
            currentIndex: vm.currentIndex
            delegate: ItemDelegate {
                id: target
                required property int index
                required property string title
                required property string avatarUrl
                required property bool isContact
                required property string preview
                objectName: "switcherRow_" + index
                FocusRing {}
                width: ListView.view.width
                height: 56
                highlighted: ListView.isCurrentItem
                Accessible.name: title
                onClicked: vm.activate(index)
                contentItem: RowLayout {
                    spacing: Theme.spaceM
                    UserAvatar {
                        name: target.title
                        avatarUrl: target.avatarUrl
                        radius: Theme.avatarSmall
                    }
                    ColumnLayout {
                        spacing: Theme.spaceXxs
                        Layout.fillWidth: true
                        PlainLabel {
                            text: target.title
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                        PlainLabel {
                            objectName: "switcherPreview"
                            visible: target.preview.length > 0
                            text: target.preview
                            color: Theme.subtle
                            font.pixelSize: Theme.textSmall
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            Layout.fillWidth: true
                        }
                    }
                    Icon {
                        visible: target.isContact
                        name: "person_add"
                        size: 18
                        color: Theme.subtle
                    }
                }
            }
        }

        PlainLabel {
            objectName: "switcherEmpty"
            visible: vm.count === 0
            text: qsTr("noResults")
            color: Theme.subtle
            Layout.alignment: Qt.AlignHCenter
        }
    }
}
