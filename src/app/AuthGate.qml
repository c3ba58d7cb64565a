import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mivo

Item {
    id: gate
    objectName: "authGate"

    AuthGateModel {
        id: model
        app: MivoApp
        onSignedIn: MivoApp.beginSession()
    }

    Component.onCompleted: model.start()

    Loader {
        anchors.fill: parent
        sourceComponent: model.checking ? loadingView : loginView
    }

    Component {
        id: loadingView
        Rectangle {
            objectName: "gateLoading"
            color: Theme.page
            ColumnLayout {
                anchors.centerIn: parent
                spacing: Theme.spaceL
                Icon {
                    name: "chat_bubble"
                    size: 48
                    color: Theme.brand
                    Layout.alignment: Qt.AlignHCenter
                }
                BusyIndicator {
                    running: true
                    Layout.alignment: Qt.AlignHCenter
                }
            }
        }
    }

    Component {
        id: loginView
        LoginScreen {}
    }
}
