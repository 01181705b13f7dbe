// Printing the sticker, through the same code the Print Labels tab uses, into PDF files read back
// with poppler's tools: the page is the sticker's size, the texts are on it, and rasterised it
// matches the preview's drawing; printed to fit a paper it lies whole on it. And the print dialog:
// it offers the sticker's page, and says whether the user confirmed it.
#include "StickerPrinter.h"
#include "PdfTools.h"
#include "PrintDialogDriver.h"
#include "StickerPainter.h"
#include "StickerPreviewView.h"
#include "StickerSamples.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

namespace {

using namespace pdftools;

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

// The preview item's own drawing at `scale`, on white like the paper.
QImage previewOf(const StickerData &data, StickerSize size, int scale)
{
    StickerPreviewView view;
    view.setStickerData(data);
    view.setStickerSize(size);
    view.setSize(QSizeF(size.width() * scale, size.height() * scale));
    QImage image(int(size.width()) * scale, int(size.height()) * scale,
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    view.paint(&painter);
    return image;
}

struct Difference
{
    double meanGrayDifference = 255;
    // Pixels whose gray differs from every pixel around the same place in the other image.
    double mismatchedShare = 1;
};

// Antialiasing differs between renderers by a fraction of a pixel: a pixel matches when a pixel
// within one pixel of it in the other image is near its gray.
Difference compare(const QImage &first, const QImage &second)
{
    if (first.size() != second.size())
        return {};
    constexpr int kNear = 64;
    const QImage a = first.convertToFormat(QImage::Format_Grayscale8);
    const QImage b = second.convertToFormat(QImage::Format_Grayscale8);
    const auto gray = [](const QImage &image, int x, int y) {
        return int(image.constScanLine(y)[x]);
    };
    const auto nearSomewhere = [&](int value, const QImage &other, int x, int y) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx;
                const int ny = y + dy;
                if (nx >= 0 && ny >= 0 && nx < other.width() && ny < other.height() &&
                    std::abs(gray(other, nx, ny) - value) <= kNear)
                    return true;
            }
        }
        return false;
    };
    double total = 0;
    qint64 mismatched = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const int ga = gray(a, x, y);
            const int gb = gray(b, x, y);
            total += std::abs(ga - gb);
            if (!nearSomewhere(ga, b, x, y) || !nearSomewhere(gb, a, x, y))
                ++mismatched;
        }
    }
    const double pixels = double(a.width()) * a.height();
    return {total / pixels, double(mismatched) / pixels};
}

class StickerPrinting : public ::testing::Test
{
protected:
    QString pdf(const QString &name) { return folder.filePath(name + QStringLiteral(".pdf")); }
    QTemporaryDir folder;
};

TEST_F(StickerPrinting, PageIsExactlyTheStickersSize)
{
    const struct
    {
        StickerSize size;
        const char *pageSize;
    } rows[] = {
        {StickerSize::small, "252 x 144 pts"},
        {StickerSize::medium, "216 x 216 pts"},
        {StickerSize::large, "288 x 216 pts"},
    };
    for (const auto &row : rows) {
        const QString file = pdf(row.size.rawValue().left(1));
        ASSERT_TRUE(StickerPrinter::printToPdf(fullStickerSample(), row.size, file));
        EXPECT_EQ(pageSizeOf(file), QString::fromLatin1(row.pageSize));
    }
}

TEST_F(StickerPrinting, EmptyStickerPrintsItsPlaceholders)
{
    const QString file = pdf(QStringLiteral("empty"));
    ASSERT_TRUE(StickerPrinter::printToPdf(StickerData{}, StickerSize::large, file));
    const QString text = textOf(file);
    EXPECT_TRUE(text.contains(QStringLiteral("UNTITLED"))) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("\u2014")), 6) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Contact info not set")));
    for (const char *caption :
         {"ASPECT RATIO", "AUDIO CONFIG", "RESOLUTION", "FRAME RATE", "FORMAT", "LANGUAGE"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(caption))) << caption;
}

TEST_F(StickerPrinting, FullStickerPrintsItsTexts)
{
    const QString file = pdf(QStringLiteral("full"));
    ASSERT_TRUE(StickerPrinter::printToPdf(fullStickerSample(), StickerSize::small, file));
    const QString text = textOf(file);
    for (const char *shown : {"MY GREAT FILM", "Feature", "OV", "Flat 1.85", "24 fps", "5.1",
                              "SMPTE", "2K", "EN-XX", "Corvella Post, deliveries@corvella.example"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(shown))) << shown << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("My Great Film")));
    EXPECT_FALSE(text.contains(QStringLiteral("PG-13")));
    EXPECT_FALSE(text.contains(QStringLiteral("\u2014")));
}

TEST_F(StickerPrinting, PaperMatchesThePreview)
{
    constexpr int kScale = 2;
    for (StickerSize size : StickerSize::allCases()) {
        for (const bool full : {false, true}) {
            SCOPED_TRACE(size.rawValue().toStdString() + (full ? " full" : " empty"));
            const StickerData data = full ? fullStickerSample() : StickerData{};
            const QString file = pdf(QStringLiteral("compare"));
            ASSERT_TRUE(StickerPrinter::printToPdf(data, size, file));
            const QImage paper = rasterOf(file, kScale);
            const QImage preview = previewOf(data, size, kScale);
            ASSERT_EQ(paper.size(), preview.size());
            const Difference difference = compare(paper, preview);
            // Text edges differ by antialiasing (each renderer places glyphs on its own pixel
            // grid); shapes and texts out of place would leave unmatched pixels.
            EXPECT_LT(difference.meanGrayDifference, 5.0);
            EXPECT_LT(difference.mismatchedShare, 0.002);

            // The comparison sees a fault: the same page with another title does not match.
            if (full) {
                StickerData other = data;
                other.title = QStringLiteral("My Great Flm");
                EXPECT_GT(compare(paper, previewOf(other, size, kScale)).mismatchedShare,
                          difference.mismatchedShare + 0.0005);
            }
        }
    }
}

TEST_F(StickerPrinting, DialogOffersTheStickersPageAndConfirmedItPrintsThere)
{
    // A printer that was set up for another paper before: the sticker's page replaces it.
    const QString printed = pdf(QStringLiteral("dialog"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(printed);
    printer.setPageSize(QPageSize(QPageSize::A4));
    PrintDialogDriver confirm;
    confirm.arm();
    ASSERT_TRUE(StickerPrinter::runDialog(printer, StickerSize::small, QStringLiteral("FILM")));
    EXPECT_TRUE(confirm.seen().shown);
    EXPECT_EQ(confirm.seen().page, QSizeF(252, 144));
    EXPECT_EQ(printer.docName(), QStringLiteral("FILM"));
    ASSERT_TRUE(StickerPrinter::setUpPage(printer, StickerSize::small));
    ASSERT_TRUE(StickerPrinter::paint(printer, fullStickerSample(), StickerSize::small));
    EXPECT_EQ(pageSizeOf(printed), QStringLiteral("252 x 144 pts"));
    EXPECT_TRUE(textOf(printed).contains(QStringLiteral("MY GREAT FILM")));

    QPrinter second(QPrinter::HighResolution);
    second.setOutputFormat(QPrinter::PdfFormat);
    second.setOutputFileName(pdf(QStringLiteral("cancelled")));
    PrintDialogDriver cancel;
    cancel.cancel().arm();
    EXPECT_FALSE(StickerPrinter::runDialog(second, StickerSize::large, QStringLiteral("FILM")));
    EXPECT_TRUE(cancel.seen().shown);
}

// On a PDF (which takes any paper), printing to fit: a paper larger than the sticker takes it at
// its own size from the top-left corner; a smaller one gets it reduced to fit, never cut off.
TEST_F(StickerPrinting, FitsThePaperItIsGivenWhole)
{
    const struct
    {
        QSizeF paper;
        qreal scale;
    } rows[] = {{{288, 432}, 1.0}, {{176, 283}, 176.0 / 216}, {{216, 108}, 0.5}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.paper.width());
        const QString file = pdf(QStringLiteral("fit"));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        ASSERT_TRUE(StickerPrinter::setUpPaper(
            printer, QPageSize(row.paper, QPageSize::Point, {}, QPageSize::ExactMatch)));
        EXPECT_DOUBLE_EQ(StickerPrinter::fitScale(printer, StickerSize::medium), row.scale);
        ASSERT_TRUE(StickerPrinter::paintToFit(printer, fullStickerSample(), StickerSize::medium));
        const QRectF ink = inkBoxOf(file);
        EXPECT_NEAR(ink.left(), 0, 1);
        EXPECT_NEAR(ink.top(), 0, 1);
        EXPECT_NEAR(ink.width(), 216 * row.scale, 1);
        EXPECT_NEAR(ink.height(), 216 * row.scale, 1);
    }
}

} // namespace
