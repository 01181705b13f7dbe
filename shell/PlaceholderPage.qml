import QtQuick
import Corvella.Shell

// What a tab shows until its page exists: its title, nothing more.
Item {
    property string title

    Text {
        anchors.centerIn: parent
        text: parent.title
        font.pixelSize: 20
        font.weight: Font.DemiBold
        color: AppPalette.textSecondary
    }
}
