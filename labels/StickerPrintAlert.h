#pragma once

#include "PrintServerCheck.h"
#include "StickerSize.h"

#include <QPageSize>
#include <QString>

// The texts of what printing a sticker tells the user: a bold message and the detail under it.
struct StickerPrintAlert
{
    QString message;
    QString informative;

    // The printer has no paper of the sticker's size: asks whether to print on the paper it has,
    // reduced by `scale` (1: at the sticker's own size).
    static StickerPrintAlert paperMissing(const QString &printer, StickerSize size,
                                          const QPageSize &paper, qreal scale);
    // The print server did not take the job.
    static StickerPrintAlert notPrinted(const QString &printer, const PrintServerCheck &check);
    // The job could not even be started (no spool file for it).
    static StickerPrintAlert notStarted(const QString &printer);
    // The sticker went into a PDF file; `noPrinter` when the dialog had nothing else to offer.
    static StickerPrintAlert savedToFile(const QString &path, bool noPrinter);
    static StickerPrintAlert notSaved(const QString &path, const QString &reason);
};
