pragma ComponentBehavior: Bound
import QtQuick
import Corvella.Shell
import Corvella.Deliveries

// One logged run in the Deliveries table: Date, Cinema, Title, Drive, Result, Mode and Assets in
// their columns. Clicks go to the view model, which keeps the selection.
Rectangle {
    id: row

    required property int index
    required property string dateText
    required property string cinema
    required property string title
    required property string driveLabel
    required property string result
    required property string resultTone
    required property string mode
    required property string assetsText
    required property bool selected

    // The view model whose selection the clicks change.
    required property DeliveriesViewModel viewModel
    // The column widths, shared with the header.
    required property var columnWidths

    signal doubleClicked()

    objectName: "deliveryRow" + index
    implicitHeight: 22
    color: selected ? AppPalette.alpha(SystemStyle.accentBlue, 0.35)
                    : index % 2 === 1 ? AppPalette.alpha(AppPalette.textSecondary, 0.06) : "transparent"

    Row {
        anchors.fill: parent

        Cell {
            width: row.columnWidths[0]
            text: row.dateText
            font.family: SystemStyle.monospaceFamily
        }
        Cell {
            width: row.columnWidths[1]
            text: row.cinema
        }
        Cell {
            width: row.columnWidths[2]
            text: row.title
        }
        Cell {
            width: row.columnWidths[3]
            text: row.driveLabel
        }
        Cell {
            width: row.columnWidths[4]
            text: row.result
            font.bold: true
            color: row.resultTone === "success" ? AppPalette.successGreen
                 : row.resultTone === "warning" ? AppPalette.warningAmber : AppPalette.errorRed
        }
        Cell {
            width: row.columnWidths[5]
            text: row.mode
        }
        Cell {
            width: row.columnWidths[6]
            text: row.assetsText
            color: AppPalette.textSecondary
        }
    }

    MouseArea {
        anchors.fill: parent
        onClicked: mouse => {
            row.ListView.view.forceActiveFocus()
            row.viewModel.clickRow(row.index, mouse.modifiers)
        }
        onDoubleClicked: row.doubleClicked()
    }

    // A caption-sized text in its column, cut at the end when it does not fit.
    component Cell: Text {
        height: parent.height
        leftPadding: 6
        rightPadding: 6
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
        textFormat: Text.PlainText
        font.pixelSize: 10
        color: AppPalette.textPrimary
    }
}
