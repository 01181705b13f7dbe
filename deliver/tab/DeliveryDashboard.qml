import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Corvella.Shell
import Corvella.Deliver

// The right side of the Deliver tab: the wizard page that the model asks for while no run is in
// progress and no result exists, otherwise the progress panel of the run with a card for every
// step that has started and, after the comparison, the result card.
Item {
    id: dashboard

    required property DeliverViewModel vm

    // Shows the tab's "Dependency Status" alert.
    signal checkDeps()
    // Shows the folder panel for the source.
    signal chooseFolder()

    readonly property bool showsWizard: !vm.isRunning && !vm.hasCompareResult
    // The wizard page shown now (null while the progress panel shows).
    property Item wizardPage: null
    property int wizardPageStep: -1

    // Puts the page for the model's wizard step in place: the new one moves in from the trailing
    // edge as the old one moves out toward the leading edge. Leaving the wizard drops its page, so
    // page 3 is made anew when a failed run brings it back.
    function syncWizardPage() {
        const step = dashboard.showsWizard ? dashboard.vm.wizardStep : -1
        if (step === dashboard.wizardPageStep && (step < 0 || dashboard.wizardPage))
            return
        const old = dashboard.wizardPage
        dashboard.wizardPage = null
        dashboard.wizardPageStep = step
        const component = step === 0 ? sourcePage : step === 1 ? drivePage : step === 2 ? configPage : null
        if (old) {
            if (component && wizardArea.visible)
                pageExit.createObject(wizardArea, {page: old, distance: wizardArea.width * 0.25})
            else
                old.destroy()
        }
        if (!component)
            return
        const page = component.createObject(wizardArea, {
            vm: dashboard.vm,
            width: Qt.binding(() => wizardArea.width),
            height: Qt.binding(() => wizardArea.height)
        }) as Item
        if (step === 0)
            (page as WizardSourceStep).chooseFolder.connect(dashboard.chooseFolder)
        else if (step === 2)
            (page as WizardConfigStep).checkDeps.connect(dashboard.checkDeps)
        dashboard.wizardPage = page
        if (old)
            pageEnter.createObject(wizardArea, {page: page, distance: wizardArea.width * 0.25})
    }

    Component.onCompleted: syncWizardPage()
    onShowsWizardChanged: syncWizardPage()

    // Scrolls the cards to their end, where the result card stands, once the line that asked for
    // it is laid out.
    Timer {
        id: showCardsEnd
        interval: 0
        onTriggered: {
            const flickable = cardScroller.contentItem as Flickable
            if (flickable)
                flickable.contentY = Math.max(0, flickable.contentHeight - flickable.height)
        }
    }

    Connections {
        target: dashboard.vm
        function onWizardStepChanged() {
            dashboard.syncWizardPage()
        }
        // Why the drive is still there stands under the result card's Eject: brought into view,
        // also when the left column's Eject was pressed with the card scrolled away.
        function onEjectProblemChanged() {
            if (dashboard.vm.ejectProblem !== "" && resultCard.visible && resultCard.mounted)
                showCardsEnd.restart()
        }
    }

    Rectangle {
        anchors.fill: parent
        color: AppPalette.appBackground
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        visible: dashboard.showsWizard

        // A delivery started before (cancelled here, or from a tab shown earlier) still works
        // on a drive: Start waits for it.
        WorkNotice {
            objectName: "deliveryAtWorkNotice"
            visible: dashboard.vm.deliveryAtWork
            text: "⚠ A delivery is still at work on a drive. A new one can start once it has ended."
        }
        // An Eject still works on the drive: so does Start.
        WorkNotice {
            objectName: "ejectAtWorkNotice"
            visible: dashboard.vm.ejectAtWork
            text: "⚠ The drive is being ejected. Start is available once it is done."
        }
        // Why the last run stopped before its verify: the red row on the left says which step,
        // this says what happened.
        WorkNotice {
            objectName: "runFailureNotice"
            visible: dashboard.vm.failureLine !== ""
            text: dashboard.vm.failureLine
            tint: AppPalette.errorRed
        }

        Item {
            id: wizardArea
            objectName: "wizardArea"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
        }
    }

    Component {
        id: sourcePage
        WizardSourceStep {
            objectName: "wizardSourceStep"
        }
    }
    Component {
        id: drivePage
        WizardDriveStep {
            objectName: "wizardDriveStep"
        }
    }
    Component {
        id: configPage
        WizardConfigStep {
            objectName: "wizardConfigStep"
        }
    }

    Component {
        id: pageEnter
        ParallelAnimation {
            id: enter
            required property Item page
            required property real distance
            running: true
            NumberAnimation {
                target: enter.page
                property: "opacity"
                from: 0
                to: 1
                duration: 380
                easing.type: Easing.OutCubic
            }
            NumberAnimation {
                target: enter.page
                property: "x"
                from: enter.distance
                to: 0
                duration: 380
                easing.type: Easing.OutCubic
            }
            onFinished: enter.destroy()
        }
    }
    Component {
        id: pageExit
        ParallelAnimation {
            id: exit
            required property Item page
            required property real distance
            running: true
            NumberAnimation {
                target: exit.page
                property: "opacity"
                to: 0
                duration: 380
                easing.type: Easing.OutCubic
            }
            NumberAnimation {
                target: exit.page
                property: "x"
                to: -exit.distance
                duration: 380
                easing.type: Easing.OutCubic
            }
            onFinished: {
                exit.page.destroy()
                exit.destroy()
            }
        }
    }

    // The run: header bar with the working step, its caption, the bar and the percentage; then the
    // step cards and the result card.
    ColumnLayout {
        objectName: "progressPanel"
        anchors.fill: parent
        spacing: 0
        visible: !dashboard.showsWizard

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: headerRow.implicitHeight + 40
            color: AppPalette.cardBackground

            RowLayout {
                id: headerRow
                anchors.fill: parent
                anchors.margins: 20
                spacing: 16

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 6

                    Text {
                        objectName: "headerTitle"
                        Layout.fillWidth: true
                        text: dashboard.vm.headerTitle
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        color: AppPalette.textPrimary
                        elide: Text.ElideRight
                    }
                    Text {
                        objectName: "progressCaption"
                        visible: dashboard.vm.currentProgressLabel !== ""
                        Layout.fillWidth: true
                        text: dashboard.vm.currentProgressLabel
                        font.pixelSize: 11
                        font.family: SystemStyle.monospaceFamily
                        color: AppPalette.textSecondary
                        maximumLineCount: 1
                        elide: Text.ElideMiddle
                        textFormat: Text.PlainText
                    }
                    RunProgressBar {
                        objectName: "progressBar"
                        Layout.fillWidth: true
                        indeterminate: dashboard.vm.currentProgressMax <= 0
                        to: Math.max(dashboard.vm.currentProgressMax, 1)
                        value: dashboard.vm.currentProgress
                    }
                }

                Text {
                    id: percentText
                    objectName: "progressPercent"
                    visible: dashboard.vm.currentProgressMax > 0
                    Layout.minimumWidth: 72
                    horizontalAlignment: Text.AlignRight

                    property real shownPercent: dashboard.vm.progressPercent
                    // The digits count up to the new value, only within a run.
                    Behavior on shownPercent {
                        enabled: dashboard.vm.isRunning
                        NumberAnimation {
                            duration: 150
                            easing.type: Easing.OutQuad
                        }
                    }
                    text: Math.trunc(shownPercent) + "%"
                    font.pixelSize: 38
                    font.weight: Font.Black
                    color: AppPalette.infoBlue
                }
            }
        }

        Divider {}

        ScrollView {
            id: cardScroller
            objectName: "cardScroller"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            ScrollBar.vertical.policy: ScrollBar.AlwaysOn

            Column {
                id: cards
                width: cardScroller.availableWidth
                padding: 16
                spacing: 10

                // A card arrives from the top edge as it fades in.
                add: Transition {
                    NumberAnimation {
                        property: "opacity"
                        from: 0
                        to: 1
                        duration: 450
                        easing.type: Easing.OutCubic
                    }
                }
                move: Transition {
                    NumberAnimation {
                        property: "y"
                        duration: 450
                        easing.type: Easing.OutCubic
                    }
                }

                PipelineStepCard {
                    objectName: "stepCard-2"
                    vm: dashboard.vm
                    step: 2
                    symbolName: "internaldrive"
                    width: cards.width - 32
                }
                PipelineStepCard {
                    objectName: "stepCard-3"
                    vm: dashboard.vm
                    step: 3
                    symbolName: "doc.badge.gearshape.fill"
                    width: cards.width - 32
                }
                PipelineStepCard {
                    objectName: "stepCard-4"
                    vm: dashboard.vm
                    step: 4
                    symbolName: "doc.on.clipboard.fill"
                    width: cards.width - 32
                }
                PipelineStepCard {
                    objectName: "stepCard-5"
                    vm: dashboard.vm
                    step: 5
                    symbolName: "externaldrive.badge.checkmark"
                    width: cards.width - 32
                }
                PipelineStepCard {
                    objectName: "stepCard-6"
                    vm: dashboard.vm
                    step: 6
                    symbolName: "checkmark.shield.fill"
                    width: cards.width - 32
                }

                Item {
                    visible: dashboard.vm.hasCompareResult
                    width: cards.width - 32
                    implicitHeight: resultCard.implicitHeight + 4

                    DeliveryResultCard {
                        id: resultCard
                        objectName: "resultCard"
                        y: 4
                        width: parent.width
                        matched: dashboard.vm.compareMatched
                        summary: dashboard.vm.compareSummary
                        mounted: dashboard.vm.mountName !== ""
                        driveName: dashboard.vm.driveLabel !== "" ? dashboard.vm.driveLabel : dashboard.vm.mountName
                        revealText: dashboard.vm.revealText
                        ejectEnabled: !dashboard.vm.ejectWaits
                        ejectProblem: dashboard.vm.ejectProblem
                        onReveal: dashboard.vm.revealDrive()
                        onEject: dashboard.vm.ejectDrive()
                    }
                }
            }
        }
    }

    // A line across the top of the wizard that says why Start waits, or why the last run stopped.
    component WorkNotice: Rectangle {
        id: notice
        property string text
        property color tint: AppPalette.warningAmber
        Layout.fillWidth: true
        implicitHeight: noticeText.implicitHeight + 18
        color: AppPalette.alpha(notice.tint, 0.1)

        Text {
            id: noticeText
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 20
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            text: notice.text
            font.pixelSize: 12
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            color: notice.tint
        }
    }

    // The card of one pipeline step, shown once the step has started.
    component PipelineStepCard: GraphicStepCard {
        id: stepCard
        required property DeliverViewModel vm
        required property int step
        readonly property var entry: vm.stepStates[step]
        visible: entry.state !== "pending"
        stepState: entry.state
        failureText: entry.text
        title: vm.stepShortTitles[step]
    }
}
