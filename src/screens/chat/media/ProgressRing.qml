import QtQuick

// A thin circular progress indicator: an arc for a known share, a turning arc otherwise.
Item {
    id: ring

    property real value: 0
    property bool indeterminate: true
    property color color: Theme.ownBubble
    property real strokeWidth: 2

    Canvas {
        id: arc
        anchors.fill: parent
        property real share: ring.indeterminate ? 0.25 : Math.max(0, Math.min(1, ring.value))
        onShareChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.strokeStyle = ring.color
            ctx.lineWidth = ring.strokeWidth
            ctx.beginPath()
            const r = Math.min(width, height) / 2 - ring.strokeWidth
            ctx.arc(width / 2, height / 2, r, -Math.PI / 2, -Math.PI / 2 + share * 2 * Math.PI)
            ctx.stroke()
        }

        RotationAnimator on rotation {
            running: ring.indeterminate && ring.visible
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
        }
    }
}
