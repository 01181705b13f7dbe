// The Print Labels tab in the real window: its first state, zoom steps and limits, the size
// picker, the texts a valid run hands over and the edits made here, the contact line kept across
// a restart, the print dialog and the alerts of printing (to a CUPS server of the test's own, or
// to a file where there is none), and a sticker that is black on white in both appearances.
#include "LabelsFixture.h"
#include "SmokeHarness.h"
#include "ValidateFixture.h"

#include "../labels/PdfTools.h"
#include "../labels/PrintDialogDriver.h"
#include "../labels/TestCupsServer.h"

#include "AppState.h"
#include "StickerPainter.h"

#if CORVELLA_SMOKE_VALIDATE
#include "ValidateViewModel.h"
#endif

#include <QApplication>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QQuickItem>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace labelsfixture;

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

// Gives each test its own window with the labels tab showing, and fails a test that leaves a
// message behind. Settings outlive a window, which the restart test relies on, so the fixture has
// to clear them itself for tests to stay independent of each other and of their order.
class LabelsTabTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings().remove(QLatin1String(kContactInfoKey));
        // Drops whatever was gathered before this test. It has to come before start(), so that
        // messages from loading the window still count against the test in TearDown.
        SmokeHarness::takeMessages();
        start();
    }
    void TearDown() override
    {
        EXPECT_EQ(SmokeHarness::takeMessages(), QStringList());
        // The window goes before the settings are cleared, so anything it might store while
        // closing is removed too.
        h.reset();
        // What this test stored does not reach the next.
        QSettings().remove(QLatin1String(kContactInfoKey));
        QSettings().remove(QLatin1String(AppState::kIsDarkModeKey));
    }

    // A new window with a new app state, as at a launch.
    void start()
    {
        // Without this, make_unique would build the new harness while the old one is still alive,
        // and two windows would exist at once until the assignment.
        h.reset();
        h = std::make_unique<SmokeHarness>();
        // gtest evaluates the streamed part only on failure, so after a good load any messages are
        // still there for TearDown to find.
        ASSERT_TRUE(h->load()) << SmokeHarness::takeMessages().join(u'\n').toStdString();
        h->selectTab(2);
    }

    // These helpers look things up at each call instead of keeping pointers, because start()
    // replaces the window and its items. A page must be showing for the readers below, which use
    // the result directly.
    QQuickItem *page() { return h->currentPage(); }
    QQuickItem *item(const QString &name) { return h->findItem(name); }
    QQuickItem *item(const char *name) { return item(QString::fromLatin1(name)); }
    void click(const char *name) { h->click(item(name)); }

    double zoom() { return page()->property("zoomFactor").toDouble(); }
    StickerSize size() { return page()->property("selectedSize").value<StickerSize>(); }
    QString percent() { return item("zoomPercent")->property("text").toString(); }
    QSizeF stickerShown()
    {
        QQuickItem *sticker = item("stickerPreview");
        return {sticker->width(), sticker->height()};
    }
    // The text input of a labelled field (the field's second part, under its caption).
    QQuickItem *input(const char *field) { return item(field)->childItems().value(1); }
    QString fieldText(const char *field) { return input(field)->property("text").toString(); }
    // The texts the sticker is drawn from, read off the preview item. Comparing them with
    // h->state() and fieldText() shows that an edit has travelled the whole way from field to
    // sticker.
    StickerData previewData()
    {
        return item("stickerPreview")->property("stickerData").value<StickerData>();
    }

    // Sends real key events, so the input's own change handling runs as it does for a user. The
    // keys go to the window, which passes them to the item with focus, hence the focus first. Text
    // is added at the cursor, not put in place of what is there, and characters must be in
    // Latin-1.
    void type(QQuickItem *target, const QString &text)
    {
        target->forceActiveFocus();
        for (const QChar c : text) {
            if (c == u'\n')
                QTest::keyClick(h->window(), Qt::Key_Return);
            else
                QTest::keyClick(h->window(), c.toLatin1());
        }
        h->settle();
    }
    // Select all and Delete go through the keyboard for the same reason as in type(): setting the
    // text property would bypass the editing path under test.
    void clear(QQuickItem *target)
    {
        target->forceActiveFocus();
        QTest::keyClick(h->window(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(h->window(), Qt::Key_Delete);
        h->settle();
    }

    // Returned as a QVariant so that a test can tell a line never stored (invalid) from an empty
    // line that was stored (valid, but empty).
    static QVariant storedContact() { return QSettings().value(QLatin1String(kContactInfoKey)); }

    // The part is searched for inside the given alert, since the fit alert and the outcome alert
    // use the same part names, such as alertMessage and alertAcceptButton.
    QString alertText(QObject *alert, const char *part)
    {
        return inAlert(alert, part)->property("text").toString();
    }
    // "Print Label…" with the dialog worked by `driver`.
    void print(PrintDialogDriver &driver)
    {
        // The driver must be armed before the click: the dialog is worked while the click is still
        // being handled, and the lines after it count on the dialog being gone.
        driver.arm();
        click("printButton");
        // The window is active again once the dialog has gone, as the window system makes it.
        h->window()->requestActivate();
        h->settle();
        // A dialog that never opened is reported here, where the cause is plain, and not only
        // through the missing alert or file later on.
        EXPECT_TRUE(driver.seen().shown);
    }

    // Owns the window of the running test. Item pointers taken from it end with it, so after
    // start() they must be looked up again.
    std::unique_ptr<SmokeHarness> h;
};

TEST_F(LabelsTabTest, FirstShowingIsLargeAtOneHundredPercent)
{
    EXPECT_EQ(size(), StickerSize::large);
    // In row order small, medium, large: only the last row carries the filled mark, as large is
    // the size chosen at first.
    const char *marks[] = {"circle", "circle", "checkmark.circle.fill"};
    for (int row = 0; row < 3; ++row) {
        QObject *mark =
            findObject(item(QStringLiteral("sizeRow%1").arg(row)), QStringLiteral("sizeMark"));
        ASSERT_NE(mark, nullptr);
        EXPECT_EQ(mark->property("name").toString(), QString::fromLatin1(marks[row]));
    }
    EXPECT_EQ(item("sizeRow0")->property("text").toString(), StickerSize::small.caption());
    EXPECT_EQ(percent(), QStringLiteral("100%"));
    EXPECT_TRUE(item("zoomOutButton")->isEnabled());
    EXPECT_TRUE(item("zoomInButton")->isEnabled());
    // At 100 % there is nothing to reset, while both zoom directions still have steps left.
    EXPECT_FALSE(item("resetZoomButton")->isEnabled());
    EXPECT_TRUE(item("printButton")->isEnabled());
    EXPECT_EQ(item("printButton")->property("text").toString(), QStringLiteral("Print Label…"));

    // At 100 % the sticker just fits 340 x 260, with 40 points around it.
    EXPECT_NEAR(stickerShown().width(), 340, 0.01);
    // The large sticker is four wide to three high, so the width is what limits it: 340 * 3 / 4 =
    // 255, still under 260.
    EXPECT_NEAR(stickerShown().height(), 255, 0.01);
    // The box adds 40 on both sides: 340 + 80 = 420 wide and 255 + 80 = 335 high.
    EXPECT_NEAR(item("previewBox")->width(), 420, 0.01);
    EXPECT_NEAR(item("previewBox")->height(), 335, 0.01);
}

TEST_F(LabelsTabTest, ZoomStepsThroughItsStepsAndStopsAtTheEnds)
{
    // Checks the factor, its text, the sticker's width and the three buttons together, so a step
    // that updates only some of them fails. The large sticker is showing throughout, hence the
    // base width of 340.
    const auto expectZoom = [this](double factor, const char *shown) {
        EXPECT_DOUBLE_EQ(zoom(), factor);
        EXPECT_EQ(percent(), QString::fromLatin1(shown));
        EXPECT_NEAR(stickerShown().width(), 340 * factor, 0.01);
        // The bounds lie just inside the end steps of 0.5 and 3.0, so no exact comparison is
        // needed: 0.5 turns zooming out off, 0.75 leaves it on.
        EXPECT_EQ(item("zoomOutButton")->isEnabled(), factor > 0.51);
        EXPECT_EQ(item("zoomInButton")->isEnabled(), factor < 2.99);
        EXPECT_EQ(item("resetZoomButton")->isEnabled(), factor != 1.0);
    };
    click("zoomOutButton");
    expectZoom(0.75, "75%");
    click("zoomOutButton");
    expectZoom(0.5, "50%");
    click("zoomOutButton"); // disabled: stays
    expectZoom(0.5, "50%");
    QMetaObject::invokeMethod(page(), "zoomOut"); // and the step itself stops there too
    expectZoom(0.5, "50%");
    click("resetZoomButton");
    expectZoom(1.0, "100%");

    // The steps are uneven: a quarter up to 150 %, then a half up to 300 %. The walk starts from
    // 100 %, where the reset above left it.
    const struct
    {
        double factor;
        const char *shown;
    } up[] = {{1.25, "125%"}, {1.5, "150%"}, {2.0, "200%"}, {2.5, "250%"}, {3.0, "300%"}};
    for (const auto &step : up) {
        click("zoomInButton");
        expectZoom(step.factor, step.shown);
    }
    click("zoomInButton");
    QMetaObject::invokeMethod(page(), "zoomIn");
    h->settle();
    expectZoom(3.0, "300%");
    click("resetZoomButton");
    expectZoom(1.0, "100%");
}

TEST_F(LabelsTabTest, ChoosingASizeMovesTheMarkAndKeepsTheZoom)
{
    // Each sticker is scaled to fit 340 x 260. Small is 252 x 144 points, so width limits it and
    // its height becomes about 194.3. Medium is square, so height limits it to 260 x 260.
    const struct
    {
        int row;
        StickerSize size;
        QSizeF shown; // at 100 %
    } rows[] = {
        {0, StickerSize::small, {340, 340.0 * 144 / 252}},
        {1, StickerSize::medium, {260, 260}},
        {2, StickerSize::large, {340, 255}},
    };
    for (const auto &row : rows) {
        h->click(item(QStringLiteral("sizeRow%1").arg(row.row)));
        EXPECT_EQ(size(), row.size);
        EXPECT_NEAR(stickerShown().width(), row.shown.width(), 0.01);
        EXPECT_NEAR(stickerShown().height(), row.shown.height(), 0.01);
        EXPECT_EQ(item("stickerPreview")->property("stickerSize").value<StickerSize>(), row.size);
        // All three rows are looked at after each choice, so a mark left behind on the row chosen
        // before is caught as well.
        for (int other = 0; other < 3; ++other) {
            QObject *mark = findObject(item(QStringLiteral("sizeRow%1").arg(other)),
                                       QStringLiteral("sizeMark"));
            EXPECT_EQ(mark->property("name").toString(),
                      other == row.row ? u"checkmark.circle.fill" : u"circle");
        }
    }
    click("zoomInButton");
    // The loop ended on large, so this is a real change of size made at 125 %. The height expected
    // is 194.3 * 1.25, about 242.9; a zoom reset by the choice would give 194.3.
    click("sizeRow0");
    EXPECT_DOUBLE_EQ(zoom(), 1.25);
    EXPECT_NEAR(stickerShown().height(), 340.0 * 144 / 252 * 1.25, 0.01);
}

#if CORVELLA_SMOKE_VALIDATE
// Runs a real validation on the first tab, then follows its texts into the shared state, the form
// fields and the sticker. It is built only where CORVELLA_SMOKE_VALIDATE is on, as it needs the
// validation view model.
TEST_F(LabelsTabTest, ValidRunFillsTheFieldsAndEditsStayUntilTheNextOne)
{
    h->selectTab(0);
    validatefixture::viewModel(*h)->useFolder(QUrl::fromLocalFile(validatefixture::validPackage()));
    ASSERT_TRUE(validatefixture::runToEnd(*h));
    h->selectTab(2);

    const StickerData handed = h->state().stickerData();
    // A known title is required first: had the run handed over nothing, the comparisons below
    // would match empty fields with empty texts and pass.
    ASSERT_EQ(handed.title, QStringLiteral("My Great Film"));
    const struct
    {
        const char *field;
        QString value;
    } fields[] = {
        {"titleField", handed.title},
        {"aspectRatioField", handed.aspectRatio},
        {"frameRateField", handed.frameRate},
        {"audioConfigField", handed.audioConfig},
        {"formatField", handed.format},
        {"resolutionField", handed.resolution},
        {"languageField", handed.language},
        {"contentTypeField", handed.contentType},
        {"packageTypeField", handed.packageType},
    };
    for (const auto &field : fields)
        EXPECT_EQ(fieldText(field.field), field.value) << field.field;
    // The table compares the fields with the handed texts only, so these two fixed values pin down
    // how a frame rate and a resolution are worded.
    EXPECT_EQ(fieldText("frameRateField"), QStringLiteral("24 fps"));
    EXPECT_EQ(fieldText("resolutionField"), QStringLiteral("2K"));
    EXPECT_EQ(input("titleField")->property("placeholderText").toString(),
              QStringLiteral("Film Title"));

    // A lower-case title: the field and the shared texts keep it, the sticker shows it upper case.
    clear(input("titleField"));
    type(input("titleField"), QStringLiteral("arrival"));
    // Not cleared first, unlike the title: the typed part is added to the language the run handed
    // over, which covers a partial edit too.
    type(input("languageField"), QStringLiteral("-FR"));
    EXPECT_EQ(h->state().stickerData().title, QStringLiteral("arrival"));
    EXPECT_EQ(h->state().stickerData().language, handed.language + QStringLiteral("-FR"));
    EXPECT_EQ(fieldText("titleField"), QStringLiteral("arrival"));
    EXPECT_EQ(previewData().title, QStringLiteral("arrival"));
    EXPECT_EQ(StickerPainter::titleText(previewData()), QStringLiteral("ARRIVAL"));

    // Leaving and coming back: the edits stay, size and zoom start afresh.
    click("sizeRow0");
    // Size and zoom are both moved off their defaults before leaving, otherwise the checks for
    // large and 1.0 after coming back would prove nothing.
    click("zoomInButton");
    h->selectTab(3);
    h->selectTab(2);
    EXPECT_EQ(fieldText("titleField"), QStringLiteral("arrival"));
    EXPECT_EQ(fieldText("languageField"), handed.language + QStringLiteral("-FR"));
    EXPECT_EQ(size(), StickerSize::large);
    EXPECT_DOUBLE_EQ(zoom(), 1.0);

    // The next valid run replaces them.
    h->selectTab(0);
    validatefixture::viewModel(*h)->useFolder(QUrl::fromLocalFile(validatefixture::validPackage()));
    ASSERT_TRUE(validatefixture::runToEnd(*h));
    h->selectTab(2);
    EXPECT_EQ(fieldText("titleField"), QStringLiteral("My Great Film"));
}
#endif

TEST_F(LabelsTabTest, ContactLineIsStoredAtEachChangeAndBackAfterARestart)
{
    // Showing the tab stores nothing.
    QSettings().setValue(QLatin1String(kContactInfoKey), QStringLiteral("stored earlier"));
    StickerData data = fullSticker();
    // Differs on purpose from the stored line: if showing the tab wrote the contact line back,
    // "stored earlier" would be replaced and the check below would fail.
    data.contactInfo = QStringLiteral("Corvella");
    h->state().setStickerData(data);
    h->selectTab(0);
    h->selectTab(2);
    QQuickItem *editor = item("contactEditor");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->property("text").toString(), QStringLiteral("Corvella"));
    EXPECT_EQ(storedContact().toString(), QStringLiteral("stored earlier"));

    // Each typed character is stored at once.
    QMetaObject::invokeMethod(editor, "forceActiveFocus");
    // Position 8 is the end of "Corvella", so typing " P" gives "Corvella P" wherever the cursor
    // was before.
    editor->setProperty("cursorPosition", 8);
    type(editor, QStringLiteral(" P"));
    EXPECT_EQ(storedContact().toString(), QStringLiteral("Corvella P"));
    EXPECT_EQ(h->state().stickerData().contactInfo, QStringLiteral("Corvella P"));

    // Cleared: the empty string is stored and the sticker reads "Contact info not set" in gray.
    clear(editor);
    // Validity is checked besides emptiness, because a removed key would also read as an empty
    // string.
    EXPECT_TRUE(storedContact().isValid());
    EXPECT_EQ(storedContact().toString(), QString());
    // The small image serves only as the paint device that the painter lays its texts out for;
    // nothing is drawn on it. The contact line is the last of those texts.
    const QImage device(8, 8, QImage::Format_ARGB32_Premultiplied);
    const QList<StickerPainter::Text> texts =
        StickerPainter(previewData(), StickerSize::large).texts(device);
    EXPECT_EQ(texts.back().lines, QStringList{QStringLiteral("Contact info not set")});
    EXPECT_EQ(texts.back().color, StickerPainter::gray());

    // type() turns the line break into a Return key press, so this also shows that the editor
    // accepts a second line and that the break survives storing.
    type(editor, QStringLiteral("Corvella Post\n+44 20 7946"));
    EXPECT_EQ(storedContact().toString(), QStringLiteral("Corvella Post\n+44 20 7946"));

    // A restart: a new app state starts with the stored line, the other texts empty.
    start();
    // The old state held a full set of texts, so an empty title here shows that only the contact
    // line was carried over. The editor is looked up again below, since the earlier pointer
    // belonged to the closed window.
    const StickerData restarted = h->state().stickerData();
    EXPECT_EQ(restarted.contactInfo, QStringLiteral("Corvella Post\n+44 20 7946"));
    EXPECT_TRUE(restarted.title.isEmpty());
    EXPECT_EQ(item("contactEditor")->property("text").toString(), restarted.contactInfo);
}

TEST_F(LabelsTabTest, PrintOpensTheDialogOnTheStickersPageAndCancelChangesNothing)
{
    showLabels(*h, fullSticker(), StickerSize::medium, 3.0);
    ASSERT_DOUBLE_EQ(zoom(), 3.0);

    // The click does not come back while the dialog is open, so a timer started beforehand has to
    // look for the dialog, note its page size and reject it from within.
    bool seen = false;
    QSizeF offered;
    int ticks = 0;
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *dialog = qobject_cast<QPrintDialog *>(modal)) {
            seen = true;
            offered = dialog->printer()->pageLayout().fullRectPoints().size();
            dialog->reject();
            closer.stop();
        } else if (++ticks > 250) {
            if (modal)
                modal->close();
            closer.stop();
        }
    });
    closer.start();
    click("printButton");

    EXPECT_TRUE(seen);
    // The sticker's own page, whatever the zoom.
    EXPECT_EQ(offered, QSizeF(216, 216));
    EXPECT_DOUBLE_EQ(zoom(), 3.0);
    EXPECT_EQ(size(), StickerSize::medium);
    const StickerData after = h->state().stickerData();
    EXPECT_EQ(after.title, fullSticker().title);
    EXPECT_EQ(after.contactInfo, fullSticker().contactInfo);
    // The contact line was put in the shared state, not typed, so neither showing it nor opening
    // and cancelling the dialog may store it.
    EXPECT_FALSE(storedContact().isValid());
}

TEST_F(LabelsTabTest, StickerSavedAsAFileIsSaidWithWhereItWent)
{
    // No print server here: the dialog can only save a file.
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("sticker.pdf"));
    showLabels(*h, fullSticker(), StickerSize::small, 1.0);
    PrintDialogDriver driver;
    driver.saveTo(file);
    print(driver);

    QObject *alert = h->find(QStringLiteral("printOutcomeAlert"));
    ASSERT_TRUE(isOpen(alert));
    EXPECT_EQ(alertText(alert, "alertMessage"),
              QStringLiteral("The sticker was saved as a PDF file"));
    EXPECT_TRUE(alertText(alert, "alertInformative").startsWith(file));
    // Saving is a success, so the alert comes without the warning mark that a refused job shows.
    EXPECT_FALSE(inAlert(alert, "alertWarningMark")->isVisible());
    // The small sticker's own size, 3.5 x 2 inches at 72 points to the inch, and not a standard
    // sheet.
    EXPECT_EQ(pdftools::pageSizeOf(file), QStringLiteral("252 x 144 pts"));
    h->click(inAlert(alert, "alertAcceptButton"));
    EXPECT_FALSE(isOpen(alert));
}

TEST_F(LabelsTabTest, PrinterWithoutTheStickersPaperIsAskedAboutFirst)
{
    // One queue with one paper, 62 x 100 mm, so the 3 x 3 inch sticker has no match and the
    // question has to come up.
    TestCupsServer server({{QStringLiteral("Labels"), {TestCupsServer::k62x100mm}}});
    if (!server.skipReason().isEmpty())
        GTEST_SKIP() << server.skipReason().toStdString();
    showLabels(*h, fullSticker(), StickerSize::medium, 1.0);
    // Both alerts are looked up once and used for all three prints below; it is their open state
    // that changes.
    QObject *question = h->find(QStringLiteral("fitAlert"));
    QObject *outcome = h->find(QStringLiteral("printOutcomeAlert"));

    // Escape: nothing prints, nothing more is said.
    PrintDialogDriver first;
    first.choose(QStringLiteral("Labels"));
    print(first);
    ASSERT_TRUE(isOpen(question));
    EXPECT_EQ(alertText(question, "alertMessage"),
              QStringLiteral("\u201CLabels\u201D has no 3\" \u00D7 3\" paper"));
    EXPECT_TRUE(alertText(question, "alertInformative").contains(QStringLiteral("62 x 100 mm")));
    EXPECT_EQ(alertText(question, "alertAcceptButton"), QStringLiteral("Print to Fit"));
    EXPECT_EQ(alertText(question, "alertRejectButton"), QStringLiteral("Cancel"));
    h->pressKey(Qt::Key_Escape);
    EXPECT_FALSE(isOpen(question));
    EXPECT_FALSE(isOpen(outcome));
    // Counted at the server, so a job sent in spite of the cancel would show even though no alert
    // mentions it.
    EXPECT_EQ(server.jobsEverCreated(), 0);

    // Print to Fit: the sticker whole on the paper the printer has.
    PrintDialogDriver second;
    second.choose(QStringLiteral("Labels"));
    print(second);
    ASSERT_TRUE(isOpen(question));
    h->click(inAlert(question, "alertAcceptButton"));
    EXPECT_FALSE(isOpen(question));
    // A job the server takes is not announced, so the outcome alert stays closed; the arrival of
    // the file is what proves the print.
    EXPECT_FALSE(isOpen(outcome));
    const QStringList files = server.waitForArrivals(1);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(pdftools::pageSizeOf(files.front()), QStringLiteral("176 x 283 pts"));
    // The 216 point wide sticker is scaled by 176 / 216, about 0.81, to fill the paper's width.
    // Measuring the ink, not just the page, would reveal a sticker cut off at its full size.
    EXPECT_NEAR(pdftools::inkBoxOf(files.front()).width(), 176, 1.5);

    // A queue that takes no jobs: said, with the server's reason.
    ASSERT_TRUE(server.reject(QStringLiteral("Labels")));
    PrintDialogDriver third;
    third.choose(QStringLiteral("Labels"));
    print(third);
    // The paper question comes before the job is sent, so the refusal can only appear once fitting
    // has been accepted.
    h->click(inAlert(question, "alertAcceptButton"));
    ASSERT_TRUE(isOpen(outcome));
    EXPECT_EQ(alertText(outcome, "alertMessage"), QStringLiteral("The sticker was not printed"));
    EXPECT_TRUE(alertText(outcome, "alertInformative").contains(QStringLiteral("not accepting")));
    EXPECT_TRUE(inAlert(outcome, "alertWarningMark")->isVisible());
}

TEST_F(LabelsTabTest, StickerIsBlackOnWhiteInBothAppearances)
{
    showLabels(*h, fullSticker(), StickerSize::large, 1.0);
    // Cuts the sticker out of the last frame, leaving 10 pixels off each side so that the box
    // behind the corners, which may change with the appearance, stays out of the comparison.
    const auto stickerPixels = [this] {
        QQuickItem *sticker = item("stickerPreview");
        // Inside the rounded corners, where only the sticker itself shows.
        const QRectF area =
            sticker->mapRectToScene(QRectF(0, 0, sticker->width(), sticker->height()));
        return h->lastFrame().copy(area.toAlignedRect().adjusted(10, 10, -10, -10));
    };
    h->setDarkMode(true);
    const QImage dark = stickerPixels();
    h->setDarkMode(false);
    const QImage light = stickerPixels();
    // Two null images would compare equal, so an empty cut-out has to fail here first.
    ASSERT_FALSE(dark.isNull());
    // Both are brought to a format without alpha, so only the visible colours are compared.
    EXPECT_EQ(dark.convertToFormat(QImage::Format_RGB32),
              light.convertToFormat(QImage::Format_RGB32));

    int white = 0;
    for (int y = 0; y < dark.height(); ++y) {
        for (int x = 0; x < dark.width(); ++x) {
            const QRgb pixel = dark.pixel(x, y);
            // Grays only: black, white and the gray between, no colour of the palette.
            EXPECT_LE(std::abs(qRed(pixel) - qBlue(pixel)), 6) << x << "," << y;
            // Gray levels above 250 count as white. A cut-out of about 320 x 235 has 75,200
            // pixels, of which more than 56,400 must be white; an inverted sticker, the same in
            // both appearances, would pass the checks above but not this one.
            white += qGray(pixel) > 250 ? 1 : 0;
        }
    }
    EXPECT_GT(white, dark.width() * dark.height() * 3 / 4);
}

} // namespace
