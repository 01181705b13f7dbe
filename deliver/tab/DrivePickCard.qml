import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Corvella.Shell

// One external disk on the wizard's second page: its name, size and device name; gold once chosen.
// A disk that holds the source package says so and cannot be chosen.
Button {
    id: card

    // A disk as DeliverViewModel.diskMap gives it.
    property var disk: ({})
    property bool isSelected: false
    property bool holdsSource: false

    padding: 16
    hoverEnabled: true
    enabled: !holdsSource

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
                opacity: card.holdsSource ? 0.5 : 1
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
                color: card.holdsSource ? AppPalette.textSecondary : AppPalette.textPrimary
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
            Text {
                objectName: "driveHoldsSource"
                visible: card.holdsSource
                Layout.fillWidth: true
                text: "Holds the source package"
                font.pixelSize: 11
                font.weight: Font.Medium
                color: AppPalette.warningAmber
                elide: Text.ElideRight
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
