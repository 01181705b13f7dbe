#pragma once

#include "StickerData.h"
#include "StickerSize.h"

#include <QPageSize>
#include <QString>

class QPrinter;
class QWidget;

// Prints one sticker on a page of exactly its size with no margins, drawn one to one in points
// by the sticker's own drawing; or, on a printer that has no paper of that size, on the paper it
// has, reduced where needed so that nothing is cut off. Printer and copies are the print
// dialog's.
class StickerPrinter
{
public:
    // A custom page of the sticker's size, no margins, the whole page drawable. False when the
    // printer has no paper of that size (a label printer offers its label stocks only): it then
    // keeps the paper it had.
    static bool setUpPage(QPrinter &printer, StickerSize size);
    // The paper the printer is set up for: the one chosen in the print dialog, or the printer's
    // own default where it does not know the one it is set to.
    static QPageSize paperOf(const QPrinter &printer);
    // Sets the printer to that paper, the whole sheet drawable, for paintToFit().
    static bool setUpPaper(QPrinter &printer, const QPageSize &paper);
    // How much the sticker is reduced to fit the printable part of the printer's paper: 1 where
    // it fits as it is (it is never enlarged).
    static qreal fitScale(const QPrinter &printer, StickerSize size);

    // Draws the sticker on the printer's one page and ends the job; false when the printer could
    // not be started.
    static bool paint(QPrinter &printer, const StickerData &data, StickerSize size);
    // The same on the printer's paper as it is, reduced by fitScale() from the top-left corner
    // of its printable part, as a fit-to-page print places it.
    static bool paintToFit(QPrinter &printer, const StickerData &data, StickerSize size);

    // Shows the system print dialog for the printer (application-modal, over the active window),
    // with the sticker's page set up: printer, paper shown (its Properties), copies, or a PDF
    // file; no page range, the sticker being one page. True when the user confirmed it; the
    // printer then holds the choices.
    static bool runDialog(QPrinter &printer, StickerSize size, const QString &title,
                          QWidget *parent = nullptr);
    // The same page and drawing into a PDF file.
    static bool printToPdf(const StickerData &data, StickerSize size, const QString &path);
};
