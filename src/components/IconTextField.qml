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
        // Level with the typed text, which sits below the field's centre in this style.
        y: field.topPadding + (field.height - field.topPadding - field.bottomPadding - height) / 2
        x: 8
    }
}
