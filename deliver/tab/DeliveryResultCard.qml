import QtQuick
import QtQuick.Layouts
import Corvella.Shell

// The verdict of a delivery's comparison; after a clean one, while the drive is mounted, the drive
// and the buttons that show and eject it.
Rectangle {
    id: card

    property bool matched: false
    property string summary
    property bool mounted: false
    // The drive's name on the card: the label, or the mount folder's name without one.
    property string driveName
    property string revealText: "Reveal in Finder"
    property bool ejectEnabled: true
    // Why the last Eject left the drive mounted; "" when it did not.
    property string ejectProblem

    signal reveal()
    signal eject()

    readonly property color accent: matched ? AppPalette.successGreen : AppPalette.errorRed

    implicitHeight: column.implicitHeight + 40
    radius: 16
    color: AppPalette.alpha(accent, 0.07)
    border.width: 1.5
    border.color: accent

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 20
        spacing: 16

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 10

            SymbolIcon {
                Layout.alignment: Qt.AlignHCenter
                name: card.matched ? "checkmark.seal.fill" : "xmark.seal.fill"
                size: 52
                color: card.accent
            }
            Text {
                objectName: "resultTitle"
                Layout.alignment: Qt.AlignHCenter
                text: card.matched ? "All Files Verified" : "Verification Failed"
                font.pixelSize: 18
                font.bold: true
                color: card.accent
            }
            Text {
                objectName: "resultSummary"
                Layout.fillWidth: true
                text: card.summary
                font.pixelSize: 12
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                color: AppPalette.textSecondary
                textFormat: Text.PlainText
            }
        }

        ColumnLayout {
            objectName: "mountedSection"
            visible: card.matched && card.mounted
            Layout.fillWidth: true
            spacing: 16

            Divider {
                opacity: 0.3
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 6

                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 4
                    Layout.rightMargin: 4
                    spacing: 6

                    SymbolIcon {
                        name: "externaldrive.fill"
                        size: 11
                        color: AppPalette.successGreen
                    }
                    Text {
                        objectName: "mountedDriveName"
                        Layout.fillWidth: true
                        text: card.driveName
                        font.pixelSize: 11
                        font.weight: Font.Medium
                        font.family: SystemStyle.monospaceFamily
                        color: AppPalette.textPrimary
                        elide: Text.ElideMiddle
                        textFormat: Text.PlainText
                    }
                    Text {
                        text: "Mounted"
                        font.pixelSize: 10
                        color: AppPalette.successGreen
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 10

                    DCPSecondaryButton {
                        objectName: "cardRevealButton"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        text: card.revealText
                        symbol: "folder"
                        font.pixelSize: 12
                        font.weight: Font.Medium
                        onClicked: card.reveal()
                    }
                    DCPSecondaryButton {
                        objectName: "cardEjectButton"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        text: "Eject Drive"
                        symbol: "eject.fill"
                        font.pixelSize: 12
                        font.weight: Font.Medium
                        enabled: card.ejectEnabled
                        onClicked: card.eject()
                    }
                }

                Text {
                    objectName: "cardEjectProblem"
                    visible: card.ejectProblem !== ""
                    Layout.fillWidth: true
                    Layout.leftMargin: 4
                    Layout.rightMargin: 4
                    text: card.ejectProblem
                    font.pixelSize: 11
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                    color: AppPalette.errorRed
                    textFormat: Text.PlainText
                }
            }
        }
    }
}
