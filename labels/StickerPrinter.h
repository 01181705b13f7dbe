#pragma once

#include "StickerData.h"
#include "StickerSize.h"

#include <QString>

class QPrinter;
class QWidget;

// Prints one sticker on a page of exactly its size with no margins, drawn one to one in points
// by the sticker's own drawing. Paper, printer and copies are the print dialog's; the page size
// is always the sticker's.
class StickerPrinter
{
public:
    // A custom page of the sticker's size, no margins, the whole page drawable.
    static void setUpPage(QPrinter &printer, StickerSize size);
    // Draws the sticker on the printer's one page and ends the job; false when the printer could
    // not be started.
    static bool paint(QPrinter &printer, const StickerData &data, StickerSize size);
    // Shows the system print dialog for the printer (application-modal, over the active window)
    // and prints the sticker when the user confirms it. Cancelled: nothing is printed or changed.
    // True when the sticker was printed.
    static bool printWithDialog(QPrinter &printer, const StickerData &data, StickerSize size,
                                QWidget *parent = nullptr);
    // The same page and drawing into a PDF file.
    static bool printToPdf(const StickerData &data, StickerSize size, const QString &path);
};

// One print job of the sticker through the system print dialog, with a fresh print set-up each
// time; returns when the dialog is closed and the job (if any) handed to the print system.
// Needs a QApplication (the dialog is a widget). The outcome is not reported.
void printSticker(const StickerData &data, StickerSize size);
