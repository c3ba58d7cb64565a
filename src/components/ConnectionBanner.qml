import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mivo

// A thin bar while the realtime connection is down, with a way to try again at once.
Rectangle {
    id: banner
    objectName: "connectionBanner"

    property alias session: vm.session

    ConnectionBannerViewModel { id: vm }

    visible: vm.shown
    implicitHeight: visible ? 28 : 0
    color: Theme.bannerBackground

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 12
        PlainLabel {
            objectName: "connectionText"
            text: vm.text
            font.pixelSize: 12
            color: Theme.bannerText
            Layout.fillWidth: true
        }
        PlainLabel {
            objectName: "retryNow"
            text: qsTr("retryNow")
            font.pixelSize: 12
            font.underline: true
            color: Theme.bannerText
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: vm.retryNow()
            }
        }
    }
}
