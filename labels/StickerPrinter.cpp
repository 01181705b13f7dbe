#include "StickerPrinter.h"

#include "StickerPainter.h"

#include <QApplication>
#include <QEvent>
#include <QMarginsF>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QWindow>

#include <algorithm>

namespace {

// The whole sheet of `page`: no margins, the origin at the paper's corner whatever the printer's
// own margins.
QPageLayout wholeSheet(const QPageSize &page)
{
    // A custom size keeps the width and height it is given; "portrait" leaves them so.
    QPageLayout layout(page, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    layout.setMode(QPageLayout::FullPageMode);
    return layout;
}

// The part of the printer's paper it can print on, in points from the paper's corner.
QRectF printableArea(const QPrinter &printer)
{
    const QPageLayout sheet = printer.pageLayout();
    const QPageLayout printable(sheet.pageSize(), sheet.orientation(), sheet.minimumMargins(),
                                sheet.units(), sheet.minimumMargins());
    return printable.paintRectPoints();
}

// Draws the sticker with its top-left corner at `origin` (points from the paper's corner),
// `scale` points a point, and ends the job.
bool paintAt(QPrinter &printer, const StickerData &data, StickerSize size, QPointF origin,
             qreal scale)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    const qreal dotsPerPoint = printer.resolution() / 72.0;
    painter.scale(dotsPerPoint, dotsPerPoint);
    painter.translate(origin);
    painter.scale(scale, scale);
    StickerPainter(data, size).paint(painter);
    return painter.end();
}

// Hides the print dialog's page range once the dialog is shown: with CUPS the dialog offers a
// page range (done by the print server) whatever its options say, and a sticker is one page.
class PageRangeHider : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto *range = watched->findChild<QWidget *>(QStringLiteral("gbPrintRange")))
                range->hide();
        }
        return false;
    }
};

} // namespace

bool StickerPrinter::setUpPage(QPrinter &printer, StickerSize size)
{
    const QPageSize page(QSizeF(size.width(), size.height()), QPageSize::Point,
                         QStringLiteral("Sticker ") + size.rawValue(), QPageSize::ExactMatch);
    printer.setFullPage(true);
    // The print system refuses a size the printer has no paper of (and keeps the old one).
    return printer.setPageLayout(wholeSheet(page));
}

QPageSize StickerPrinter::paperOf(const QPrinter &printer)
{
    const QPageSize current = printer.pageLayout().pageSize();
    const QPrinterInfo info(printer);
    const QList<QPageSize> papers = info.supportedPageSizes();
    if (papers.isEmpty())
        return current;
    for (const QPageSize &paper : papers) {
        if (paper.isEquivalentTo(current))
            return paper;
    }
    // A printer made without the dialog starts at the locale's paper, which it may not have.
    const QPageSize loaded = info.defaultPageSize();
    return loaded.isValid() ? loaded : papers.front();
}

bool StickerPrinter::setUpPaper(QPrinter &printer, const QPageSize &paper)
{
    printer.setFullPage(true);
    return printer.setPageLayout(wholeSheet(paper));
}

qreal StickerPrinter::fitScale(const QPrinter &printer, StickerSize size)
{
    const QRectF area = printableArea(printer);
    return std::min({qreal(1), area.width() / size.width(), area.height() / size.height()});
}

bool StickerPrinter::paint(QPrinter &printer, const StickerData &data, StickerSize size)
{
    // One unit a point, from the paper's corner.
    return paintAt(printer, data, size, QPointF(0, 0), 1);
}

bool StickerPrinter::paintToFit(QPrinter &printer, const StickerData &data, StickerSize size)
{
    return paintAt(printer, data, size, printableArea(printer).topLeft(), fitScale(printer, size));
}

bool StickerPrinter::runDialog(QPrinter &printer, StickerSize size, const QString &title,
                               QWidget *parent)
{
    // The dialog shows the sticker's page where the printer has that paper.
    setUpPage(printer, size);
    printer.setDocName(title);
    PageRangeHider rangeHider;
    QPrintDialog dialog(&printer, parent);
    // Printer, paper (its Properties), copies, or a PDF file; no selection or current page.
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintCollateCopies |
                      QAbstractPrintDialog::PrintShowPageSize);
    dialog.installEventFilter(&rangeHider);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (!parent) {
        // Over the application's window rather than wherever the window system puts it.
        dialog.winId();
        if (QWindow *active = QGuiApplication::focusWindow(); active && dialog.windowHandle())
            dialog.windowHandle()->setTransientParent(active);
    }
    return dialog.exec() == QDialog::Accepted;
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
