#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringView>
#include <QtQml/qqmlregistration.h>

// A colour from hexadecimal text, as the views write their fixed brand colours ("B8922A",
// "#e8a020"). It never fails: text it cannot read gives opaque black.
class ColorHex : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Rules: characters that are not letters or digits are trimmed from both ends ("#", spaces,
    // line breaks); a text of exactly three characters has each doubled (FA3 -> FFAA33); then the
    // leading hexadecimal digits are read (after an optional "0x"), and the low 24 bits of the
    // value are red, green and blue, so only the last six digits read count. Opaque sRGB.
    static QColor fromHex(QStringView text);

    // QML: ColorHex.color("B8922A").
    Q_INVOKABLE QColor color(const QString &hex) const { return fromHex(hex); }
};
