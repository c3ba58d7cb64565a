import QtQuick
import QtQuick.Controls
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
        }
        PlainLabel {
            text: root.label
            font.pixelSize: Theme.textLabel
            color: Theme.subtle
        }
    }
}
