import QtQuick
import QtQuick.Controls

// A text field with a symbol at its leading edge and a caption that stays above the text, so
// the field says what it is for whether it is empty or filled. (A placeholder would vanish as
// soon as the field holds text, which a remembered login always does.)
TextField {
    id: field

    property string iconName
    property string label

    leftPadding: 40
    topPadding: label.length > 0 ? 26 : 8
    selectByMouse: true
    // The caption is what the field is called; a screen reader says it when the field is reached.
    Accessible.name: label

    PlainLabel {
        objectName: field.objectName + "Label"
        visible: field.label.length > 0
        text: field.label
        x: field.leftPadding
        y: 6
        font.pixelSize: Theme.textSmall
        color: field.activeFocus ? Theme.brand : Theme.subtle
    }

    Icon {
        name: field.iconName
        size: 20
        color: field.activeFocus ? Theme.brand : Theme.subtle
        // Level with the typed text, which sits below the field's centre in this style.
        y: field.topPadding + (field.height - field.topPadding - field.bottomPadding - height) / 2
        x: 8
    }
}
