import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Mivo

// The full-window picture over the chat: black, a header with only the back control, the
// picture centred, panned by dragging and zoomed with the wheel, a pinch or +/-. Escape, the
// back control or a click beside the picture closes it.
Popup {
    id: viewer
    objectName: "imageViewer"

    property string source

    function show(url) {
        source = url
        vm.resetZoom()
        open()
    }

    parent: Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    modal: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    background: Rectangle { color: Theme.viewer }
    onClosed: source = ""

    ImageViewerViewModel {
        id: vm
        naturalSize: Qt.size(picture.implicitWidth, picture.implicitHeight)
        viewportSize: Qt.size(stage.width, stage.height)
    }

    contentItem: Item {
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Plus || event.key === Qt.Key_Equal)
                vm.zoomBy(1.25)
            else if (event.key === Qt.Key_Minus)
                vm.zoomBy(0.8)
            else if (event.key === Qt.Key_0)
                vm.resetZoom()
        }

        Rectangle {
            id: header
            width: parent.width
            height: 56
            color: Theme.viewer
            z: 1
            ToolButton {
                objectName: "viewerBack"
                Accessible.name: qsTr("back")
                FocusRing { round: true }
                anchors.verticalCenter: parent.verticalCenter
                Material.foreground: Theme.onAccent
                contentItem: Icon { name: "arrow_back"; color: Theme.onAccent }
                onClicked: viewer.close()
            }
        }

        Flickable {
            id: stage
            objectName: "viewerStage"
            anchors.top: header.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            clip: true
            contentWidth: Math.max(width, vm.displaySize.width)
            contentHeight: Math.max(height, vm.displaySize.height)

            // A click beside the picture closes the viewer.
            TapHandler {
                onTapped: point => {
                    const at = picture.mapFromItem(stage.contentItem, point.position)
                    if (!picture.contains(at))
                        viewer.close()
                }
            }

            Image {
                id: picture
                objectName: "viewerPicture"
                source: viewer.source
                asynchronous: true
                cache: false
                width: vm.displaySize.width
                height: vm.displaySize.height
                x: (stage.contentWidth - width) / 2
                y: (stage.contentHeight - height) / 2
            }

            WheelHandler {
                onWheel: event => vm.zoomBy(event.angleDelta.y > 0 ? 1.15 : 1 / 1.15)
            }
            PinchHandler {
                property real last: 1
                target: null
                onActiveChanged: if (active) last = scale
                onScaleChanged: {
                    if (!active)
                        return
                    vm.zoomBy(scale / last)
                    last = scale
                }
            }
        }
    }
}
