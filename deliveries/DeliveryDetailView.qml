pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Corvella.Shell
import Corvella.Deliveries

// The sheet of one logged run: "Delivery #id" with Close, the run's fields as labelled lines in a
// card, and the stored asset report as a table with a pass or fail mark per asset (or a line
// saying the report is not available). Always drawn in the dark appearance.
AppDialog {
    id: sheet

    // What it shows; the sheet shows nothing of its own while this is null.
    property DeliveryDetail detail: null
    readonly property PaletteColors colors: AppPalette.darkColors

    parent: T.Overlay.overlay
    width: 680
    height: 560
    padding: 0
    closePolicy: Popup.CloseOnEscape

    background: Rectangle {
        color: sheet.colors.appBackground
        radius: 10
        border.color: Qt.rgba(1, 1, 1, 0.1)
    }

    contentItem: DeliveryDetailContent {
        detail: sheet.detail
        colors: sheet.colors
        onCloseClicked: sheet.close()
    }
}
