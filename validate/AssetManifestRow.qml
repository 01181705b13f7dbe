import QtQuick
import QtQuick.Layouts
import Corvella.Shell

// One asset of the manifest: kind symbol, label, size, the engine's detail and a pass or fail mark.
// Made by the manifest's list view from the roles of its AssetListModel row.
Rectangle {
    id: row

    required property string label
    required property bool good // the record did not fail its run
    required property bool hasSize
    required property double size
    required property string detail
    required property string symbolName
    required property string iconHex // "" for the secondary text colour

    implicitHeight: content.implicitHeight + 26
    color: AppPalette.alpha(AppPalette.cardBackground, 0.45)

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.topMargin: 13
        anchors.bottomMargin: 13
        spacing: 14

        SymbolIcon {
            Layout.preferredWidth: 18
            name: row.symbolName
            size: 13
            color: row.iconHex !== "" ? ColorHex.color(row.iconHex) : AppPalette.textSecondary
        }
        Text {
            Layout.fillWidth: true
            text: row.label
            font.pixelSize: 13
            color: row.good ? AppPalette.textPrimary : AppPalette.errorRed
            elide: Text.ElideMiddle
            maximumLineCount: 1
            textFormat: Text.PlainText
        }
        Text {
            // Left out entirely without a size, so the detail moves left.
            visible: row.hasSize
            Layout.preferredWidth: 82
            text: row.hasSize ? ValueTexts.formatBytes(row.size) : ""
            font.pixelSize: 12
            font.family: SystemStyle.monospaceFamily
            color: AppPalette.textSecondary
            horizontalAlignment: Text.AlignRight
            elide: Text.ElideLeft
        }
        Text {
            Layout.minimumWidth: 150
            text: row.detail
            font.pixelSize: 12
            color: row.good ? AppPalette.textSecondary : AppPalette.errorRed
            maximumLineCount: 1
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
        SymbolIcon {
            name: row.good ? "checkmark.circle.fill" : "xmark.circle.fill"
            size: 15
            color: row.good ? AppPalette.successGreen : AppPalette.errorRed
        }
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Qt.rgba(1, 1, 1, 0.04)
    }
}
