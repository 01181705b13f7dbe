import QtQuick
import QtQuick.Layouts
import Corvella.Shell
import Corvella.Deliver

// Wizard page 1: asks for the package folder.
Item {
    id: page

    required property DeliverViewModel vm

    // "Choose Folder…": the tab shows the folder panel.
    signal chooseFolder()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        StepIndicator {
            Layout.fillWidth: true
            Layout.leftMargin: 28
            Layout.rightMargin: 28
            Layout.topMargin: 20
            Layout.bottomMargin: 16
            total: 3
            current: 1
        }

        Item {
            Layout.fillHeight: true
        }

        ColumnLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.margins: 40
            spacing: 24

            SymbolIcon {
                Layout.alignment: Qt.AlignHCenter
                name: "folder.fill"
                size: 64
                color: AppPalette.alpha(AppPalette.textSecondary, 0.25)
            }

            ColumnLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 8

                Text {
                    Layout.alignment: Qt.AlignHCenter
                    text: "SELECT SOURCE DCP"
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    font.family: SystemStyle.monospaceFamily
                    font.letterSpacing: 2
                    color: AppPalette.textSecondary
                }
                Text {
                    Layout.alignment: Qt.AlignHCenter
                    text: "Choose the DCP folder you want to deliver to a drive."
                    font.pixelSize: 14
                    horizontalAlignment: Text.AlignHCenter
                    color: AppPalette.textSecondary
                }
            }

            DCPPrimaryButton {
                objectName: "chooseSourceButton"
                Layout.alignment: Qt.AlignHCenter
                Layout.minimumWidth: 200
                text: "Choose Folder…"
                symbol: "folder.badge.plus"
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: AppPalette.infoBlue
                isDestructive: false
                onClicked: page.chooseFolder()
            }
        }

        Item {
            Layout.fillHeight: true
        }
    }
}
