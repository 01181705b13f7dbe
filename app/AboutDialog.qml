import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Corvella.Shell
import Corvella.App

// About Corvella Delivery: the logo, name and version, then the credits in their five pieces.
AppDialog {
    id: dialog

    // The sizes of the credits: the small system size, and one less for the licence notices.
    readonly property int smallFontSize: 11

    width: 460
    height: Math.min(parent ? parent.height - 60 : 640, 640)

    contentItem: ColumnLayout {
        spacing: 8

        Image {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 64
            Layout.preferredHeight: 64
            source: "qrc:/qt/qml/Corvella/Shell/images/AppLogoTransparent.png"
            fillMode: Image.PreserveAspectFit
            smooth: true
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: Qt.application.name
            font.pixelSize: 15
            font.weight: Font.Bold
            color: SystemStyle.labelPrimary
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Version %1").arg(Qt.application.version)
            font.pixelSize: dialog.smallFontSize
            color: SystemStyle.labelSecondary
        }

        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: 6
            clip: true
            contentWidth: availableWidth

            Column {
                width: parent.width
                spacing: 0

                Repeater {
                    model: AboutCredits.pieces

                    // A piece's closing line break ends its own paragraph; a second one is the
                    // blank line before the next piece.
                    Text {
                        required property var modelData
                        width: parent.width
                        text: modelData.text.replace(/\n$/, "")
                        wrapMode: modelData.monospaced ? Text.NoWrap : Text.WordWrap
                        horizontalAlignment: modelData.alignment & Qt.AlignHCenter
                                             ? Text.AlignHCenter : Text.AlignLeft
                        font.family: modelData.monospaced ? SystemStyle.monospaceFamily
                                                          : Qt.application.font.family
                        font.pixelSize: modelData.monospaced ? dialog.smallFontSize - 1
                                                             : dialog.smallFontSize
                        font.weight: modelData.bold ? Font.Bold : Font.Normal
                        color: SystemStyle.labelPrimary
                        textFormat: Text.PlainText
                    }
                }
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
                text: qsTr("OK")
                onClicked: dialog.accept()
            }
        }
    }
}
