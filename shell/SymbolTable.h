#pragma once

#include <QStringView>

#include <span>

// The one table from the symbol names the views use (Apple's SF Symbols names, so a view reads as
// its design says) to glyphs of the bundled Material Icons font.
struct SymbolGlyph
{
    const char *symbolName;   // e.g. "checkmark.circle.fill"
    const char *materialName; // the glyph's name in the Material Icons font, e.g. "check_circle"
    char32_t codepoint;       // where that glyph sits in the font (private use area)
};

namespace SymbolTable {

std::span<const SymbolGlyph> all();

// The codepoint for a symbol name, or 0 when the table has no such name.
char32_t codepointFor(QStringView symbolName);

} // namespace SymbolTable
