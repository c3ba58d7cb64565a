import QtQuick

// A symbol from the Material Icons font, named by its ligature ("chat_bubble", "lock", ...).
Text {
    property string name
    property int size: 24

    text: name
    textFormat: Text.PlainText
    font.family: "Material Icons"
    font.pixelSize: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    renderType: Text.QtRendering
}
