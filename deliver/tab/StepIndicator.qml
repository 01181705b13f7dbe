import QtQuick
import QtQuick.Layouts
import Corvella.Shell

// The wizard's page indicator: a dot per page joined by bars, gold up to the current page, and
// "STEP n OF t".
RowLayout {
    id: indicator

    property int total: 3
    property int current: 1

    spacing: 0

    Repeater {
        // Per page: is its dot lit, does a bar follow it, is that bar lit.
        model: {
            const pages = []
            for (let number = 1; number <= indicator.total; ++number)
                pages.push({dot: number <= indicator.current, hasBar: number < indicator.total,
                            bar: number < indicator.current})
            return pages
        }

        RowLayout {
            id: page
            required property var modelData
            spacing: 0

            Rectangle {
                implicitWidth: 8
                implicitHeight: 8
                radius: 4
                color: page.modelData.dot ? AppPalette.accentGold
                                          : AppPalette.alpha(AppPalette.textSecondary, 0.2)
            }
            Rectangle {
                visible: page.modelData.hasBar
                implicitWidth: 28
                implicitHeight: 2
                color: page.modelData.bar ? AppPalette.accentGold
                                          : AppPalette.alpha(AppPalette.textSecondary, 0.2)
            }
        }
    }

    Item {
        Layout.fillWidth: true
    }

    Text {
        objectName: "stepIndicatorText"
        text: "STEP " + indicator.current + " OF " + indicator.total
        font.pixelSize: 10
        font.weight: Font.DemiBold
        font.family: SystemStyle.monospaceFamily
        font.letterSpacing: 1
        color: AppPalette.textSecondary
    }
}
