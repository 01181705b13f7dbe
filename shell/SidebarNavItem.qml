import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Corvella.State
import Corvella.Shell

// One navigation item of the sidebar: selects its tab; gold while that tab is shown.
Button {
    id: control

    // The symbol name before the label (the Button type has an `icon` property of its own).
    property string symbol
    property string label
    property int tab

    readonly property bool selected: AppState.selectedTab === tab
    readonly property color tint: selected ? AppPalette.accentGold : AppPalette.textSecondary

    function select() {
        AppState.selectedTab = tab
    }

    text: label
    font.pixelSize: 12
    font.weight: selected ? Font.DemiBold : Font.Normal
    leftPadding: 10
    rightPadding: 10
    topPadding: 9
    bottomPadding: 9
    spacing: 6
    onClicked: select()

    contentItem: RowLayout {
        spacing: 4

        Row {
            spacing: control.spacing

            SymbolIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: control.symbol
                size: control.font.pixelSize
                color: control.tint
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: control.label
                font: control.font
                color: control.tint
                maximumLineCount: 1
                elide: Text.ElideRight
            }
        }
        Item {
            Layout.fillWidth: true
        }
    }

    background: Rectangle {
        radius: 8
        color: control.selected ? AppPalette.alpha(AppPalette.accentGold, 0.14) : "transparent"

        FocusRing {
            visible: control.visualFocus
        }
    }
}
