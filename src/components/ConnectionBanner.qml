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
        anchors.leftMargin: Theme.spaceL
        anchors.rightMargin: Theme.spaceL
        spacing: Theme.spaceM
        PlainLabel {
            objectName: "connectionText"
            text: vm.text
            font.pixelSize: Theme.textSmall
            color: Theme.bannerText
            Layout.fillWidth: true
        }
        PlainLabel {
            objectName: "retryNow"
            text: qsTr("retryNow")
            font.pixelSize: Theme.textSmall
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
