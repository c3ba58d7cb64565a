import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivo

Page {
    id: screen
    objectName: "loginScreen"
    Accessible.name: qsTr("login")

    background: Rectangle { color: Theme.page }

    LoginViewModel {
        id: vm
        auth: MivoApp.auth
        server: MivoApp.server
        onLoggedIn: MivoApp.beginSession()
    }

    Flickable {
        id: scroller
        objectName: "loginScroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, card.height + 48)
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Pane {
            id: card
            objectName: "loginCard"
            width: Math.min(400, scroller.width - 32)
            x: (scroller.width - width) / 2
            y: Math.max(24, (scroller.height - height) / 2)
            padding: 32
            // An outline rather than a raised shadow: the shadow is drawn through an offscreen
            // layer that costs the first screen megabytes and time to draw.
            background: Rectangle {
                color: Theme.card
                radius: Theme.radiusMedium
                border.color: Theme.cardBorder
            }

            ColumnLayout {
                anchors.left: parent.left
                anchors.right: parent.right
                spacing: Theme.spaceM

                Icon {
                    name: "chat_bubble"
                    size: 48
                    color: Theme.brand
                    Layout.alignment: Qt.AlignHCenter
                }
                PlainLabel {
                    text: qsTr("appTitle")
                    font.pixelSize: Theme.textHero
                    font.bold: true
                    Layout.alignment: Qt.AlignHCenter
                }
                PlainLabel {
                    objectName: "subtitle"
                    text: qsTr("signIn")
                    color: Theme.subtle
                    Layout.alignment: Qt.AlignHCenter
                    Layout.bottomMargin: Theme.spaceS
                }
                IconTextField {
                    objectName: "countryCodeField"
                    iconName: "public"
                    label: qsTr("countryCode")
                    text: vm.countryCode
                    onTextEdited: vm.countryCode = text
                    Layout.fillWidth: true
                }
                IconTextField {
                    objectName: "phoneField"
                    iconName: "phone"
                    label: qsTr("phoneNumber")
                    inputMethodHints: Qt.ImhDialableCharactersOnly
                    text: vm.phone
                    onTextEdited: vm.phone = text
                    Layout.fillWidth: true
                }
                IconTextField {
                    objectName: "passwordField"
                    iconName: "lock"
                    label: qsTr("password")
                    echoMode: TextInput.Password
                    passwordCharacter: "\u2022"
                    inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                                      | Qt.ImhNoAutoUppercase
                    text: vm.password
                    onTextEdited: vm.password = text
                    onAccepted: vm.doLogin()
                    Layout.fillWidth: true
                }
                RowLayout {
                    spacing: Theme.spaceL
                    CheckOption {
                        objectName: "rememberOption"
                        label: qsTr("remember")
                        value: vm.rememberPassword
                        onValueRequested: newValue => vm.rememberPassword = newValue
                    }
                    CheckOption {
                        objectName: "autoLoginOption"
                        label: qsTr("autoLogin")
                        value: vm.autoLogin
                        onValueRequested: newValue => vm.autoLogin = newValue
                    }
                }
                PlainLabel {
                    objectName: "errorLine"
                    visible: vm.hasError
                    text: vm.error
                    color: Theme.failure
                    font.pixelSize: Theme.textLabel
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
                Button {
                    id: loginButton
                    objectName: "loginButton"
                    Accessible.name: qsTr("login")
                    enabled: !vm.isLoading
                    Layout.fillWidth: true
                    Layout.preferredHeight: 46
                    Layout.topMargin: Theme.spaceS
                    onClicked: vm.doLogin()

                    background: Rectangle {
                        radius: Theme.radiusMedium
                        color: Theme.bar
                        opacity: loginButton.enabled ? 1 : 0.8
                    }
                    contentItem: Item {
                        PlainLabel {
                            objectName: "loginButtonLabel"
                            anchors.centerIn: parent
                            visible: !vm.isLoading
                            text: qsTr("login")
                            color: Theme.onAccent
                            font.pixelSize: Theme.textTitle
                            font.bold: true
                        }
                        BusyIndicator {
                            objectName: "loginProgress"
                            anchors.centerIn: parent
                            visible: vm.isLoading
                            running: vm.isLoading
                            width: 20
                            height: 20
                            padding: 0
                            Material.accent: Theme.onAccent
                        }
                    }
                }
                // The server is an advanced choice: folded under the form, showing the address in
                // use, and unfolded by itself when the typed address cannot be used.
                Button {
                    id: serverToggle
                    objectName: "serverToggle"
                    flat: true
                    checkable: true
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: parent.width
                    Accessible.name: qsTr("serverAt").arg(vm.server ? vm.server.address : "")
                    // A quiet link-like line, not a pressed-looking button, while unfolded.
                    background: Rectangle {
                        radius: Theme.radiusSmall
                        color: serverToggle.hovered ? Theme.subtle : "transparent"
                        opacity: 0.12
                    }
                    FocusRing {}
                    contentItem: RowLayout {
                        spacing: Theme.spaceXs
                        PlainLabel {
                            objectName: "serverToggleLabel"
                            text: qsTr("serverAt").arg(vm.server ? vm.server.address : "")
                            color: Theme.subtle
                            font.pixelSize: Theme.textLabel
                            elide: Text.ElideMiddle
                            Layout.fillWidth: true
                        }
                        Icon {
                            name: serverSection.visible ? "expand_less" : "expand_more"
                            size: 18
                            color: Theme.subtle
                        }
                    }
                }
                ColumnLayout {
                    id: serverSection
                    objectName: "serverSection"
                    visible: serverToggle.checked || vm.serverError.length > 0
                    spacing: Theme.spaceXs
                    Layout.fillWidth: true
                    IconTextField {
                        objectName: "serverField"
                        iconName: "dns"
                        label: qsTr("serverAddress")
                        Accessible.name: qsTr("serverAddress")
                        inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
                                          | Qt.ImhNoPredictiveText
                        text: vm.serverAddress
                        onTextEdited: vm.serverAddress = text
                        onAccepted: vm.applyServer()
                        Layout.fillWidth: true
                    }
                    PlainLabel {
                        objectName: "serverError"
                        visible: vm.serverError.length > 0
                        text: vm.serverError
                        color: Theme.failure
                        font.pixelSize: Theme.textLabel
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                }
            }
        }
    }
}
