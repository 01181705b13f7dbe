// The Deliveries tab in the real window: selecting with the mouse and keys, deleting after the
// confirmation, searching as one types, the result picker, the detail sheet and the CSV export
// through the save dialog.
#include "DeliveriesFixture.h"

#if CORVELLA_SMOKE_DELIVERIES

#include "../HeldLock.h"
#include "SmokeHarness.h"

#include "AppState.h"
#include "DCPDatabase.h"
#include "DeliveriesViewModel.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include "../QStringPrinting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <utility>

namespace {

using namespace deliveriesfixture;

// Loads the real window on a fresh copy of the sample log for each test, with the Deliveries tab
// shown and its 13 rows listed. A test may therefore delete rows or lock the file without touching
// another test's data.
class DeliveriesTabTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Drops messages left from before, so that those TearDown() finds belong to this test.
        SmokeHarness::takeMessages();
        // The log is opened before the window loads, because the tab reads whatever log is shared
        // when it appears.
        logFile = useSampleLog();
        ASSERT_TRUE(h.load()) << SmokeHarness::takeMessages().join(u'\n').toStdString();
        h.selectTab(3);
        vm = viewModel(h);
        ASSERT_NE(vm, nullptr);
        ASSERT_TRUE(waitForList(h));
        ASSERT_EQ(vm->rows()->count(), kSampleRows);
    }
    void TearDown() override
    {
        // A message logged during the test and not taken by it, such as a QML warning, fails the
        // test here.
        EXPECT_EQ(SmokeHarness::takeMessages(), QStringList());
        corvella::DCPDatabase::shared().close();
    }

    QQuickItem *item(const char *name) { return h.findItem(QString::fromLatin1(name)); }
    // The item is used without a null check, so the name must be that of an item in the window.
    QString text(const char *name) { return item(name)->property("text").toString(); }
    QObject *page(const char *property)
    {
        return h.currentPage()->property(property).value<QObject *>();
    }
    // Types the text into the focused item, one key press and release per character.
    void type(const QString &text)
    {
        for (const QChar c : text) {
            // Letters have the code of their capital as Qt key: "o" gives Key_O. The character
            // itself travels as the event's text, which keeps its case and lets "é" through.
            const int key = c.toUpper().unicode();
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(h.window(), &press);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(h.window(), &release);
        }
        h.settle();
    }
    // Types into the search field as a person does: each key once the list of the one before is
    // shown.
    void typeSearch(const QString &text)
    {
        // Waiting after each key gives one reload per character, which the reload count in the
        // search test relies on. A failed assertion in a helper like this leaves the helper, not
        // the test that called it.
        for (const QChar c : text) {
            type(QString(c));
            ASSERT_TRUE(waitForList(h));
        }
    }
    void waitOpen(QObject *popup)
    {
        // The limit is long because the export alerts open only after work done in the background.
        ASSERT_TRUE(QTest::qWaitFor([popup] { return isOpen(popup); }, 20000));
        h.settle();
    }
    void waitClosed(QObject *popup)
    {
        ASSERT_TRUE(QTest::qWaitFor([popup] { return !popup->property("visible").toBool(); }));
        h.settle();
    }

    SmokeHarness h;
    // Belongs to the page shown, so it is fetched again after the tab has been left and reopened.
    DeliveriesViewModel *vm = nullptr;
    // The path of this test's own copy, which a HeldLock needs to lock the same file.
    QString logFile;
};

// Another program keeps everyone out of the log for longer than a read waits: Refresh and typing
// in Search leave the window answering, the tab says it waits and then why the read failed, and
// the rows and counts stay as they were listed.
TEST_F(DeliveriesTabTest, UnderAnotherProgramsLockTheTabSaysItWaitsThenWhyAndKeepsItsRows)
{
    const QString counts = text("countsLine");
    EXPECT_FALSE(item("logNotice")->isVisible());
    // Longer than the 1000 ms allowed below for the waiting notice to show, and far shorter than
    // the 20 s waitForList() allows for the read to give up.
    corvella::DCPDatabase::shared().setBusyTimeout(std::chrono::milliseconds(1500));
    // EXCLUSIVE is asked for because an IMMEDIATE lock would still let reads through.
    HeldLock lock(QFile::encodeName(logFile).toStdString(), "EXCLUSIVE");
    ASSERT_TRUE(lock.held()) << lock.error();

    const std::pair<const char *, std::function<void()>> reads[] = {
        {"Refresh",
         [this] {
             h.click(item("refreshButton"));
         }},
        {"Search",
         [this] {
             h.click(item("searchField"));
             type(QStringLiteral("o"));
         }},
    };
    // The order matters: the search leaves "o" in the field, which the last check of this test
    // expects to find.
    for (const auto &[name, read] : reads) {
        SCOPED_TRACE(name);
        read();
        ASSERT_TRUE(SmokeHarness::eventLoopTurns());
        const QString waiting =
            QStringLiteral("Waiting for the delivery log: another program is using it\u2026");
        ASSERT_TRUE(QTest::qWaitFor([&] { return text("logNoticeText") == waiting; }, 1000));
        h.settle();
        EXPECT_TRUE(item("logNotice")->isVisible());
        EXPECT_EQ(item("logNoticeIcon")->property("name").toString(), QStringLiteral("clock.fill"));
        // The wait succeeds although the read fails, as it asks only whether reading has ended;
        // the notice then gives the reason.
        ASSERT_TRUE(waitForList(h));
        EXPECT_EQ(text("logNoticeText"), QStringLiteral("The delivery log could not be read: it "
                                                        "is locked by another program."));
        EXPECT_EQ(item("logNoticeIcon")->property("name").toString(),
                  QStringLiteral("exclamationmark.triangle.fill"));
        // Still 13 after typing "o" as well, since a failed read must not replace the list with a
        // filtered or empty one.
        EXPECT_EQ(vm->rows()->count(), kSampleRows);
        EXPECT_NE(rowItem(h, 0), nullptr);
        EXPECT_EQ(text("countsLine"), counts);
    }

    // With the lock gone, a successful read has to clear the notice while the typed search stays
    // in force.
    lock.release();
    h.click(item("refreshButton"));
    ASSERT_TRUE(waitForList(h));
    EXPECT_FALSE(item("logNotice")->isVisible());
    EXPECT_EQ(vm->search(), QStringLiteral("o"));
}

// A tab first shown while the log cannot be read lists nothing and counts nothing: it says why.
TEST_F(DeliveriesTabTest, ATabShownWhileTheLogCannotBeReadSaysWhyInsteadOfAnEmptyLog)
{
    // SetUp() has already listed the log, so the tab is left here and shown again under the lock
    // to make its first read fail.
    h.selectTab(0);
    corvella::DCPDatabase::shared().setBusyTimeout(std::chrono::milliseconds(300));
    HeldLock lock(QFile::encodeName(logFile).toStdString(), "EXCLUSIVE");
    ASSERT_TRUE(lock.held()) << lock.error();
    h.selectTab(3);
    vm = viewModel(h);
    ASSERT_NE(vm, nullptr);
    ASSERT_TRUE(SmokeHarness::eventLoopTurns());
    ASSERT_TRUE(waitForList(h));
    EXPECT_EQ(vm->rows()->count(), 0);
    // The counts line is blank rather than zero, because a zero would claim that the log was read
    // and found empty.
    EXPECT_EQ(text("countsLine"), QString());
    EXPECT_TRUE(item("logNotice")->isVisible());
    EXPECT_EQ(
        text("logNoticeText"),
        QStringLiteral("The delivery log could not be read: it is locked by another program."));
}

// Runs the confirmation twice, first declined and then accepted, to show that declining changes
// neither the rows nor the selection.
TEST_F(DeliveriesTabTest, ClicksSelectAndDeleteRemovesThemAfterConfirming)
{
    EXPECT_EQ(text("deleteButton"), QStringLiteral("Delete (0)"));
    EXPECT_FALSE(item("deleteButton")->isEnabled());

    // The plain click selects row 1, Shift extends that to rows 1 to 3, and Control adds row 6
    // alone: four rows. Row 2 is selected without being clicked, and row 4 stays out.
    clickRow(h, 1);
    clickRow(h, 3, Qt::ShiftModifier);
    clickRow(h, 6, Qt::ControlModifier);
    EXPECT_EQ(vm->selectedCount(), 4);
    EXPECT_TRUE(rowItem(h, 2)->property("selected").toBool());
    EXPECT_FALSE(rowItem(h, 4)->property("selected").toBool());
    EXPECT_EQ(text("deleteButton"), QStringLiteral("Delete (4)"));
    ASSERT_TRUE(item("deleteButton")->isEnabled());

    QObject *alert = page("deleteAlert");
    h.click(item("deleteButton"));
    ASSERT_TRUE(isOpen(alert));
    EXPECT_EQ(alert->property("message").toString(),
              QStringLiteral("Delete 4 delivery log entries?"));
    EXPECT_EQ(alert->property("informative").toString(),
              QStringLiteral("This removes the log records only; your DCP files are untouched."));
    h.click(inAlert(alert, "alertRejectButton"));
    waitClosed(alert);
    EXPECT_EQ(vm->rows()->count(), kSampleRows);
    EXPECT_EQ(vm->selectedCount(), 4);

    h.click(item("deleteButton"));
    ASSERT_TRUE(isOpen(alert));
    h.click(inAlert(alert, "alertAcceptButton"));
    waitClosed(alert);
    // The log's writer deletes them, then the list reloads.
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm->rows()->count() == kSampleRows - 4; }, 10000));
    // The deleted ids must leave the selection too, or the button would go on offering entries
    // that no longer exist.
    EXPECT_EQ(vm->selectedCount(), 0);
    EXPECT_EQ(text("deleteButton"), QStringLiteral("Delete (0)"));
    EXPECT_TRUE(text("countsLine").startsWith(QStringLiteral("9 deliveries")));
}

// A single entry gets its own wording, with cinema and title. The row without a cinema is used so
// that the placeholder for the empty name is tested as well.
TEST_F(DeliveriesTabTest, OneSelectedEntryIsNamedAndReturnDeletesIt)
{
    clickRow(h, kNoCinemaRow);
    h.click(item("deleteButton"));
    QObject *alert = page("deleteAlert");
    ASSERT_TRUE(isOpen(alert));
    EXPECT_EQ(alert->property("message").toString(),
              QStringLiteral("Delete this delivery log entry?"));
    EXPECT_EQ(alert->property("informative").toString(),
              QStringLiteral("(no cinema) \u2014 Trailer Spring 2025\n\nThis removes the log "
                             "record only; your DCP files are untouched."));
    h.pressKey(Qt::Key_Return); // Delete is the default button
    waitClosed(alert);
    EXPECT_TRUE(QTest::qWaitFor([&] { return vm->rows()->count() == kSampleRows - 1; }, 10000));
}

TEST_F(DeliveriesTabTest, TypingSearchesAtEachKeystrokeAndTheSelectionFollowsTheList)
{
    // The click puts the keyboard on the table, so that Control+A selects the rows and not text in
    // a field.
    clickRow(h, 0);
    QTest::keyClick(h.window(), Qt::Key_A, Qt::ControlModifier);
    h.settle();
    EXPECT_EQ(vm->selectedCount(), kSampleRows);
    const QString counts = text("countsLine");

    QQuickItem *field = item("searchField");
    h.click(field);
    ASSERT_TRUE(field->hasActiveFocus());
    QSignalSpy reloads(vm->rows(), &DeliveryListModel::rowsReplaced);
    typeSearch(QStringLiteral("cin"));
    // Three characters, three replaced lists: a search that waited for a pause in typing would
    // give fewer.
    EXPECT_EQ(reloads.count(), 3);
    EXPECT_EQ(vm->search(), QStringLiteral("cin"));
    EXPECT_EQ(vm->rows()->count(), 7); // the cinemas that say so, and Le Champo
    // All 13 rows were selected; the six the search hides have dropped out of the selection.
    EXPECT_EQ(vm->selectedCount(), 7);
    // The counts describe the whole log, so a search leaves them alone.
    EXPECT_EQ(text("countsLine"), counts);

    // This continues the text to "cinéma". The accent counts in the match, so the six plain
    // "Cinema" entries go and one row is left.
    typeSearch(QStringLiteral("éma"));
    EXPECT_EQ(vm->rows()->count(), 1);
    EXPECT_EQ(text("deleteButton"), QStringLiteral("Delete (1)"));
    QTest::keyClick(h.window(), Qt::Key_Backspace);
    ASSERT_TRUE(waitForList(h));
    EXPECT_EQ(vm->search(), QStringLiteral("ciném"));
    EXPECT_EQ(vm->selectedCount(), 1); // hidden rows stay unselected
}

TEST_F(DeliveriesTabTest, ThePickerFiltersByResultAndTheKeysMoveTheSelection)
{
    QQuickItem *picker = item("resultPicker");
    // The signal is raised directly with the index of the choice, so the popup need not be opened.
    QMetaObject::invokeMethod(picker, "activated", Q_ARG(int, 3));
    ASSERT_TRUE(waitForList(h));
    EXPECT_EQ(vm->resultFilter(), QStringLiteral("Cancelled"));
    EXPECT_EQ(vm->rows()->count(), 2);
    EXPECT_EQ(picker->property("currentIndex").toInt(), 3);
    // The two cancelled runs are in the total but in neither of the other figures: 13 = 9 + 2 + 2.
    // The filter in force does not change the line.
    EXPECT_EQ(text("countsLine"),
              QStringLiteral("13 deliveries  \u00B7  9 valid  \u00B7  2 invalid"));

    // Index 0 lists all the results again; under the filter there were only rows 0 and 1, and row
    // 2 could not be clicked.
    QMetaObject::invokeMethod(picker, "activated", Q_ARG(int, 0));
    ASSERT_TRUE(waitForList(h));
    clickRow(h, 2);
    // Down moves the selection from row 2 to row 3, and Shift+Down extends it to row 4.
    QTest::keyClick(h.window(), Qt::Key_Down);
    QTest::keyClick(h.window(), Qt::Key_Down, Qt::ShiftModifier);
    h.settle();
    EXPECT_EQ(vm->selectedIDs(), (QSet<qint64>{vm->rows()->idAt(3), vm->rows()->idAt(4)}));
    // Up starts from row 4, where the extension ended, and so selects row 3 alone; from row 3 it
    // would have reached row 2.
    QTest::keyClick(h.window(), Qt::Key_Up);
    h.settle();
    EXPECT_EQ(vm->selectedIDs(), QSet<qint64>{vm->rows()->idAt(3)});
}

TEST_F(DeliveriesTabTest, DoubleClickOpensTheDetailSheetInTheDarkAppearance)
{
    // The window is set to its light appearance, so the dark background checked below must be the
    // sheet's own and not follow the window.
    h.setDarkMode(false);
    QObject *sheet = page("detailSheet");
    doubleClickRow(h, 0);
    ASSERT_TRUE(QTest::qWaitFor([sheet] { return isOpen(sheet); }));
    EXPECT_TRUE(h.currentPage()->property("showDetail").toBool());
    // Row 0 is the newest of 13 runs, the last one inserted, and so has id 13.
    EXPECT_EQ(text("detailHeading"), QStringLiteral("Delivery #13"));
    EXPECT_EQ(
        sheet->property("background").value<QQuickItem *>()->property("color").value<QColor>(),
        QColor(QStringLiteral("#1E2127")));
    EXPECT_TRUE(item("assetTable")->isVisible());
    EXPECT_EQ(item("assetList")->property("count").toInt(), 12);
    EXPECT_FALSE(item("reportNote")->isVisible());

    h.click(item("detailCloseButton"));
    waitClosed(sheet);
    EXPECT_FALSE(h.currentPage()->property("showDetail").toBool());

    // A run without a stored report shows its card and says so.
    doubleClickRow(h, kNoReportRow);
    ASSERT_TRUE(QTest::qWaitFor([sheet] { return isOpen(sheet); }));
    EXPECT_FALSE(item("assetTable")->isVisible());
    EXPECT_EQ(text("reportNote"), QStringLiteral("The asset report is not available."));
    h.pressKey(Qt::Key_Escape);
    waitClosed(sheet);
}

TEST_F(DeliveriesTabTest, ExportSavesWhereTheDialogProposesAndTellsHowItWent)
{
    // One run matches, so the export shows that it writes the listed rows and not the whole log.
    vm->setSearch(QStringLiteral("Odeon"));
    ASSERT_TRUE(waitForList(h));
    // The dialog opens in the home folder, proposing "deliveries.csv" there.
    const QString home = temporaryPath(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(home));
    {
        // HOME is changed just while the click opens the dialog, which takes its folder from it
        // then; the block's end puts the old value back.
        const HomeFolder scoped(home);
        h.click(item("exportButton"));
    }
    QObject *dialog = page("exportDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->property("visible").toBool());
    const QString file = QDir(home).filePath(QStringLiteral("deliveries.csv"));
    EXPECT_EQ(dialog->property("selectedFile").toUrl(), QUrl::fromLocalFile(file));
    QMetaObject::invokeMethod(dialog, "accept");
    h.settle();

    QObject *alert = page("exportAlert");
    waitOpen(alert);
    EXPECT_EQ(alert->property("message").toString(), QStringLiteral("Exported 1 deliveries"));
    EXPECT_EQ(alert->property("informative").toString(), file);
    EXPECT_FALSE(inAlert(alert, "alertWarningMark")->isVisible());
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // One line for the column headings and one for the Odeon run, whose notes hold no line break.
    EXPECT_EQ(written.readAll().count('\n'), 2);
    h.click(inAlert(alert, "alertAcceptButton"));
    waitClosed(alert);

    // Cancelling the dialog writes and says nothing.
    {
        const HomeFolder scoped(home);
        h.click(item("exportButton"));
    }
    QMetaObject::invokeMethod(page("exportDialog"), "reject");
    h.settle();
    EXPECT_FALSE(isOpen(alert));

    // A place that cannot be written: the alert says so and why.
    const QString unwritable = file + QStringLiteral("/inside-a-file.csv");
    // The path treats the file just exported as a folder, so opening it fails whatever permissions
    // the test runs with.
    vm->exportCSV(QUrl::fromLocalFile(unwritable));
    waitOpen(alert);
    EXPECT_EQ(alert->property("message").toString(), QStringLiteral("Export failed"));
    EXPECT_TRUE(
        alert->property("informative")
            .toString()
            .startsWith(QStringLiteral("Could not write ") + unwritable + QStringLiteral(": ")));
    EXPECT_TRUE(alert->property("warning").toBool());
    EXPECT_TRUE(inAlert(alert, "alertWarningMark")->isVisible());
    h.pressKey(Qt::Key_Escape);
    waitClosed(alert);
}

// FileDialog.DontConfirmOverwrite
constexpr int kDontConfirmOverwrite = 0x4;

// The save dialog as a user works it: Qt's own dialog (no native one here), its name field typed
// into, its Save button clicked or Return pressed in the field.
class DeliveriesSaveDialogTest : public DeliveriesTabTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, as it loads the window. The new folder per test lets a test
        // check exactly which files were left in it.
        DeliveriesTabTest::SetUp();
        home = temporaryPath(QStringLiteral("home"));
        ASSERT_TRUE(QDir().mkpath(home));
    }

    // Opens the dialog with "Export CSV…" and types the name over the proposed one.
    void typeName(const QString &name)
    {
        {
            const HomeFolder scoped(home);
            h.click(item("exportButton"));
        }
        dialog = page("exportDialog");
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(dialog->property("visible").toBool());
        QQuickItem *field = item("fileNameTextField");
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->property("text").toString(), QStringLiteral("deliveries.csv"));
        h.click(field);
        ASSERT_TRUE(field->hasActiveFocus());
        // Selects the proposed name, so that the first typed character replaces it instead of
        // being added to it.
        QTest::keyClick(h.window(), Qt::Key_A, Qt::ControlModifier);
        type(name);
        ASSERT_EQ(field->property("text").toString(), name);
    }
    // The dialog's own button with this title.
    QQuickItem *dialogButton(const QString &title)
    {
        return buttonIn(h.window()->contentItem(), title);
    }
    // Searches depth first and returns the first visible button with the title, or nullptr. The
    // class is checked by name because its header is private to Qt, and the visibility check
    // passes over buttons in hidden parts of the window.
    static QQuickItem *buttonIn(QQuickItem *item, const QString &title)
    {
        if (item->inherits("QQuickAbstractButton") && item->isVisible() &&
            item->property("text").toString() == title)
            return item;
        for (QQuickItem *child : item->childItems()) {
            if (QQuickItem *found = buttonIn(child, title))
                return found;
        }
        return nullptr;
    }
    QString file(const QString &name) const { return QDir(home).filePath(name); }
    static QByteArray bytes(const QString &path)
    {
        QFile f(path);
        // The marker keeps a file that cannot be opened apart from one that is there but empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // The export alert is up and says that the listed rows went to the file; then it is closed.
    void expectExported(const QString &path)
    {
        QObject *alert = page("exportAlert");
        waitOpen(alert);
        EXPECT_EQ(alert->property("message").toString(),
                  QStringLiteral("Exported %1 deliveries").arg(kSampleRows));
        EXPECT_EQ(alert->property("informative").toString(), path);
        // One heading line and 13 rows make 14 line breaks, which holds while none of the sample's
        // notes contains one.
        EXPECT_EQ(bytes(path).count('\n'), kSampleRows + 1);
        h.click(inAlert(alert, "alertAcceptButton"));
        waitClosed(alert);
    }

    QString home;
    // Set by typeName(), and null until that has been called.
    QObject *dialog = nullptr;
};

TEST_F(DeliveriesSaveDialogTest, ATypedNameIsWhereSaveAndReturnWrite)
{
    // Save clicked; a name without ".csv" gets it.
    typeName(QStringLiteral("march"));
    QQuickItem *save = dialogButton(QStringLiteral("Save"));
    ASSERT_NE(save, nullptr);
    h.click(save);
    EXPECT_FALSE(dialog->property("visible").toBool());
    expectExported(file(QStringLiteral("march.csv")));

    // Return in the name field saves as well; a name holding "#", "?" and "%41" is kept whole.
    typeName(QStringLiteral("April #2? 100%41.csv"));
    // typeName() leaves the focus in the name field, so Return goes there. In a URL "#" and "?"
    // would cut the name short and "%41" would turn into "A", so the name must not be parsed as
    // one on the way.
    h.pressKey(Qt::Key_Return);
    EXPECT_FALSE(dialog->property("visible").toBool());
    expectExported(file(QStringLiteral("April #2? 100%41.csv")));
    // Hidden files are listed too, so a leftover temporary file or a second, shortened name would
    // show up here.
    EXPECT_EQ(QDir(home).entryList(QDir::Files | QDir::Hidden),
              QStringList({QStringLiteral("April #2? 100%41.csv"), QStringLiteral("march.csv")}));
}

TEST_F(DeliveriesSaveDialogTest, AFileThatIsThereIsReplacedOnlyWhenTheUserSaysSo)
{
    // The carriage return and the byte 0xff, which is not valid UTF-8, would reveal a file that
    // had been read as text and written back.
    const QByteArray old("an older export\r\n\xff kept byte for byte");
    {
        QFile there(file(QStringLiteral("march.csv")));
        ASSERT_TRUE(there.open(QIODevice::WriteOnly));
        there.write(old);
    }
    QObject *question = page("replaceAlert");
    ASSERT_NE(question, nullptr);

    // Return in the question chooses its default, Cancel: nothing is written, nothing more said.
    typeName(QStringLiteral("march"));
    // The question is asked here, whichever dialog the platform shows: a native one is told not
    // to ask as well.
    const QVariant options = dialog->property("options"); // flags, which hold an int
    // The flags' own type is not used here; the size check comes before the cast that reads them
    // as an int.
    ASSERT_EQ(options.metaType().sizeOf(), static_cast<qsizetype>(sizeof(int)));
    EXPECT_TRUE(*static_cast<const int *>(options.constData()) & kDontConfirmOverwrite);
    // "march" was typed, yet the file there is "march.csv": the extension has to be added before
    // the check for an existing file, or no question would come.
    h.click(dialogButton(QStringLiteral("Save")));
    EXPECT_FALSE(dialog->property("visible").toBool());
    ASSERT_TRUE(isOpen(question));
    EXPECT_EQ(question->property("message").toString(),
              QStringLiteral("\u201Cmarch.csv\u201D already exists. Do you want to replace it?"));
    EXPECT_EQ(question->property("informative").toString(),
              QStringLiteral("A file with that name is already in ") + home +
                  QStringLiteral(". Replacing it overwrites what it holds."));
    EXPECT_EQ(inAlert(question, "alertAcceptButton")->property("text").toString(),
              QStringLiteral("Replace"));
    EXPECT_EQ(inAlert(question, "alertRejectButton")->property("text").toString(),
              QStringLiteral("Cancel"));
    // Return accepts in the delete alert but declines here, so a hasty key press cannot overwrite
    // a file.
    h.pressKey(Qt::Key_Return);
    waitClosed(question);
    EXPECT_FALSE(isOpen(page("exportAlert")));
    EXPECT_EQ(bytes(file(QStringLiteral("march.csv"))), old);

    // Replace writes the export there, asked once.
    typeName(QStringLiteral("march.csv"));
    h.pressKey(Qt::Key_Return);
    ASSERT_TRUE(isOpen(question));
    h.click(inAlert(question, "alertAcceptButton"));
    waitClosed(question);
    EXPECT_FALSE(isOpen(question));
    expectExported(file(QStringLiteral("march.csv")));
    // Once answered, the question must not stay pending in the view model, or it could be asked
    // again.
    EXPECT_FALSE(vm->replaceAsked());
}

} // namespace

#endif
