import QtQuick

// The application's logo, scaled to fit a size x size square.
Item {
    id: root

    property real size: 92
    // The logo image in the resources, for users that need the file itself (an About dialog, the
    // window icon): qrc:/qt/qml/Corvella/Shell/images/AppLogoTransparent.png
    readonly property url source: Qt.resolvedUrl("images/AppLogoTransparent.png")

    implicitWidth: size
    implicitHeight: size

    Image {
        anchors.fill: parent
        source: root.source
        fillMode: Image.PreserveAspectFit
        smooth: true
        mipmap: true
    }
}
