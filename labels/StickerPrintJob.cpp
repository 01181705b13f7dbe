#include "StickerPrintJob.h"

#include "PrintServerCheck.h"
#include "StickerPainter.h"
#include "StickerPrintAlert.h"
#include "StickerPrinter.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QPrinterInfo>

namespace {

// The printer chosen in the last confirmed dialog, offered again by the next one, for this run
// of the application only. A PDF file is no printer and leaves it as it was.
QString &lastPrinter()
{
    static QString name;
    return name;
}

// Why a PDF file could not be opened for writing, without leaving a file behind.
QString whyNotWritable(const QString &path)
{
    const bool existed = QFileInfo::exists(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return file.errorString();
    file.close();
    if (!existed)
        file.remove();
    return QStringLiteral("The print system could not write it.");
}

} // namespace

struct StickerPrintJob::Pending
{
    std::unique_ptr<QPrinter> printer;
    StickerData data;
    StickerSize size;
};

StickerPrintJob::StickerPrintJob(QObject *parent) : QObject(parent) {}

StickerPrintJob::~StickerPrintJob() = default;

void StickerPrintJob::printSticker(const StickerData &data, StickerSize size)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        qWarning("Printing needs a QApplication: the print dialog is a widget");
        return;
    }
    // A question left open is dropped: the new print replaces it.
    m_pending.reset();
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // With no printer at all the dialog can only save a file; the alert says why.
    m_noPrinter = QPrinterInfo::availablePrinterNames().isEmpty();
    if (QPrinterInfo::availablePrinterNames().contains(lastPrinter()))
        printer->setPrinterName(lastPrinter());
    if (!StickerPrinter::runDialog(*printer, size, StickerPainter::titleText(data))) {
        emit ended(Outcome::Cancelled, {}, {});
        return;
    }
    if (printer->outputFormat() == QPrinter::NativeFormat)
        lastPrinter() = printer->printerName();

    // Choosing a printer puts its own paper in; the sticker's page is what prints, where the
    // printer has that paper.
    if (StickerPrinter::setUpPage(*printer, size)) {
        finish(*printer, StickerPrinter::paint(*printer, data, size));
        return;
    }
    // Nothing prints before the user has said whether the paper it has will do.
    const QPageSize paper = StickerPrinter::paperOf(*printer);
    StickerPrinter::setUpPaper(*printer, paper);
    const StickerPrintAlert question = StickerPrintAlert::paperMissing(
        printer->printerName(), size, paper, StickerPrinter::fitScale(*printer, size));
    m_pending.reset(new Pending{std::move(printer), data, size});
    emit fitAsked(question.message, question.informative);
}

void StickerPrintJob::printToFit()
{
    if (!m_pending)
        return;
    const std::unique_ptr<Pending> pending = std::move(m_pending);
    finish(*pending->printer,
           StickerPrinter::paintToFit(*pending->printer, pending->data, pending->size));
}

void StickerPrintJob::cancelFit()
{
    if (!m_pending)
        return;
    m_pending.reset();
    emit ended(Outcome::Cancelled, {}, {});
}

void StickerPrintJob::finish(QPrinter &printer, bool painted)
{
    if (printer.outputFormat() == QPrinter::PdfFormat) {
        const QString path = printer.outputFileName();
        if (painted && printer.printerState() != QPrinter::Error) {
            const StickerPrintAlert saved = StickerPrintAlert::savedToFile(path, m_noPrinter);
            emit ended(Outcome::Saved, saved.message, saved.informative);
        } else {
            const StickerPrintAlert failed =
                StickerPrintAlert::notSaved(path, whyNotWritable(path));
            emit ended(Outcome::NotPrinted, failed.message, failed.informative);
        }
        return;
    }
    if (!painted) {
        const StickerPrintAlert failed = StickerPrintAlert::notStarted(printer.printerName());
        emit ended(Outcome::NotPrinted, failed.message, failed.informative);
        return;
    }
    // First, before anything else talks to the print server.
    const PrintServerCheck check = PrintServerCheck::lastJob(printer.printerName());
    if (!check.taken()) {
        const StickerPrintAlert failed =
            StickerPrintAlert::notPrinted(printer.printerName(), check);
        emit ended(Outcome::NotPrinted, failed.message, failed.informative);
        return;
    }
    emit ended(Outcome::Printed, {}, {});
}
