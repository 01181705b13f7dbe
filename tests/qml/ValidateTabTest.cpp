// The Validate tab in the real window: what it offers in each state, the verdict, the hand-overs
// to Print Labels and Deliver, dropping folders, and a run that outlives its tab.
#include "ValidateFixture.h"

#if CORVELLA_SMOKE_VALIDATE

#include "SmokeHarness.h"

#include "../HeldLock.h"
#include "AppState.h"
#include "DCPDatabase.h"
#include "UnsavedRuns.h"
#include "ValidateViewModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QPointer>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace validatefixture;

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

// Loads the application's window afresh for every test, with the Validate tab in front. The
// packages, the delivery log and UnsavedRuns are per process, however, so what a test leaves in
// them is there for the next one.
class ValidateTabTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Drops what was collected earlier, so that TearDown judges this test's messages alone.
        SmokeHarness::takeMessages();
        ASSERT_TRUE(h.load()) << SmokeHarness::takeMessages().join(u'\n').toStdString();
        h.selectTab(0);
        vm = viewModel(h);
        ASSERT_NE(vm, nullptr);
    }
    // One message left over fails the test, even when its own expectations held.
    void TearDown() override { EXPECT_EQ(SmokeHarness::takeMessages(), QStringList()); }

    QQuickItem *item(const char *name) { return h.findItem(QString::fromLatin1(name)); }
    // isVisible() is the effective visibility, so an item inside a hidden parent counts as not
    // shown, as does a name that is not found.
    bool shown(const char *name)
    {
        QQuickItem *found = item(name);
        return found && found->isVisible();
    }
    // For items that are sure to exist: the result of item() is used without a null test.
    QString text(const char *name) { return item(name)->property("text").toString(); }

    void chooseFolder(const QString &folder)
    {
        vm->useFolder(QUrl::fromLocalFile(folder));
        h.settle();
    }

    // Drags the URLs over the window's middle, and drops them there when `drop` is set.
    void drag(const QList<QUrl> &urls, bool drop)
    {
        // sendEvent() handles the event before it returns, so the events may point at this local
        // object. Without drop no leave event follows, and the window stays in its dragging state.
        QMimeData data;
        data.setUrls(urls);
        const QPoint middle(h.window()->width() / 2, h.window()->height() / 2);
        QDragEnterEvent enter(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(h.window(), &enter);
        QDragMoveEvent move(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(h.window(), &move);
        h.settle();
        if (drop) {
            QDropEvent dropped(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(h.window(), &dropped);
            h.settle();
        }
    }

    SmokeHarness h;
    // Deleted with the tab when another one is selected; after that only viewModel(h) gives a
    // valid answer.
    ValidateViewModel *vm = nullptr;
};

// Choosing a folder already shows the playlist's title, but size and manifest wait for a run and
// stay empty until then.
TEST_F(ValidateTabTest, EmptyTabOffersOnlyAFolderChoice)
{
    EXPECT_EQ(text("pathText"), QStringLiteral("Select a DCP folder…"));
    EXPECT_FALSE(item("validateButton")->isEnabled());
    EXPECT_TRUE(shown("chooseFolderButton"));
    EXPECT_FALSE(shown("compositionCard"));
    EXPECT_FALSE(shown("copyToDriveButton"));
    EXPECT_FALSE(shown("verdictPill"));
    EXPECT_FALSE(shown("runningBadge"));
    EXPECT_FALSE(shown("progressSection"));
    EXPECT_TRUE(shown("emptyManifest"));
    EXPECT_FALSE(shown("manifestStatus"));

    chooseFolder(validPackage());
    EXPECT_EQ(text("pathText"), validPackage());
    EXPECT_TRUE(item("validateButton")->isEnabled());
    EXPECT_TRUE(shown("compositionCard"));
    EXPECT_EQ(text("compositionTitle"), QStringLiteral("My Great Film"));
    EXPECT_EQ(item("sizeStat")->property("value").toString(), QStringLiteral("—"));
    EXPECT_TRUE(shown("emptyManifest"));
}

TEST_F(ValidateTabTest, ChooseFolderOpensTheFolderDialogAndTakesItsChoice)
{
    const auto dialog = [this] {
        return h.currentPage()->property("folderDialog").value<QObject *>();
    };
    h.click(item("chooseFolderButton"));
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->property("title").toString(),
              QStringLiteral("Select the DCP folder (containing ASSETMAP)"));
    EXPECT_TRUE(dialog()->property("visible").toBool());
    EXPECT_EQ(dialog()->property("currentFolder").toUrl(), QUrl::fromLocalFile(QDir::homePath()));
    dialog()->setProperty("selectedFolder", QUrl::fromLocalFile(validPackage()));
    QMetaObject::invokeMethod(dialog(), "accept");
    h.settle();
    EXPECT_FALSE(dialog()->property("visible").toBool());
    EXPECT_EQ(vm->dcpPath(), validPackage());
    EXPECT_EQ(vm->stickerData().resolution, QStringLiteral("2K"));

    // Closing it without a choice changes nothing; the path field opens it too, beside the folder.
    h.click(item("pathField"));
    EXPECT_TRUE(dialog()->property("visible").toBool());
    EXPECT_EQ(dialog()->property("currentFolder").toUrl(),
              QUrl::fromLocalFile(QFileInfo(validPackage()).absolutePath()));
    QMetaObject::invokeMethod(dialog(), "reject");
    h.settle();
    EXPECT_EQ(vm->dcpPath(), validPackage());
}

TEST_F(ValidateTabTest, TypedDeliveryTextsReachTheViewModel)
{
    chooseFolder(validPackage());
    QQuickItem *field = item("cinemaField");
    ASSERT_NE(field, nullptr);
    // The field's text input is the second child of the label column.
    QQuickItem *input = field->childItems().value(1);
    ASSERT_NE(input, nullptr);
    // The keys below are sent to the window, which passes them to whatever has the focus.
    input->forceActiveFocus();
    for (const char key : {'R', 'e', 'x'})
        QTest::keyClick(h.window(), key);
    h.settle();
    EXPECT_EQ(vm->cinema(), QStringLiteral("Rex"));
    EXPECT_EQ(input->property("placeholderText").toString(), QStringLiteral("Cinema"));
}

TEST_F(ValidateTabTest, ValidRunPassesHandsTheStickerOverAndCopiesToDrive)
{
    chooseFolder(validPackage());
    ASSERT_TRUE(runToEnd(h));

    EXPECT_TRUE(shown("verdictPill"));
    EXPECT_EQ(text("verdictText"), QStringLiteral("PASS"));
    EXPECT_FALSE(shown("runningBadge"));
    EXPECT_TRUE(shown("copyToDriveButton"));
    EXPECT_TRUE(text("manifestStatus").startsWith(QStringLiteral("# All hashes verified · ")));
    EXPECT_FALSE(shown("logNotice"));
    // One row for each entry of kAssets; the asset map and the packing list themselves get none.
    EXPECT_EQ(item("manifestList")->property("count").toInt(), 5);
    // 3 MiB, 12 MiB and twice 900 KiB are 17,571,840 bytes; divided by 1,048,576 that is 16.76,
    // shown with one decimal. The small playlist does not change the result.
    EXPECT_EQ(item("sizeStat")->property("value").toString(), QStringLiteral("16.8 MB"));

    // The sticker went to Print Labels whole, with the playlist's frame rate.
    const StickerData handed = h.state().stickerData();
    EXPECT_EQ(handed.title, QStringLiteral("My Great Film"));
    EXPECT_EQ(handed.frameRate, QStringLiteral("24 fps"));
    EXPECT_EQ(handed.resolution, QStringLiteral("2K"));

    // Another folder was never checked: no PASS beside it and nothing to hand on, while the last
    // run's rows stay. Back on the checked folder, its verdict and Copy to Drive return.
    chooseFolder(brokenPackage());
    EXPECT_FALSE(shown("verdictPill"));
    EXPECT_FALSE(shown("copyToDriveButton"));
    EXPECT_EQ(item("manifestList")->property("count").toInt(), 5);
    chooseFolder(validPackage());
    EXPECT_TRUE(shown("verdictPill"));
    ASSERT_TRUE(shown("copyToDriveButton"));
    h.click(item("copyToDriveButton"));
    // The click leaves the tab, so vm must not be used from here on.
    EXPECT_EQ(h.state().selectedTab(), 1);
    EXPECT_EQ(viewModel(h), nullptr);
    // The Deliver tab took the folder over as its source, once.
    EXPECT_EQ(h.state().pendingDeliverURL(), QUrl());
    QQuickItem *deliver = h.currentPage();
    QObject *deliverModel = deliver ? deliver->property("vm").value<QObject *>() : nullptr;
    ASSERT_NE(deliverModel, nullptr);
    EXPECT_EQ(deliverModel->property("sourceURL").toUrl(), QUrl::fromLocalFile(validPackage()));
}

TEST_F(ValidateTabTest, NextRunsBadgeStartsAtZeroNotAtTheLastRunsPercentage)
{
    chooseFolder(validPackage());
    ASSERT_TRUE(runToEnd(h));
    ASSERT_EQ(vm->progPercent(), 100);

    // Read before any of the new run's reports arrive: its badge counts up from 0, it does not
    // show the last run's 100% counting down.
    QMetaObject::invokeMethod(h.currentPage(), "validateOrCancel");
    // The page's method was called directly in this thread, and the test has not turned the event
    // loop since, so the badge below is read at the very start of the run.
    ASSERT_TRUE(vm->isRunning());
    EXPECT_EQ(item("runningBadge")->property("shownPercent").toDouble(), 0.0);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !vm->isRunning(); }, 20000));
    h.settle();
}

TEST_F(ValidateTabTest, InvalidRunFailsWithRedRowsAndHandsNothingOver)
{
    StickerData before = h.state().stickerData();
    // A title that no package has, so that a hand-over would be noticed.
    before.title = QStringLiteral("Kept by Print Labels");
    h.state().setStickerData(before);

    chooseFolder(brokenPackage());
    ASSERT_TRUE(runToEnd(h));

    EXPECT_EQ(text("verdictText"), QStringLiteral("FAIL"));
    EXPECT_FALSE(shown("copyToDriveButton"));
    EXPECT_EQ(text("manifestStatus"), QStringLiteral("# Errors found"));
    int failed = 0;
    for (const corvella::AssetRecord &record : vm->assets()->records())
        failed += corvella::countsAsFailed(record.status) ? 1 : 0;
    // The reel with the changed byte and the missing one; the playlist and the other two reels
    // still pass.
    EXPECT_EQ(failed, 2);
    EXPECT_EQ(h.state().stickerData().title, QStringLiteral("Kept by Print Labels"));
}

TEST_F(ValidateTabTest, PackageWithoutAssetsFailsOverTheEmptyManifest)
{
    // With no ASSETMAP there is nothing to list: the run ends with a verdict but without rows, so
    // the empty manifest stays in view.
    QTemporaryDir empty;
    chooseFolder(empty.path());
    ASSERT_TRUE(runToEnd(h));
    EXPECT_EQ(text("verdictText"), QStringLiteral("FAIL"));
    EXPECT_TRUE(shown("emptyManifest"));
    EXPECT_FALSE(shown("manifestStatus"));
    EXPECT_FALSE(shown("copyToDriveButton"));
}

TEST_F(ValidateTabTest, RunningShowsProgressAndCancelEndsWithoutVerdict)
{
    chooseFolder(validPackage());
    // Holding the run gives the expectations below a fixed moment to look at; otherwise they would
    // race the engine.
    HeldRun held;
    held.install(*vm);
    h.click(item("validateButton"));
    ASSERT_TRUE(held.waitUntilHeld());
    h.settle();

    EXPECT_EQ(text("validateButton"), QStringLiteral("Cancel"));
    EXPECT_TRUE(item("validateButton")->isEnabled());
    EXPECT_TRUE(shown("runningBadge"));
    EXPECT_TRUE(shown("progressSection"));
    // The percentage is that of the file being hashed, not of the package: 8 MiB of its 12 are
    // 66.7 per cent, shown rounded down.
    EXPECT_EQ(text("progLabel"), QStringLiteral("MyGreatFilm_Re… 66%"));
    EXPECT_EQ(text("manifestStatus"), QStringLiteral("# Checking…"));
    // The playlist and both files of reel 1; the held file gets its row only later.
    EXPECT_EQ(item("manifestList")->property("count").toInt(), 3);
    EXPECT_FALSE(shown("verdictPill"));
    EXPECT_FALSE(shown("copyToDriveButton"));

    // This second click sets the run's token, which the hold loop watches, so no release() is
    // needed.
    h.click(item("validateButton"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !vm->isRunning(); }, 20000));
    h.settle();
    EXPECT_EQ(text("validateButton"), QStringLiteral("Validate"));
    EXPECT_FALSE(shown("verdictPill"));
    EXPECT_FALSE(shown("runningBadge"));
    EXPECT_FALSE(shown("progressSection"));
    EXPECT_FALSE(shown("copyToDriveButton"));
    EXPECT_EQ(text("manifestStatus"), QString());
    // Three finished rows plus the held file; the run never reached the fifth asset, the sound of
    // reel 2.
    EXPECT_EQ(item("manifestList")->property("count").toInt(), 4); // the interrupted one stays
}

TEST_F(ValidateTabTest, LeavingTheTabMidRunStillLogsItAndHandsNothingOver)
{
    QTemporaryDir logFolder;
    auto &log = corvella::DCPDatabase::shared();
    ASSERT_TRUE(log.open(
        std::filesystem::path(logFolder.filePath(QStringLiteral("log.db")).toStdString())));
    const StickerData before = h.state().stickerData();

    chooseFolder(validPackage());
    vm->setCinema(QStringLiteral("Rex"));
    HeldRun held;
    // With the default for stopWhenLeft, leaving the tab would cancel the run and the VALID row
    // would never come.
    held.install(*vm, /*stopWhenLeft=*/false);
    h.click(item("validateButton"));
    ASSERT_TRUE(held.waitUntilHeld());

    // A QPointer turns null when its object is deleted, which shows that the view model is gone
    // while its run goes on.
    QPointer<ValidateViewModel> left = vm;
    h.selectTab(3);
    EXPECT_TRUE(left.isNull());
    held.release();
    // The view model can no longer be asked, so the row in the log is the sign that the run has
    // ended.
    ASSERT_TRUE(QTest::qWaitFor([&log] { return !log.fetchDeliveries("", "All").empty(); }, 20000));

    const auto rows = log.fetchDeliveries("", "All");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().result, "VALID");
    EXPECT_EQ(rows.front().cinema, "Rex");
    EXPECT_EQ(h.state().stickerData().title, before.title);

    // Back on the tab: a fresh, empty view model.
    h.selectTab(0);
    ASSERT_NE(viewModel(h), nullptr);
    EXPECT_TRUE(viewModel(h)->dcpPath().isEmpty());
    EXPECT_EQ(viewModel(h)->assets()->count(), 0);
    // Closed before logFolder deletes the file. The next runToEnd() then finds no open log and
    // opens its own.
    log.close();
}

// Another program holds the log's lock past the (shortened) wait.
class LockedLogTest : public ValidateTabTest
{
protected:
    void SetUp() override
    {
        // The base comes first, as it loads the window. The log has to be opened before HeldLock
        // locks the same file, and the short timeout keeps the failing write from taking long.
        ValidateTabTest::SetUp();
        UnsavedRuns::instance().clear();
        const QString file = useTemporaryLog();
        corvella::DCPDatabase::shared().setBusyTimeout(std::chrono::milliseconds(300));
        lock = std::make_unique<HeldLock>(QFile::encodeName(file).toStdString());
        // Without the lock the row would be written, and the tests below would fail for the wrong
        // reason.
        ASSERT_TRUE(lock->held()) << lock->error();
    }
    void TearDown() override
    {
        // The lock goes first so that nothing has to wait for it during the clean-up. Timeout and
        // UnsavedRuns belong to the whole process and would otherwise carry over into later tests;
        // with the log closed, the next run opens a new one. The base comes last, so messages from
        // these steps count too.
        lock.reset();
        corvella::DCPDatabase::shared().setBusyTimeout(corvella::DCPDatabase::kDefaultBusyTimeout);
        corvella::DCPDatabase::shared().close();
        UnsavedRuns::instance().clear();
        ValidateTabTest::TearDown();
    }

    QObject *alert() { return h.find(QStringLiteral("unsavedRunAlert")); }
    bool alertOpen() { return alert() && alert()->property("opened").toBool(); }

    std::unique_ptr<HeldLock> lock;
};

TEST_F(LockedLogTest, ARowThatCannotBeWrittenSaysSoOnTheTabBesideItsVerdict)
{
    chooseFolder(validPackage());
    ASSERT_TRUE(runToEnd(h));
    // runToEnd() returns when the run is over, but the notice comes only once the write has waited
    // out its 300 ms, so it needs a wait of its own.
    ASSERT_TRUE(QTest::qWaitFor([this] { return shown("logNotice"); }, 10000));
    EXPECT_EQ(text("logNoticeText"),
              QStringLiteral("This run was not saved to the delivery log: the log is locked by "
                             "another program."));
    EXPECT_EQ(text("verdictText"), QStringLiteral("PASS"));
    EXPECT_TRUE(shown("copyToDriveButton"));
    EXPECT_FALSE(alertOpen());

    // The next run starts without it, and is logged once the lock is gone.
    lock->release();
    ASSERT_TRUE(runToEnd(h));
    EXPECT_FALSE(shown("logNotice"));
    // One row, not two: the first run's row is lost and is not written later.
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return corvella::DCPDatabase::shared().countDeliveries() == 1; }, 10000));
    // Looked at again after the write, since the look before it could have come too early for a
    // notice.
    EXPECT_FALSE(shown("logNotice"));
}

TEST_F(LockedLogTest, ARowLostAfterTheTabWasLeftIsToldInTheWindowsAlert)
{
    chooseFolder(validPackage());
    HeldRun held;
    held.install(*vm, /*stopWhenLeft=*/false);
    h.click(item("validateButton"));
    ASSERT_TRUE(held.waitUntilHeld());
    h.selectTab(2);
    held.release();

    ASSERT_TRUE(QTest::qWaitFor([this] { return alertOpen(); }, 10000));
    h.settle();
    QObject *informative = findObject(alert(), QStringLiteral("alertInformative"));
    ASSERT_NE(informative, nullptr);
    // Names the run by its folder, so the expected text has to follow kFolderName.
    EXPECT_EQ(informative->property("text").toString(),
              QStringLiteral("The run of \u201CMyGreatFilm_FTR-2_F_EN-XX_51_2K_STU_20240101_FAC_"
                             "SMPTE_OV\u201D was not saved to the delivery log: the log is locked "
                             "by another program."));
    auto *ok = qobject_cast<QQuickItem *>(findObject(alert(), QStringLiteral("alertAcceptButton")));
    ASSERT_NE(ok, nullptr);
    h.click(ok);
    EXPECT_FALSE(alertOpen());
    // Accepting the alert also empties UnsavedRuns, so the same loss is not told twice.
    EXPECT_EQ(UnsavedRuns::instance().text(), QString());
    EXPECT_EQ(h.state().selectedTab(), 2);
}

TEST_F(ValidateTabTest, DropTakesTheFirstItemWhenItIsAFolder)
{
    QTemporaryDir drops;
    QFile plain(drops.filePath(QStringLiteral("readme.txt")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();

    // A plain file is refused only at the drop; while it is dragged, the overlay shows as it would
    // for a folder.
    drag({QUrl::fromLocalFile(plain.fileName())}, false);
    EXPECT_TRUE(h.currentPage()->property("isDraggingOver").toBool());
    EXPECT_TRUE(QTest::qWaitFor([this] { return shown("dropOverlay"); }, 2000));
    drag({QUrl::fromLocalFile(plain.fileName())}, true);
    EXPECT_TRUE(vm->dcpPath().isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([this] { return !shown("dropOverlay"); }, 2000));

    // Both items are folders; the first is taken and the second ignored.
    drag({QUrl::fromLocalFile(validPackage()), QUrl::fromLocalFile(brokenPackage())}, true);
    EXPECT_EQ(vm->dcpPath(), validPackage());
    EXPECT_TRUE(shown("compositionCard"));
}

} // namespace

#endif
