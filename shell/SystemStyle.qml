pragma Singleton
import QtQuick
import Corvella.State

// The desktop's own semantic colours (window and control backgrounds, primary and secondary label,
// separator, standard green, accent blue) for the views that use those rather than the palette,
// such as the user guide; dark or light with AppState.isDarkMode like the palette.
QtObject {
    readonly property bool dark: AppState.isDarkMode

    readonly property color windowBackground: dark ? "#323232" : "#ECECEC"
    readonly property color controlBackground: dark ? "#1E1E1E" : "#FFFFFF"
    readonly property color labelPrimary: dark ? Qt.rgba(1, 1, 1, 0.85) : Qt.rgba(0, 0, 0, 0.85)
    readonly property color labelSecondary: dark ? Qt.rgba(1, 1, 1, 0.55) : Qt.rgba(0, 0, 0, 0.5)
    readonly property color separator: dark ? Qt.rgba(1, 1, 1, 0.1) : Qt.rgba(0, 0, 0, 0.1)
    readonly property color green: dark ? "#30D158" : "#34C759"
    readonly property color accentBlue: dark ? "#0A84FF" : "#007AFF"

    // The fixed-width family for the views' "monospaced" texts (fontconfig's alias on Linux).
    readonly property string monospaceFamily: "monospace"
}
