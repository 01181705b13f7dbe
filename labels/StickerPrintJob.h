#pragma once

#include "StickerData.h"
#include "StickerSize.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QPrinter;

// Prints the sticker the way the Print Labels tab does, one print at a time: the system print
// dialog, then the sticker on a page of its own size. Where the chosen printer has no paper of
// that size nothing prints yet: fitAsked() puts the question, answered by printToFit() or
// cancelFit(). Every print ends with ended(), whose texts (empty for a sticker handed to the
// printer, or a cancelled dialog) are for an alert: a job the print server did not take, the PDF
// file written and where. The printer chosen is offered again at the next print, for as
// long as the application runs. QML type StickerPrintJob of Corvella.PrintLabels, made by the tab.
class StickerPrintJob : public QObject
{
    Q_OBJECT
    QML_ELEMENT

public:
    enum class Outcome
    {
        Cancelled,
        // Handed to the printer: the print server took the job.
        Printed,
        Saved,
        // Nothing printed or saved: the texts say why.
        NotPrinted
    };
    Q_ENUM(Outcome)

    explicit StickerPrintJob(QObject *parent = nullptr);
    ~StickerPrintJob() override;

    // Shows the dialog and prints, or asks; returns once the dialog is closed and the job (if
    // any) handed over. The zoom of the preview plays no part. Needs a QApplication (the dialog
    // is a widget).
    Q_INVOKABLE void printSticker(const StickerData &data, StickerSize size);
    // The answers to fitAsked(): the sticker on the printer's paper, reduced where it must be so
    // that nothing is cut off; or nothing. Either ends the print; without a question, nothing.
    Q_INVOKABLE void printToFit();
    Q_INVOKABLE void cancelFit();

signals:
    void fitAsked(const QString &message, const QString &informative);
    void ended(StickerPrintJob::Outcome outcome, const QString &message,
               const QString &informative);

private:
    struct Pending;

    void finish(QPrinter &printer, bool painted);

    std::unique_ptr<Pending> m_pending;
    bool m_noPrinter = false;
};
