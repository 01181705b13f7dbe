// Closing the real window (its close button, File → Quit) while a run's row still waits for
// another program's lock on the delivery log: the window stays and keeps answering, says so, and
// goes only once the row is written, or once it has named the run that could not be saved.
#include "ValidateFixture.h"

#if CORVELLA_SMOKE_VALIDATE && CORVELLA_SMOKE_APP_WINDOW

#include "../HeldLock.h"
#include "SmokeHarness.h"

#include "DCPDatabase.h"
#include "UnsavedRuns.h"
#include "ValidateViewModel.h"

#include <QFile>
#include <QQuickItem>
#include <QTest>
#include <QUrl>

#include "../QStringPrinting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace {

using namespace validatefixture;
using corvella::DCPDatabase;

class QuitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SmokeHarness::takeMessages();
        UnsavedRuns::instance().clear();
        ASSERT_TRUE(h.load()) << SmokeHarness::takeMessages().join(u'\n').toStdString();
        m_log = useTemporaryLog();
        h.selectTab(0);
        ValidateViewModel *vm = viewModel(h);
        ASSERT_NE(vm, nullptr);
        vm->useFolder(QUrl::fromLocalFile(validPackage()));
        h.settle();
    }
    void TearDown() override
    {
        lock.reset();
        DCPDatabase::shared().setBusyTimeout(DCPDatabase::kDefaultBusyTimeout);
        DCPDatabase::shared().close();
        UnsavedRuns::instance().clear();
        EXPECT_EQ(SmokeHarness::takeMessages(), QStringList());
    }

    // Another program holds the log's write lock; a row waits for it up to `wait`.
    void lockTheLog(std::chrono::milliseconds wait)
    {
        DCPDatabase::shared().setBusyTimeout(wait);
        lock = std::make_unique<HeldLock>(QFile::encodeName(m_log).toStdString(), "IMMEDIATE");
        ASSERT_TRUE(lock->held()) << lock->error();
    }

    bool windowShown() const { return h.window() && h.window()->isVisible(); }

    SmokeHarness h;
    QString m_log;
    std::unique_ptr<HeldLock> lock;
};

TEST_F(QuitTest, ARowStillWaitingIsWrittenBeforeTheWindowGoes)
{
    lockTheLog(std::chrono::milliseconds(8000));
    ASSERT_TRUE(runToEnd(h)); // its row now waits for the lock

    h.window()->close();
    ASSERT_TRUE(SmokeHarness::eventLoopTurns());
    EXPECT_TRUE(windowShown());
    QObject *saving = h.find(QStringLiteral("savingRunsDialog"));
    ASSERT_TRUE(QTest::qWaitFor([saving] { return isOpen(saving); }, 3000));
    h.settle();
    EXPECT_EQ(h.findItem(QStringLiteral("savingRunsMessage"))->property("text").toString(),
              QStringLiteral("Saving the last run to the delivery log\u2026"));
    EXPECT_TRUE(windowShown());

    lock->release();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !windowShown(); }, 10000));
    EXPECT_EQ(DCPDatabase::shared().countDeliveries(), 1);
    EXPECT_FALSE(isOpen(h.find(QStringLiteral("unsavedRunAlert"))));
}

TEST_F(QuitTest, ARowThatCannotBeWrittenIsNamedBeforeTheWindowGoes)
{
    lockTheLog(std::chrono::milliseconds(1500));
    ASSERT_TRUE(runToEnd(h));

    h.window()->close();
    ASSERT_TRUE(SmokeHarness::eventLoopTurns());
    EXPECT_TRUE(windowShown());

    // Named in the window's alert, also though the run's own tab still shows it.
    QObject *alert = h.find(QStringLiteral("unsavedRunAlert"));
    ASSERT_TRUE(QTest::qWaitFor([alert] { return isOpen(alert); }, 10000));
    h.settle();
    EXPECT_TRUE(windowShown());
    EXPECT_FALSE(isOpen(h.find(QStringLiteral("savingRunsDialog"))));
    const QString folder = QUrl::fromLocalFile(validPackage()).fileName();
    EXPECT_EQ(alert->property("informative").toString(),
              QStringLiteral("The run of \u201C") + folder +
                  QStringLiteral("\u201D was not saved to the delivery log: the log is locked by "
                                 "another program."));
    EXPECT_EQ(alert->property("acceptText").toString(), QStringLiteral("Quit"));
    QTest::qWait(300);
    EXPECT_TRUE(windowShown()); // until it has been read
    h.pressKey(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !windowShown(); }, 5000));
    EXPECT_EQ(DCPDatabase::shared().countDeliveries(), 0);
}

// A run still checking its package when the window is closed stops, and its row (cancelled) is
// saved before the window goes.
TEST_F(QuitTest, ARunStillGoingStopsAndIsLoggedBeforeTheWindowGoes)
{
    ValidateViewModel *vm = viewModel(h);
    HeldRun held;
    held.install(*vm, /*stopWhenLeft=*/false);
    h.click(h.findItem(QStringLiteral("validateButton")));
    ASSERT_TRUE(held.waitUntilHeld());

    h.window()->close();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !windowShown(); }, 20000));
    const auto rows = DCPDatabase::shared().fetchDeliveries("", "All");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().result, "CANCELLED");
}

// With nothing on its way, File → Quit closes the window at once, asking nothing.
TEST_F(QuitTest, NothingWaitingClosesAtOnce)
{
    ASSERT_TRUE(runToEnd(h));
    ASSERT_TRUE(
        QTest::qWaitFor([] { return DCPDatabase::shared().countDeliveries() == 1; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([] { return UnsavedRuns::instance().pending() == 0; }, 10000));
    QTest::keyClick(h.window(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(windowShown());
    EXPECT_FALSE(isOpen(h.find(QStringLiteral("savingRunsDialog"))));
}

} // namespace

#endif
