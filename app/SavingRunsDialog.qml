import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Corvella.Shell
import Corvella.App

// While the window closes with runs whose delivery-log rows are still on their way: says so, and
// goes by itself once they are written (or given up, which the window's alert then tells). It has
// no button: nothing is lost by waiting, and the wait ends by itself.
AppDialog {
    id: dialog

    width: 420
    closePolicy: Popup.NoAutoClose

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
                objectName: "savingRunsMessage"
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                font.pixelSize: 13
                font.weight: Font.Bold
                color: SystemStyle.labelPrimary
                textFormat: Text.PlainText
                text: QuitGuard.savingText
            }
            Text {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                font.pixelSize: 11
                color: SystemStyle.labelSecondary
                textFormat: Text.PlainText
                text: "The window closes once it is written, or tells you if it cannot be."
            }
        }
        BusyIndicator {
            Layout.alignment: Qt.AlignVCenter
            Layout.preferredWidth: 24
            Layout.preferredHeight: 24
            padding: 0
            running: dialog.visible
            palette.dark: SystemStyle.labelSecondary
        }
    }
}
