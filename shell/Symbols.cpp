/*
 * Loads the icon font once per process and turns symbol names into text through SymbolTable.
 */
#include "Symbols.h"

#include "SymbolTable.h"

#include <QFontDatabase>
#include <QLoggingCategory>

Symbols::Symbols(QObject *parent) : QObject(parent)
{
    ensureFontLoaded();
}

QString Symbols::ensureFontLoaded()
{
    // The static's initializer runs once, so a failed load is also remembered: later calls return
    // the empty family without retrying or warning again.
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(kFontResource));
        // A failed load gives id -1, for which Qt returns no families.
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) {
            qWarning("Symbols: cannot load the icon font %s", kFontResource);
            return QString();
        }
        return families.first();
    }();
    return family;
}

QString Symbols::glyph(const QString &symbolName) const
{
    if (symbolName.isEmpty())
        return QString();
    const char32_t codepoint = SymbolTable::codepointFor(symbolName);
    if (codepoint == 0) {
        qWarning("Symbols: no glyph for the symbol name \"%s\"", qUtf8Printable(symbolName));
        return QString();
    }
    return QString::fromUcs4(&codepoint, 1);
}
