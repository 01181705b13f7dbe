import QtQuick
import QtQuick.Layouts
import Corvella.Shell

// One section of the user guide: its coloured symbol and title over a box of steps.
ColumnLayout {
    id: card

    // { icon, color, title, steps: [[step title, step text], ...] }
    required property var section
    readonly property color accent: section.color

    spacing: 12

    RowLayout {
        spacing: 8

        SymbolIcon {
            name: card.section.icon
            size: 14
            color: card.accent
        }
        Text {
            text: card.section.title
            font.pixelSize: 14
            font.bold: true
            color: SystemStyle.labelPrimary
        }
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: stepColumn.implicitHeight + 28
        radius: 8
        color: Qt.rgba(SystemStyle.controlBackground.r, SystemStyle.controlBackground.g,
                       SystemStyle.controlBackground.b, 0.6)

        ColumnLayout {
            id: stepColumn
            anchors.fill: parent
            anchors.margins: 14
            spacing: 10

            Repeater {
                // Each step with the accent, so the rows need nothing from outside themselves.
                model: card.section.steps.map(step => ({ title: step[0], text: step[1],
                                                         accent: card.accent }))

                RowLayout {
                    id: stepRow

                    required property var modelData

                    Layout.fillWidth: true
                    spacing: 10

                    Text {
                        Layout.alignment: Qt.AlignTop
                        Layout.topMargin: 1
                        Layout.preferredWidth: 12
                        text: "\u203A"
                        font.pixelSize: 13
                        font.bold: true
                        color: stepRow.modelData.accent
                    }
                    ColumnLayout {
                        Layout.alignment: Qt.AlignTop
                        Layout.fillWidth: true
                        spacing: 2

                        Text {
                            Layout.fillWidth: true
                            text: stepRow.modelData.title
                            font.pixelSize: 12
                            font.weight: Font.DemiBold
                            color: SystemStyle.labelPrimary
                            wrapMode: Text.Wrap
                        }
                        Text {
                            Layout.fillWidth: true
                            text: stepRow.modelData.text
                            font.pixelSize: 12
                            color: SystemStyle.labelSecondary
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }
        }
    }
}
