import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Corvella.State
import Corvella.Shell

// The sidebar: the logo (opens the user guide), the four tabs, the appearance switch and the
// version label.
Rectangle {
    id: sidebar

    // True while the user guide is shown.
    property bool showUserGuide: false
    // The guide while it is open (null otherwise), for tests and screenshots.
    readonly property alias userGuide: guideLoader.item

    function toggleDarkMode() {
        AppState.isDarkMode = !AppState.isDarkMode
    }

    implicitWidth: 148
    color: AppPalette.sidebarBackground

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Button {
            id: logoButton
            objectName: "logoButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 24
            Layout.bottomMargin: 30
            padding: 0
            // Tooltips need hover whatever the platform's default for controls.
            hoverEnabled: true
            Accessible.name: "User Guide"
            onClicked: sidebar.showUserGuide = true

            contentItem: AppLogoView {
                size: 92
            }
            background: Item {
                FocusRing {
                    visible: logoButton.visualFocus
                }
            }

            HelpTip {
                objectName: "logoTip"
                text: "User Guide"
                visible: logoButton.hovered
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 10
            Layout.rightMargin: 10
            spacing: 3

            Repeater {
                model: [
                    { tab: 0, label: "Validate", icon: "checkmark.circle.fill" },
                    { tab: 1, label: "Deliver", icon: "arrow.up.circle.fill" },
                    { tab: 2, label: "Print Labels", icon: "tag.fill" },
                    { tab: 3, label: "Deliveries", icon: "clock.fill" }
                ]

                SidebarNavItem {
                    required property var modelData
                    Layout.fillWidth: true
                    objectName: "navItem" + tab
                    tab: modelData.tab
                    label: modelData.label
                    symbol: modelData.icon
                }
            }
        }

        Item {
            Layout.fillHeight: true
        }

        Button {
            id: appearanceButton
            objectName: "appearanceButton"
            Layout.alignment: Qt.AlignHCenter
            padding: 0
            hoverEnabled: true
            Accessible.name: tipText
            onClicked: sidebar.toggleDarkMode()

            readonly property string tipText: AppState.isDarkMode ? "Switch to Light Mode"
                                                                   : "Switch to Dark Mode"

            contentItem: SymbolIcon {
                name: AppState.isDarkMode ? "sun.max" : "moon"
                size: 15
                color: AppPalette.textSecondary
            }
            background: Rectangle {
                implicitWidth: 36
                implicitHeight: 36
                radius: 8
                color: AppPalette.sidebarBackground

                FocusRing {
                    visible: appearanceButton.visualFocus
                }
            }

            HelpTip {
                objectName: "appearanceTip"
                text: appearanceButton.tipText
                visible: appearanceButton.hovered
            }
        }

        Text {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            Layout.bottomMargin: 18
            text: "0.2 Beta".toUpperCase()
            font.pixelSize: 9
            font.weight: Font.Medium
            font.family: SystemStyle.monospaceFamily
            color: AppPalette.alpha(AppPalette.textSecondary, 0.45)
        }
    }

    // Made afresh each time the guide opens, and dropped when it closes.
    Loader {
        id: guideLoader
        active: sidebar.showUserGuide

        sourceComponent: UserGuideView {
            Component.onCompleted: open()
        }
    }
    Connections {
        target: guideLoader.item
        function onClosed() {
            sidebar.showUserGuide = false
        }
    }
}
