import QtQuick
import QtQuick.Controls.Basic
import Corvella.State
import Corvella.Shell
import Corvella.Validate
import Corvella.Deliver
import Corvella.Deliver.Setup
import Corvella.PrintLabels
import Corvella.Deliveries
import Corvella.App

// The one window: the main view, the menus, the setup-sheet slot, the About and update dialogs,
// the alert of a damaged delivery log, the question asked before quitting mid-delivery, and what
// closing the window waits for (QuitGuard).
ApplicationWindow {
    id: window

    // The tab pages; a later tab sets its own (MainView shows a placeholder for a null one).
    property Component validatePage: Component {
        ValidateTab {}
    }
    property Component deliverPage: Component {
        DeliverTab {}
    }
    property Component labelsPage: Component {
        PrintLabelsTab {}
    }
    property Component deliveriesPage: Component {
        DeliveriesTab {}
    }
    // What the setup-sheet slot shows while AppState.showSetup is true: a Popup that opens itself
    // and sets AppState.showSetup back to false when it closes.
    property Component setupSheet: Component {
        SetupSheet {}
    }

    readonly property alias mainView: mainView
    readonly property alias aboutDialog: aboutDialog
    readonly property alias updateDialog: updateDialog
    readonly property alias setupSheetLoader: setupSheetLoader

    // The menu commands, also called by the native macOS menu bar.
    function showAbout() {
        window.raise()
        window.requestActivate()
        aboutDialog.open()
    }
    function checkForUpdates() {
        updateDialog.open()
        Updater.checkForUpdates()
    }
    function checkDependencies() {
        AppState.showSetup = true
    }

    // The content's minimum is 960 x 700; a menu bar inside the window comes on top of that.
    readonly property real menuBarHeight: menuBar ? menuBar.implicitHeight : 0

    minimumWidth: 960
    minimumHeight: 700 + menuBarHeight
    width: 1100
    height: 700 + menuBarHeight
    title: Qt.application.name

    // Each time the window's content is shown.
    onVisibleChanged: {
        if (visible)
            AppState.checkFirstRunSetup()
    }

    // Set once the user has chosen to quit in spite of a delivery at work.
    property bool quitAnyway: false

    // Closing the window quits (File → Quit closes it too). A delivery at work is asked about
    // first, since quitting ends it where it is; then the window goes once QuitGuard's steps are
    // done (runs' rows saved or told).
    onClosing: close => {
        if (!window.quitAnyway && QuitQuestion.needed) {
            close.accepted = false
            quitQuestion.open()
            return
        }
        close.accepted = QuitGuard.mayClose()
    }

    // macOS has the native menu bar (About and Check for Updates… in the application menu),
    // made in C++; other systems get this one.
    menuBar: Qt.platform.os === "osx" ? null : windowMenuBar

    MenuBar {
        id: windowMenuBar
        visible: window.menuBar === windowMenuBar
        // The menus take the window's appearance, like the rest of it.
        palette.button: SystemStyle.windowBackground
        palette.buttonText: SystemStyle.labelPrimary
        palette.highlight: SystemStyle.accentBlue
        palette.highlightedText: "white"
        palette.mid: SystemStyle.separator

        WindowMenu {
            title: qsTr("&File")
            Action {
                text: qsTr("Quit")
                shortcut: "Ctrl+Q"
                onTriggered: window.close()
            }
        }
        WindowMenu {
            title: qsTr("&Tools")
            Action {
                text: "Check Dependencies…"
                shortcut: "Ctrl+Shift+,"
                onTriggered: window.checkDependencies()
            }
        }
        WindowMenu {
            title: qsTr("&Help")
            Action {
                text: "About Corvella Delivery"
                onTriggered: window.showAbout()
            }
            Action {
                text: "Check for Updates…"
                onTriggered: window.checkForUpdates()
            }
        }
    }

    MainView {
        id: mainView
        anchors.fill: parent
        validatePage: window.validatePage
        deliverPage: window.deliverPage
        labelsPage: window.labelsPage
        deliveriesPage: window.deliveriesPage
    }

    // The setup sheet exists only while it is shown, so it starts afresh each time. The loader
    // covers the content so that the sheet, whose parent it is, centres on the window.
    Loader {
        id: setupSheetLoader
        anchors.fill: parent
        active: AppState.showSetup
        sourceComponent: window.setupSheet
    }

    AboutDialog {
        id: aboutDialog
    }

    UpdateDialog {
        id: updateDialog
    }

    // A run whose delivery-log row could not be written once its tab was left (or had started
    // another run, or the window is closing) is told here, wherever the user is. While the window
    // closes, it goes once this is read.
    AppAlert {
        id: unsavedRunAlert
        objectName: "unsavedRunAlert"
        message: "Not saved to the delivery log"
        informative: UnsavedRuns.text
        warning: true
        acceptText: QuitGuard.stage === QuitGuard.NotQuitting ? "OK" : "Quit"
        onClosed: UnsavedRuns.clear()
    }

    // Closing while runs' rows are still on their way: said after a moment (most take less).
    SavingRunsDialog {
        id: savingRunsDialog
        objectName: "savingRunsDialog"
    }
    Timer {
        interval: 300
        running: QuitGuard.stage === QuitGuard.SavingRuns
        onTriggered: savingRunsDialog.open()
    }
    Connections {
        target: QuitGuard
        function onStageChanged() {
            if (QuitGuard.stage !== QuitGuard.SavingRuns)
                savingRunsDialog.close()
        }
        function onReadyToClose() {
            window.close()
        }
    }

    // A delivery log found damaged when the application started, told once.
    AppAlert {
        id: damagedLogAlert
        objectName: "damagedLogAlert"
        message: DeliveryLogCheck.message
        informative: DeliveryLogCheck.informative
        warning: true
        onClosed: DeliveryLogCheck.told()
    }
    Connections {
        target: DeliveryLogCheck
        function onChanged() {
            if (DeliveryLogCheck.pending)
                damagedLogAlert.open()
        }
    }
    Component.onCompleted: {
        if (DeliveryLogCheck.pending)
            damagedLogAlert.open()
    }

    Connections {
        target: UnsavedRuns
        function onTextChanged() {
            if (UnsavedRuns.text !== "")
                unsavedRunAlert.open()
        }
    }

    // "A delivery is still at work on /dev/sdb. Quit anyway?", Cancel the default.
    AppAlert {
        id: quitQuestion
        objectName: "quitQuestion"
        message: QuitQuestion.text
        informative: "Quitting leaves the drive unfinished, with no verified copy on it."
        warning: true
        acceptText: "Quit"
        rejectText: "Cancel"
        rejectIsDefault: true
        onAccepted: {
            window.quitAnyway = true
            window.close()
        }
    }

    // A check running by itself that finds a newer version says so.
    Connections {
        target: Updater
        function onUpdateFound() {
            updateDialog.open()
        }
    }
}
