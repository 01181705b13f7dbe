import QtQuick
import Corvella.Shell

// A button's label: an optional symbol before the text, both in the label's font and colour,
// centred in whatever width the button gives it.
Item {
    id: root

    property string text
    property string symbol
    property font font
    property color color
    property real spacing: 6

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    Row {
        id: row
        anchors.centerIn: parent
        spacing: root.spacing

        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            visible: root.symbol !== ""
            name: root.symbol
            size: root.font.pixelSize
            color: root.color
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.text
            font: root.font
            color: root.color
        }
    }
}
