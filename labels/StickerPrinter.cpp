#include "StickerPrinter.h"

#include "StickerPainter.h"

#include <QApplication>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QWindow>

void StickerPrinter::setUpPage(QPrinter &printer, StickerSize size)
{
    // A custom size keeps the width and height it is given; "portrait" leaves them so.
    const QPageSize page(QSizeF(size.width(), size.height()), QPageSize::Point,
                         QStringLiteral("Sticker ") + size.rawValue(), QPageSize::ExactMatch);
    QPageLayout layout(page, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    // Full-page mode: the page's origin is the paper's corner, whatever the printer's own margins.
    layout.setMode(QPageLayout::FullPageMode);
    printer.setFullPage(true);
    printer.setPageLayout(layout);
}

bool StickerPrinter::paint(QPrinter &printer, const StickerData &data, StickerSize size)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    // One unit a point, from the paper's corner.
    const qreal scale = printer.resolution() / 72.0;
    painter.scale(scale, scale);
    StickerPainter(data, size).paint(painter);
    return painter.end();
}

bool StickerPrinter::printWithDialog(QPrinter &printer, const StickerData &data, StickerSize size,
                                     QWidget *parent)
{
    setUpPage(printer, size);
    printer.setDocName(StickerPainter::titleText(data));
    QPrintDialog dialog(&printer, parent);
    // One page of a fixed size: no page ranges, selection or page-size choice.
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintCollateCopies);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (!parent) {
        // Over the application's window rather than wherever the window system puts it.
        dialog.winId();
        if (QWindow *active = QGuiApplication::focusWindow(); active && dialog.windowHandle())
            dialog.windowHandle()->setTransientParent(active);
    }
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Choosing a printer puts that printer's default paper in; the sticker's page is what prints.
    setUpPage(printer, size);
    return paint(printer, data, size);
}

bool StickerPrinter::printToPdf(const StickerData &data, StickerSize size, const QString &path)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setDocName(StickerPainter::titleText(data));
    setUpPage(printer, size);
    return paint(printer, data, size);
}

void printSticker(const StickerData &data, StickerSize size)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        qWarning("Printing needs a QApplication: the print dialog is a widget");
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    StickerPrinter::printWithDialog(printer, data, size);
}
