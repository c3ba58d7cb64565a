import QtQuick
import QtQuick.Controls

// A label that never interprets its text: names, titles, previews and anything else that
// comes from the server or another person are shown exactly as written. A string that looks
// like HTML would otherwise be rendered as rich text, and an <img> in it fetched at once.
Label {
    textFormat: Text.PlainText
}
