import QtQuick
import QtQuick.Controls.Basic
import Corvella.Shell

// The desktop's plain bordered push button, in the window's colours; `textColor` tints its label.
Button {
    id: control

    property color textColor: SystemStyle.labelPrimary

    font.pixelSize: 13
    leftPadding: 12
    rightPadding: 12
    topPadding: 4
    bottomPadding: 4
    opacity: enabled ? 1 : 0.45

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.textColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        implicitWidth: 60
        implicitHeight: 22
        radius: 5
        color: control.down ? SystemStyle.separator : SystemStyle.controlBackground
        border.width: 1
        border.color: SystemStyle.separator

        FocusRing {
            visible: control.visualFocus
        }
    }
}
