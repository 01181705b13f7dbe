pragma Singleton
import QtQuick
import Corvella.State

// The palette: the ten colours of every view. Each has a dark and a light value; they follow
// AppState.isDarkMode by binding, so switching the appearance recolours the whole window.
// (Named AppPalette because QtQuick's own Palette type takes the plain name in every file that
// imports QtQuick.)
QtObject {
    readonly property bool dark: AppState.isDarkMode

    readonly property PaletteColors darkColors: PaletteColors {
        appBackground: "#1E2127"
        cardBackground: "#262A32"
        sidebarBackground: "#2D323B"
        textPrimary: "#E6E6E6"
        textSecondary: "#9AA0A8"
        successGreen: "#3FB950"
        errorRed: "#F85149"
        warningAmber: "#D29922"
        infoBlue: "#388BFD"
        accentGold: "#E8A020"
    }
    readonly property PaletteColors lightColors: PaletteColors {
        appBackground: "#E8EAED"
        cardBackground: "#FFFFFF"
        sidebarBackground: "#F3F4F6"
        textPrimary: "#0D1117"
        textSecondary: "#656D76"
        successGreen: "#1A7F37"
        errorRed: "#CF222E"
        warningAmber: "#9A6700"
        infoBlue: "#0969DA"
        accentGold: "#B8760A"
    }
    // The set of the appearance chosen now.
    readonly property PaletteColors colors: dark ? darkColors : lightColors

    readonly property color appBackground: colors.appBackground
    readonly property color cardBackground: colors.cardBackground
    readonly property color sidebarBackground: colors.sidebarBackground
    readonly property color textPrimary: colors.textPrimary
    readonly property color textSecondary: colors.textSecondary
    readonly property color successGreen: colors.successGreen
    readonly property color errorRed: colors.errorRed
    readonly property color warningAmber: colors.warningAmber
    readonly property color infoBlue: colors.infoBlue
    readonly property color accentGold: colors.accentGold

    // A colour at the given opacity, for the many "textSecondary at 30 %" of the views.
    function alpha(c: color, opacity: real): color {
        return Qt.rgba(c.r, c.g, c.b, c.a * opacity)
    }
}
