import QtQuick
import QtQuick.Controls.Basic
import Corvella.Shell

// The tooltip ("help text") of a control, in the window's colours:
// HelpTip { text: "User Guide"; visible: button.hovered }   (the button needs hoverEnabled: true)
ToolTip {
    id: root

    delay: 700
    padding: 6
    font.pixelSize: 11

    contentItem: Text {
        text: root.text
        font: root.font
        color: AppPalette.textPrimary
        wrapMode: Text.Wrap
    }

    background: Rectangle {
        color: AppPalette.cardBackground
        border.color: AppPalette.alpha(AppPalette.textSecondary, 0.4)
        border.width: 1
        radius: 4
    }
}
