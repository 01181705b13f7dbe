import QtQuick
import Corvella.Shell

// The run's thin bar: filled to value / to, or, without a value (formatting, mounting), a segment
// that keeps sweeping across.
Item {
    id: bar

    property real value: 0
    property real to: 1
    property bool indeterminate: false

    implicitHeight: 4
    clip: true

    Rectangle {
        anchors.fill: parent
        radius: 2
        color: AppPalette.alpha(AppPalette.textSecondary, 0.2)
    }
    Rectangle {
        objectName: "progressFill"
        visible: !bar.indeterminate
        width: bar.to > 0 ? Math.max(0, Math.min(1, bar.value / bar.to)) * bar.width : 0
        height: bar.height
        radius: 2
        color: AppPalette.infoBlue
    }
    Rectangle {
        id: sweep
        visible: bar.indeterminate
        width: bar.width * 0.3
        height: bar.height
        radius: 2
        color: AppPalette.infoBlue

        XAnimator on x {
            running: sweep.visible
            loops: Animation.Infinite
            from: -sweep.width
            to: bar.width
            duration: 1400
        }
    }
}
