/*
 * Wraps the sticker sizes as QVariants for QML and writes the contact line to the settings.
 */
#include "PrintLabelsActions.h"

#include <QSettings>

PrintLabelsActions::PrintLabelsActions(QObject *parent) : QObject(parent) {}

QVariantList PrintLabelsActions::sizes()
{
    QVariantList list;
    for (StickerSize size : StickerSize::allCases())
        list.append(QVariant::fromValue(size));
    return list;
}

void PrintLabelsActions::saveContactInfo(const QString &contactInfo)
{
    QSettings settings;
    settings.setValue(QLatin1String(kContactInfoKey), contactInfo);
    // Writes out now instead of waiting for Qt's own later sync.
    settings.sync();
}
