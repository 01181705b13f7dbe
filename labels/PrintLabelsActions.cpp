#include "PrintLabelsActions.h"

#include "StickerPrinter.h"

#include <QSettings>

PrintLabelsActions::PrintLabelsActions(QObject *parent) : QObject(parent) {}

QVariantList PrintLabelsActions::sizes()
{
    QVariantList list;
    for (StickerSize size : StickerSize::allCases())
        list.append(QVariant::fromValue(size));
    return list;
}

void PrintLabelsActions::print(const StickerData &data, StickerSize size)
{
    printSticker(data, size);
}

void PrintLabelsActions::saveContactInfo(const QString &contactInfo)
{
    QSettings settings;
    settings.setValue(QLatin1String(kContactInfoKey), contactInfo);
    settings.sync();
}
