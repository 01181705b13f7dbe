import QtQuick
import QtQuick.Layouts
import Corvella.Shell

// A green strip that confirms a choice already made: a check, the choice's symbol and its name.
Rectangle {
    id: banner

    property string icon
    property string text

    implicitHeight: row.implicitHeight + 18
    color: AppPalette.alpha(AppPalette.successGreen, 0.06)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        spacing: 10

        SymbolIcon {
            name: "checkmark.circle.fill"
            size: 13
            color: AppPalette.successGreen
        }
        SymbolIcon {
            name: banner.icon
            size: 12
            color: AppPalette.textSecondary
        }
        Text {
            objectName: "bannerText"
            Layout.fillWidth: true
            text: banner.text
            font.pixelSize: 12
            font.weight: Font.Medium
            color: AppPalette.textPrimary
            maximumLineCount: 1
            elide: Text.ElideMiddle
            textFormat: Text.PlainText
        }
    }
}
