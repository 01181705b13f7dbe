import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Corvella.Shell
import Corvella.App

// The answer of an update check: running, up to date, a newer version, the feed's error, or no
// feed set up for this build.
AppDialog {
    id: dialog

    readonly property int state: Updater.state

    // A version up to this many characters shows whole; a longer one by its start and its end.
    readonly property int longestVersionShown: 120

    // The text with its place markers %1, %2, ... filled in one pass, so a value that holds a
    // marker of its own (a feed's version text) shows as written.
    function fill(text: string, values: list<string>): string {
        return text.replace(/%(\d)/g, function (marker, n) {
            return n >= 1 && n <= values.length ? values[n - 1] : marker
        })
    }

    function shownVersion(version: string): string {
        const characters = Array.from(version) // whole characters, not halves of a pair
        if (characters.length <= longestVersionShown)
            return version
        const half = Math.floor((longestVersionShown - 1) / 2)
        return characters.slice(0, half).join("") + "…" + characters.slice(-half).join("")
    }

    width: 420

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

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 6

            Text {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                font.pixelSize: 13
                font.weight: Font.Bold
                color: SystemStyle.labelPrimary
                text: {
                    switch (dialog.state) {
                    case Updater.UpToDate:
                        return qsTr("You’re up to date")
                    case Updater.UpdateAvailable:
                        return qsTr("A new version of Corvella Delivery is available")
                    case Updater.Failed:
                        return qsTr("The update check failed")
                    case Updater.NotConfigured:
                        return qsTr("Check for Updates")
                    default:
                        return qsTr("Checking for updates…")
                    }
                }
            }
            Text {
                objectName: "updateDetail"
                Layout.fillWidth: true
                // At word boundaries, and anywhere inside a word too long for a line.
                wrapMode: Text.Wrap
                font.pixelSize: 11
                color: SystemStyle.labelSecondary
                textFormat: Text.PlainText
                text: {
                    switch (dialog.state) {
                    case Updater.UpToDate:
                        return dialog.fill(qsTr("Corvella Delivery %1 is the newest version available."),
                                           [Updater.currentVersion])
                    case Updater.UpdateAvailable:
                        return dialog.fill(qsTr("Corvella Delivery %1 is available; you have %2."),
                                           [dialog.shownVersion(Updater.latestVersion),
                                            Updater.currentVersion])
                    case Updater.Failed:
                        return Updater.errorText
                    case Updater.NotConfigured:
                        return "Updates are not set up for this build."
                    default:
                        return ""
                    }
                }
                visible: text.length > 0
            }
            BusyIndicator {
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
                running: dialog.state === Updater.Checking || dialog.state === Updater.Idle
                visible: running
            }
        }
    }

    footer: Item {
        implicitHeight: buttonRow.implicitHeight + 24

        RowLayout {
            id: buttonRow
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8

            DCPSecondaryButton {
                text: dialog.state === Updater.UpdateAvailable ? qsTr("Not Now") : qsTr("OK")
                onClicked: dialog.reject()
            }
            DCPPrimaryButton {
                text: qsTr("Open Download Page")
                visible: dialog.state === Updater.UpdateAvailable
                onClicked: dialog.accept()
            }
        }
    }

    onAccepted: Updater.openDownloadPage()
}
