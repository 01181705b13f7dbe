#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// QML's access to the symbol table: the family of the bundled icon font and the glyph text for a
// symbol name. An icon is then plain text in that family, so it takes any colour a view gives it.
class Symbols : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)

public:
    // Where the build puts the icon font in the resources.
    static constexpr auto kFontResource = ":/qt/qml/Corvella/Shell/fonts/MaterialIcons-Regular.ttf";

    explicit Symbols(QObject *parent = nullptr);

    // Registers the bundled font with the application once; returns its family ("" if the font
    // could not be loaded, which leaves every icon blank and is reported as a warning).
    static QString ensureFontLoaded();

    QString fontFamily() const { return ensureFontLoaded(); }

    // The one-character text that draws the symbol, or "" (with a warning, so tests catch the typo)
    // for a name the table does not hold. The empty name gives "" quietly.
    Q_INVOKABLE QString glyph(const QString &symbolName) const;
};
