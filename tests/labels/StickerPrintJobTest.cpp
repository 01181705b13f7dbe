// One print of a sticker as the Print Labels tab makes it, through Qt's print dialog to a real
// CUPS server of the test's own (cupsd with cups-pdf queues that offer fixed label sizes), the
// arriving PDF read back with poppler's tools (its page, and where its ink lies: the PostScript
// road through cups-pdf leaves no text to extract): the sticker's own page where the printer has
// that paper; a question and nothing printed where it has not, then a page that fits when the
// user chooses to fit; a refused job said with its reason; a file said where it was written; and
// the dialog that shows the paper, hides the page range and offers the printer chosen last.
#include "StickerPrintJob.h"
#include "../QStringPrinting.h"
#include "PdfTools.h"
#include "PrintDialogDriver.h"
#include "StickerSamples.h"
#include "TestCupsServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>

namespace {

using namespace pdftools;
using Outcome = StickerPrintJob::Outcome;

// The test queues: "Labels", loaded with 62 x 100 mm labels and offering 4 x 3 in and
// 3.5 x 2 in as well (the default printer); "Roll", 4 x 6 in only; "Spare", 4 x 3 in only.
QList<TestCupsServer::Queue> labelQueues()
{
    return {{"Labels", {TestCupsServer::k62x100mm, TestCupsServer::k4x3, TestCupsServer::k35x2}},
            {"Roll", {TestCupsServer::k4x6}},
            {"Spare", {TestCupsServer::k4x3}}};
}

#define START_SERVER(server)                                                                       \
    TestCupsServer server(labelQueues());                                                          \
    if (!server.skipReason().isEmpty())                                                            \
    GTEST_SKIP() << server.skipReason().toStdString()

// What one print through the job said: its question (if it asked) and its end (if it came).
struct Said
{
    bool asked = false;
    QString question;
    QString questionDetail;
    std::optional<Outcome> outcome;
    QString message;
    QString informative;
};

class StickerPrintJobTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QObject::connect(&job, &StickerPrintJob::fitAsked,
                         [this](const QString &message, const QString &informative) {
                             said.asked = true;
                             said.question = message;
                             said.questionDetail = informative;
                         });
        QObject::connect(
            &job, &StickerPrintJob::ended,
            [this](Outcome outcome, const QString &message, const QString &informative) {
                said.outcome = outcome;
                said.message = message;
                said.informative = informative;
            });
    }

    // Prints the sticker, the dialog worked by `driver`.
    const Said &print(PrintDialogDriver &driver, StickerSize size,
                      const StickerData &data = fullStickerSample())
    {
        said = {};
        driver.arm();
        job.printSticker(data, size);
        EXPECT_TRUE(driver.seen().shown);
        return said;
    }
    const Said &printToFit()
    {
        said = {};
        job.printToFit();
        return said;
    }

    StickerPrintJob job;
    Said said;
    QTemporaryDir folder;
};

TEST_F(StickerPrintJobTest, PrinterWithTheStickersPaperGetsOnePageOfExactlyItsSize)
{
    START_SERVER(server);
    const struct
    {
        StickerSize size;
        const char *page;
    } rows[] = {{StickerSize::large, "288 x 216 pts"}, {StickerSize::small, "252 x 144 pts"}};
    int printed = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.size.rawValue().toStdString());
        PrintDialogDriver driver;
        driver.choose("Labels");
        print(driver, row.size);
        EXPECT_FALSE(said.asked);
        ASSERT_EQ(said.outcome, Outcome::Printed);
        EXPECT_EQ(said.message, QString());
        const QStringList files = server.waitForArrivals(++printed);
        ASSERT_EQ(files.size(), printed);
        EXPECT_EQ(pageSizeOf(files.back()), QString::fromLatin1(row.page));
        // The sticker fills it, border to border.
        const QRectF ink = inkBoxOf(files.back());
        EXPECT_NEAR(ink.left(), 0, 1.5);
        EXPECT_NEAR(ink.top(), 0, 1.5);
        EXPECT_NEAR(ink.right(), row.size.width(), 1.5);
        EXPECT_NEAR(ink.bottom(), row.size.height(), 1.5);
    }
}

TEST_F(StickerPrintJobTest, PaperOfAnotherSizeIsAskedAboutBeforeAnythingPrintsThenFitsWhole)
{
    START_SERVER(server);
    const struct
    {
        const char *queue;
        StickerSize size;
        const char *paperNamed;
        const char *howItFits;
        const char *page;
        QRectF sticker; // where the sticker's ink lies on that page, in points
    } rows[] = {
        // 216 x 216 on 176 x 283: reduced to 176 / 216, from the top-left corner.
        {"Labels", StickerSize::medium, "62 x 100 mm", "81 %", "176 x 283 pts",
         QRectF(0, 0, 176, 176)},
        // 288 x 216 on 288 x 432: it fits as it is.
        {"Roll", StickerSize::large, "4 x 6 in", "at its own size", "288 x 432 pts",
         QRectF(0, 0, 288, 216)},
    };
    int printed = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.queue);
        PrintDialogDriver driver;
        driver.choose(row.queue);
        print(driver, row.size);
        ASSERT_TRUE(said.asked);
        EXPECT_FALSE(said.outcome.has_value());
        // The printer, the sticker's size and the paper it has.
        const QString question = said.question + "\n" + said.questionDetail;
        EXPECT_TRUE(question.contains(QString::fromLatin1(row.queue))) << question.toStdString();
        EXPECT_TRUE(question.contains(row.size.rawValue())) << question.toStdString();
        EXPECT_TRUE(question.contains(QString::fromLatin1(row.paperNamed)))
            << question.toStdString();
        EXPECT_TRUE(said.questionDetail.contains(QString::fromLatin1(row.howItFits)))
            << question.toStdString();
        // Nothing went to the printer while the question is open.
        EXPECT_EQ(server.jobsEverCreated(), printed);

        printToFit();
        ASSERT_EQ(said.outcome, Outcome::Printed);
        const QStringList files = server.waitForArrivals(++printed);
        ASSERT_EQ(files.size(), printed);
        EXPECT_EQ(pageSizeOf(files.back()), QString::fromLatin1(row.page));
        // The whole sticker, border to border, nothing cut off.
        const QRectF ink = inkBoxOf(files.back());
        EXPECT_NEAR(ink.left(), row.sticker.left(), 1.5);
        EXPECT_NEAR(ink.top(), row.sticker.top(), 1.5);
        EXPECT_NEAR(ink.right(), row.sticker.right(), 1.5);
        EXPECT_NEAR(ink.bottom(), row.sticker.bottom(), 1.5);
    }

    // Cancelled: nothing prints, and the next print asks again.
    PrintDialogDriver driver;
    driver.choose("Labels");
    print(driver, StickerSize::medium);
    ASSERT_TRUE(said.asked);
    job.cancelFit();
    printToFit();
    EXPECT_FALSE(said.outcome.has_value());
    EXPECT_EQ(server.jobsEverCreated(), printed);
}

TEST_F(StickerPrintJobTest, RefusedJobIsSaidWithTheReason)
{
    START_SERVER(server);
    const auto expectNotPrinted = [this](const char *reason) {
        ASSERT_EQ(said.outcome, Outcome::NotPrinted);
        EXPECT_TRUE(said.message.contains("not printed")) << said.message.toStdString();
        EXPECT_TRUE(said.informative.contains("Labels")) << said.informative.toStdString();
        EXPECT_TRUE(said.informative.contains(QString::fromLatin1(reason)))
            << said.informative.toStdString();
    };

    ASSERT_TRUE(server.reject("Labels"));
    PrintDialogDriver notAccepting;
    notAccepting.choose("Labels");
    print(notAccepting, StickerSize::large);
    expectNotPrinted("not accepting jobs");

    // The printer removed while the dialog is open.
    PrintDialogDriver removed;
    removed.choose("Labels").whileOpen([&] { ASSERT_TRUE(server.remove("Labels")); });
    print(removed, StickerSize::large);
    expectNotPrinted("no longer on the print server");

    // The server gone while the dialog is open.
    PrintDialogDriver gone;
    gone.choose("Spare").whileOpen([&] { ASSERT_TRUE(server.stop()); });
    print(gone, StickerSize::large);
    ASSERT_EQ(said.outcome, Outcome::NotPrinted);
    EXPECT_TRUE(said.informative.contains("Spare")) << said.informative.toStdString();
    EXPECT_TRUE(said.informative.contains("could not be reached"))
        << said.informative.toStdString();
    EXPECT_TRUE(server.arrived().isEmpty());
}

TEST_F(StickerPrintJobTest, WithoutAPrintServerTheFileIsSaidWhereItWasWritten)
{
    // No server at all (the tests' own place with none): the dialog can only save a file.
    const QString file = folder.filePath("sticker.pdf");
    PrintDialogDriver driver;
    driver.saveTo(file);
    print(driver, StickerSize::medium);
    EXPECT_EQ(driver.seen().printers, QStringList{PrintDialogDriver::kPrintToFile});
    ASSERT_EQ(said.outcome, Outcome::Saved);
    EXPECT_TRUE(said.message.contains("saved as a PDF")) << said.message.toStdString();
    EXPECT_TRUE(said.informative.contains(QDir::toNativeSeparators(file)))
        << said.informative.toStdString();
    EXPECT_TRUE(said.informative.contains("No printer was found"))
        << said.informative.toStdString();
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_EQ(pageSizeOf(file), QStringLiteral("216 x 216 pts"));

    // A file that cannot be written is said too, with why.
    const QString nowhere = folder.filePath("missing/sticker.pdf");
    PrintDialogDriver unwritable;
    unwritable.saveTo(nowhere);
    print(unwritable, StickerSize::medium);
    ASSERT_EQ(said.outcome, Outcome::NotPrinted);
    EXPECT_TRUE(said.message.contains("not saved")) << said.message.toStdString();
    EXPECT_TRUE(said.informative.contains(QDir::toNativeSeparators(nowhere)))
        << said.informative.toStdString();
    EXPECT_TRUE(said.informative.contains("No such file or directory"))
        << said.informative.toStdString();
    EXPECT_FALSE(QFile::exists(nowhere));
}

TEST_F(StickerPrintJobTest, DialogShowsThePaperHidesThePageRangeAndOffersTheLastChoice)
{
    START_SERVER(server);
    PrintDialogDriver first;
    first.choose("Roll").cancel();
    print(first, StickerSize::large);
    EXPECT_EQ(first.seen().printers,
              (QStringList{"Labels", "Roll", "Spare", PrintDialogDriver::kPrintToFile}));
    EXPECT_TRUE(first.seen().paperSizeOffered);
    EXPECT_FALSE(first.seen().pageRangeShown);
    EXPECT_EQ(said.outcome, Outcome::Cancelled);

    // A cancelled dialog chose nothing; a printed sticker's printer is offered next time.
    for (const char *queue : {"Roll", "Labels"}) {
        PrintDialogDriver chosen;
        chosen.choose(queue);
        print(chosen, StickerSize::large);
        EXPECT_NE(said.outcome, Outcome::Cancelled);
        PrintDialogDriver next;
        next.cancel();
        print(next, StickerSize::large);
        EXPECT_EQ(next.seen().proposedPrinter, QString::fromLatin1(queue));
    }

    // A file is no printer: the next print offers the printer chosen last again.
    PrintDialogDriver toFile;
    toFile.saveTo(folder.filePath("first.pdf"));
    print(toFile, StickerSize::large);
    ASSERT_EQ(said.outcome, Outcome::Saved);
    PrintDialogDriver next;
    next.cancel();
    print(next, StickerSize::large);
    EXPECT_EQ(next.seen().proposedPrinter, QStringLiteral("Labels"));
}

} // namespace
