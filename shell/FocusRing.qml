import QtQuick
import Corvella.Shell

// The keyboard-focus outline of a control, drawn just outside its parent's rounded shape.
Rectangle {
    anchors.fill: parent
    anchors.margins: -3
    radius: 10
    color: "transparent"
    border.width: 2
    border.color: AppPalette.alpha(AppPalette.infoBlue, 0.7)
}
