import QtQuick
import QtQuick.Templates as T
import QtQuick.Layouts
import Corvella.Shell

// An alert in the window: the application's icon (with a warning mark for warnings), a bold
// message, an informative text, and its buttons with the default one on the right. Return chooses
// the default button; Escape closes it without a choice.
// AppAlert { message: "…"; informative: "…"; acceptText: "Print"; rejectText: "Cancel" }
AppDialog {
    id: alert

    property string message
    property string informative
    property bool warning: false
    // The title of the button that accepts, and of the one that rejects ("" for none).
    property string acceptText: "OK"
    property string rejectText: ""
    // Whether the rejecting button is the default one, as Cancel is before something is lost.
    property bool rejectIsDefault: false

    function chooseDefault() {
        if (alert.rejectIsDefault)
            alert.reject()
        else
            alert.accept()
    }

    parent: T.Overlay.overlay
    width: 420
    focus: true

    contentItem: RowLayout {
        spacing: 16
        focus: true
        Keys.onReturnPressed: alert.chooseDefault()
        Keys.onEnterPressed: alert.chooseDefault()

        Item {
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 56
            Layout.preferredHeight: 56

            Image {
                anchors.fill: parent
                source: "qrc:/qt/qml/Corvella/Shell/images/AppLogoTransparent.png"
                fillMode: Image.PreserveAspectFit
                smooth: true
            }
            SymbolIcon {
                objectName: "alertWarningMark"
                visible: alert.warning
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: -4
                name: "exclamationmark.triangle.fill"
                size: 22
                color: AppPalette.warningAmber
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 6

            Text {
                objectName: "alertMessage"
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                font.pixelSize: 13
                font.weight: Font.Bold
                color: SystemStyle.labelPrimary
                textFormat: Text.PlainText
                text: alert.message
            }
            Text {
                objectName: "alertInformative"
                Layout.fillWidth: true
                visible: text.length > 0
                wrapMode: Text.Wrap
                font.pixelSize: 11
                color: SystemStyle.labelSecondary
                textFormat: Text.PlainText
                text: alert.informative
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

            // The other button on the left, the default one on the right; each named by what it
            // does.
            DCPSecondaryButton {
                objectName: alert.rejectIsDefault ? "alertAcceptButton" : "alertRejectButton"
                visible: text !== ""
                text: alert.rejectIsDefault ? alert.acceptText : alert.rejectText
                onClicked: alert.rejectIsDefault ? alert.accept() : alert.reject()
            }
            DCPPrimaryButton {
                objectName: alert.rejectIsDefault ? "alertRejectButton" : "alertAcceptButton"
                text: alert.rejectIsDefault ? alert.rejectText : alert.acceptText
                color: SystemStyle.accentBlue
                onClicked: alert.chooseDefault()
            }
        }
    }
}
