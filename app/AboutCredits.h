#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

// One piece of the About dialog's credits text: shown in order, each in its own font and alignment.
struct CreditPiece
{
    enum class Font
    {
        small,
        smallBold,
        monospacedSmaller
    };
    QString text;
    Font font;
    Qt::Alignment alignment;
};

// The credits of the About dialog, for QML as a list of {text, bold, monospaced, alignment}.
class AboutCredits : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantList pieces READ pieces CONSTANT)

public:
    using QObject::QObject;

    static std::vector<CreditPiece> makeAboutCredits();

    QVariantList pieces() const;
};
