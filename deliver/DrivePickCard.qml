import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Corvella.Shell

// One external disk on the wizard's second page: its name, size and device name; gold once chosen.
Button {
    id: card

    // A disk as DeliverViewModel.diskMap gives it.
    property var disk: ({})
    property bool isSelected: false

    padding: 16
    hoverEnabled: true

    background: Rectangle {
        radius: 14
        color: card.isSelected ? AppPalette.alpha(AppPalette.accentGold, 0.08) : AppPalette.cardBackground
        border.width: 1.5
        border.color: card.isSelected ? AppPalette.alpha(AppPalette.accentGold, 0.5)
                                      : AppPalette.alpha(AppPalette.textSecondary, 0.1)

        FocusRing {
            visible: card.visualFocus
        }
    }

    contentItem: RowLayout {
        spacing: 16

        Rectangle {
            implicitWidth: 48
            implicitHeight: 48
            radius: 24
            color: card.isSelected ? AppPalette.alpha(AppPalette.accentGold, 0.15)
                                   : AppPalette.alpha(AppPalette.textSecondary, 0.08)

            SymbolIcon {
                anchors.centerIn: parent
                name: "externaldrive.fill"
                size: 22
                color: card.isSelected ? AppPalette.accentGold : AppPalette.textSecondary
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4

            Text {
                objectName: "driveName"
                Layout.fillWidth: true
                text: card.disk.name ?? ""
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: AppPalette.textPrimary
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
            Text {
                objectName: "driveDetail"
                Layout.fillWidth: true
                text: card.disk.detail ?? ""
                font.pixelSize: 11
                font.family: SystemStyle.monospaceFamily
                color: AppPalette.textSecondary
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
        }

        SymbolIcon {
            visible: card.isSelected
            name: "checkmark.circle.fill"
            size: 22
            color: AppPalette.accentGold
        }
    }
}
