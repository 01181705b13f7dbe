import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// A menu row that also shows its action's keyboard shortcut, right-aligned, as desktop menus do.
MenuItem {
    id: item

    readonly property string shortcutText: action && action.shortcut ? String(action.shortcut) : ""

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)

    contentItem: RowLayout {
        spacing: 24

        Text {
            Layout.fillWidth: true
            text: item.text
            font: item.font
            color: item.highlighted ? item.palette.highlightedText : item.palette.windowText
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
        Text {
            visible: item.shortcutText.length > 0
            text: item.shortcutText
            font: item.font
            color: item.highlighted ? item.palette.highlightedText : item.palette.windowText
            opacity: 0.6
            textFormat: Text.PlainText
        }
    }
}
