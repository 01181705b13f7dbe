import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Corvella.Shell

// The card of one pipeline step on the progress panel: its symbol in a tinted badge (with a ring
// that keeps swelling outward while the step runs), its title, its status line and a trailing mark.
Item {
    id: card

    // "pending", "running", "done" or "failed".
    property string stepState: "pending"
    property string failureText
    property string title
    property string symbolName

    readonly property color tint: stepState === "running" ? AppPalette.infoBlue
                                : stepState === "done" ? AppPalette.successGreen
                                : stepState === "failed" ? AppPalette.errorRed : AppPalette.textSecondary
    readonly property string statusText: stepState === "running" ? "In progress…"
                                       : stepState === "done" ? "Complete"
                                       : stepState === "failed" ? failureText : "Waiting"

    implicitHeight: row.implicitHeight + 26

    // The shadow, two points below the card.
    Rectangle {
        anchors.fill: parent
        anchors.topMargin: 2
        anchors.bottomMargin: -2
        radius: 12
        color: card.stepState === "running" ? AppPalette.alpha(AppPalette.infoBlue, 0.12) : Qt.rgba(0, 0, 0, 0.04)
    }

    Rectangle {
        anchors.fill: parent
        radius: 12
        // The tinted backgrounds are drawn over the card colour, as the window shows through them.
        color: AppPalette.appBackground
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: card.stepState === "running" ? AppPalette.alpha(AppPalette.infoBlue, 0.06)
                 : card.stepState === "done" ? AppPalette.alpha(AppPalette.successGreen, 0.04)
                 : card.stepState === "failed" ? AppPalette.alpha(AppPalette.errorRed, 0.06)
                 : AppPalette.cardBackground
            border.width: 1
            border.color: card.stepState === "running" ? AppPalette.alpha(AppPalette.infoBlue, 0.35)
                        : card.stepState === "done" ? AppPalette.alpha(AppPalette.successGreen, 0.25)
                        : card.stepState === "failed" ? AppPalette.alpha(AppPalette.errorRed, 0.35)
                        : AppPalette.alpha(AppPalette.textSecondary, 0.15)
        }
    }

    RowLayout {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 14

        Item {
            implicitWidth: 40
            implicitHeight: 40

            Rectangle {
                anchors.fill: parent
                radius: 20
                color: AppPalette.alpha(card.tint, 0.12)
            }
            Rectangle {
                id: ring
                objectName: "pulseRing"
                anchors.fill: parent
                radius: 20
                visible: card.stepState === "running"
                color: "transparent"
                border.width: 2
                border.color: AppPalette.alpha(AppPalette.infoBlue, 0.35)

                ParallelAnimation {
                    running: ring.visible
                    loops: Animation.Infinite
                    NumberAnimation {
                        target: ring
                        property: "scale"
                        from: 1
                        to: 1.7
                        duration: 1100
                        easing.type: Easing.OutQuad
                    }
                    NumberAnimation {
                        target: ring
                        property: "opacity"
                        from: 1
                        to: 0
                        duration: 1100
                        easing.type: Easing.OutQuad
                    }
                }
            }
            SymbolIcon {
                anchors.centerIn: parent
                name: card.symbolName
                size: 16
                font.weight: Font.DemiBold
                color: card.tint
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3

            Text {
                objectName: "cardTitle"
                Layout.fillWidth: true
                text: card.title
                font.pixelSize: 13
                font.weight: card.stepState === "running" ? Font.DemiBold
                           : card.stepState === "done" ? Font.Medium : Font.Normal
                color: card.stepState === "pending" ? AppPalette.textSecondary
                     : card.stepState === "failed" ? AppPalette.errorRed : AppPalette.textPrimary
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
            Text {
                objectName: "cardStatus"
                Layout.fillWidth: true
                text: card.statusText
                font.pixelSize: 11
                color: card.stepState === "pending" ? AppPalette.textSecondary : card.tint
                maximumLineCount: card.stepState === "failed" ? 2 : 1
                wrapMode: Text.WordWrap
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
        }

        BusyIndicator {
            visible: card.stepState === "running"
            running: visible
            implicitWidth: 24
            implicitHeight: 24
            scale: 0.85
            padding: 0
            palette.dark: AppPalette.infoBlue
        }
        SymbolIcon {
            visible: card.stepState === "done" || card.stepState === "failed"
            name: card.stepState === "done" ? "checkmark.circle.fill" : "xmark.circle.fill"
            size: 22
            color: card.tint
        }
    }
}
