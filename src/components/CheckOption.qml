import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.Material.impl
import QtQuick.Layouts

// A compact tick box with a label. It holds no state: the owner passes `value` in and answers
// `valueRequested` by changing it.
Item {
    id: root

    property string label
    property bool value
    signal valueRequested(bool newValue)

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    MouseArea {
        objectName: "labelArea"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.valueRequested(!root.value)
    }

    RowLayout {
        id: row
        spacing: Theme.spaceXs

        CheckBox {
            id: box
            objectName: "box"
            padding: 0
            Accessible.name: root.label
            checked: root.value
            onToggled: {
                root.valueRequested(checked)
                checked = Qt.binding(() => root.value)
            }

            // The style's own box draws its tick from a picture, and the first picture on screen
            // makes the window set aside a texture atlas of several megabytes: on the login
            // screen, that was the only picture. This box draws the tick from the icon font.
            indicator: Rectangle {
                implicitWidth: 18
                implicitHeight: 18
                x: box.leftPadding
                y: box.topPadding + (box.availableHeight - height) / 2
                radius: Theme.radiusTiny
                color: "transparent"
                border.width: box.checked ? width / 2 : 2
                border.color: !box.enabled ? Theme.faint : box.checked ? Theme.brand : Theme.subtle
                Behavior on border.width {
                    NumberAnimation { duration: 100; easing.type: Easing.OutCubic }
                }

                Icon {
                    anchors.centerIn: parent
                    name: "check"
                    size: 16
                    color: Theme.onAccent
                    scale: box.checked ? 1 : 0
                    Behavior on scale {
                        NumberAnimation { duration: 100 }
                    }
                }

                Ripple {
                    x: (parent.width - width) / 2
                    y: (parent.height - height) / 2
                    width: 28
                    height: 28
                    z: -1
                    anchor: box
                    pressed: box.pressed
                    active: enabled && (box.down || box.visualFocus || box.hovered)
                    color: box.checked ? box.Material.highlightedRippleColor : box.Material.rippleColor
                }
            }
        }
        PlainLabel {
            text: root.label
            font.pixelSize: Theme.textLabel
            color: Theme.subtle
        }
    }
}
