import QtQuick
import QtQuick.Controls.Basic
import Corvella.Shell

// A menu of the window's menu bar: in the window's appearance, its rows showing their shortcuts,
// and as wide as its widest row.
Menu {
    id: menu

    delegate: ShortcutMenuItem {}

    width: {
        let widest = 200
        for (let i = 0; i < count; ++i) {
            const row = itemAt(i)
            if (row)
                widest = Math.max(widest, row.implicitWidth)
        }
        return widest + leftPadding + rightPadding
    }

    palette.window: SystemStyle.controlBackground
    palette.windowText: SystemStyle.labelPrimary
    palette.text: SystemStyle.labelPrimary
    palette.base: SystemStyle.controlBackground
    palette.mid: SystemStyle.separator
    palette.dark: SystemStyle.separator
    palette.light: SystemStyle.windowBackground
    palette.midlight: SystemStyle.separator
    palette.highlight: SystemStyle.accentBlue
    palette.highlightedText: "white"
}
