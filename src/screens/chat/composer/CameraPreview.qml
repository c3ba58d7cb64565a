import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mivo

// The camera's live picture with Take and Cancel. The camera is on only while this is open; a
// photo taken closes it and goes to the composer, which asks before sending it.
Dialog {
    id: dialog
    objectName: "cameraPreview"

    property alias session: vm.session
    signal photoTaken(string path)

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(640, parent ? parent.width - 48 : 640)
    modal: true
    title: qsTr("camera")
    onOpened: vm.open()
    onClosed: vm.close()

    CameraPreviewViewModel {
        id: vm
        onPhotoTaken: path => {
            dialog.close()
            dialog.photoTaken(path)
        }
    }

    Rectangle {
        width: dialog.availableWidth
        // Room for a 4:3 picture; a wider one is letter-boxed.
        implicitHeight: width * 3 / 4
        color: Theme.viewer

        CameraFrame {
            objectName: "cameraFrame"
            anchors.fill: parent
            image: vm.frame
            Accessible.role: Accessible.Graphic
            Accessible.name: qsTr("cameraPicture")
        }
        PlainLabel {
            objectName: "cameraStatus"
            anchors.centerIn: parent
            width: parent.width - 32
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            visible: vm.phase === CameraPreviewViewModel.Starting
                     || vm.phase === CameraPreviewViewModel.Failed
            text: vm.phase === CameraPreviewViewModel.Failed ? qsTr("cameraFailed")
                                                              : qsTr("cameraStarting")
            color: Theme.onAccent
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "cameraCancel"
            text: qsTr("cancel")
            flat: true
            onClicked: dialog.close()
        }
        Button {
            objectName: "cameraTake"
            text: qsTr("takePhoto")
            flat: true
            enabled: vm.phase === CameraPreviewViewModel.Live
            onClicked: vm.take()
        }
    }
}
