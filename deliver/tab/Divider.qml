import QtQuick
import QtQuick.Layouts
import Corvella.Shell

// A hairline across a column (its opacity set by the user, as the designs give it).
Rectangle {
    Layout.fillWidth: true
    implicitHeight: 1
    color: SystemStyle.separator
}
