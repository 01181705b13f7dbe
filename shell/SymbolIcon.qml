import QtQuick
import Corvella.Shell

// A symbol drawn as text in the bundled icon font: SymbolIcon { name: "folder"; size: 13 }.
// `size` is the font size the design gives the symbol; the icon font's glyphs sit smaller in their
// em square than the text symbols they stand for, so the pixel size is scaled up to match.
Text {
    id: root

    property string name
    property real size: 13

    text: Symbols.glyph(name)
    color: AppPalette.textSecondary
    font.family: Symbols.fontFamily
    font.pixelSize: Math.max(1, Math.round(size * 1.2))
    textFormat: Text.PlainText
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
}
