pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import QtQuick.Templates as T
import Corvella.Shell
import Corvella.Deliveries

// Tab 3: the delivery log. Search as you type, filter by result, read the counts of the whole log,
// select rows (click, Shift-click, Ctrl-click), delete them after confirming, export what is listed
// as CSV, and double-click a row for its full detail. A line above the table says when the log
// keeps a read waiting, or why one failed. The view model lives exactly as long as this view.
Item {
    id: root

    readonly property DeliveriesViewModel vm: viewModel
    // Whether the detail sheet is up.
    readonly property bool showDetail: detailSheet.opened
    // The save dialog that "Export CSV…" opened last (null before the first time).
    property FileDialog exportDialog: null
    // The name field of that dialog when it is Qt's own (null for a native one), and what the
    // user last typed there: the field itself soon shows the name only up to a "#" or "?".
    property T.TextField exportNameField: null
    property string exportTypedName
    readonly property alias deleteAlert: deleteAlert
    readonly property alias exportAlert: exportAlert
    readonly property alias deleteFailedAlert: deleteFailedAlert
    readonly property alias replaceAlert: replaceAlert
    readonly property alias detailSheet: detailSheet

    // The widths of Date, Cinema, Title, Drive, Result, Mode and Assets.
    readonly property var columnWidths: [160, 130, 160, 80, 80, 55, 70]
    readonly property var columnTitles: ["Date", "Cinema", "Title", "Drive", "Result", "Mode", "Assets"]

    function confirmDelete() {
        if (viewModel.selectedCount === 0)
            return
        deleteAlert.message = viewModel.deleteMessage
        deleteAlert.informative = viewModel.deleteInformative
        deleteAlert.open()
    }

    // The sheet opens once the row has been read (onDetailOpened).
    function openSelectedDetail() {
        viewModel.openSelectedDetail()
    }

    function exportCSV() {
        // A fresh dialog each time, proposing the same name.
        if (root.exportDialog)
            root.exportDialog.destroy()
        const dialog = exportDialogComponent.createObject(root) as FileDialog
        // The tab asks before replacing a file, whichever dialog the platform shows, and about
        // the very file it writes (which may get ".csv" added).
        dialog.options = FileDialog.DontConfirmOverwrite
        // Only once the dialog is in save mode may it propose a file that does not exist yet.
        dialog.currentFolder = viewModel.exportFolder()
        dialog.selectedFile = viewModel.proposedExportFile()
        dialog.accepted.connect(() => viewModel.exportCSV(dialog.selectedFile, dialog.currentFolder,
                                                          root.exportTypedName))
        root.exportDialog = dialog
        root.exportTypedName = ""
        dialog.open()
        const field = root.builtInNameField(T.Overlay.overlay)
        root.exportNameField = field
        if (!field)
            return
        field.textEdited.connect(() => root.exportTypedName = field.text)
        // In Qt's own dialog Return in the name field does not save; here it does, as Save does,
        // once the field has handed the dialog its name, which it does right after the Return.
        field.accepted.connect(() => saveFromNameField.start())
    }

    // The shown name field of Qt's own save dialog below the item; null when the dialog on screen
    // is a native one, which has none there.
    function builtInNameField(item: Item): T.TextField {
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            const field = child as T.TextField
            if (field && field.objectName === "fileNameTextField" && field.visible)
                return field
            const found = root.builtInNameField(child)
            if (found)
                return found
        }
        return null
    }

    // Presses the Save button of the dialog whose name field took Return.
    Timer {
        id: saveFromNameField
        interval: 0
        onTriggered: {
            const field = root.exportNameField
            const box = field ? root.buttonBoxBeside(field.parent) : null
            const save = box ? box.standardButton(T.Dialog.Open) : null
            if (save && save.enabled && save.visible)
                save.clicked()
        }
    }

    function buttonBoxBeside(item: Item): T.DialogButtonBox {
        if (!item)
            return null
        for (let i = 0; i < item.children.length; ++i) {
            const box = item.children[i] as T.DialogButtonBox
            if (box)
                return box
        }
        return null
    }

    DeliveriesViewModel {
        id: viewModel
        onExportFinished: (written, message, informative) => {
            exportAlert.warning = !written
            exportAlert.message = message
            exportAlert.informative = informative
            exportAlert.open()
        }
        onDeleteFinished: (allDeleted, message, informative) => {
            if (allDeleted)
                return
            deleteFailedAlert.message = message
            deleteFailedAlert.informative = informative
            deleteFailedAlert.open()
        }
        onDetailOpened: detailSheet.open()
        onReplaceQuestionChanged: {
            if (viewModel.replaceAsked)
                replaceAlert.open()
        }
    }

    Component.onCompleted: viewModel.reload()

    // A new search or filter shows its rows from the top.
    Connections {
        target: viewModel
        function onSearchChanged() {
            table.positionViewAtBeginning()
        }
        function onResultFilterChanged() {
            table.positionViewAtBeginning()
        }
    }

    Component {
        id: exportDialogComponent
        FileDialog {
            fileMode: FileDialog.SaveFile
            nameFilters: ["Comma-separated values (*.csv)"]
            acceptLabel: "Save"
        }
    }

    Rectangle {
        anchors.fill: parent
        color: AppPalette.appBackground
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Filter bar: search, result, Refresh; Delete and Export CSV… on the right.
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 10
            Layout.bottomMargin: 10
            spacing: 10

            Caption {
                text: "Search"
            }
            TextField {
                id: searchField
                objectName: "searchField"
                Layout.preferredWidth: 180
                text: viewModel.search
                placeholderText: "Cinema, title, drive…"
                placeholderTextColor: AppPalette.alpha(AppPalette.textSecondary, 0.7)
                font.pixelSize: 12
                color: AppPalette.textPrimary
                selectByMouse: true
                leftPadding: 6
                rightPadding: 6
                topPadding: 3
                bottomPadding: 3
                onTextEdited: viewModel.search = text
                background: Rectangle {
                    implicitHeight: 26
                    radius: 5
                    color: AppPalette.cardBackground
                    border.width: 1
                    border.color: searchField.activeFocus ? AppPalette.alpha(AppPalette.infoBlue, 0.7)
                                                          : AppPalette.alpha(AppPalette.textSecondary, 0.4)
                }
            }
            Caption {
                text: "Result"
            }
            ComboBox {
                id: resultPicker
                objectName: "resultPicker"
                Layout.preferredWidth: 100
                model: viewModel.resultFilters
                currentIndex: viewModel.resultFilterIndex
                font.pixelSize: 12
                onActivated: index => viewModel.resultFilter = textAt(index)
                palette.button: AppPalette.cardBackground
                palette.buttonText: AppPalette.textPrimary
                palette.window: AppPalette.cardBackground
                palette.windowText: AppPalette.textPrimary
                palette.text: AppPalette.textPrimary
                palette.base: AppPalette.cardBackground
                palette.mid: AppPalette.alpha(AppPalette.textSecondary, 0.4)
                palette.dark: AppPalette.textSecondary
                palette.highlight: SystemStyle.accentBlue
                palette.highlightedText: "white"
                delegate: ItemDelegate {
                    id: choice
                    required property int index
                    required property string modelData
                    width: ListView.view.width
                    text: modelData
                    font.pixelSize: 12
                    highlighted: resultPicker.highlightedIndex === index
                    contentItem: Text {
                        text: choice.text
                        font: choice.font
                        color: choice.highlighted ? "white" : AppPalette.textPrimary
                        verticalAlignment: Text.AlignVCenter
                    }
                    background: Rectangle {
                        color: choice.highlighted ? SystemStyle.accentBlue : "transparent"
                    }
                }
                background: Rectangle {
                    implicitWidth: 100
                    implicitHeight: 26
                    radius: 5
                    color: AppPalette.cardBackground
                    border.width: 1
                    border.color: resultPicker.visualFocus ? AppPalette.alpha(AppPalette.infoBlue, 0.7)
                                                           : AppPalette.alpha(AppPalette.textSecondary, 0.4)
                }
            }
            DCPSecondaryButton {
                objectName: "refreshButton"
                text: "Refresh"
                onClicked: viewModel.reload()
            }
            Item {
                Layout.fillWidth: true
            }
            DCPSecondaryButton {
                objectName: "deleteButton"
                text: viewModel.deleteTitle
                enabled: viewModel.selectedCount > 0
                onClicked: root.confirmDelete()
            }
            DCPPrimaryButton {
                objectName: "exportButton"
                text: "Export CSV…"
                color: SystemStyle.accentBlue
                onClicked: root.exportCSV()
            }
        }

        // The counts of the whole log, whatever is searched.
        Caption {
            objectName: "countsLine"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            text: viewModel.countsText
        }

        // A read that waits for another program's lock, or why the last one failed; what is listed
        // stays as it was.
        Rectangle {
            id: logNotice
            objectName: "logNotice"
            visible: viewModel.logNotice !== ""
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 6
            implicitHeight: noticeRow.implicitHeight + 12
            radius: 6
            readonly property color tone: viewModel.logWaiting ? AppPalette.infoBlue : AppPalette.warningAmber
            color: AppPalette.alpha(tone, 0.1)
            border.width: 1
            border.color: AppPalette.alpha(tone, 0.3)

            RowLayout {
                id: noticeRow
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                anchors.leftMargin: 10
                anchors.rightMargin: 10
                spacing: 8

                SymbolIcon {
                    objectName: "logNoticeIcon"
                    Layout.alignment: Qt.AlignTop
                    name: viewModel.logWaiting ? "clock.fill" : "exclamationmark.triangle.fill"
                    size: 12
                    color: logNotice.tone
                }
                Text {
                    objectName: "logNoticeText"
                    Layout.fillWidth: true
                    text: viewModel.logNotice
                    font.pixelSize: 11
                    color: AppPalette.textPrimary
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                }
            }
        }

        // The table: column titles over the rows.
        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: 6
            color: AppPalette.cardBackground

            Row {
                id: tableHeader
                anchors.left: parent.left
                anchors.top: parent.top
                height: 24

                Repeater {
                    model: root.columnTitles
                    Text {
                        required property int index
                        required property string modelData
                        width: root.columnWidths[index]
                        height: tableHeader.height
                        leftPadding: 6
                        verticalAlignment: Text.AlignVCenter
                        text: modelData
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                        color: AppPalette.textSecondary
                    }
                }
            }
            Rectangle {
                id: headerLine
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: tableHeader.bottom
                height: 1
                color: AppPalette.alpha(AppPalette.textSecondary, 0.2)
            }

            ListView {
                id: table
                objectName: "deliveriesTable"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: headerLine.bottom
                anchors.bottom: parent.bottom
                clip: true
                model: viewModel.rows
                boundsBehavior: Flickable.StopAtBounds
                reuseItems: true
                activeFocusOnTab: true
                keyNavigationEnabled: false
                ScrollBar.vertical: ScrollBar {
                    policy: ScrollBar.AsNeeded
                }
                delegate: DeliveryTableRow {
                    width: ListView.view.width
                    viewModel: root.vm
                    columnWidths: root.columnWidths
                    onDoubleClicked: root.openSelectedDetail()
                }

                Keys.onUpPressed: event => root.moveSelection(-1, event)
                Keys.onDownPressed: event => root.moveSelection(1, event)
                Keys.onPressed: event => {
                    if (event.key === Qt.Key_A && (event.modifiers & Qt.ControlModifier)) {
                        viewModel.selectAll()
                        event.accepted = true
                    }
                }
            }
        }

        Caption {
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 6
            Layout.bottomMargin: 6
            text: "Double-click a row for full detail."
        }
    }

    // Up and Down move the selection (Shift extends it) and keep the row in view.
    function moveSelection(step, event) {
        viewModel.moveSelection(step, (event.modifiers & Qt.ShiftModifier) !== 0)
        const cursor = viewModel.cursorIndex()
        if (cursor >= 0)
            table.positionViewAtIndex(cursor, ListView.Contain)
        event.accepted = true
    }

    AppAlert {
        id: deleteAlert
        objectName: "deleteAlert"
        warning: true
        acceptText: "Delete"
        rejectText: "Cancel"
        onAccepted: viewModel.deleteSelected()
    }

    AppAlert {
        id: exportAlert
        objectName: "exportAlert"
    }

    AppAlert {
        id: deleteFailedAlert
        objectName: "deleteFailedAlert"
        warning: true
    }

    AppAlert {
        id: replaceAlert
        objectName: "replaceAlert"
        warning: true
        message: viewModel.replaceMessage
        informative: viewModel.replaceInformative
        acceptText: "Replace"
        rejectText: "Cancel"
        rejectIsDefault: true
        onAccepted: viewModel.replaceExisting()
        // Cancel, Escape: the file stays as it was. Once the closing is over, whichever order the
        // dialog gives its signals in; after Replace nothing waits any more.
        onClosed: keepAfterClosing.start()
    }
    Timer {
        id: keepAfterClosing
        interval: 0
        onTriggered: viewModel.keepExisting()
    }

    DeliveryDetailView {
        id: detailSheet
        objectName: "detailSheet"
        detail: viewModel.detail
    }

    // The caption text of the bar, the counts line and the hint.
    component Caption: Text {
        font.pixelSize: 10
        color: AppPalette.textSecondary
        textFormat: Text.PlainText
    }
}
