import QtQuick
import QtQuick.Controls.Basic
import Corvella.Shell

// The frame of the application's own dialogs: centred and modal, in the system's colours.
Dialog {
    id: dialog

    anchors.centerIn: Overlay.overlay
    modal: true
    padding: 20
    closePolicy: Popup.CloseOnEscape

    background: Rectangle {
        color: SystemStyle.windowBackground
        radius: 10
        border.color: SystemStyle.separator
    }
}
