#pragma once

#include "StickerData.h"
#include "StickerSize.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// What the Print Labels tab does beyond its view and its prints (StickerPrintJob): the sizes it
// offers and keeping the contact line in the settings. The tab's state lives in the view and in
// AppState; this holds none. QML singleton PrintLabelsActions of Corvella.PrintLabels.
class PrintLabelsActions : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The three sticker sizes, small, medium, large (StickerSize values).
    Q_PROPERTY(QVariantList sizes READ sizes CONSTANT)

public:
    explicit PrintLabelsActions(QObject *parent = nullptr);

    static QVariantList sizes();

    // Stores the contact line under the settings key the application reads at start; an empty
    // line is stored as the empty string.
    Q_INVOKABLE void saveContactInfo(const QString &contactInfo);
};
