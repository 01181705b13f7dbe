import QtQuick

// The ten palette colours of one appearance. AppPalette holds the dark and the light set; a view
// drawn in one appearance whatever the switch says reads its set directly.
QtObject {
    required property color appBackground
    required property color cardBackground
    required property color sidebarBackground
    required property color textPrimary
    required property color textSecondary
    required property color successGreen
    required property color errorRed
    required property color warningAmber
    required property color infoBlue
    required property color accentGold
}
