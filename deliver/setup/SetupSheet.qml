import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Corvella.State
import Corvella.Shell
import Corvella.Deliver.Setup

// The drive-tool setup sheet: each tool with its state and how to install it, the installer
// script's log, and the terminal instructions. Made for one presentation (its view model with
// it): it opens itself and sets AppState.showSetup back to false when it closes.
AppDialog {
    id: sheet

    objectName: "setupSheet"
    readonly property SetupSheetViewModel model: viewModel

    width: 560
    padding: 0
    spacing: 0

    Component.onCompleted: open()
    onOpened: viewModel.recheck()
    onClosed: AppState.showSetup = false

    SetupSheetViewModel {
        id: viewModel
        onIsPresentedChanged: {
            if (!isPresented)
                sheet.close()
        }
        onTerminalInstructionsShownChanged: {
            if (terminalInstructionsShown)
                instructionsAlert.open()
            else
                instructionsAlert.close()
        }
    }

    background: Rectangle {
        color: AppPalette.appBackground
        radius: 10
        border.color: SystemStyle.separator
    }

    // A band across the sheet on cardBackground, rounded where it meets the sheet's corners and
    // leaving the sheet's outline visible.
    component SheetBand: Item {
        property bool atTop: true

        Rectangle {
            anchors.fill: parent
            anchors.margins: 1
            radius: 9
            color: AppPalette.cardBackground
        }
        Rectangle {
            x: 1
            y: parent.atTop ? parent.height / 2 : 1
            width: parent.width - 2
            height: parent.height / 2 - 1
            color: AppPalette.cardBackground
        }
    }

    component SheetDivider: Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: ColorHex.color("0d0f12")
    }

    // The dark box of a command or of the log. It is dark in both appearances, so its text takes
    // the dark appearance's primary text colour.
    component TerminalBox: Rectangle {
        readonly property color textColor: ColorHex.color("E6E6E6")

        color: ColorHex.color("161a1f")
    }

    // A button drawn as its text alone, in textSecondary.
    component PlainButton: Button {
        id: plain

        font.pixelSize: 13
        padding: 4
        contentItem: Text {
            text: plain.text
            font: plain.font
            color: AppPalette.textSecondary
            opacity: plain.down ? 0.6 : 1
        }
        background: Item {
            implicitWidth: 20
            implicitHeight: 20

            FocusRing {
                visible: plain.visualFocus
                radius: 6
            }
        }
    }

    // One tool: its state, name and badge, purpose, and while it is missing how to install it.
    component DepRowView: Rectangle {
        id: row

        required property var modelData
        readonly property bool installed: modelData.installed
        readonly property color badgeColor: installed ? AppPalette.successGreen
                                                      : AppPalette.errorRed

        objectName: "depRow-" + modelData.name
        implicitHeight: rowContent.implicitHeight + 24
        radius: 8
        color: AppPalette.cardBackground

        RowLayout {
            id: rowContent
            anchors.fill: parent
            anchors.margins: 12
            spacing: 14

            SymbolIcon {
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 2
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
                name: row.installed ? "checkmark.circle.fill" : "circle.dotted"
                color: row.installed ? AppPalette.successGreen : AppPalette.textSecondary
                size: 15
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: 4

                RowLayout {
                    spacing: 8

                    Text {
                        text: row.modelData.name
                        font.pixelSize: 11
                        font.weight: Font.Bold
                        color: AppPalette.textPrimary
                    }
                    Rectangle {
                        objectName: "badge"
                        implicitWidth: badgeText.implicitWidth + 12
                        implicitHeight: badgeText.implicitHeight + 4
                        radius: 4
                        color: AppPalette.alpha(row.badgeColor, 0.15)

                        Text {
                            id: badgeText
                            anchors.centerIn: parent
                            text: row.installed ? "Installed" : "Missing"
                            font.pixelSize: 10
                            font.weight: Font.Bold
                            color: row.badgeColor
                        }
                    }
                }
                Text {
                    Layout.fillWidth: true
                    text: row.modelData.purpose
                    wrapMode: Text.WordWrap
                    font.pixelSize: 10
                    color: AppPalette.textSecondary
                }
                TerminalBox {
                    id: commandBox
                    objectName: "command"
                    visible: !row.installed && row.modelData.command !== ""
                    Layout.maximumWidth: parent.width
                    implicitWidth: commandText.implicitWidth + 16
                    implicitHeight: commandText.implicitHeight + 8
                    radius: 4

                    Text {
                        id: commandText
                        x: 8
                        y: 4
                        width: parent.width - 16
                        text: row.modelData.command
                        elide: Text.ElideRight
                        font.family: SystemStyle.monospaceFamily
                        font.pixelSize: 10
                        color: commandBox.textColor
                        textFormat: Text.PlainText
                    }
                }
                TextEdit {
                    objectName: "note"
                    visible: row.modelData.note !== ""
                    Layout.fillWidth: true
                    text: row.modelData.note
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.WordWrap
                    font.pixelSize: 10
                    color: AppPalette.warningAmber
                    selectionColor: AppPalette.alpha(AppPalette.infoBlue, 0.4)
                    selectedTextColor: AppPalette.textPrimary
                    textFormat: TextEdit.PlainText
                }
                Text {
                    objectName: "link"
                    visible: !row.installed && row.modelData.linkTitle !== ""
                    text: row.modelData.linkTitle
                    font.pixelSize: 10
                    font.weight: Font.Bold
                    color: SystemStyle.accentBlue

                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: Qt.openUrlExternally(row.modelData.linkURL)
                    }
                }
            }
        }
    }

    // The installer's output in a dark box, following its end while the end is in view.
    component InstallLogView: TerminalBox {
        id: logBox

        property string text

        Flickable {
            id: logView

            property bool followsEnd: true

            anchors.fill: parent
            clip: true
            contentWidth: width
            contentHeight: logText.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            // Shown whenever there is more than fits.
            ScrollBar.vertical: ScrollBar {
                policy: logView.contentHeight > logView.height ? ScrollBar.AlwaysOn
                                                               : ScrollBar.AlwaysOff
            }

            onContentYChanged: followsEnd = contentY >= contentHeight - height - 2
            onContentHeightChanged: {
                if (followsEnd)
                    contentY = Math.max(0, contentHeight - height)
            }

            Text {
                id: logText
                objectName: "installLogText"
                width: logView.width
                padding: 12
                text: logBox.text
                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                font.family: SystemStyle.monospaceFamily
                font.pixelSize: 10
                color: logBox.textColor
                textFormat: Text.PlainText
            }
        }
    }

    // The alert's message and its informative text, scrolling when it is taller than the window
    // leaves room for.
    component AlertText: ColumnLayout {
        id: alertText

        property string message
        property string informativeText
        property real maximumTextHeight: 420

        spacing: 6

        Text {
            text: alertText.message
            font.pixelSize: 13
            font.weight: Font.Bold
            color: SystemStyle.labelPrimary
        }
        ScrollView {
            id: informativeScroller
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(informative.implicitHeight,
                                             alertText.maximumTextHeight)
            contentWidth: availableWidth
            clip: true

            TextEdit {
                id: informative
                objectName: "terminalInstructionsText"
                width: informativeScroller.availableWidth
                text: alertText.informativeText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                font.pixelSize: 11
                color: SystemStyle.labelPrimary
                selectionColor: AppPalette.alpha(AppPalette.infoBlue, 0.4)
                selectedTextColor: SystemStyle.labelPrimary
                textFormat: TextEdit.PlainText
            }
        }
    }

    header: Item {
        implicitHeight: headerContent.implicitHeight + 48

        SheetBand {
            anchors.fill: parent
            atTop: true
        }

        RowLayout {
            id: headerContent
            anchors.fill: parent
            anchors.margins: 24
            spacing: 14

            SymbolIcon {
                name: "externaldrive.badge.checkmark"
                size: 36
                color: AppPalette.infoBlue
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4

                Text {
                    text: "Set Up Drive Tools"
                    font.pixelSize: 17
                    font.weight: Font.Bold
                    color: AppPalette.textPrimary
                }
                Text {
                    Layout.fillWidth: true
                    text: "The Deliver tab needs three free third-party tools to format and mount "
                          + "ext2 drives. They aren't part of Corvella Delivery: you install them "
                          + "yourself, and each is covered by its own license."
                    wrapMode: Text.WordWrap
                    font.pixelSize: 11
                    color: AppPalette.textSecondary
                }
            }
        }
    }

    contentItem: ColumnLayout {
        spacing: 0

        SheetDivider {}

        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: 24
            spacing: 14

            Repeater {
                model: viewModel.rows

                DepRowView {
                    Layout.fillWidth: true
                }
            }
        }

        SheetDivider {}

        InstallLogView {
            objectName: "installLog"
            visible: viewModel.showsInstallLog
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: 16
            implicitHeight: 130
            text: viewModel.installLogText
        }
    }

    footer: Item {
        implicitHeight: footerContent.implicitHeight + 48

        SheetBand {
            anchors.fill: parent
            atTop: false
        }

        RowLayout {
            id: footerContent
            anchors.fill: parent
            anchors.margins: 24
            spacing: 12

            RowLayout {
                objectName: "allInstalledLine"
                visible: viewModel.allInstalled
                spacing: 6

                SymbolIcon {
                    name: "checkmark.circle.fill"
                    size: 11
                    color: AppPalette.successGreen
                }
                Text {
                    text: "All tools installed — ready to deliver."
                    font.pixelSize: 11
                    font.weight: Font.Bold
                    color: AppPalette.successGreen
                }
            }
            DCPSecondaryButton {
                objectName: "recheckButton"
                visible: !viewModel.allInstalled
                text: "Re-check"
                symbol: "arrow.clockwise"
                onClicked: viewModel.recheck()
            }

            Item {
                Layout.fillWidth: true
            }

            DCPPrimaryButton {
                objectName: "doneButton"
                visible: viewModel.allInstalled
                text: "Done"
                color: SystemStyle.accentBlue
                onClicked: viewModel.dismiss()
            }
            PlainButton {
                objectName: "remindLaterButton"
                visible: !viewModel.allInstalled
                text: "Remind Me Later"
                onClicked: viewModel.dismiss()
            }
            DCPPrimaryButton {
                objectName: "installButton"
                visible: !viewModel.allInstalled && viewModel.offersInstall
                enabled: !viewModel.isInstalling
                text: viewModel.installButtonTitle
                symbol: viewModel.installButtonSymbol
                color: SystemStyle.accentBlue
                onClicked: viewModel.startInstall(viewModel.installScriptURL)
            }
            DCPPrimaryButton {
                objectName: "terminalButton"
                visible: !viewModel.allInstalled && !viewModel.offersInstall
                text: "Open Terminal Instructions"
                symbol: "terminal"
                color: SystemStyle.accentBlue
                onClicked: viewModel.showTerminalInstructions()
            }
        }
    }

    // "Install ext2 Tools": the terminal instructions, with "Copy Commands" and "Close". In the
    // sheet's own parent, so it centres on the window like the sheet.
    AppDialog {
        id: instructionsAlert

        objectName: "terminalInstructions"
        parent: sheet.parent
        width: 500

        onClosed: viewModel.closeTerminalInstructions()

        contentItem: RowLayout {
            spacing: 16

            Image {
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: 56
                Layout.preferredHeight: 56
                source: "qrc:/qt/qml/Corvella/Shell/images/AppLogoTransparent.png"
                fillMode: Image.PreserveAspectFit
                smooth: true
            }
            AlertText {
                Layout.fillWidth: true
                message: "Install ext2 Tools"
                informativeText: viewModel.terminalInstructions
                maximumTextHeight: sheet.parent ? sheet.parent.height - 220 : 420
            }
        }

        footer: Item {
            implicitHeight: alertButtons.implicitHeight + 24

            RowLayout {
                id: alertButtons
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8

                DCPSecondaryButton {
                    objectName: "closeInstructionsButton"
                    text: "Close"
                    onClicked: viewModel.closeTerminalInstructions()
                }
                DCPPrimaryButton {
                    objectName: "copyCommandsButton"
                    text: "Copy Commands"
                    color: SystemStyle.accentBlue
                    onClicked: viewModel.copyCommands()
                }
            }
        }
    }
}
