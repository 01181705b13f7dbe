import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Corvella.Shell
import Corvella.Deliver

// Wizard page 3: the drive format and the volume label, and "Start Delivery". Made anew each time
// the dashboard shows it.
Item {
    id: page

    required property DeliverViewModel vm
    // The field's text: taken from the model when the field is shown and whenever the model's
    // label changes, handed to the model as typed (the format step cleans and cuts it).
    property string labelText: ""

    // Shows the tab's "Dependency Status" alert.
    signal checkDeps()

    function startTapped() {
        if (!page.vm.startIfToolsReady())
            page.checkDeps()
    }

    Connections {
        target: page.vm
        function onDriveLabelChanged() {
            if (page.vm.driveLabel !== page.labelText)
                page.labelText = page.vm.driveLabel
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ConfirmedBanner {
            Layout.fillWidth: true
            icon: "folder.fill"
            text: page.vm.sourceName
        }
        Divider {
            opacity: 0.2
        }
        ConfirmedBanner {
            objectName: "diskBanner"
            Layout.fillWidth: true
            icon: "externaldrive.fill"
            text: page.vm.selectedDiskName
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
            current: 3
        }

        ScrollView {
            id: scroller
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            ScrollBar.vertical.policy: ScrollBar.AlwaysOn

            ColumnLayout {
                x: 28
                width: scroller.availableWidth - 56
                spacing: 28

                Item {
                    implicitHeight: 0
                }

                // The format section.
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 10

                    Text {
                        text: "DRIVE FORMAT"
                        font.pixelSize: 10
                        font.weight: Font.DemiBold
                        font.family: SystemStyle.monospaceFamily
                        font.letterSpacing: 1.5
                        color: AppPalette.textSecondary
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8

                        FormatPill {
                            vm: page.vm
                            format: "ext2"
                        }
                        FormatPill {
                            vm: page.vm
                            format: "ext3"
                        }
                        FormatPill {
                            vm: page.vm
                            format: "exFAT"
                        }
                    }
                    Text {
                        objectName: "exFATNote"
                        visible: page.vm.selectedFormat === "exFAT"
                        Layout.fillWidth: true
                        text: page.vm.exFATNote
                        font.pixelSize: 11
                        wrapMode: Text.WordWrap
                        color: page.vm.exFATReady ? AppPalette.successGreen : AppPalette.errorRed
                    }
                }

                // The label section.
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 6

                    RowLayout {
                        Layout.fillWidth: true

                        Text {
                            objectName: "labelSectionTitle"
                            text: page.vm.labelSectionTitle
                            font.pixelSize: 10
                            font.weight: Font.DemiBold
                            font.family: SystemStyle.monospaceFamily
                            font.letterSpacing: 1.5
                            color: AppPalette.textSecondary
                        }
                        Item {
                            Layout.fillWidth: true
                        }
                        Text {
                            objectName: "labelCounter"
                            text: page.vm.labelCounter
                            font.pixelSize: 10
                            font.family: SystemStyle.monospaceFamily
                            color: page.vm.labelOverLimit ? AppPalette.errorRed : AppPalette.textSecondary
                        }
                    }
                    TextField {
                        id: labelField
                        objectName: "labelField"
                        Layout.fillWidth: true
                        text: page.labelText
                        placeholderText: "DCP"
                        placeholderTextColor: AppPalette.alpha(AppPalette.textSecondary, 0.6)
                        font.pixelSize: 13
                        color: SystemStyle.labelPrimary
                        selectByMouse: true
                        leftPadding: 6
                        rightPadding: 6
                        topPadding: 4
                        bottomPadding: 4
                        background: Rectangle {
                            implicitHeight: 22
                            radius: 5
                            color: SystemStyle.controlBackground
                            border.width: 1
                            border.color: labelField.activeFocus
                                          ? AppPalette.alpha(AppPalette.infoBlue, 0.7) : SystemStyle.separator
                        }
                        Component.onCompleted: page.labelText = page.vm.driveLabel
                        onTextEdited: {
                            page.labelText = text
                            page.vm.driveLabel = text
                        }
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 8

                    DCPPrimaryButton {
                        objectName: "startDeliveryButton"
                        Layout.fillWidth: true
                        text: "Start Delivery"
                        symbol: "play.fill"
                        font.pixelSize: 15
                        font.weight: Font.Bold
                        topPadding: 10
                        bottomPadding: 10
                        color: AppPalette.accentGold
                        isDestructive: false
                        // Held back while an earlier delivery is still at work on a drive.
                        enabled: !page.vm.deliveryBusy
                        onClicked: page.startTapped()
                    }
                }

                Button {
                    id: depsButton
                    objectName: "wizardCheckDepsButton"
                    Layout.alignment: Qt.AlignHCenter
                    padding: 2
                    font.pixelSize: 12
                    background: FocusRing {
                        anchors.margins: 0
                        visible: depsButton.visualFocus
                    }
                    contentItem: Text {
                        text: "Check Dependencies…"
                        font: depsButton.font
                        color: AppPalette.textSecondary
                        opacity: depsButton.down ? 0.6 : 1
                    }
                    onClicked: page.checkDeps()
                }

                Item {
                    implicitHeight: 0
                }
            }
        }
    }

    // One of the three format buttons; blue while it is the chosen format.
    component FormatPill: Button {
        id: pill

        required property DeliverViewModel vm
        property string format
        readonly property bool selected: vm.selectedFormat === format

        objectName: "formatPill-" + format
        Layout.fillWidth: true
        Layout.preferredWidth: 1 // equal shares of the row
        topPadding: 8
        bottomPadding: 8
        hoverEnabled: true
        font.pixelSize: 12
        font.weight: selected ? Font.DemiBold : Font.Normal
        onClicked: vm.selectedFormat = format

        HelpTip {
            text: "Format as " + pill.format
            visible: pill.hovered
        }

        contentItem: Text {
            text: pill.format
            font: pill.font
            horizontalAlignment: Text.AlignHCenter
            color: pill.selected ? "white" : AppPalette.textPrimary
        }
        background: Rectangle {
            radius: 7
            color: pill.selected ? AppPalette.infoBlue : AppPalette.cardBackground
            border.width: 1
            border.color: pill.selected ? "transparent" : AppPalette.alpha(AppPalette.textSecondary, 0.3)

            FocusRing {
                visible: pill.visualFocus
            }
        }
    }
}
