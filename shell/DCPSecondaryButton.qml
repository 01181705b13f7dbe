import QtQuick
import QtQuick.Controls.Basic
import Corvella.Shell

// The outlined button: textPrimary label on cardBackground with a thin textSecondary outline.
// DCPSecondaryButton { text: "Eject Drive"; symbol: "eject.fill" }
// Fill and outline dim together while pressed; a disabled button is dimmed as a whole.
Button {
    id: control

    // A symbol name shown before the text ("" for none).
    property string symbol: ""
    // The palette set it is drawn in: the window's appearance, unless a view that keeps its own
    // (the always-dark delivery detail) gives its set.
    property PaletteColors colors: AppPalette.colors

    font.pixelSize: 13
    leftPadding: 14
    rightPadding: 14
    topPadding: 7
    bottomPadding: 7
    spacing: 6
    opacity: enabled ? 1 : 0.45

    contentItem: ButtonLabel {
        text: control.text
        symbol: control.symbol
        font: control.font
        spacing: control.spacing
        color: control.colors.textPrimary
    }

    background: Item {
        implicitWidth: 40
        implicitHeight: 24
        opacity: control.down ? 0.7 : 1

        Rectangle {
            anchors.fill: parent
            radius: 7
            color: control.colors.cardBackground
        }
        // The outline sits on the edge (half outside), as a stroke of the shape would.
        Rectangle {
            anchors.fill: parent
            anchors.margins: -0.5
            radius: 7.5
            color: "transparent"
            border.width: 1
            border.color: AppPalette.alpha(control.colors.textSecondary, 0.4)
        }

        FocusRing {
            visible: control.visualFocus
        }
    }
}
