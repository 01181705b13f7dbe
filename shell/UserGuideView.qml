import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Corvella.Shell

// The user guide: a fixed 620 x 560 sheet over the window with a short guide to the four tabs.
// Return, the close symbol and "Close" close it.
Popup {
    id: root

    // The four sections, in order: icon, accent colour, title and [step title, step text] pairs.
    // The texts are shown exactly as they stand.
    readonly property var sections: [
        {
            icon: "checkmark.circle.fill",
            color: SystemStyle.green,
            title: "1 \u00B7 Validate DCP",
            steps: [
                ["Select Folder", "Click \"Select DCP Folder\" and choose the root folder of your DCP package (the folder containing ASSETMAP or PKL files)."],
                ["Choose Mode", "Quick checks structure and XML only. Full hashes every asset against the MHL manifest \u2014 use this before final delivery."],
                ["Run Validation", "Click Validate. Progress and any errors are shown in real time. A green banner means the package is valid."],
                ["Review Results", "All assets are listed with their hash status. Red rows indicate missing or corrupted files. Fix those before delivery."]
            ]
        },
        {
            icon: "arrow.up.circle.fill",
            color: ColorHex.color("B8922A"),
            title: "2 \u00B7 Deliver DCP",
            steps: [
                ["Select Source DCP", "After validation, click \"Copy to Drive\" or switch to the Deliver tab. Your validated DCP will be pre-filled. You can also pick a different DCP folder manually."],
                ["Select Destination Drive", "Choose the target drive from the list of connected disks. Drives are shown with their size \u2014 select the one you want to write to."],
                ["Configure & Start", "Pick the drive format (ext2 recommended for cinema servers), set a volume label, then click Start Delivery. The app formats the drive, copies all DCP files, and verifies every byte with checksums."],
                ["After Delivery", "On success the result card shows the mount point. Use Reveal in Finder to confirm, then Eject Drive to safely unmount before removing the drive."]
            ]
        },
        {
            icon: "tag.fill",
            color: ColorHex.color("B8922A"),
            title: "3 \u00B7 Print Labels",
            steps: [
                ["Metadata Auto-fill", "Label fields are populated automatically from the DCP folder name after a successful validation. Review and edit any field as needed."],
                ["Label Size", "Choose A4 or Letter from the size picker to match your label stock."],
                ["Zoom Preview", "Use the \u2212 / + buttons to zoom the preview. Reset returns to fit-to-panel scale."],
                ["Print", "Click the gold Print Label button to send the label to your printer at full resolution."]
            ]
        },
        {
            icon: "clock.fill",
            color: AppPalette.textSecondary,
            title: "4 \u00B7 Deliveries",
            steps: [
                ["History Log", "Every completed delivery is recorded with cinema, screen, drive label, DCP title, result, and elapsed time."],
                ["Filter & Search", "Use the search bar to filter by cinema name, title, or drive label."],
                ["Re-validate", "Tap any delivery row to see its full asset report, so you can confirm exactly what was delivered."]
            ]
        }
    ]

    function dismissCurrentSheet() {
        close()
    }

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: 620
    height: 560
    padding: 0
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape

    T.Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.35)
    }

    background: Rectangle {
        color: SystemStyle.windowBackground
        radius: 10
        border.width: 1
        border.color: SystemStyle.separator
    }

    FocusScope {
        anchors.fill: parent
        focus: true
        // Close is the default action.
        Keys.onReturnPressed: root.dismissCurrentSheet()
        Keys.onEnterPressed: root.dismissCurrentSheet()

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 28
                Layout.rightMargin: 28
                Layout.topMargin: 24
                Layout.bottomMargin: 20
                spacing: 14

                AppLogoView {
                    size: 44
                }
                ColumnLayout {
                    spacing: 2

                    Text {
                        text: "Corvella Delivery"
                        font.pixelSize: 18
                        font.bold: true
                        color: SystemStyle.labelPrimary
                    }
                    Text {
                        text: "User Guide"
                        font.pixelSize: 12
                        color: SystemStyle.labelSecondary
                    }
                }
                Item {
                    Layout.fillWidth: true
                }
                Button {
                    id: closeSymbol
                    objectName: "closeSymbol"
                    padding: 0
                    focusPolicy: Qt.NoFocus
                    Accessible.name: "Close"
                    onClicked: root.dismissCurrentSheet()

                    contentItem: SymbolIcon {
                        name: "xmark.circle.fill"
                        size: 22
                        color: SystemStyle.labelSecondary
                        opacity: closeSymbol.down ? 0.6 : 1
                    }
                    background: Item {}
                }
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                color: SystemStyle.separator
            }

            ScrollView {
                id: scroller
                objectName: "guideScroller"
                Layout.fillWidth: true
                Layout.fillHeight: true
                contentWidth: availableWidth
                clip: true
                // The bar stays in sight while there is more to scroll to.
                ScrollBar.vertical.policy: contentHeight > availableHeight ? ScrollBar.AlwaysOn
                                                                           : ScrollBar.AsNeeded

                ColumnLayout {
                    width: scroller.availableWidth
                    spacing: 0

                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.margins: 28
                        spacing: 28

                        Repeater {
                            model: root.sections

                            GuideSectionCard {
                                required property var modelData
                                Layout.fillWidth: true
                                section: modelData
                            }
                        }
                    }
                }
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                color: SystemStyle.separator
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 28
                Layout.rightMargin: 28
                Layout.topMargin: 14
                Layout.bottomMargin: 14

                Text {
                    text: "Tap the logo anytime to reopen this guide."
                    font.pixelSize: 11
                    color: SystemStyle.labelSecondary
                }
                Item {
                    Layout.fillWidth: true
                }
                Button {
                    id: closeButton
                    objectName: "closeButton"
                    text: "Close"
                    font.pixelSize: 13
                    leftPadding: 14
                    rightPadding: 14
                    topPadding: 4
                    bottomPadding: 4
                    onClicked: root.dismissCurrentSheet()

                    contentItem: Text {
                        text: closeButton.text
                        font: closeButton.font
                        color: "white"
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    // The default button's accent fill.
                    background: Rectangle {
                        implicitWidth: 64
                        implicitHeight: 22
                        radius: 5
                        color: SystemStyle.accentBlue
                        opacity: closeButton.down ? 0.75 : 1

                        FocusRing {
                            visible: closeButton.visualFocus
                        }
                    }
                }
            }
        }
    }
}
