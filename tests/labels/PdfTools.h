#pragma once

// Reading back a printed PDF with poppler's tools (poppler-utils): its pages and page size, its
// text, the page as pixels, and where the ink on it lies.

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>

namespace pdftools {

// Runs one of poppler's tools to its end; its standard output, or empty with a test failure.
inline QByteArray runTool(const QString &tool, const QStringList &arguments)
{
    if (QStandardPaths::findExecutable(tool).isEmpty()) {
        ADD_FAILURE() << tool.toStdString()
                      << " is missing: scripts/install-deps.sh installs poppler-utils";
        return {};
    }
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        ADD_FAILURE() << tool.toStdString()
                      << " failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return process.readAllStandardOutput();
}

struct PageInfo
{
    int pages = 0;
    // As pdfinfo writes it: "252 x 144 pts".
    QString pageSize;
};

inline PageInfo pageInfoOf(const QString &pdf)
{
    const QString info = QString::fromUtf8(runTool(QStringLiteral("pdfinfo"), {pdf}));
    const QRegularExpression pages(QStringLiteral("^Pages:\\s+(\\d+)$"),
                                   QRegularExpression::MultilineOption);
    const QRegularExpression size(QStringLiteral("^Page size:\\s+(.+?)\\s*$"),
                                  QRegularExpression::MultilineOption);
    return {pages.match(info).captured(1).toInt(), size.match(info).captured(1)};
}

// The page size of a PDF that must have exactly one page.
inline QString pageSizeOf(const QString &pdf)
{
    const PageInfo info = pageInfoOf(pdf);
    EXPECT_EQ(info.pages, 1) << pdf.toStdString();
    return info.pageSize;
}

inline QString textOf(const QString &pdf)
{
    return QString::fromUtf8(runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}));
}

// The first page rendered at `scale` pixels a point.
inline QImage rasterOf(const QString &pdf, int scale)
{
    const QString base = pdf + QStringLiteral(".raster");
    runTool(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QString::number(72 * scale), QStringLiteral("-png"),
             QStringLiteral("-singlefile"), pdf, base});
    return QImage(base + QStringLiteral(".png"));
}

// Where the ink of the first page lies, in points from its top-left corner: the bounding box of
// every pixel clearly darker than the paper.
inline QRectF inkBoxOf(const QString &pdf)
{
    constexpr int kScale = 2;
    const QImage page = rasterOf(pdf, kScale).convertToFormat(QImage::Format_Grayscale8);
    int left = page.width(), top = page.height(), right = -1, bottom = -1;
    for (int y = 0; y < page.height(); ++y) {
        const uchar *line = page.constScanLine(y);
        for (int x = 0; x < page.width(); ++x) {
            if (line[x] < 160) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0)
        return {};
    return QRectF(QPointF(left, top) / kScale, QPointF(right + 1, bottom + 1) / kScale);
}

} // namespace pdftools
