pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Corvella.Shell
import Corvella.Deliveries

// The inside of the detail sheet: the heading with Close, then, scrolling, the card of labelled
// lines and the asset table (or the line saying there is no report to show).
ColumnLayout {
    id: content

    required property DeliveryDetail detail
    required property PaletteColors colors

    signal closeClicked()

    spacing: 0

    RowLayout {
        Layout.fillWidth: true
        Layout.margins: 16

        Text {
            objectName: "detailHeading"
            Layout.fillWidth: true
            text: content.detail ? content.detail.heading : ""
            font.pixelSize: 13
            font.weight: Font.Bold
            color: content.colors.textPrimary
            textFormat: Text.PlainText
        }
        DCPSecondaryButton {
            objectName: "detailCloseButton"
            text: "Close"
            colors: content.colors
            onClicked: content.closeClicked()
        }
    }

    ScrollView {
        id: scroller
        Layout.fillWidth: true
        Layout.fillHeight: true
        contentWidth: availableWidth
        ScrollBar.vertical.policy: ScrollBar.AlwaysOn

        ColumnLayout {
            width: scroller.availableWidth
            spacing: 0

            // The card of labelled lines.
            Rectangle {
                objectName: "detailCard"
                Layout.fillWidth: true
                Layout.margins: 16
                implicitHeight: cardLines.implicitHeight + 32
                radius: 8
                color: content.colors.cardBackground

                ColumnLayout {
                    id: cardLines
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 16
                    spacing: 4

                    Repeater {
                        model: content.detail ? content.detail.lines : []

                        RowLayout {
                            id: line
                            required property var modelData
                            Layout.fillWidth: true
                            spacing: 8

                            Text {
                                Layout.preferredWidth: 70
                                Layout.alignment: Qt.AlignTop
                                text: line.modelData.label + ":"
                                font.pixelSize: 10
                                font.family: SystemStyle.monospaceFamily
                                color: content.colors.textSecondary
                                textFormat: Text.PlainText
                            }
                            Text {
                                Layout.fillWidth: true
                                Layout.alignment: Qt.AlignTop
                                text: line.modelData.value
                                font.pixelSize: 10
                                font.family: SystemStyle.monospaceFamily
                                color: content.colors.textPrimary
                                wrapMode: Text.WrapAnywhere
                                textFormat: Text.PlainText
                            }
                        }
                    }
                }
            }

            // The report's assets: a mark, the label and the detail of each.
            Rectangle {
                objectName: "assetTable"
                visible: content.detail !== null && content.detail.assets !== null
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.bottomMargin: 16
                implicitHeight: 260
                color: content.colors.cardBackground

                Row {
                    id: assetHeader
                    anchors.left: parent.left
                    anchors.right: parent.right
                    height: 24

                    Item {
                        width: 24
                        height: parent.height
                    }
                    HeaderTitle {
                        width: (assetHeader.width - 24) / 2
                        text: "Asset"
                    }
                    HeaderTitle {
                        width: (assetHeader.width - 24) / 2
                        text: "Detail"
                    }
                }
                Rectangle {
                    id: assetHeaderLine
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: assetHeader.bottom
                    height: 1
                    color: Qt.rgba(1, 1, 1, 0.08)
                }
                ListView {
                    objectName: "assetList"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: assetHeaderLine.bottom
                    anchors.bottom: parent.bottom
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: content.detail ? content.detail.assets : null
                    ScrollBar.vertical: ScrollBar {}

                    delegate: Row {
                        id: assetRow
                        required property int index
                        required property string label
                        required property string detail
                        required property bool passed
                        width: ListView.view.width
                        height: 24

                        Text {
                            width: 24
                            height: parent.height
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            text: assetRow.passed ? "✓" : "✗"
                            font.pixelSize: 13
                            color: assetRow.passed ? content.colors.successGreen : content.colors.errorRed
                        }
                        AssetCell {
                            width: (assetRow.width - 24) / 2
                            text: assetRow.label
                            color: content.colors.textPrimary
                        }
                        AssetCell {
                            width: (assetRow.width - 24) / 2
                            text: assetRow.detail
                            color: content.colors.textSecondary
                        }
                    }
                }
            }

            Text {
                objectName: "reportNote"
                visible: text !== ""
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.bottomMargin: 16
                text: content.detail ? content.detail.reportNote : ""
                font.pixelSize: 12
                color: content.colors.textSecondary
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
            }
        }
    }

    component HeaderTitle: Text {
        height: parent.height
        leftPadding: 6
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: 11
        font.weight: Font.DemiBold
        color: content.colors.textSecondary
    }

    component AssetCell: Text {
        height: parent.height
        leftPadding: 6
        rightPadding: 6
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
        textFormat: Text.PlainText
        font.pixelSize: 13
    }
}
