import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import Corvella.State
import Corvella.Shell
import Corvella.Deliver

// Tab 1: on the left the title, the seven steps and the actions; on the right the dashboard (the
// wizard, then the run). Takes over a package folder that Validate hands on. The view model lives
// exactly as long as this view; a run it started goes on without it.
Item {
    id: root

    readonly property DeliverViewModel vm: viewModel
    // The dialog that "Choose Folder…" opened last (null before the first time).
    property FolderDialog folderDialog: null
    readonly property alias dependencyAlert: dependencyAlert

    function showDependencyStatus() {
        // The tools are looked for afresh at every press.
        dependencyAlert.message = viewModel.dependencyStatusMessage()
        dependencyAlert.open()
    }

    function cancel() {
        viewModel.cancel()
    }

    function revealInFinder() {
        viewModel.revealDrive()
    }

    function ejectDrive() {
        viewModel.ejectDrive()
    }

    function chooseSource() {
        // A fresh dialog each time: one that was shown once keeps its folder whatever it is told.
        if (root.folderDialog)
            root.folderDialog.destroy()
        const dialog = folderDialogComponent.createObject(root, {
            currentFolder: viewModel.dialogStartFolder()
        }) as FolderDialog
        dialog.accepted.connect(() => viewModel.useSource(dialog.selectedFolder))
        root.folderDialog = dialog
        dialog.open()
    }

    // A folder handed on by Validate becomes the source, once.
    function takePendingSource() {
        if (viewModel.takeSource(AppState.pendingDeliverURL))
            AppState.pendingDeliverURL = ""
    }

    DeliverViewModel {
        id: viewModel
    }

    Component.onCompleted: {
        viewModel.refreshDisks()
        takePendingSource()
    }

    Connections {
        target: AppState
        function onPendingDeliverURLChanged() {
            root.takePendingSource()
        }
    }

    Component {
        id: folderDialogComponent
        FolderDialog {
            title: "Select the source DCP folder"
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        // The left column.
        Rectangle {
            id: leftColumn
            Layout.fillHeight: true
            Layout.preferredWidth: 240
            Layout.minimumWidth: 240
            Layout.maximumWidth: 240
            color: AppPalette.cardBackground

            ColumnLayout {
                anchors.fill: parent
                spacing: 0

                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    Layout.topMargin: 16
                    Layout.bottomMargin: 12
                    spacing: 2

                    Text {
                        text: "Deliver"
                        font.pixelSize: 22
                        font.bold: true
                        color: AppPalette.textPrimary
                    }
                    Text {
                        text: "Format → Copy → Verify"
                        font.pixelSize: 11
                        color: AppPalette.textSecondary
                    }
                }

                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: 1
                    color: AppPalette.appBackground
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.margins: 16
                    spacing: 8

                    StepRowFor {
                        objectName: "stepRow-0"
                        vm: viewModel
                        step: 0
                    }
                    StepRowFor {
                        objectName: "stepRow-1"
                        vm: viewModel
                        step: 1
                    }
                    StepRowFor {
                        objectName: "stepRow-2"
                        vm: viewModel
                        step: 2
                    }
                    StepRowFor {
                        objectName: "stepRow-3"
                        vm: viewModel
                        step: 3
                    }
                    StepRowFor {
                        objectName: "stepRow-4"
                        vm: viewModel
                        step: 4
                    }
                    StepRowFor {
                        objectName: "stepRow-5"
                        vm: viewModel
                        step: 5
                    }
                    StepRowFor {
                        objectName: "stepRow-6"
                        vm: viewModel
                        step: 6
                    }
                }

                Item {
                    Layout.fillHeight: true
                }

                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: 1
                    color: AppPalette.appBackground
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.margins: 16
                    spacing: 8

                    BorderedButton {
                        objectName: "checkDependenciesButton"
                        Layout.fillWidth: true
                        text: "Check Dependencies"
                        onClicked: root.showDependencyStatus()
                    }
                    BorderedButton {
                        objectName: "cancelButton"
                        visible: viewModel.isRunning
                        Layout.fillWidth: true
                        text: "Cancel"
                        textColor: AppPalette.errorRed
                        onClicked: root.cancel()
                    }
                    BorderedButton {
                        objectName: "revealDriveButton"
                        visible: !viewModel.isRunning && viewModel.mountName !== ""
                        Layout.fillWidth: true
                        text: viewModel.revealDriveText
                        onClicked: root.revealInFinder()
                    }
                    BorderedButton {
                        objectName: "ejectDriveButton"
                        visible: !viewModel.isRunning && viewModel.mountName !== ""
                        // Not while a delivery may still write to the drive.
                        enabled: !viewModel.ejectWaits
                        Layout.fillWidth: true
                        text: "Eject Drive"
                        textColor: AppPalette.errorRed
                        onClicked: root.ejectDrive()
                    }
                    // Why the drive is still mounted after an Eject. The result card says it
                    // itself beside its own Eject while it shows the drive.
                    Text {
                        objectName: "ejectProblem"
                        visible: !viewModel.isRunning && viewModel.mountName !== ""
                                 && viewModel.ejectProblem !== ""
                                 && !(viewModel.hasCompareResult && viewModel.compareMatched)
                        Layout.fillWidth: true
                        text: viewModel.ejectProblem
                        font.pixelSize: 11
                        color: AppPalette.errorRed
                        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                        textFormat: Text.PlainText
                    }
                }
            }

            // The line between the two columns.
            Rectangle {
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                anchors.right: parent.right
                width: 1
                color: SystemStyle.separator
                opacity: 0.5
            }
        }

        DeliveryDashboard {
            id: dashboard
            objectName: "deliveryDashboard"
            Layout.fillWidth: true
            Layout.fillHeight: true
            vm: viewModel
            onCheckDeps: root.showDependencyStatus()
            onChooseFolder: root.chooseSource()
        }
    }

    // "Dependency Status": whether ext2/ext3 and exFAT drives can be made now.
    AppDialog {
        id: dependencyAlert
        objectName: "dependencyAlert"

        property string message

        width: 360
        title: "Dependency Status"

        header: Label {
            text: dependencyAlert.title
            padding: 20
            bottomPadding: 0
            font.pixelSize: 15
            font.weight: Font.Bold
            color: SystemStyle.labelPrimary
        }

        contentItem: Text {
            objectName: "dependencyAlertMessage"
            text: dependencyAlert.message
            font.pixelSize: 12
            color: SystemStyle.labelPrimary
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
        }

        footer: Item {
            implicitHeight: okButton.implicitHeight + 24

            DCPSecondaryButton {
                id: okButton
                objectName: "dependencyAlertOK"
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                text: "OK"
                onClicked: dependencyAlert.close()
            }
        }
    }

    // The row of one step in the left column.
    component StepRowFor: StepRow {
        required property DeliverViewModel vm
        required property int step
        Layout.fillWidth: true
        stepState: vm.stepStates[step].state
        title: vm.stepTitles[step]
        isActive: vm.wizardStep === step
    }
}
