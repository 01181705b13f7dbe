import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import Corvella.State
import Corvella.Shell
import Corvella.Validate

// Tab 0: choose or drop a DCP folder, see what its name and playlists declare, type the delivery
// texts, run or cancel a validation, read the manifest and the verdict, and hand a valid package on
// to Deliver and Print Labels. The view model lives exactly as long as this view.
Item {
    id: root

    // Called (without arguments) once a run started here is in the delivery log, also if this tab
    // is gone by then. The main window sets none.
    property var deliveryLoggedAction: null
    // A drag carrying file URLs is over the tab.
    property bool isDraggingOver: false

    readonly property ValidateViewModel vm: viewModel
    // The dialog that "Choose Folder…" opened last (null before the first time).
    property FolderDialog folderDialog: null

    // A verdict shows only beside the folder it was reached on.
    readonly property bool hasVerdict: viewModel.verdictApplies
    readonly property bool passed: viewModel.verdictApplies && viewModel.bannerOK === true

    function chooseFolder() {
        // A fresh dialog each time: one that was shown once keeps its folder whatever it is told.
        if (root.folderDialog)
            root.folderDialog.destroy()
        const dialog = folderDialogComponent.createObject(root, {
            currentFolder: viewModel.dialogStartFolder()
        }) as FolderDialog
        dialog.accepted.connect(() => viewModel.useFolder(dialog.selectedFolder))
        root.folderDialog = dialog
        dialog.open()
    }

    function validateOrCancel() {
        if (viewModel.isRunning)
            viewModel.cancel()
        else
            viewModel.startValidation(root.deliveryLoggedAction)
    }

    function copyToDrive() {
        AppState.pendingDeliverURL = viewModel.folderUrl()
        AppState.selectedTab = 1
    }

    ValidateViewModel {
        id: viewModel

        // A run that ends valid hands its sticker values to Print Labels, while this tab is shown.
        onBannerOKChanged: {
            if (bannerOK === true && verdictApplies)
                AppState.stickerData = stickerData
        }
    }

    Component {
        id: folderDialogComponent
        FolderDialog {
            title: "Select the DCP folder (containing ASSETMAP)"
        }
    }

    Rectangle {
        anchors.fill: parent
        color: AppPalette.appBackground
    }

    ColumnLayout {
        id: mainColumn
        anchors.fill: parent
        spacing: 0

        // Hero header: title column, spacer, running badge or verdict pill.
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: 22
            Layout.bottomMargin: 18
            spacing: 0

            ColumnLayout {
                Layout.alignment: Qt.AlignBottom
                spacing: 3

                Text {
                    id: nowValidating
                    text: "NOW VALIDATING"
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                    font.family: SystemStyle.monospaceFamily
                    font.letterSpacing: 2
                    color: AppPalette.accentGold
                    opacity: viewModel.isRunning ? 1 : 0
                    visible: opacity > 0
                    Behavior on opacity {
                        NumberAnimation {
                            duration: 200
                            easing.type: Easing.InOutQuad
                        }
                    }
                }
                Text {
                    text: "VALIDATE DCP"
                    font.pixelSize: 34
                    font.weight: Font.ExtraBold
                    font.letterSpacing: -0.5
                    color: AppPalette.textPrimary
                }
            }

            Item {
                Layout.fillWidth: true
            }

            // Running badge: spinner and the overall percentage, whose digits count up.
            Rectangle {
                id: runningBadge
                objectName: "runningBadge"
                Layout.alignment: Qt.AlignBottom
                visible: viewModel.isRunning
                implicitWidth: badgeRow.implicitWidth + 32
                implicitHeight: badgeRow.implicitHeight + 16
                radius: 20
                color: AppPalette.cardBackground

                property real shownPercent: viewModel.progPercent
                // Only within a run: the reset to 0 at a run's start must not roll down from the
                // last run's figure.
                Behavior on shownPercent {
                    enabled: viewModel.isRunning
                    NumberAnimation {
                        duration: 150
                        easing.type: Easing.OutQuad
                    }
                }

                Row {
                    id: badgeRow
                    anchors.centerIn: parent
                    spacing: 8

                    BusyIndicator {
                        anchors.verticalCenter: parent.verticalCenter
                        implicitWidth: 18
                        implicitHeight: 18
                        padding: 0
                        running: runningBadge.visible
                        palette.dark: AppPalette.textSecondary
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: Math.round(runningBadge.shownPercent) + "%"
                        font.pixelSize: 22
                        font.bold: true
                        font.family: SystemStyle.monospaceFamily
                        color: AppPalette.accentGold
                    }
                }
            }

            // Verdict pill: PASS or FAIL; none after a cancelled run.
            Rectangle {
                id: verdictPill
                objectName: "verdictPill"
                readonly property color tint: root.passed ? AppPalette.successGreen : AppPalette.errorRed
                Layout.alignment: Qt.AlignBottom
                visible: !viewModel.isRunning && root.hasVerdict
                implicitWidth: pillRow.implicitWidth + 28
                implicitHeight: pillRow.implicitHeight + 16
                radius: 20
                color: AppPalette.alpha(tint, 0.1)
                border.width: 1
                border.color: AppPalette.alpha(tint, 0.3)

                Row {
                    id: pillRow
                    anchors.centerIn: parent
                    spacing: 6

                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 7
                        height: 7
                        radius: 3.5
                        color: verdictPill.tint
                    }
                    Text {
                        objectName: "verdictText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.passed ? "PASS" : "FAIL"
                        font.pixelSize: 12
                        font.bold: true
                        font.family: SystemStyle.monospaceFamily
                        color: verdictPill.tint
                    }
                }
            }
        }

        // Composition card: what the folder name and the first playlist declare, and the four
        // delivery texts that go into the log.
        Rectangle {
            id: compositionCard
            objectName: "compositionCard"
            visible: viewModel.dcpPath !== ""
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.bottomMargin: 16
            implicitHeight: cardColumn.implicitHeight
            radius: 10
            color: AppPalette.alpha(AppPalette.cardBackground, 0.65)
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.07)

            ColumnLayout {
                id: cardColumn
                anchors.left: parent.left
                anchors.right: parent.right
                spacing: 0

                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    Layout.topMargin: 14
                    spacing: 16

                    ColumnLayout {
                        Layout.alignment: Qt.AlignTop
                        Layout.fillWidth: true
                        spacing: 5

                        Text {
                            text: "COMPOSITION PLAYLIST"
                            font.pixelSize: 9
                            font.weight: Font.DemiBold
                            font.family: SystemStyle.monospaceFamily
                            font.letterSpacing: 1.5
                            color: AppPalette.textSecondary
                        }
                        Text {
                            objectName: "compositionTitle"
                            Layout.fillWidth: true
                            text: viewModel.compositionTitle
                            font.pixelSize: 20
                            font.bold: true
                            color: AppPalette.textPrimary
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                        }
                        Text {
                            Layout.fillWidth: true
                            text: viewModel.folderName
                            font.pixelSize: 11
                            font.family: SystemStyle.monospaceFamily
                            color: AppPalette.textSecondary
                            elide: Text.ElideMiddle
                            maximumLineCount: 1
                            textFormat: Text.PlainText
                        }
                    }

                    Row {
                        Layout.alignment: Qt.AlignTop
                        Layout.topMargin: 12
                        spacing: 28

                        StatColumn {
                            label: "FORMAT"
                            value: viewModel.formatStat
                        }
                        StatColumn {
                            label: "AUDIO"
                            value: viewModel.audioStat
                        }
                        StatColumn {
                            objectName: "sizeStat"
                            label: "SIZE"
                            value: viewModel.sizeStat
                            accent: true
                        }
                    }
                }

                Rectangle {
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    Layout.topMargin: 12
                    Layout.bottomMargin: 12
                    implicitHeight: 1
                    color: Qt.rgba(1, 1, 1, 0.06)
                }

                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    Layout.bottomMargin: 14
                    spacing: 0

                    InfoField {
                        objectName: "cinemaField"
                        label: "CINEMA"
                        text: viewModel.cinema
                        onEdited: value => viewModel.cinema = value
                    }
                    FieldSeparator {}
                    InfoField {
                        objectName: "screenField"
                        label: "SCREEN"
                        text: viewModel.screen
                        onEdited: value => viewModel.screen = value
                    }
                    FieldSeparator {}
                    InfoField {
                        objectName: "driveField"
                        label: "DRIVE"
                        text: viewModel.driveLabel
                        onEdited: value => viewModel.driveLabel = value
                    }
                    FieldSeparator {}
                    InfoField {
                        objectName: "notesField"
                        label: "NOTES"
                        text: viewModel.notes
                        onEdited: value => viewModel.notes = value
                    }
                }
            }
        }

        // Toolbar: path field, Choose Folder…, Copy to Drive (after a valid run), Validate / Cancel.
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            spacing: 10

            Rectangle {
                id: pathField
                objectName: "pathField"
                Layout.fillWidth: true
                implicitHeight: pathRow.implicitHeight + 18
                radius: 8
                color: AppPalette.cardBackground

                RowLayout {
                    id: pathRow
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    spacing: 8

                    SymbolIcon {
                        name: "folder"
                        size: 13
                        color: AppPalette.accentGold
                    }
                    Text {
                        objectName: "pathText"
                        Layout.fillWidth: true
                        text: viewModel.dcpPath !== "" ? viewModel.dcpPath : "Select a DCP folder…"
                        font.pixelSize: 12
                        color: viewModel.dcpPath !== "" ? AppPalette.textPrimary : AppPalette.textSecondary
                        elide: Text.ElideMiddle
                        maximumLineCount: 1
                        textFormat: Text.PlainText
                    }
                }

                TapHandler {
                    onTapped: root.chooseFolder()
                }
            }

            DCPSecondaryButton {
                objectName: "chooseFolderButton"
                text: "Choose Folder…"
                onClicked: root.chooseFolder()
            }

            DCPPrimaryButton {
                objectName: "copyToDriveButton"
                visible: root.passed
                text: "Copy to Drive"
                symbol: "arrow.right.circle.fill"
                color: AppPalette.successGreen
                onClicked: root.copyToDrive()
            }

            DCPPrimaryButton {
                objectName: "validateButton"
                text: viewModel.isRunning ? "Cancel" : "Validate"
                symbol: viewModel.isRunning ? "xmark.circle.fill" : "checkmark.circle.fill"
                color: viewModel.isRunning ? AppPalette.errorRed : AppPalette.accentGold
                enabled: viewModel.isRunning || viewModel.dcpPath !== ""
                onClicked: root.validateOrCancel()
            }
        }

        // Said when the last run's row could not be written to the delivery log (another program
        // held its lock, or it cannot be written); the verdict above stays as it is.
        Rectangle {
            objectName: "logNotice"
            visible: viewModel.logNotice !== ""
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: 10
            implicitHeight: noticeRow.implicitHeight + 16
            radius: 8
            color: AppPalette.alpha(AppPalette.warningAmber, 0.1)
            border.width: 1
            border.color: AppPalette.alpha(AppPalette.warningAmber, 0.3)

            RowLayout {
                id: noticeRow
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                spacing: 8

                SymbolIcon {
                    Layout.alignment: Qt.AlignTop
                    name: "exclamationmark.triangle.fill"
                    size: 13
                    color: AppPalette.warningAmber
                }
                Text {
                    objectName: "logNoticeText"
                    Layout.fillWidth: true
                    text: viewModel.logNotice
                    font.pixelSize: 12
                    color: AppPalette.textPrimary
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                }
            }
        }

        // Progress: assets finished out of assets to check, and the file being hashed.
        ColumnLayout {
            objectName: "progressSection"
            visible: viewModel.isRunning
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: 10
            spacing: 5

            ProgressBar {
                id: progressBar
                Layout.fillWidth: true
                from: 0
                to: viewModel.progressMax
                value: viewModel.progress

                background: Rectangle {
                    implicitHeight: 4
                    radius: 2
                    color: AppPalette.alpha(AppPalette.textSecondary, 0.2)
                }
                contentItem: Item {
                    implicitHeight: 4
                    Rectangle {
                        width: progressBar.visualPosition * parent.width
                        height: parent.height
                        radius: 2
                        color: AppPalette.accentGold
                    }
                }
            }
            Text {
                objectName: "progLabel"
                visible: viewModel.progLabel !== ""
                text: viewModel.progLabel
                font.pixelSize: 10
                font.family: SystemStyle.monospaceFamily
                color: AppPalette.textSecondary
                textFormat: Text.PlainText
            }
        }

        // Asset manifest: a header with the run's status line, then the rows or the empty state.
        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: 18
            spacing: 0

            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                Layout.bottomMargin: 10

                Text {
                    text: "ASSET MANIFEST"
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
                    objectName: "manifestStatus"
                    visible: viewModel.assets.count > 0
                    text: viewModel.manifestStatus
                    font.pixelSize: 11
                    font.family: SystemStyle.monospaceFamily
                    color: AppPalette.textSecondary
                    textFormat: Text.PlainText
                }
            }

            ListView {
                id: manifestList
                objectName: "manifestList"
                visible: viewModel.assets.count > 0
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                spacing: 1
                model: viewModel.assets
                boundsBehavior: Flickable.StopAtBounds
                reuseItems: true
                ScrollBar.vertical: ScrollBar {
                    policy: ScrollBar.AsNeeded
                }
                delegate: AssetManifestRow {
                    width: ListView.view.width
                }
            }

            Item {
                objectName: "emptyManifest"
                visible: viewModel.assets.count === 0
                Layout.fillWidth: true
                Layout.fillHeight: true

                Column {
                    anchors.centerIn: parent
                    spacing: 10

                    SymbolIcon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: "arrow.down.doc"
                        size: 32
                        font.weight: Font.Light
                        color: AppPalette.alpha(AppPalette.textSecondary, 0.3)
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "Select or drag a DCP folder here."
                        font.pixelSize: 13
                        color: AppPalette.alpha(AppPalette.textSecondary, 0.5)
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.min(implicitWidth, 300)
                        text: "Use \"Choose Folder…\" above or drop a folder onto this window."
                        font.pixelSize: 11
                        color: AppPalette.alpha(AppPalette.textSecondary, 0.3)
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                    }
                }
            }
        }
    }

    // Drop target for folders; only the first dropped item is looked at.
    DropArea {
        anchors.fill: parent
        onEntered: drag => {
            root.isDraggingOver = drag.hasUrls
            drag.accepted = drag.hasUrls
        }
        onExited: root.isDraggingOver = false
        onDropped: drop => {
            root.isDraggingOver = false
            if (viewModel.handleDrop(drop.urls))
                drop.accept(Qt.CopyAction)
        }
    }

    // Drop overlay: fades in while a drag is over the tab; takes no clicks.
    Rectangle {
        objectName: "dropOverlay"
        anchors.fill: parent
        radius: 14
        color: AppPalette.alpha(AppPalette.accentGold, 0.07)
        border.width: 2
        border.color: AppPalette.accentGold
        opacity: root.isDraggingOver ? 1 : 0
        visible: opacity > 0
        Behavior on opacity {
            NumberAnimation {
                duration: 150
                easing.type: Easing.InOutQuad
            }
        }

        Column {
            anchors.centerIn: parent
            spacing: 14

            SymbolIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "folder.badge.plus"
                size: 48
                font.weight: Font.Light
                color: AppPalette.accentGold
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Drop DCP Folder to Validate"
                font.pixelSize: 18
                font.bold: true
                color: AppPalette.accentGold
            }
        }
    }

    // A label over a value (the card's FORMAT, AUDIO and SIZE).
    component StatColumn: Column {
        property string label
        property string value
        property bool accent: false
        spacing: 4

        Text {
            anchors.right: parent.right
            text: parent.label
            font.pixelSize: 9
            font.weight: Font.DemiBold
            font.family: SystemStyle.monospaceFamily
            font.letterSpacing: 1
            color: AppPalette.textSecondary
        }
        Text {
            anchors.right: parent.right
            text: parent.value
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: parent.accent ? AppPalette.accentGold : AppPalette.textPrimary
            textFormat: Text.PlainText
        }
    }

    // A label over a plain single-line field; the placeholder is the label capitalised.
    component InfoField: ColumnLayout {
        id: field
        property string label
        property string text
        signal edited(string value)

        Layout.fillWidth: true
        Layout.preferredWidth: 1 // equal shares of the row
        spacing: 4

        Text {
            text: field.label
            font.pixelSize: 9
            font.weight: Font.DemiBold
            font.family: SystemStyle.monospaceFamily
            font.letterSpacing: 1
            color: AppPalette.textSecondary
        }
        TextField {
            Layout.fillWidth: true
            text: field.text
            placeholderText: field.label.charAt(0) + field.label.slice(1).toLowerCase()
            placeholderTextColor: AppPalette.alpha(AppPalette.textSecondary, 0.6)
            font.pixelSize: 13
            color: AppPalette.textPrimary
            selectByMouse: true
            padding: 0
            background: null
            onTextEdited: field.edited(text)
        }
    }

    // The thin upright line between two delivery fields.
    component FieldSeparator: Rectangle {
        Layout.leftMargin: 20
        Layout.rightMargin: 20
        Layout.alignment: Qt.AlignVCenter
        implicitWidth: 1
        implicitHeight: 34
        color: Qt.rgba(1, 1, 1, 0.07)
    }
}
