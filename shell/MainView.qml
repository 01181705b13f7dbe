import QtQuick
import QtQuick.Layouts
import Corvella.State
import Corvella.Shell

// The window's content: the sidebar, a hairline, and the selected tab above the footer line.
// The tabs are given from outside (this module cannot depend on theirs):
//     MainView { validatePage: Component { ValidateTab {} } }
// A tab without a page shows a placeholder with its title.
Rectangle {
    id: root

    property Component validatePage: null
    property Component deliverPage: null
    property Component labelsPage: null
    property Component deliveriesPage: null

    // The tab view shown now, and the sidebar (for tests and screenshots).
    readonly property alias currentPage: tabContent.item
    readonly property alias sidebar: sidebar

    // The page for a value of AppState.selectedTab; any value but 1, 2 and 3 shows Validate.
    // (Untyped on purpose: Qt 6.4's compiled form of this function returns null components.)
    function pageFor(tab) {
        switch (tab) {
        case 1:
            return deliverPage ? deliverPage : deliverPlaceholder
        case 2:
            return labelsPage ? labelsPage : labelsPlaceholder
        case 3:
            return deliveriesPage ? deliveriesPage : deliveriesPlaceholder
        default:
            return validatePage ? validatePage : validatePlaceholder
        }
    }

    // Every change of the selected tab makes a new view (and with it a new view model), even
    // between two values that both show Validate; the old view is destroyed.
    function showSelectedTab() {
        tabContent.sourceComponent = null
        tabContent.sourceComponent = pageFor(AppState.selectedTab)
    }

    // A page given later replaces the one shown.
    function pagesChanged() {
        if (lifecycle.complete)
            showSelectedTab()
    }

    color: AppPalette.appBackground

    // The pages' first values arrive while the view is being made; the first page is made once,
    // when the view is complete, so no view model is made only to be thrown away.
    Component.onCompleted: {
        lifecycle.complete = true
        showSelectedTab()
    }
    onValidatePageChanged: pagesChanged()
    onDeliverPageChanged: pagesChanged()
    onLabelsPageChanged: pagesChanged()
    onDeliveriesPageChanged: pagesChanged()

    QtObject {
        id: lifecycle
        property bool complete: false
    }

    Connections {
        target: AppState
        function onSelectedTabChanged() {
            root.showSelectedTab()
        }
    }

    Component {
        id: validatePlaceholder
        PlaceholderPage {
            title: "Validate"
        }
    }
    Component {
        id: deliverPlaceholder
        PlaceholderPage {
            title: "Deliver"
        }
    }
    Component {
        id: labelsPlaceholder
        PlaceholderPage {
            title: "Print Labels"
        }
    }
    Component {
        id: deliveriesPlaceholder
        PlaceholderPage {
            title: "Deliveries"
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        AppSidebar {
            id: sidebar
            Layout.fillHeight: true
            Layout.preferredWidth: 148
            Layout.minimumWidth: 148
            Layout.maximumWidth: 148
        }

        Rectangle {
            Layout.fillHeight: true
            Layout.preferredWidth: 1
            color: Qt.rgba(1, 1, 1, 0.05)
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            Loader {
                id: tabContent
                Layout.fillWidth: true
                Layout.fillHeight: true
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                color: SystemStyle.separator
                opacity: 0.15
            }

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: credit.implicitHeight + 14
                color: AppPalette.appBackground

                Text {
                    id: credit
                    anchors.left: parent.left
                    anchors.leftMargin: 20
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Made by the Corvella Delivery developers"
                    font.pixelSize: 10
                    color: AppPalette.alpha(AppPalette.textSecondary, 0.4)
                }
            }
        }
    }
}
