import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Corvella.Shell

// One row of the Deliver tab's step list: the state's icon, the step's title, and a chevron on the
// row that the wizard asks for now.
RowLayout {
    id: row

    // "pending", "running", "done" or "failed".
    property string stepState: "pending"
    property string title
    property bool isActive: false

    spacing: 8

    Item {
        Layout.preferredWidth: 18
        Layout.preferredHeight: 14

        SymbolIcon {
            anchors.centerIn: parent
            visible: row.stepState !== "running"
            size: 10
            name: row.stepState === "done" ? "checkmark.circle.fill"
                : row.stepState === "failed" ? "xmark.circle.fill" : "circle"
            color: row.stepState === "done" ? AppPalette.successGreen
                 : row.stepState === "failed" ? AppPalette.errorRed : AppPalette.textSecondary
        }
        BusyIndicator {
            anchors.centerIn: parent
            visible: row.stepState === "running"
            running: visible
            implicitWidth: 14
            implicitHeight: 14
            padding: 0
            palette.dark: AppPalette.textSecondary
        }
    }

    Text {
        objectName: "stepRowTitle"
        Layout.fillWidth: !row.isActive
        text: row.title
        font.pixelSize: 10
        maximumLineCount: 1
        elide: Text.ElideRight
        textFormat: Text.PlainText
        color: row.isActive ? AppPalette.textPrimary
             : row.stepState === "done" ? AppPalette.successGreen
             : row.stepState === "running" ? AppPalette.infoBlue
             : row.stepState === "failed" ? AppPalette.errorRed : AppPalette.textSecondary
    }

    Item {
        visible: row.isActive
        Layout.fillWidth: true
    }
    SymbolIcon {
        objectName: "activeChevron"
        visible: row.isActive
        name: "chevron.right"
        size: 9
        font.weight: Font.DemiBold
        color: AppPalette.accentGold
    }
}
