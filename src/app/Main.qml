import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Mivo

ApplicationWindow {
    id: window
    objectName: "mainWindow"
    title: MivoApp.windowTitle
    width: 960
    height: 720

    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.primary: Theme.brand
    Material.accent: Theme.brand
    color: Theme.page

    // With the tray kept, closing only hides the window; the tray brings it back or quits.
    onClosing: close => {
        if (MivoApp.tray.keepsRunningOnClose) {
            close.accepted = false
            window.hide()
        }
    }

    StackView {
        id: stack
        objectName: "navigation"
        anchors.fill: parent
        initialItem: gateView
    }

    Notice {
        id: notice
        objectName: "notice"
    }

    // Wherever the user is while signed in, Ctrl+K jumps to a chat or a person.
    QuickSwitcher {
        id: switcher
        session: MivoApp.session
        onNoticeRequested: text => notice.show(text)
    }
    Shortcut {
        sequence: "Ctrl+K"
        enabled: MivoApp.session !== null
        onActivated: switcher.opened ? switcher.close() : switcher.open()
    }

    Component { id: gateView; AuthGate {} }
    Component { id: loginView; LoginScreen {} }
    // By address, not as a type of this file: the signed-in screens are read and compiled when
    // someone signs in, not before the login screen can be drawn.
    readonly property url homeScreen: Qt.resolvedUrl("../screens/home/HomeScreen.qml")

    // Both replace the whole navigation history: there is no way back. The login screen comes
    // without a transition: the signed-in screens go before their session, and nothing of an
    // account that has ended is drawn again.
    Connections {
        target: MivoApp
        function onHomeRequested() { stack.replace(null, window.homeScreen, { session: MivoApp.session }) }
        function onLoginRequested() { stack.replace(null, loginView, {}, StackView.Immediate) }
        function onNoticeRequested(text) { notice.show(text) }
    }
}
