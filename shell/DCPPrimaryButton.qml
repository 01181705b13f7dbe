import QtQuick
import QtQuick.Controls.Basic
import Corvella.Shell

// The filled button: white semibold label on `color` (errorRed when `isDestructive`).
// DCPPrimaryButton { text: "Validate"; symbol: "checkmark.circle.fill"; color: AppPalette.accentGold }
// Only the fill dims while pressed; a disabled button is dimmed as a whole.
Button {
    id: control

    property color color: AppPalette.accentGold
    property bool isDestructive: false
    // A symbol name shown before the text ("" for none).
    property string symbol: ""

    readonly property color fillColor: isDestructive ? AppPalette.errorRed : color

    font.pixelSize: 13
    font.weight: Font.DemiBold
    leftPadding: 16
    rightPadding: 16
    topPadding: 8
    bottomPadding: 8
    spacing: 6
    opacity: enabled ? 1 : 0.45

    contentItem: ButtonLabel {
        text: control.text
        symbol: control.symbol
        font: control.font
        spacing: control.spacing
        color: "white"
    }

    background: Rectangle {
        implicitWidth: 40
        implicitHeight: 24
        radius: 7
        color: control.fillColor
        opacity: control.down ? 0.75 : 1

        FocusRing {
            visible: control.visualFocus
        }
    }
}
