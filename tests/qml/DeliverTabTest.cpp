// The Deliver tab in the real window: the wizard's pages and the left column follow the model,
// the dependency alert, Start with tools missing, the label field, Cancel and a delivery still at
// work, a drive that holds the source, an Eject at work, an Eject that left the drive mounted, the
// result card and its buttons, and a folder handed over while the tab is shown.
#include "DeliverFixture.h"

#if CORVELLA_SMOKE_DELIVER

#include "../QStringPrinting.h"
#include "../deliver/HeldPrompt.h"
#include "SmokeHarness.h"

#include "AppState.h"
#include "DeliverViewModel.h"
#include "Ext2Manager.h"
#include "ToolPaths.h"

#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {

using namespace deliverfixture;
using delivertest::HeldPrompt;

// Each test gets its own window, opened on the Deliver tab, and drives it from both sides: clicks
// through the harness, direct calls on the model. The drive operations are swapped one at a time,
// so a test decides whether a format or an unmount waits, fails or succeeds. Work that a test
// leaves waiting is let go in TearDown.
class DeliverTabTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Drops what was logged before this test, so the messages compared in TearDown come from
        // this window alone.
        SmokeHarness::takeMessages();
        ASSERT_TRUE(h.load()) << SmokeHarness::takeMessages().join(u'\n').toStdString();
        h.selectTab(1);
        // The pointer is good for this visit to the tab only; after a tab change the model has to
        // be asked for again.
        vm = viewModel(h);
        ASSERT_NE(vm, nullptr);
    }
    void TearDown() override
    {
        // Any message logged while the test ran fails it, even when every other expectation held.
        EXPECT_EQ(SmokeHarness::takeMessages(), QStringList());
        // Both kinds of held work are released before the wait below; a format or an unmount still
        // held would use up the whole ten seconds and reach into the next test.
        prompt.answer(HeldPrompt::refuse);
        m_ejectReleased->store(true);
        (void)delivertest::waitForDeliveryEnd(10000);
    }

    QQuickItem *item(const char *name) { return h.findItem(QString::fromLatin1(name)); }
    // False for an item that does not exist as well as for a hidden one. A hidden ancestor counts
    // too, as isVisible() gives the effective visibility.
    bool shown(const char *name)
    {
        QQuickItem *found = item(name);
        return found && found->isVisible();
    }
    // The item must exist: the pointer is used unchecked, so a name that may be absent goes
    // through shown() first.
    QString text(const char *name) { return item(name)->property("text").toString(); }
    // Which row carries the chevron (-1 for none).
    int activeRow()
    {
        // The rows are named stepRow-0 to stepRow-6, counted from zero while their titles count
        // from one: stepRow-2 reads "3. Format Drive as EXT2". The first active row wins.
        for (int i = 0; i < 7; ++i) {
            QQuickItem *row = item(qPrintable(QStringLiteral("stepRow-%1").arg(i)));
            if (row && row->property("isActive").toBool())
                return i;
        }
        return -1;
    }
    // The wizard page shown now, by its name ("" while the progress panel shows).
    QString page()
    {
        // The page is read from the dashboard's property instead of searched for by name, so a
        // page on its way out during the animation is not taken for the current one.
        QObject *dashboard = h.find(QStringLiteral("deliveryDashboard"));
        auto *current =
            dashboard ? dashboard->property("wizardPage").value<QQuickItem *>() : nullptr;
        return current ? current->objectName() : QString();
    }
    void scrollToEnd(const char *scrollView)
    {
        QQuickItem *scroller = item(scrollView);
        auto *flickable =
            scroller ? scroller->property("contentItem").value<QQuickItem *>() : nullptr;
        ASSERT_NE(flickable, nullptr);
        // The furthest contentY is the content's height less the visible height: 900 in a view of
        // 600 gives 300. Content of 400 would give -200, which is raised to 0 on the next line.
        const qreal end = flickable->property("contentHeight").toReal() - flickable->height();
        flickable->setProperty("contentY", std::max<qreal>(0, end));
        h.settle();
    }
    void settlePage()
    {
        // Gives the page change's animation time to finish, with events still handled, so clicks
        // and visibility checks meet the new page.
        QTest::qWait(450);
        h.settle();
    }
    // Tools looked for under an empty root: none of them is there.
    void withoutTools()
    {
        // The operations are copied, one is replaced and the set is handed back, so replacements
        // made earlier for other operations stay in place.
        DriveOperations operations = vm->driveOperations();
        // The path is captured as a string of its own, so the check does not reach back into the
        // fixture when the model calls it.
        operations.checkDependencies = [root = m_emptyRoot.path().toStdString()] {
            return Ext2Manager::checkDependencies(ToolPaths::platform().withRoot(root));
        };
        vm->setDriveOperations(operations);
    }
    // Start then gets as far as a format that does nothing to a drive and waits until
    // prompt.answer() is called.
    void holdFormat()
    {
        DriveOperations operations = vm->driveOperations();
        operations.format = prompt.wrap();
        vm->setDriveOperations(operations);
    }
    // An unmount that waits until the test lets it end.
    void holdEject()
    {
        // Lowered before the operation is installed, so an Eject pressed right afterwards cannot
        // slip through on the earlier value.
        m_ejectReleased->store(false);
        DriveOperations operations = vm->driveOperations();
        // The lambda holds a share of the flag, so the flag outlives the fixture if the unmount is
        // still polling. Returning without an exception counts as a successful unmount.
        operations.unmount = [released = m_ejectReleased](const std::string &) {
            while (!released->load())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        };
        vm->setDriveOperations(operations);
    }
    // The drive cards of the wizard's second page, in list order.
    QList<QQuickItem *> driveCards()
    {
        QList<QQuickItem *> cards;
        // A std::function because the lambda calls itself: the cards may sit at any depth below
        // the list.
        const std::function<void(QQuickItem *)> collect = [&](QQuickItem *parent) {
            for (QQuickItem *child : parent->childItems()) {
                if (child->objectName() == QStringLiteral("drivePickCard"))
                    cards.append(child);
                collect(child);
            }
        };
        if (QQuickItem *list = item("diskList"))
            collect(list);
        // childItems() promises no order from top to bottom, so the cards are sorted by position.
        // y() is relative to the parent, which makes the order meaningful for cards under the same
        // parent.
        std::sort(cards.begin(), cards.end(),
                  [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
        return cards;
    }
    // Depth first, nullptr when nothing matches. Every drive card has children of the same names,
    // so a search of the whole window could not tell whose line it found.
    static QQuickItem *childNamed(QQuickItem *parent, const QString &name)
    {
        for (QQuickItem *child : parent->childItems()) {
            if (child->objectName() == name)
                return child;
            if (QQuickItem *found = childNamed(child, name))
                return found;
        }
        return nullptr;
    }

    // Declared first and so destroyed last, after the prompt and the temporary folder.
    SmokeHarness h;
    DeliverViewModel *vm = nullptr;
    HeldPrompt prompt;
    QTemporaryDir m_emptyRoot;
    // Starts out released, so only a test that calls holdEject() makes an unmount wait.
    std::shared_ptr<std::atomic<bool>> m_ejectReleased = std::make_shared<std::atomic<bool>>(true);
};

TEST_F(DeliverTabTest, WizardPagesAndTheChevronFollowTheChoices)
{
    EXPECT_EQ(page(), QStringLiteral("wizardSourceStep"));
    EXPECT_EQ(activeRow(), 0);
    // The wizard counts its three pages, while the left column has seven rows; the chevron's rows
    // 0, 1 and 2 belong to those pages.
    EXPECT_EQ(text("stepIndicatorText"), QStringLiteral("STEP 1 OF 3"));

    vm->useSource(QUrl::fromLocalFile(packageFolder()));
    settlePage();
    EXPECT_EQ(page(), QStringLiteral("wizardDriveStep"));
    EXPECT_EQ(activeRow(), 1);
    // Replaces this machine's drives before any card is read, so the names and sizes below are
    // fixed.
    listSampleDisks(h);
    ASSERT_TRUE(shown("drivePickCard"));
    EXPECT_FALSE(shown("noDisks"));
    EXPECT_EQ(text("driveName"), QStringLiteral("sdb"));
    EXPECT_EQ(text("driveDetail"), QStringLiteral("1.8 TB  ·  sdb"));

    h.click(item("drivePickCard"));
    settlePage();
    EXPECT_EQ(page(), QStringLiteral("wizardConfigStep"));
    EXPECT_EQ(activeRow(), 2);
    EXPECT_EQ(text("diskBanner"), QStringLiteral("sdb  (1.8 TB)"));
    EXPECT_EQ(item("stepRow-2")->property("title").toString(),
              QStringLiteral("3. Format Drive as EXT2"));

    h.click(item("formatPill-exFAT"));
    EXPECT_EQ(vm->selectedFormatText(), QStringLiteral("exFAT"));
    EXPECT_EQ(item("stepRow-2")->property("title").toString(),
              QStringLiteral("3. Format Drive as EXFAT"));
    EXPECT_TRUE(shown("exFATNote"));
    EXPECT_EQ(text("labelSectionTitle"), QStringLiteral("VOLUME NAME"));
    // Going back to an ext format has to take the exFAT note away again.
    h.click(item("formatPill-ext3"));
    EXPECT_FALSE(shown("exFATNote"));
}

TEST_F(DeliverTabTest, TheLabelFieldAndTheModelStayInStep)
{
    chooseSourceAndDisk(h);
    QQuickItem *field = item("labelField");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("MYGREATFILM"));

    h.click(field);
    // Moves the cursor behind the existing label, so the typed characters are appended wherever
    // the click landed.
    QTest::keyClick(static_cast<QWindow *>(h.window()), Qt::Key_End);
    for (const QChar c : QStringLiteral(" 2024!"))
        QTest::keyClick(static_cast<QWindow *>(h.window()), c.toLatin1());
    h.settle();
    EXPECT_EQ(vm->driveLabel(), QStringLiteral("MYGREATFILM 2024!")); // as typed
    // "MYGREATFILM" has 11 characters and " 2024!" adds 6, so the counter shows 17 of 16. The
    // field neither cuts the text nor drops the "!".
    EXPECT_EQ(text("labelCounter"), QStringLiteral("17/16"));

    // The other direction: a label set on the model must still reach the field after someone has
    // typed into it.
    vm->setDriveLabel(QStringLiteral("OTHER"));
    h.settle();
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("OTHER"));
}

TEST_F(DeliverTabTest, CheckDependenciesShowsTheAlertAndStartWithToolsMissingStartsNothing)
{
    withoutTools();
    h.click(item("checkDependenciesButton"));
    QObject *alert = h.find(QStringLiteral("dependencyAlert"));
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->property("visible").toBool());
    EXPECT_TRUE(
        text("dependencyAlertMessage")
            .startsWith(QStringLiteral("ext2/ext3: ✗ Missing — see Tools → Check Dependencies…\n"
                                       "exFAT:    ")));
    h.click(item("dependencyAlertOK"));
    QTest::qWait(300);
    EXPECT_FALSE(alert->property("visible").toBool());

    chooseSourceAndDisk(h);
    // Put in again after the choice of source and drive, so Start meets missing tools whatever
    // operations that call left in the model.
    withoutTools();
    // Should Start go ahead after all, it would stop at the held prompt and not reach a real
    // format.
    holdFormat();
    h.click(item("startDeliveryButton"));
    EXPECT_TRUE(alert->property("visible").toBool());
    EXPECT_FALSE(vm->isRunning());
    h.click(item("dependencyAlertOK"));
    QTest::qWait(300);

    // The wizard's own button opens the same alert.
    h.click(item("wizardCheckDepsButton"));
    EXPECT_TRUE(alert->property("visible").toBool());
    h.click(item("dependencyAlertOK"));
    QTest::qWait(300);

    // exFAT needs exfatprogs only, which the installed system has.
    if (!vm->exFATReady())
        GTEST_SKIP() << "exfatprogs is not installed here";
    h.click(item("formatPill-exFAT"));
    // The tools needed depend on the chosen format: this run starts although the ext2 tools are
    // still reported missing. It waits at the held prompt until TearDown refuses it.
    h.click(item("startDeliveryButton"));
    EXPECT_TRUE(vm->isRunning());
    EXPECT_FALSE(alert->property("visible").toBool());
}

TEST_F(DeliverTabTest, CancelLeavesTheRunWorkingAndHoldsStartBackUntilItEnds)
{
    chooseSourceAndDisk(h);
    holdFormat();
    h.click(item("startDeliveryButton"));
    // Without this wait the checks could run before the format step is really at work.
    ASSERT_TRUE(prompt.waitUntilShown());
    h.settle();
    EXPECT_EQ(page(), QString());
    EXPECT_TRUE(shown("progressPanel"));
    // No row has the chevron during a run, as there is no choice left to make; the running row
    // shows its state instead.
    EXPECT_EQ(activeRow(), -1);
    EXPECT_EQ(item("stepRow-2")->property("stepState").toString(), QStringLiteral("running"));
    EXPECT_EQ(text("headerTitle"), QStringLiteral("Format Drive as EXT2"));
    EXPECT_FALSE(shown("progressPercent")); // formatting measures nothing
    EXPECT_TRUE(shown("cancelButton"));
    EXPECT_FALSE(shown("revealDriveButton"));
    EXPECT_TRUE(shown("stepCard-2"));
    // Cards appear as their steps are reached: the format's is there, the next step's not yet.
    EXPECT_FALSE(shown("stepCard-3"));

    h.click(item("cancelButton"));
    settlePage();
    // Cancel gives the wizard back at once but does not stop the format. The model no longer
    // counts as running while the work goes on, so Start has to stay disabled or two runs could
    // use the same drive.
    EXPECT_FALSE(vm->isRunning());
    EXPECT_EQ(page(), QStringLiteral("wizardConfigStep"));
    EXPECT_TRUE(shown("deliveryAtWorkNotice"));
    EXPECT_FALSE(item("startDeliveryButton")->isEnabled());

    prompt.answer(HeldPrompt::refuse);
    ASSERT_TRUE(delivertest::waitForDeliveryEnd());
    h.settle();
    EXPECT_FALSE(shown("deliveryAtWorkNotice"));
    EXPECT_TRUE(item("startDeliveryButton")->isEnabled());
    // The cancelled run still reports its end to the model, so its row turns red even though the
    // progress panel is gone.
    EXPECT_EQ(item("stepRow-2")->property("stepState").toString(), QStringLiteral("failed"));
}

TEST_F(DeliverTabTest, ARunThatStopsBeforeItsVerifySaysWhyOnTheWizard)
{
    chooseSourceAndDisk(h);
    EXPECT_FALSE(shown("runFailureNotice"));
    holdFormat();
    h.click(item("startDeliveryButton"));
    // The answer is given only once the format is waiting for it, so the refusal takes the path of
    // a dismissed prompt.
    ASSERT_TRUE(prompt.waitUntilShown());
    prompt.answer(HeldPrompt::refuse); // the password prompt dismissed
    ASSERT_TRUE(delivertest::waitForDeliveryEnd());
    settlePage();

    ASSERT_EQ(page(), QStringLiteral("wizardConfigStep"));
    EXPECT_EQ(item("stepRow-2")->property("stepState").toString(), QStringLiteral("failed"));
    ASSERT_TRUE(shown("runFailureNotice"));
    EXPECT_EQ(text("runFailureNotice"),
              QStringLiteral("✗ Format failed: Administrator privileges were denied."));
    EXPECT_FALSE(shown("deliveryAtWorkNotice"));
}

TEST_F(DeliverTabTest, ADriveThatHoldsTheSourceSaysSoAndCannotBeChosen)
{
    vm->useSource(QUrl::fromLocalFile(packageFolder()));
    settlePage();
    // Names the second sample drive and a partition on it as holding the source; sdb stays free to
    // choose.
    listSampleDisks(h, {"sdc", "sdc1"});
    const QList<QQuickItem *> cards = driveCards();
    ASSERT_EQ(cards.size(), 2);
    QQuickItem *offered = cards[0], *holding = cards[1];
    EXPECT_TRUE(offered->isEnabled());
    // The line exists on every card and is merely hidden here, so visibility is what is compared.
    EXPECT_FALSE(childNamed(offered, QStringLiteral("driveHoldsSource"))->isVisible());
    EXPECT_FALSE(holding->isEnabled());
    QQuickItem *line = childNamed(holding, QStringLiteral("driveHoldsSource"));
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->property("text").toString(), QStringLiteral("Holds the source package"));

    // The click on the disabled card must change neither the selection nor the page, and the free
    // drive can still be chosen afterwards.
    h.click(holding);
    settlePage();
    EXPECT_FALSE(vm->hasSelectedDisk());
    ASSERT_EQ(page(), QStringLiteral("wizardDriveStep"));
    h.click(offered);
    settlePage();
    EXPECT_EQ(page(), QStringLiteral("wizardConfigStep"));
}

TEST_F(DeliverTabTest, AnEjectAtWorkSaysWhyStartWaits)
{
    chooseSourceAndDisk(h);
    vm->setMountPath(mountFolder().toStdString()); // a run that failed left the drive mounted
    holdEject();
    h.settle();
    ASSERT_TRUE(shown("ejectDriveButton"));
    EXPECT_FALSE(shown("ejectAtWorkNotice"));
    // A drive left mounted does not hold Start back; only the Eject at work does.
    EXPECT_TRUE(item("startDeliveryButton")->isEnabled());

    h.click(item("ejectDriveButton"));
    EXPECT_TRUE(shown("ejectAtWorkNotice"));
    EXPECT_EQ(text("ejectAtWorkNotice"),
              QStringLiteral("⚠ The drive is being ejected. Start is available once it is done."));
    // The two notices exclude each other here: an Eject is not reported as an earlier delivery.
    EXPECT_FALSE(shown("deliveryAtWorkNotice"));
    EXPECT_FALSE(item("startDeliveryButton")->isEnabled());
    EXPECT_FALSE(item("ejectDriveButton")->isEnabled());

    m_ejectReleased->store(true);
    // The wait covers an Eject as well as a run.
    ASSERT_TRUE(delivertest::waitForDeliveryEnd());
    h.settle();
    EXPECT_FALSE(shown("ejectAtWorkNotice"));
    EXPECT_TRUE(item("startDeliveryButton")->isEnabled());
    EXPECT_FALSE(shown("ejectDriveButton"));
}

TEST_F(DeliverTabTest, ResultCardAndTheDrivesButtons)
{
    chooseSourceAndDisk(h);
    showResult(h, true);
    QList<QUrl> opened;
    // Records the address instead of opening a file manager on the machine that runs the test.
    vm->setUrlOpener([&opened](const QUrl &url) { opened.append(url); });
    EXPECT_EQ(text("headerTitle"), QStringLiteral("Delivery Complete"));
    EXPECT_EQ(text("resultTitle"), QStringLiteral("All Files Verified"));
    EXPECT_EQ(text("resultSummary"),
              QStringLiteral("✓ 12 files verified — source and destination match."));
    EXPECT_TRUE(shown("mountedSection"));
    EXPECT_EQ(text("mountedDriveName"), QStringLiteral("MYGREATFILM"));
    ASSERT_TRUE(shown("revealDriveButton"));
    EXPECT_EQ(text("revealDriveButton"), DeliverViewModel::revealDriveText());
    EXPECT_TRUE(shown("ejectDriveButton"));

    scrollToEnd("cardScroller"); // the buttons are below the cards
    h.click(item("cardRevealButton"));
    // Asserted, not expected, because front() on an empty list is undefined.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.front(), vm->mountPoint());

    // The folder is no mount: the unmount fails, and the drive is forgotten all the same.
    h.click(item("cardEjectButton"));
    // The Eject works in the background, so its end is waited for and not read right after the
    // click.
    ASSERT_TRUE(QTest::qWaitFor([this] { return vm->mountPoint().isEmpty(); }, 10000));
    h.settle();
    EXPECT_FALSE(shown("mountedSection"));
    EXPECT_FALSE(shown("revealDriveButton"));
    EXPECT_FALSE(shown("ejectDriveButton"));
    EXPECT_TRUE(shown("resultCard")); // the result stays until the tab is left
}

// An Eject that leaves the drive mounted keeps the drive and its buttons, and says why: on the
// result card beside its Eject while the card shows the drive, else in the left column.
TEST_F(DeliverTabTest, AnEjectThatDidNotHappenKeepsTheDriveAndSaysWhy)
{
    chooseSourceAndDisk(h);
    showResult(h, true);
    const std::string mount = mountFolder().toStdString();
    failEject(h, Ext2Error::stillInUse(mount, "bash (process 4242)"));
    const QString inUse = mountFolder() + QStringLiteral(" is still in use; it was not ejected. "
                                                         "Still using it: bash (process 4242).");
    scrollToEnd("cardScroller");
    h.click(item("cardEjectButton"));
    ASSERT_TRUE(delivertest::waitForDeliveryEnd());
    h.settle();
    // The failed Eject leaves three things behind: the reason, the mount point and the buttons to
    // try again.
    EXPECT_EQ(vm->ejectProblem(), inUse);
    EXPECT_EQ(vm->mountPoint(), QUrl::fromLocalFile(mountFolder()));
    EXPECT_TRUE(shown("mountedSection"));
    EXPECT_TRUE(shown("cardEjectButton"));
    EXPECT_TRUE(shown("ejectDriveButton"));
    ASSERT_TRUE(shown("cardEjectProblem"));
    EXPECT_EQ(text("cardEjectProblem"), inUse);
    EXPECT_FALSE(shown("ejectProblem")); // said once, where the drive is shown

    // Without the card's drive (a verify with mismatches), the left column says it.
    vm->setCompareResult(corvella::MHLCompareResult{
        {corvella::MHLCompareResult::Mismatch::missing("reel.mxf")}, 11});
    // One missing file beside 11 good ones makes the result a failed verify. The card drops its
    // drive, but the reason is kept in the model and moves to the left column.
    h.settle();
    EXPECT_FALSE(shown("mountedSection"));
    ASSERT_TRUE(shown("ejectProblem"));
    EXPECT_EQ(text("ejectProblem"), inUse);

    // The prompt dismissed at the left column's Eject: the new reason replaces the old one.
    failEject(h, Ext2Error::notEjected(mount, "Administrator privileges were denied."));
    h.click(item("ejectDriveButton"));
    ASSERT_TRUE(delivertest::waitForDeliveryEnd());
    h.settle();
    EXPECT_EQ(text("ejectProblem"), mountFolder() + QStringLiteral(" was not ejected: "
                                                                   "Administrator privileges "
                                                                   "were denied."));
    EXPECT_TRUE(shown("ejectDriveButton"));

    // An Eject that works takes the drive and the line away.
    DriveOperations operations = vm->driveOperations();
    // An unmount that returns without throwing is a success, so the model forgets the drive and
    // clears the reason.
    operations.unmount = [](const std::string &) {
    };
    vm->setDriveOperations(operations);
    h.click(item("ejectDriveButton"));
    ASSERT_TRUE(delivertest::waitForDeliveryEnd());
    h.settle();
    EXPECT_TRUE(vm->ejectProblem().isEmpty());
    EXPECT_FALSE(shown("ejectDriveButton"));
    EXPECT_FALSE(shown("ejectProblem"));
}

// The left column's Eject, with the result card scrolled out of view as it is in a window of the
// smallest size: the card's line that says why the drive is still there comes into view.
TEST_F(DeliverTabTest, AnEjectThatDidNotHappenFromTheLeftColumnBringsItsReasonIntoView)
{
    chooseSourceAndDisk(h);
    showResult(h, true);
    failEject(h, Ext2Error::stillInUse(mountFolder().toStdString(), "bash (process 4242)"));
    QQuickItem *scroller = item("cardScroller");
    ASSERT_NE(scroller, nullptr);
    auto *flickable = scroller->property("contentItem").value<QQuickItem *>();
    ASSERT_NE(flickable, nullptr);
    // Starts at the top of the cards, away from the mounted drive and its buttons at the end, so
    // the line is seen only if the Eject scrolls to it.
    flickable->setProperty("contentY", 0);
    h.settle();
    h.click(item("ejectDriveButton"));
    ASSERT_TRUE(delivertest::waitForDeliveryEnd());
    h.settle();
    QTest::qWait(100); // the scroll is made once the line is laid out
    h.settle();
    QQuickItem *line = item("cardEjectProblem");
    ASSERT_TRUE(line && line->isVisible());
    // In the scroller's own coordinates the visible part runs from 0 to its height. A line from
    // 520 to 560 in a scroller of 600 passes; one from 580 to 620 is cut off and fails.
    const QRectF inView = line->mapRectToItem(scroller, line->boundingRect());
    EXPECT_GE(inView.top(), 0);
    EXPECT_LE(inView.bottom(), scroller->height());
}

TEST_F(DeliverTabTest, AFailedVerifyShowsNoDrive)
{
    chooseSourceAndDisk(h);
    showResult(h, false);
    EXPECT_EQ(text("resultTitle"), QStringLiteral("Verification Failed"));
    // The 2 mismatches and 10 good files add up to the same 12 files as in the matched result.
    EXPECT_EQ(text("resultSummary"), QStringLiteral("✗ 2 mismatches found (10 files OK)."));
    EXPECT_FALSE(shown("mountedSection"));
    EXPECT_TRUE(shown("revealDriveButton")); // the left column still offers the mounted drive
    // Card 6 is the last of the seven steps, the verify, and repeats the summary of the result
    // card.
    QQuickItem *card = item("stepCard-6");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->property("stepState").toString(), QStringLiteral("failed"));
    EXPECT_EQ(card->property("statusText").toString(),
              QStringLiteral("✗ 2 mismatches found (10 files OK)."));
}

TEST_F(DeliverTabTest, AFolderHandedOverWhileTheTabIsShownBecomesTheSource)
{
    h.state().setPendingDeliverURL(QUrl::fromLocalFile(packageFolder()));
    h.settle();
    EXPECT_EQ(vm->sourceURL(), QUrl::fromLocalFile(packageFolder()));
    // The label comes from the package folder's name, just as when the source is chosen in the
    // wizard.
    EXPECT_EQ(vm->driveLabel(), QStringLiteral("MYGREATFILM"));
    EXPECT_EQ(item("stepRow-0")->property("stepState").toString(), QStringLiteral("done"));
    // The handed-over folder is used up once taken, so a later visit to the tab does not choose it
    // again.
    EXPECT_TRUE(h.state().pendingDeliverURL().isEmpty());
}

TEST_F(DeliverTabTest, EveryVisitGetsAFreshModel)
{
    vm->useSource(QUrl::fromLocalFile(packageFolder()));
    h.selectTab(0);
    h.selectTab(1);
    // Asked for anew because vm still points to the model of the first visit.
    DeliverViewModel *next = viewModel(h);
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(next->sourceURL().isEmpty());
    // "DCP" is the label of a model that has no source yet; the earlier visit's "MYGREATFILM" must
    // not carry over.
    EXPECT_EQ(next->driveLabel(), QStringLiteral("DCP"));
}

} // namespace

#endif
