import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Corvella.State
import Corvella.Shell
import Corvella.App

// Stands in the setup-sheet slot until the tool setup sheet is built: which drive tools are
// installed, and a Close button.
AppDialog {
    id: sheet

    readonly property alias toolStatus: toolStatus

    width: 420
    title: "Drive Tools"
    closePolicy: Popup.CloseOnEscape

    Component.onCompleted: open()
    onClosed: AppState.showSetup = false

    // One tool: its name and whether it is installed.
    component ToolRow: RowLayout {
        id: row
        required property var modelData
        spacing: 8

        SymbolIcon {
            name: row.modelData.installed ? "checkmark.circle.fill" : "xmark.circle.fill"
            color: row.modelData.installed ? AppPalette.successGreen : AppPalette.errorRed
            size: 14
        }
        Text {
            Layout.fillWidth: true
            text: row.modelData.name
            font.pixelSize: 13
            color: SystemStyle.labelPrimary
        }
        Text {
            text: row.modelData.installed ? "Installed" : "Missing"
            font.pixelSize: 12
            color: SystemStyle.labelSecondary
        }
    }

    ToolStatus {
        id: toolStatus
    }

    header: Label {
        text: sheet.title
        padding: 20
        bottomPadding: 0
        font.pixelSize: 15
        font.weight: Font.Bold
        color: SystemStyle.labelPrimary
    }

    contentItem: ColumnLayout {
        spacing: 10

        Text {
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            font.pixelSize: 12
            color: SystemStyle.labelSecondary
            text: toolStatus.allPresent
                  ? "All drive tools for ext2/ext3 drives are installed."
                  : "Formatting and mounting ext2/ext3 drives needs these tools."
        }

        Repeater {
            model: toolStatus.tools

            ToolRow {
                Layout.fillWidth: true
            }
        }
    }

    footer: Item {
        implicitHeight: buttonRow.implicitHeight + 24

        RowLayout {
            id: buttonRow
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8

            DCPSecondaryButton {
                text: "Close"
                onClicked: sheet.close()
            }
        }
    }
}
