import QtQuick
import QtQuick.Controls.Basic
import Corvella.Shell

// The frame of the application's own dialogs and sheets: centred and modal, in the system's colours.
Dialog {
    id: dialog

    // Centred in the window's content (dialogs are declared in the window).
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    modal: true
    padding: 20
    closePolicy: Popup.CloseOnEscape

    background: Rectangle {
        color: SystemStyle.windowBackground
        radius: 10
        border.color: SystemStyle.separator
    }
}
