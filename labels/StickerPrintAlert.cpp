/*
 * Turns the outcome of a sticker print or save into a pair of texts: a short statement of what
 * happened, then the detail. Each factory builds its pair from its arguments alone and keeps no
 * state, so they can be called in any order. Those given a reason from outside pass it through one
 * helper, which joins it to the program's own sentence.
 */
#include "StickerPrintAlert.h"

#include <QDir>
#include <QSizeF>
#include <QtMath>

namespace {

// A length in points as inches, as the sticker sizes are written: 2.44", 4".
QString inches(qreal points)
{
    // Three significant digits with trailing zeros dropped: 288 points give 4", 612 give 8.5" and
    // 176 give 2.44".
    return QString::number(points / 72.0, 'g', 3) + u'"';
}

// What the program says, then the server's or the system's own words (if any) as a sentence.
QString withReason(const QString &said, const QString &reason)
{
    const QString trimmed = reason.trimmed();
    // A reason of nothing but white space counts as none, so the sentence stands without a stray
    // space or full stop.
    if (trimmed.isEmpty())
        return said;
    return said + u' ' + trimmed + (trimmed.endsWith(u'.') ? QString() : QStringLiteral("."));
}

} // namespace

StickerPrintAlert StickerPrintAlert::paperMissing(const QString &printer, StickerSize size,
                                                  const QPageSize &paper, qreal scale)
{
    const QSizeF sheet = paper.size(QPageSize::Point);
    // The percentage is rounded down, so a scale of 0.876 reads 87 % and one just under 1 reads 99
    // %, not 100 %.
    const QString how =
        scale < 1
            ? QStringLiteral("reduced to %1 % so that nothing is cut off").arg(qFloor(scale * 100))
            : QStringLiteral("at its own size, from the paper's top left corner");
    // Both texts fill their places in a single arg() call, so a percent sign in a printer or paper
    // name, or in the scale wording, is not taken for a place marker.
    return {QStringLiteral("\u201C%1\u201D has no %2 paper").arg(printer, size.rawValue()),
            QStringLiteral("It is set up for %1 (%2 \u00D7 %3). Print to Fit prints the sticker on "
                           "that paper, %4.")
                .arg(paper.name(), inches(sheet.width()), inches(sheet.height()), how)};
}

StickerPrintAlert StickerPrintAlert::notPrinted(const QString &printer,
                                                const PrintServerCheck &check)
{
    QString why;
    switch (check.verdict) {
    case PrintServerCheck::Verdict::printerGone:
        why = QStringLiteral("The printer \u201C%1\u201D is no longer on the print server.")
                  .arg(printer);
        break;
    case PrintServerCheck::Verdict::unreachable:
        why = withReason(QStringLiteral("The print server could not be reached, so nothing was "
                                        "sent to \u201C%1\u201D.")
                             .arg(printer),
                         check.serverText);
        break;
    case PrintServerCheck::Verdict::refused:
    // Shares the refusal's wording, so this verdict too yields a reason instead of an empty text.
    case PrintServerCheck::Verdict::taken:
        why = withReason(
            QStringLiteral("The print server refused the job for \u201C%1\u201D.").arg(printer),
            check.serverText);
        break;
    }
    return {QStringLiteral("The sticker was not printed"), why};
}

StickerPrintAlert StickerPrintAlert::notStarted(const QString &printer)
{
    return {QStringLiteral("The sticker was not printed"),
            QStringLiteral("The print job for \u201C%1\u201D could not be started.").arg(printer)};
}

StickerPrintAlert StickerPrintAlert::savedToFile(const QString &path, bool noPrinter)
{
    QString informative = QDir::toNativeSeparators(path);
    // The blank line sets this explanation apart from the path, which stays alone on the first
    // line.
    if (noPrinter)
        informative += QStringLiteral("\n\nNo printer was found, so the print dialog could only "
                                      "save the sticker as a file.");
    return {QStringLiteral("The sticker was saved as a PDF file"), informative};
}

StickerPrintAlert StickerPrintAlert::notSaved(const QString &path, const QString &reason)
{
    return {QStringLiteral("The sticker was not saved"),
            withReason(QDir::toNativeSeparators(path) + QStringLiteral(" could not be written."),
                       reason)};
}
