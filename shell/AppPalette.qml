pragma Singleton
import QtQuick
import Corvella.State

// The palette: the ten colours of every view. Each has a dark and a light value; they follow
// AppState.isDarkMode by binding, so switching the appearance recolours the whole window.
// (Named AppPalette because QtQuick's own Palette type takes the plain name in every file that
// imports QtQuick.)
QtObject {
    readonly property bool dark: AppState.isDarkMode

    readonly property color appBackground: dark ? "#1E2127" : "#E8EAED"
    readonly property color cardBackground: dark ? "#262A32" : "#FFFFFF"
    readonly property color sidebarBackground: dark ? "#2D323B" : "#F3F4F6"
    readonly property color textPrimary: dark ? "#E6E6E6" : "#0D1117"
    readonly property color textSecondary: dark ? "#9AA0A8" : "#656D76"
    readonly property color successGreen: dark ? "#3FB950" : "#1A7F37"
    readonly property color errorRed: dark ? "#F85149" : "#CF222E"
    readonly property color warningAmber: dark ? "#D29922" : "#9A6700"
    readonly property color infoBlue: dark ? "#388BFD" : "#0969DA"
    readonly property color accentGold: dark ? "#E8A020" : "#B8760A"

    // A colour at the given opacity, for the many "textSecondary at 30 %" of the views.
    function alpha(c: color, opacity: real): color {
        return Qt.rgba(c.r, c.g, c.b, c.a * opacity)
    }
}
