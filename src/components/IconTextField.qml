import QtQuick
import QtQuick.Controls

// A text field with a symbol at its leading edge.
TextField {
    id: field

    property string iconName

    leftPadding: 40
    selectByMouse: true

    Icon {
        name: field.iconName
        size: 20
        color: field.activeFocus ? Theme.brand : Theme.subtle
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: 4
        x: 8
    }
}
