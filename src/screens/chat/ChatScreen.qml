import QtQuick
import QtQuick.Controls
import Mivo

Page {
    objectName: "chatScreen"
    ChatViewModel { id: vm }
}
