import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Corvella.Shell
import Corvella.Deliver

// Wizard page 2: asks for the destination among the external disks; lists them afresh when shown
// and at every "Refresh".
Item {
    id: page

    required property DeliverViewModel vm

    function refresh() {
        page.vm.refreshDisks()
    }

    Component.onCompleted: refresh()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ConfirmedBanner {
            Layout.fillWidth: true
            icon: "folder.fill"
            text: page.vm.sourceName
        }
        Divider {
            opacity: 0.3
        }

        StepIndicator {
            Layout.fillWidth: true
            Layout.leftMargin: 28
            Layout.rightMargin: 28
            Layout.topMargin: 20
            Layout.bottomMargin: 16
            total: 3
            current: 2
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 28
            Layout.rightMargin: 28
            Layout.bottomMargin: 16

            ColumnLayout {
                Layout.alignment: Qt.AlignBottom
                spacing: 4

                Text {
                    text: "SELECT DESTINATION DRIVE"
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                    font.family: SystemStyle.monospaceFamily
                    font.letterSpacing: 1.5
                    color: AppPalette.textSecondary
                }
                Text {
                    text: "Pick the drive to format and copy the DCP onto."
                    font.pixelSize: 13
                    color: AppPalette.textSecondary
                }
            }

            Item {
                Layout.fillWidth: true
            }

            Button {
                id: refreshButton
                objectName: "refreshDisksButton"
                Layout.alignment: Qt.AlignBottom
                padding: 2
                font.pixelSize: 12
                background: FocusRing {
                    anchors.margins: 0
                    visible: refreshButton.visualFocus
                }
                contentItem: ButtonLabel {
                    text: "Refresh"
                    symbol: "arrow.clockwise"
                    font: refreshButton.font
                    color: AppPalette.textSecondary
                    opacity: refreshButton.down ? 0.6 : 1
                }
                onClicked: page.refresh()
            }
        }

        Divider {
            opacity: 0.2
        }

        ScrollView {
            objectName: "diskList"
            visible: page.vm.availableDisks.length > 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            ScrollBar.vertical.policy: ScrollBar.AlwaysOn

            Column {
                width: parent.width
                padding: 20
                spacing: 10

                Repeater {
                    model: page.vm.availableDisks
                    // Choosing a card stores its disk, as the listing gave it.
                    onItemAdded: (index, item) => (item as DrivePickCard).clicked.connect(() => page.vm.selectDisk(index))

                    DrivePickCard {
                        required property var modelData
                        objectName: "drivePickCard"
                        width: parent.width - 40
                        disk: modelData
                        isSelected: modelData.isSelected
                        holdsSource: modelData.holdsSource
                    }
                }
            }
        }

        ColumnLayout {
            objectName: "noDisks"
            visible: page.vm.availableDisks.length === 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            Item {
                Layout.fillHeight: true
            }
            ColumnLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 14

                SymbolIcon {
                    Layout.alignment: Qt.AlignHCenter
                    name: "externaldrive.badge.exclamationmark"
                    size: 44
                    color: AppPalette.alpha(AppPalette.textSecondary, 0.25)
                }
                Text {
                    objectName: "noDisksText"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: 420
                    // A listing that could not look says why instead.
                    text: page.vm.listingProblem !== "" ? page.vm.listingProblem + "\nUnplug a drive that does not respond, then tap Refresh." : "No removable drives found.\nPlug in a drive, then tap Refresh."
                    font.pixelSize: 13
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    color: page.vm.listingProblem !== "" ? AppPalette.warningAmber : AppPalette.textSecondary
                }
            }
            Item {
                Layout.fillHeight: true
            }
        }
    }
}
