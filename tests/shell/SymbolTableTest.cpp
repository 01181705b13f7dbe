/*
 * Checks the icon table from three sides. The bundled font must be able to draw the codepoints,
 * the icon package's codepoint list must give the same number for the same glyph name, and a
 * lookup by symbol name must return what a walk over the table shows. The last test asks the
 * object that hands out glyph text and the font family. A missing font resource fails its test,
 * while a missing codepoint list skips the comparison.
 */
#include "SymbolTable.h"
#include "Symbols.h"

#include <QFile>
#include <QFontDatabase>
#include <QHash>
#include <QRawFont>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

QString nameOf(const SymbolGlyph &entry)
{
    return QString::fromLatin1(entry.symbolName);
}

TEST(SymbolTable, EveryCodepointIsAGlyphOfTheBundledFont)
{
    QFile fontFile(QString::fromLatin1(Symbols::kFontResource));
    ASSERT_TRUE(fontFile.open(QIODevice::ReadOnly)) << "the icon font is not in the resources";
    const QRawFont font(fontFile.readAll(), 24);
    ASSERT_TRUE(font.isValid());
    for (const SymbolGlyph &entry : SymbolTable::all())
        EXPECT_TRUE(font.supportsCharacter(entry.codepoint))
            << entry.symbolName << " -> U+" << std::hex << quint32(entry.codepoint);
}

TEST(SymbolTable, CodepointsAreThoseOfTheNamedGlyphs)
{
    // The font package lists each glyph's name with its codepoint; the table must agree, so a
    // glyph name in the table says truly what is drawn.
    QFile list(QString::fromLatin1(CORVELLA_ICON_CODEPOINTS));
    if (!list.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "no codepoint list at " << CORVELLA_ICON_CODEPOINTS;
    QHash<QString, char32_t> codepoints;
    // An entry such as "folder": e2c7, yields the name and the hex digits as captures 1 and 2.
    // Uppercase digits or an entry with no comma after it would not match.
    static const QRegularExpression line(QStringLiteral(R"re("([a-z0-9_]+)":\s*([0-9a-f]+),)re"));
    for (auto it = line.globalMatch(QString::fromUtf8(list.readAll())); it.hasNext();) {
        const auto match = it.next();
        codepoints.insert(match.captured(1), match.captured(2).toUInt(nullptr, 16));
    }
    // If the list's layout stopped fitting the pattern, few or no entries would be found; this
    // tells that apart from a wrong table.
    ASSERT_GT(codepoints.size(), 1000);
    for (const SymbolGlyph &entry : SymbolTable::all()) {
        const QString material = QString::fromLatin1(entry.materialName);
        // Checked first, because value() on a name that is not there would quietly give 0.
        ASSERT_TRUE(codepoints.contains(material)) << entry.materialName;
        EXPECT_EQ(quint32(codepoints.value(material)), quint32(entry.codepoint))
            << entry.symbolName;
    }
}

TEST(SymbolTable, NamesAreUniqueAndLookedUpExactly)
{
    QSet<QString> seen;
    for (const SymbolGlyph &entry : SymbolTable::all()) {
        EXPECT_FALSE(seen.contains(nameOf(entry))) << "listed twice: " << entry.symbolName;
        seen.insert(nameOf(entry));
        EXPECT_EQ(quint32(SymbolTable::codepointFor(nameOf(entry))), quint32(entry.codepoint));
    }
    // A prefix, a longer name or another case is a different symbol.
    EXPECT_EQ(SymbolTable::codepointFor(u"checkmark.circle"), U'\0');
    EXPECT_EQ(SymbolTable::codepointFor(u"checkmark.circle.fill.x"), U'\0');
    EXPECT_EQ(SymbolTable::codepointFor(u"Folder"), U'\0');
}

TEST(Symbols, GlyphTextAndFontFamily)
{
    Symbols symbols;
    EXPECT_FALSE(symbols.fontFamily().isEmpty());
    // The codepoint fits in 16 bits, so one QChar holds it.
    EXPECT_EQ(symbols.glyph(QStringLiteral("folder.fill")), QString(QChar(0xe2c7)));
    EXPECT_EQ(symbols.glyph(QString()), QString());
    EXPECT_EQ(symbols.glyph(QStringLiteral("no.such.symbol")), QString());
}

} // namespace
