// The Deliver view model without a drive: choices, label suggestion, the texts the views show, the
// run's start and end rules, Cancel, leaving the tab, and the one-run guard. Runs that need a real
// device are in DeliveryOnLoopDeviceTest.cpp.
#include "DeliverTestSupport.h"
#include "StandInTools.h"

#include "DeliveryRun.h"
#include "DirectoryCopy.h"
#include "Ext2Manager.h"
#include "ToolPaths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <thread>

using corvella::MHLCompareResult;
using corvella::MHLEntry;
using Kind = DeliverStepState::Kind;
using Mismatch = MHLCompareResult::Mismatch;
using namespace delivertest;

namespace {

const DiskInfo &kDisk = kHeldDisk;

// The folder need not exist, and a trailing slash in the path stays in the URL, which the tests of
// source names make use of.
QUrl folderUrl(const QString &path)
{
    return QUrl::fromLocalFile(path);
}

void chooseDisk(DeliverViewModel &vm, const DiskInfo &disk)
{
    vm.setSelectedDisk(disk);
}

} // namespace

TEST(DeliverViewModel, StartsWithNothingChosenAndAllStepsPending)
{
    DeliverViewModel vm;
    EXPECT_TRUE(vm.sourceURL().isEmpty());
    EXPECT_FALSE(vm.hasSelectedDisk());
    // This is also the label used when a folder name yields no usable character.
    EXPECT_EQ(vm.driveLabel(), QStringLiteral("DCP"));
    EXPECT_EQ(vm.selectedFormatText(), QStringLiteral("ext2"));
    EXPECT_TRUE(vm.availableDisks().empty());
    ASSERT_EQ(vm.stepStates().size(), 7u);
    for (const DeliverStep step : DeliverStep::allCases())
        EXPECT_EQ(kindOf(vm, step), Kind::pending);
    EXPECT_EQ(DeliverViewModel::initialStepStates().size(), 7u);
    EXPECT_TRUE(vm.logLines().isEmpty());
    EXPECT_EQ(vm.currentProgress(), 0.0);
    // Nothing done out of 1 means no progress yet. A maximum of 0 is different: a running format
    // reports it because its length is not known.
    EXPECT_EQ(vm.currentProgressMax(), 1.0);
    EXPECT_EQ(vm.currentProgressLabel(), QString());
    EXPECT_FALSE(vm.isRunning());
    EXPECT_TRUE(vm.mountPoint().isEmpty());
    EXPECT_FALSE(vm.hasCompareResult());
    EXPECT_EQ(vm.wizardStep(), 0);
    EXPECT_EQ(vm.headerTitle(), QStringLiteral("Processing…"));
}

TEST(DeliverViewModel, SuggestsTheLabelFromTheFoldersTitle)
{
    struct Case
    {
        const char *folder;
        const char *format;
        const char *label;
    };
    // The title is the part before the first underscore. It is put in capitals, each space becomes
    // a hyphen, other punctuation is dropped, hyphens at the ends are trimmed, and the rest is cut
    // to 16 characters, or 11 for exFAT. "Feature Film 2024!" becomes FEATURE-FILM-2024, 17
    // characters, and loses its last digit. An empty result falls back to DCP.
    const Case cases[] = {
        {"MyGreatFilm_FTR-2-3D_F_EN-XX_US-13_51_2K_STU_20240101_FAC_SMPTE_OV", "ext2",
         "MYGREATFILM"},
        {"Feature Film 2024!_FTR", "ext2", "FEATURE-FILM-202"},
        {"a  b_x", "ext3", "A--B"},
        {"AVeryLongTitleOfTwentyOne_FTR", "ext2", "AVERYLONGTITLEOF"},
        {"AVeryLongTitleOfTwentyOne_FTR", "exFAT", "AVERYLONGTI"},
        {"ABCDEFGHIJKLMNO-PQ", "ext2", "ABCDEFGHIJKLMNO-"}, // cut after the trim
        {"_Leading_underscore", "ext2", "DCP"},
        {"!!! ?_x", "ext2", "DCP"},
        {"-dash-_x", "ext2", "DASH"},
        {"Straße_FTR", "ext2", "STRASSE"},
        {"Ünïcødé Fïlm", "ext2", "ÜNÏCØDÉ-FÏLM"},
        {"映画タイトル_FTR", "exFAT", "映画タイトル"},
        {"NoUnderscore", "ext2", "NOUNDERSCORE"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder);
        DeliverViewModel vm;
        // The format has to be set before the source, because the label is cut to the limit in
        // force when the source is set.
        vm.setSelectedFormatText(QString::fromUtf8(c.format));
        // The trailing slash checks that the folder's name is still found when the path ends in
        // one.
        vm.setSourceURL(
            folderUrl(QStringLiteral("/media/in/") + QString::fromUtf8(c.folder) + u'/'));
        EXPECT_EQ(vm.driveLabel(), QString::fromUtf8(c.label));
    }
}

TEST(DeliverViewModel, ANewSourceReplacesATypedLabelAndAFormatChangeDoesNot)
{
    DeliverViewModel vm;
    // The title has 20 characters, so the ext2 limit of 16 cuts it here. The later switch to exFAT
    // leaves these 16 in place and reports them as too many.
    vm.setSourceURL(folderUrl(QStringLiteral("/in/TwentyCharacterTitle_FTR")));
    EXPECT_EQ(vm.driveLabel(), QStringLiteral("TWENTYCHARACTERT"));
    vm.setSelectedFormatText(QStringLiteral("exFAT"));
    EXPECT_EQ(vm.driveLabel(), QStringLiteral("TWENTYCHARACTERT")); // not cut again
    EXPECT_EQ(vm.labelCounter(), QStringLiteral("16/11"));
    EXPECT_TRUE(vm.labelOverLimit());
    EXPECT_EQ(vm.labelSectionTitle(), QStringLiteral("VOLUME NAME"));

    vm.setDriveLabel(QStringLiteral("typed"));
    // Setting the source makes a new suggestion even when the folder is unchanged. The typed text
    // is lost, and this time the exFAT limit of 11 applies.
    vm.setSourceURL(vm.sourceURL()); // the same folder again
    EXPECT_EQ(vm.driveLabel(), QStringLiteral("TWENTYCHARA"));

    vm.setSelectedFormatText(QStringLiteral("EXFAT")); // not a raw value: ignored
    EXPECT_EQ(vm.selectedFormatText(), QStringLiteral("exFAT"));
    vm.setSelectedFormatText(QStringLiteral("ext2"));
    EXPECT_EQ(vm.labelSectionTitle(), QStringLiteral("VOLUME LABEL"));
}

TEST(DeliverViewModel, LabelCounterCountsCharactersAsTheUserSeesThem)
{
    DeliverViewModel vm;
    // The user sees six characters: C, a, f, é, a space and the emoji. QString::size() would give
    // 8, as the accent is a code unit of its own and the emoji takes two.
    vm.setDriveLabel(QStringLiteral("Cafe\u0301 \U0001F3AC")); // a combining accent, an emoji
    EXPECT_EQ(vm.labelCounter(), QStringLiteral("6/16"));
    vm.setSelectedFormatText(QStringLiteral("exFAT"));
    // A typed label is kept at full length and merely reported as too long; the cut applies to
    // suggestions.
    vm.setDriveLabel(QStringLiteral("TWELVE-CHARS"));
    EXPECT_EQ(vm.labelCounter(), QStringLiteral("12/11"));
    EXPECT_TRUE(vm.labelOverLimit());
    vm.setSelectedFormatText(QStringLiteral("ext2"));
    EXPECT_EQ(vm.labelCounter(), QStringLiteral("12/16"));
    EXPECT_FALSE(vm.labelOverLimit());
}

TEST(DeliverViewModel, ChoiceStepsAndWizardPageFollowTheChoices)
{
    DeliverViewModel vm;
    QSignalSpy pages(&vm, &DeliverViewModel::wizardStepChanged);
    // An empty URL must leave the source and the page as they are, so that closing the panel does
    // not undo an earlier choice.
    vm.useSource(QUrl()); // a cancelled panel
    EXPECT_TRUE(vm.sourceURL().isEmpty());
    EXPECT_EQ(vm.wizardStep(), 0);

    // useSource drops the trailing slash. Otherwise the same folder could be held under two
    // different URLs, and its last path part would be empty.
    vm.useSource(folderUrl(QStringLiteral("/in/Film_FTR/")));
    EXPECT_EQ(vm.sourceURL(), folderUrl(QStringLiteral("/in/Film_FTR")));
    EXPECT_EQ(vm.sourceName(), QStringLiteral("Film_FTR"));
    EXPECT_EQ(kindOf(vm, DeliverStep::sourcePick), Kind::done);
    EXPECT_EQ(kindOf(vm, DeliverStep::drivePick), Kind::pending);
    EXPECT_EQ(vm.wizardStep(), 1);

    chooseDisk(vm, kDisk);
    EXPECT_EQ(kindOf(vm, DeliverStep::drivePick), Kind::done);
    EXPECT_EQ(vm.wizardStep(), 2);
    EXPECT_EQ(vm.selectedDiskName(), QStringLiteral("loop9  (1.0 MB)"));
    // The two choices moved the page from 0 to 1 and from 1 to 2. Further signals are allowed, so
    // this is a lower bound.
    EXPECT_GE(pages.count(), 2);

    // Giving up the disk takes the wizard back to the drive page, while the source stays chosen.
    vm.setSelectedDisk(std::nullopt);
    EXPECT_EQ(kindOf(vm, DeliverStep::drivePick), Kind::pending);
    EXPECT_EQ(vm.wizardStep(), 1);
    EXPECT_EQ(vm.selectedDiskName(), QString());

    // The step titles follow the format.
    vm.setSelectedFormatText(QStringLiteral("exFAT"));
    // The position in both lists is the step's raw value; the short titles leave out the leading
    // number.
    EXPECT_EQ(vm.stepTitles().at(2), QStringLiteral("3. Format Drive as EXFAT"));
    EXPECT_EQ(vm.stepShortTitles().at(2), QStringLiteral("Format Drive as EXFAT"));
    EXPECT_EQ(vm.stepShortTitles().at(4), QStringLiteral("Copy DCP"));
}

TEST(DeliverViewModel, ADiskIsChosenFromTheListingAndAListingLeavesTheChoiceAlone)
{
    DeliverViewModel vm;
    // An index outside the list is ignored. This can happen when a click arrives for a list that
    // has since become shorter.
    vm.selectDisk(0); // nothing listed
    EXPECT_FALSE(vm.hasSelectedDisk());

    // The real listing, with no test disk named: nothing external on this machine is offered to
    // a test, and the chosen disk stays chosen although it is not listed.
    qunsetenv("CORVELLA_TEST_DISKS");
    chooseDisk(vm, kDisk);
    // The spy is made before the listing starts, so its signal cannot be missed. The result
    // arrives through the event loop, which wait() keeps running.
    QSignalSpy listed(&vm, &DeliverViewModel::availableDisksChanged);
    vm.refreshDisks();
    ASSERT_TRUE(listed.wait(20000));
    // rfind with start position 0 gives 0 exactly when the name begins with "loop".
    for (const DiskInfo &disk : vm.availableDisks())
        EXPECT_NE(disk.bsdName.rfind("loop", 0), 0u) << disk.bsdName;
    ASSERT_TRUE(vm.hasSelectedDisk());
    EXPECT_EQ(*vm.selectedDisk(), kDisk);
}

// The disk that holds the source is found anew for every source, off the GUI thread, and from
// then on can be neither chosen nor started on; a chosen disk that turns out to hold it is given
// up. Findings for a source chosen before are dropped.
TEST(DeliverViewModel, TheDiskThatHoldsTheSourceIsNeverChosen)
{
    // sdb1 and sdb2 are partitions of one drive and sdc is another drive, so the test can tell a
    // whole drive from a single partition.
    const std::vector<DiskInfo> listing = {{"sdb1", "FILMS", "/media/FILMS", 1 << 30},
                                           {"sdb2", "", "", 1 << 30},
                                           {"sdc", "", "", 1 << 30}};
    const QString onTheDrive = QStringLiteral("/media/FILMS/Film_FTR");
    const QString elsewhere = QStringLiteral("/home/me/Other_FTR");
    // While held, the look for the other source does not end.
    auto held = std::make_shared<std::atomic<bool>>(false);
    DriveOperations operations = DriveOperations::system();
    operations.listExternalDisks = [listing] {
        return listing;
    };
    // For the source on sdb1 the answer names the whole drive and both partitions: formatting sdb2
    // or sdb would touch the drive the source is read from. The flag is captured as a shared
    // pointer because this call runs on another thread and may outlast the test's own variables.
    operations.disksHoldingSource = [held](const std::filesystem::path &source) {
        if (source == "/media/FILMS/Film_FTR")
            return std::set<std::string>{"sdb", "sdb1", "sdb2"};
        while (held->load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return std::set<std::string>{};
    };
    // qWaitFor keeps the event loop running, which the results need in order to reach the model.
    // The counter covers the looks for the source's disks as well as the listings.
    const auto settled = [](DeliverViewModel &vm) {
        return QTest::qWaitFor([&vm] { return vm.listingsInProgress() == 0; }, 10000);
    };
    // Reads the marks in listing order: sdb1, sdb2, sdc.
    const auto marks = [](const DeliverViewModel &vm) {
        std::vector<bool> holding;
        for (const QVariant &disk : vm.availableDisksList())
            holding.push_back(disk.toMap().value(QStringLiteral("holdsSource")).toBool());
        return holding;
    };

    DeliverViewModel vm;
    vm.setDriveOperations(operations);
    vm.useSource(folderUrl(elsewhere));
    vm.refreshDisks();
    ASSERT_TRUE(settled(vm));
    EXPECT_EQ(marks(vm), (std::vector<bool>{false, false, false}));
    // Nothing holds this source, so the first partition can be chosen; the next source then has to
    // take the choice away again.
    vm.selectDisk(0);
    ASSERT_TRUE(vm.hasSelectedDisk());

    // A source on the chosen drive is handed over: the choice is given up, neither partition can
    // be chosen, and nothing starts on it even when it is chosen by other means.
    QSignalSpy listChanged(&vm, &DeliverViewModel::availableDisksChanged);
    vm.takeSource(folderUrl(onTheDrive));
    ASSERT_TRUE(settled(vm));
    EXPECT_GE(listChanged.count(), 1);
    EXPECT_FALSE(vm.hasSelectedDisk());
    EXPECT_EQ(vm.wizardStep(), 1);
    EXPECT_EQ(kindOf(vm, DeliverStep::drivePick), Kind::pending);
    EXPECT_EQ(marks(vm), (std::vector<bool>{true, true, false}));
    EXPECT_TRUE(vm.holdsSource(listing[1]));
    // Both partitions are refused, although the source lies on the first one alone.
    vm.selectDisk(0);
    vm.selectDisk(1);
    EXPECT_FALSE(vm.hasSelectedDisk());
    // setSelectedDisk takes the disk without the check that selectDisk makes, so startDelivery has
    // to refuse on its own. Without this second check the drive holding the source would be
    // formatted.
    vm.setSelectedDisk(listing[0]);
    vm.startDelivery();
    EXPECT_FALSE(vm.isRunning());
    EXPECT_TRUE(vm.logLines().isEmpty());
    // A disk on another drive can still be chosen, and choosing it replaces the refused one.
    vm.selectDisk(2);
    EXPECT_EQ(vm.selectedDisk()->bsdName, "sdc");

    // A fresh listing keeps the marks; another source lifts them.
    vm.refreshDisks();
    ASSERT_TRUE(settled(vm));
    EXPECT_EQ(marks(vm), (std::vector<bool>{true, true, false}));
    vm.useSource(folderUrl(elsewhere));
    ASSERT_TRUE(settled(vm));
    EXPECT_EQ(marks(vm), (std::vector<bool>{false, false, false}));

    // A look for a source chosen before ends after the look for the new one: it is dropped.
    held->store(true);
    // This look waits on the flag while the next one ends at once, so the answers arrive in the
    // opposite order to the questions.
    vm.useSource(folderUrl(elsewhere));
    vm.useSource(folderUrl(onTheDrive));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return marks(vm) == std::vector<bool>{true, true, false};
        },
        10000));
    // Now the older look ends with an empty set. If it were applied, the marks would be lifted and
    // the source's own drive could be chosen again.
    held->store(false);
    ASSERT_TRUE(settled(vm));
    EXPECT_EQ(marks(vm), (std::vector<bool>{true, true, false}));
}

TEST(DeliverViewModel, DiskMapsCarryTheCardTexts)
{
    // Without a volume name the device name serves as the title, and the detail line names the
    // device in either case, so two unnamed drives can be told apart.
    const QVariantMap unnamed = DeliverViewModel::diskMap({"sdb1", "", "", 1048576});
    EXPECT_EQ(unnamed.value("name").toString(), QStringLiteral("sdb1"));
    EXPECT_EQ(unnamed.value("detail").toString(), QStringLiteral("1.0 MB  ·  sdb1"));
    EXPECT_EQ(unnamed.value("displayName").toString(), QStringLiteral("sdb1  (1.0 MB)"));
    const QVariantMap named = DeliverViewModel::diskMap({"sdc", " ", "/media/x", 512});
    EXPECT_EQ(named.value("name").toString(), QStringLiteral(" ")); // a space is a name
    EXPECT_EQ(named.value("detail").toString(), QStringLiteral("512 B  ·  sdc"));
}

TEST(DeliverViewModel, HeaderTitleAndPercentage)
{
    DeliverViewModel vm;
    // The states are set directly, without a run: the title is worked out from the step that is
    // running, and from the comparison result once there is one.
    vm.setStepState(DeliverStep::format, DeliverStepState::running());
    EXPECT_EQ(vm.headerTitle(), QStringLiteral("Format Drive as EXT2"));
    vm.setStepState(DeliverStep::format, DeliverStepState::done());
    EXPECT_EQ(vm.headerTitle(), QStringLiteral("Processing…")); // mounting: no step runs
    vm.setStepState(DeliverStep::copy, DeliverStepState::running());
    EXPECT_EQ(vm.headerTitle(), QStringLiteral("Copy DCP"));
    vm.setStepState(DeliverStep::copy, DeliverStepState::done());
    // One missing file and no matching one: the run is complete, yet the comparison has failed,
    // and the title and the summary say so separately.
    vm.setCompareResult(MHLCompareResult{{Mismatch::missing("a")}, 0});
    EXPECT_EQ(vm.headerTitle(), QStringLiteral("Delivery Complete"));
    EXPECT_FALSE(vm.compareMatched());
    EXPECT_EQ(vm.compareSummary(), QStringLiteral("✗ 1 mismatch found (0 files OK)."));
    EXPECT_EQ(vm.wizardStep(), -1); // a result hides the wizard

    struct Case
    {
        double value;
        double maximum;
        int percent;
    };
    // The percentage is cut, not rounded (2 of 3 gives 66), and held at 100 when the value passes
    // the maximum. A maximum below 1 counts as 1, so 0.5 of 0.5 gives 50 and 0 of 0 gives 0
    // instead of a division by zero.
    for (const Case c : {Case{5, 10, 50}, Case{10.4, 10, 100}, Case{2, 3, 66}, Case{0.5, 0.5, 50},
                         Case{0, 0, 0}}) {
        vm.setProgress(c.value, c.maximum);
        EXPECT_EQ(vm.progressPercent(), c.percent) << c.value << "/" << c.maximum;
    }
}

TEST(DeliverViewModel, CopyAndHashProgressReachTheProgressFields)
{
    DeliverViewModel vm;
    vm.applyMHLProgress(QStringLiteral("sub/reel.mxf"), 2, 5);
    EXPECT_EQ(vm.currentProgress(), 2.0);
    EXPECT_EQ(vm.currentProgressMax(), 5.0);
    EXPECT_EQ(vm.currentProgressLabel(), QStringLiteral("sub/reel.mxf"));
    // An empty list has a total of 0, which is raised to 1 here; passed on as 0 it would read as
    // work of unknown length.
    vm.applyMHLProgress(QStringLiteral("x"), 0, 0);
    EXPECT_EQ(vm.currentProgressMax(), 1.0);

    // Within the first second of the copy the caption is the item alone.
    QElapsedTimer justStarted;
    justStarted.start();
    // The two sizes are 4 MB of 100 MB, passed on in bytes as doubles. The timer has only just
    // started, so no rate can be given yet, and the caption equals the one for 0.1 s.
    vm.applyCopyProgress(QStringLiteral("reel1.mxf"), 4 << 20, 100 << 20, justStarted);
    EXPECT_EQ(vm.currentProgress(), double(4 << 20));
    EXPECT_EQ(vm.currentProgressMax(), double(100 << 20));
    EXPECT_EQ(vm.currentProgressLabel(), QStringLiteral("reel1.mxf"));
    EXPECT_EQ(vm.currentProgressLabel().toStdString(),
              DirectoryCopy::progressCaption("reel1.mxf", 4 << 20, 100 << 20, 0.1));
}

TEST(DeliverViewModel, DependencyAlertMessage)
{
    const QString missing =
        QStringLiteral("ext2/ext3: ✗ Missing — see Tools → Check Dependencies…");
    EXPECT_EQ(DeliverViewModel::dependencyAlertMessage({true, true, true}, true),
              QStringLiteral("ext2/ext3: ✓ Ready\nexFAT:    ✓ Ready (exfatprogs)"));
    // Each row lacks a different one of the three parts. ext2/ext3 is ready when all three are
    // present, and the message does not say which one is missing.
    for (const Ext2DepsStatus status :
         {Ext2DepsStatus{false, true, true}, Ext2DepsStatus{true, false, true},
          Ext2DepsStatus{true, true, false}})
        EXPECT_EQ(DeliverViewModel::dependencyAlertMessage(status, true),
                  missing + QStringLiteral("\nexFAT:    ✓ Ready (exfatprogs)"));
    EXPECT_EQ(DeliverViewModel::dependencyAlertMessage({true, true, true}, false),
              QStringLiteral("ext2/ext3: ✓ Ready\nexFAT:    ✗ Missing — install exfatprogs"));

    // Asked afresh of the tools each time: none of them under an empty root.
    QTemporaryDir emptyRoot;
    DeliverViewModel vm;
    DriveOperations operations = DriveOperations::system();
    // The path is copied into the lambda as a std::string, so the check does not refer back to the
    // QTemporaryDir.
    operations.checkDependencies = [root = emptyRoot.path().toStdString()] {
        return Ext2Manager::checkDependencies(ToolPaths::platform().withRoot(root));
    };
    vm.setDriveOperations(operations);
    // Just the ext2/ext3 part is compared, because the exFAT check is still the system's own and
    // its answer depends on the machine.
    EXPECT_TRUE(vm.dependencyStatusMessage().startsWith(missing));
}

TEST(DeliverViewModel, StartWithMissingToolsStartsNothing)
{
    QTemporaryDir emptyRoot;
    DeliverViewModel vm;
    DriveOperations operations = DriveOperations::system();
    // Both tool checks are replaced, so tools installed on this machine cannot let the start
    // through.
    operations.checkDependencies = [root = emptyRoot.path().toStdString()] {
        return Ext2Manager::checkDependencies(ToolPaths::platform().withRoot(root));
    };
    operations.exFATToolsPresent = [] {
        return false;
    };
    vm.setDriveOperations(operations);
    // Source and disk are both chosen, which leaves the missing tools as the reason for the
    // refusal.
    vm.setSourceURL(folderUrl(emptyRoot.path()));
    chooseDisk(vm, kDisk);
    for (const char *format : {"ext2", "ext3", "exFAT"}) {
        vm.setSelectedFormatText(QString::fromLatin1(format));
        EXPECT_FALSE(vm.startIfToolsReady()) << format;
        EXPECT_FALSE(vm.isRunning());
        EXPECT_TRUE(vm.logLines().isEmpty());
    }
    EXPECT_EQ(vm.exFATNote(),
              QStringLiteral("✗ exFAT needs exfatprogs (mkfs.exfat) — not installed."));
    EXPECT_FALSE(vm.exFATReady());
}

TEST(DeliverViewModel, StartNeedsASourceAndADisk)
{
    DeliverViewModel vm;
    // This line is a marker: a start that got as far as resetting the model would have removed it.
    vm.log(QStringLiteral("kept"), DeliverViewModel::LogColor::textPrimary);
    vm.startDelivery();
    vm.setSourceURL(folderUrl(QStringLiteral("/in/Film")));
    vm.startDelivery(); // still no disk: no reset, no line
    EXPECT_FALSE(vm.isRunning());
    EXPECT_EQ(logTexts(vm), QStringList{QStringLiteral("kept")});
    // A run puts the choice steps back to pending, so a step still done is further evidence that
    // none began.
    EXPECT_EQ(kindOf(vm, DeliverStep::sourcePick), Kind::done);
    // The guard is shared by all models in the process. A refused start that kept it would block
    // each later delivery and eject.
    EXPECT_FALSE(DeliveryRunGuard::instance().isBusy());
}

// Listings whose lsblk does not answer (as many as the delivery has workers) hold no
// delivery back: a run works through its steps while they hang; each then ends at its time limit
// and the page says why it shows no drive.
TEST(DeliverViewModel, AListingThatDoesNotAnswerSaysSoAndHoldsNoDeliveryBack)
{
    const StandInTools tools(std::chrono::seconds(2));
    tools.addHanging("lsblk");
    QTemporaryDir source;
    QFile reel(source.filePath(QStringLiteral("reel1.mxf"))); // a source the format is asked for
    ASSERT_TRUE(reel.open(QIODevice::WriteOnly));
    reel.close();
    DeliverViewModel lister;
    lister.setSourceURL(folderUrl(source.path()));
    // Each call starts a listing that hangs until its time limit of 2 s. If listings and
    // deliveries shared their workers, these four would take them all.
    for (int i = 0; i < 4; ++i)
        lister.refreshDisks();

    DeliverViewModel vm;
    DriveOperations operations = DriveOperations::system();
    // The format fails at once, which makes the run short and keeps it away from any real device.
    operations.format = [](const DiskInfo &, DriveFormat, const std::string &,
                           const std::filesystem::path &) -> DiskInfo {
        throw Ext2Error::formatFailed("stand-in");
    };
    vm.setDriveOperations(operations);
    vm.setSourceURL(folderUrl(source.path()));
    chooseDisk(vm, kDisk);
    vm.startDelivery();
    ASSERT_TRUE(vm.isRunning());
    // The wait of 1.5 s is shorter than the 2 s limit of the listings, so a run that had to queue
    // behind one of them could not end in time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vm.isRunning(); }, 1500))
        << "the delivery waited behind the listings";
    // The listings must still be hanging at this point; otherwise the wait above would have proved
    // nothing.
    EXPECT_GT(lister.listingsInProgress(), 0);
    // The first prefix belongs to the log line and the second to the error's own description.
    EXPECT_EQ(logTexts(vm).last(), QStringLiteral("✗ Format failed: Format failed: stand-in"));

    ASSERT_TRUE(QTest::qWaitFor([&] { return lister.listingsInProgress() == 0; }, 30000));
    EXPECT_TRUE(lister.availableDisks().empty());
    EXPECT_EQ(lister.listingProblem(),
              QStringLiteral("The drives could not be listed: lsblk did not answer within 2 s (a "
                             "drive may not be responding)."));
    // The model turns idle before the run has wholly ended. Waiting here keeps the shared guard
    // from holding back the next test's start.
    ASSERT_TRUE(waitForDeliveryEnd());
}

TEST(DeliverViewModel, RefusedPromptFailsTheFormatAndBringsTheWizardBack)
{
    QTemporaryDir source;
    HeldPrompt prompt;
    DeliverViewModel vm;
    prepareHeld(vm, prompt, source);
    // The label is typed after prepareHeld, because setting the source there replaces the label
    // with a suggestion.
    vm.setDriveLabel(QStringLiteral("MY DRIVE"));

    vm.startDelivery();
    EXPECT_TRUE(vm.isRunning());
    // The page is -1 while a run is shown, as it is when a result is shown.
    EXPECT_EQ(vm.wizardStep(), -1);
    ASSERT_TRUE(prompt.waitUntilShown());
    EXPECT_EQ(kindOf(vm, DeliverStep::format), Kind::running);
    // The choice steps show pending during a run.
    EXPECT_EQ(kindOf(vm, DeliverStep::sourcePick), Kind::pending);
    // A format gives no measure of its progress, so the maximum is 0 and the caption counts the
    // seconds instead.
    EXPECT_EQ(vm.currentProgressMax(), 0.0);
    // The number in between depends on timing, so just the two ends of the caption are compared.
    EXPECT_TRUE(vm.currentProgressLabel().startsWith(QStringLiteral("Formatting drive… ")));
    EXPECT_TRUE(vm.currentProgressLabel().endsWith(QStringLiteral("s elapsed")));
    EXPECT_EQ(vm.headerTitle(), QStringLiteral("Format Drive as EXT2"));

    prompt.answer(HeldPrompt::refuse);
    ASSERT_TRUE(waitForDeliveryEnd());
    EXPECT_FALSE(vm.isRunning());
    // The whole log is compared: a refused prompt must end the run, with no line from a later
    // step.
    EXPECT_EQ(
        logTexts(vm),
        (QStringList{QStringLiteral("Formatting /dev/loop9 as ext2 (label: MY DRIVE)…"),
                     QStringLiteral("✗ Format failed: Administrator privileges were denied.")}));
    EXPECT_EQ(vm.logLines().at(1).color, DeliverViewModel::LogColor::errorRed);
    EXPECT_EQ(vm.stepState(DeliverStep::format).failureText(),
              "Administrator privileges were denied.");
    for (const DeliverStep step :
         {DeliverStep::sourceHash, DeliverStep::copy, DeliverStep::destHash, DeliverStep::verify})
        EXPECT_EQ(kindOf(vm, step), Kind::pending);
    EXPECT_EQ(vm.currentProgressLabel(), QString());
    EXPECT_FALSE(vm.hasCompareResult());
    EXPECT_EQ(vm.wizardStep(), 2); // every choice kept
    // Hidden files are listed too, so anything the failed run had left in the source folder would
    // show up here.
    EXPECT_EQ(QDir(source.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("reel1.mxf")});
}

// A source that cannot be delivered never reaches the format: its prompt is not even shown.
TEST(DeliverViewModel, ASourceThatHoldsNoFileIsRefusedBeforeTheFormatIsAsked)
{
    QTemporaryDir source;
    // The format would be called on the run's own thread, hence the atomic, and the shared pointer
    // keeps the flag alive for that thread.
    auto asked = std::make_shared<std::atomic<bool>>(false);
    DeliverViewModel vm;
    DriveOperations operations = DriveOperations::system();
    operations.format = [asked](const DiskInfo &, DriveFormat, const std::string &,
                                const std::filesystem::path &) -> DiskInfo {
        asked->store(true);
        throw Ext2Error::privilegesDenied();
    };
    vm.setDriveOperations(operations);
    vm.setSourceURL(folderUrl(source.path()));
    chooseDisk(vm, kDisk);

    vm.startDelivery();
    // The check of the source is counted as part of the format step, so its failure appears there
    // and the later steps stay pending.
    EXPECT_EQ(kindOf(vm, DeliverStep::format), Kind::running);
    EXPECT_EQ(vm.currentProgressLabel(), QStringLiteral("Checking the source…"));
    EXPECT_EQ(vm.currentProgressMax(), 0.0);
    ASSERT_TRUE(waitForDeliveryEnd());
    EXPECT_FALSE(asked->load());
    const QString failure = QStringLiteral("The source cannot be delivered: ") + source.path() +
                            QStringLiteral(" holds no file; nothing was changed.");
    EXPECT_EQ(logTexts(vm), QStringList{QStringLiteral("✗ Format failed: ") + failure});
    EXPECT_EQ(vm.failureLine(), QStringLiteral("✗ Format failed: ") + failure);
    EXPECT_EQ(vm.stepState(DeliverStep::format).failureText(), failure.toStdString());
    EXPECT_EQ(kindOf(vm, DeliverStep::sourceHash), Kind::pending);
    EXPECT_EQ(vm.wizardStep(), 2);
    // Refusing the source must not write into it either.
    EXPECT_TRUE(QDir(source.path()).isEmpty());
}

TEST(DeliverViewModel, CancelMarksTheModelIdleAndTheRunGoesOnHoldingStartBack)
{
    QTemporaryDir source;
    HeldPrompt prompt;
    DeliverViewModel vm;
    prepareHeld(vm, prompt, source);
    vm.startDelivery();
    ASSERT_TRUE(prompt.waitUntilShown());

    // The single log line is the "Formatting" line of the first start. A second run would have
    // cleared the log or added to it.
    vm.startDelivery(); // a second Start of the same tab
    EXPECT_EQ(vm.logLines().size(), 1);

    // Cancel changes the model at once but cannot stop the format that is waiting at its prompt.
    // The model is therefore idle while the guard is still held.
    vm.cancel();
    EXPECT_FALSE(vm.isRunning());
    EXPECT_EQ(vm.wizardStep(), 2);
    EXPECT_EQ(logTexts(vm).last(), QStringLiteral("⚠ Cancelled by user."));
    EXPECT_EQ(vm.logLines().last().color, DeliverViewModel::LogColor::warningAmber);
    EXPECT_TRUE(vm.deliveryBusy());
    EXPECT_TRUE(vm.deliveryAtWork());

    // Start again while the cancelled run still works: held back, nothing reset.
    const int lines = vm.logCount();
    // A start let through here could format the drive while the cancelled run is still working on
    // it.
    vm.startDelivery();
    EXPECT_FALSE(vm.isRunning());
    EXPECT_EQ(vm.logCount(), lines);

    // A tab shown meanwhile learns that a delivery is at work and cannot start one.
    {
        DeliverViewModel fresh;
        EXPECT_TRUE(fresh.deliveryAtWork());
        // The second model gets a source and a disk as well, so nothing but the busy guard can
        // hold its start back.
        prepareHeld(fresh, prompt, source);
        fresh.startDelivery();
        EXPECT_FALSE(fresh.isRunning());
        EXPECT_TRUE(fresh.logLines().isEmpty());
    }

    // The cancelled run still ends on its model.
    QSignalSpy busy(&vm, &DeliverViewModel::deliveryBusyChanged);
    // Answering the prompt lets the cancelled run go on to its failure. Its line follows the
    // "Cancelled" line, and the format step changes to failed although the model was idle.
    prompt.answer(HeldPrompt::refuse);
    ASSERT_TRUE(waitForDeliveryEnd());
    EXPECT_EQ(logTexts(vm).last(),
              QStringLiteral("✗ Format failed: Administrator privileges were denied."));
    EXPECT_EQ(kindOf(vm, DeliverStep::format), Kind::failed);
    EXPECT_FALSE(vm.deliveryBusy());
    // The end of the run has to be signalled; otherwise the Start button would stay disabled
    // although the guard is free.
    EXPECT_GE(busy.count(), 1);
}

TEST(DeliverViewModel, LeavingTheTabMidRunLetsTheRunEndWithoutItsModel)
{
    QTemporaryDir source;
    HeldPrompt prompt;
    // The model is held by pointer so that the test can destroy it in the middle of the run.
    auto vm = std::make_unique<DeliverViewModel>();
    prepareHeld(*vm, prompt, source);
    vm->startDelivery();
    ASSERT_TRUE(prompt.waitUntilShown());
    // This destroys the model, as leaving the tab does. The run still waits at its prompt, so it
    // must not use the model from here on.
    vm.reset();
    // The guard belongs to the run and not to the model, so destroying the model does not open the
    // way for a second run.
    EXPECT_TRUE(DeliveryRunGuard::instance().isBusy());

    prompt.answer(HeldPrompt::refuse);
    ASSERT_TRUE(waitForDeliveryEnd());
    // The guard was released without the model's help: a new model finds nothing at work.
    DeliverViewModel next;
    EXPECT_FALSE(next.deliveryBusy());
}

TEST(DeliverViewModel, EjectWaitsForADeliveryAtWork)
{
    QTemporaryDir source;
    HeldPrompt prompt;
    DeliverViewModel vm;
    prepareHeld(vm, prompt, source);
    vm.setMountPath(source.path().toStdString()); // an earlier run's drive
    vm.startDelivery();
    ASSERT_TRUE(prompt.waitUntilShown());
    // After the cancel this model is no longer running, so what holds the eject back is the guard
    // and not the model's own state.
    vm.cancel();
    vm.ejectDrive();
    // The mount point is kept, so the drive can still be ejected once the delivery has ended.
    EXPECT_EQ(vm.mountPoint(), folderUrl(source.path()));
    EXPECT_EQ(DeliveryRunGuard::instance().holder(), DeliveryRunGuard::Holder::delivery);
    prompt.answer(HeldPrompt::refuse);
    ASSERT_TRUE(waitForDeliveryEnd());
}

// While an Eject works Start waits, and the model says that an eject (not a delivery) is at work.
TEST(DeliverViewModel, AnEjectAtWorkHoldsStartBackAndSaysSo)
{
    QTemporaryDir source;
    auto released = std::make_shared<std::atomic<bool>>(false);
    // A failed ASSERT returns from the test at once. Without this destructor the unmount below
    // would then loop for ever on its thread. The flag is released after the model is destroyed,
    // since locals go in reverse order.
    struct Release // also when the test fails early
    {
        std::shared_ptr<std::atomic<bool>> flag;
        ~Release() { flag->store(true); }
    } release{released};
    DriveOperations operations = DriveOperations::system();
    operations.unmount = [released](const std::string &) {
        while (!released->load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    DeliverViewModel vm;
    vm.setDriveOperations(operations);
    vm.setSourceURL(folderUrl(source.path()));
    chooseDisk(vm, kDisk);
    vm.setMountPath(source.path().toStdString());
    EXPECT_FALSE(vm.ejectAtWork());

    QSignalSpy busy(&vm, &DeliverViewModel::deliveryBusyChanged);
    vm.ejectDrive();
    EXPECT_TRUE(vm.ejectAtWork());
    EXPECT_FALSE(vm.deliveryAtWork());
    EXPECT_TRUE(vm.deliveryBusy());
    // One signal for the start of the eject; the count of 2 at the end adds exactly one for its
    // end.
    EXPECT_EQ(busy.count(), 1);
    {
        DeliverViewModel fresh; // a tab shown meanwhile learns it too
        EXPECT_TRUE(fresh.ejectAtWork());
    }
    // Source and disk are chosen, so the eject alone holds this start back. Otherwise the drive
    // could be formatted while it is being unmounted.
    vm.startDelivery();
    EXPECT_FALSE(vm.isRunning());
    EXPECT_TRUE(vm.logLines().isEmpty());

    released->store(true);
    ASSERT_TRUE(waitForDeliveryEnd());
    EXPECT_FALSE(vm.ejectAtWork());
    // The mount point is given up once the unmount has returned without an error.
    EXPECT_TRUE(vm.mountPoint().isEmpty());
    EXPECT_EQ(busy.count(), 2);
}

TEST(DeliverViewModel, TheLastLineSaysWhetherTheDriveIsStillMounted)
{
    // A folder that is not a mount of its own: an unmount left it behind.
    QTemporaryDir leftBehind;
    DeliverViewModel vm;
    // The folder exists, so a check for existence alone would report a mounted drive. What counts
    // is whether a file system is mounted there.
    vm.setMountPath(leftBehind.path().toStdString());
    vm.finishRun();
    EXPECT_EQ(logTexts(vm).last(),
              QStringLiteral("⚠ Drive mount point disappeared at ") + leftBehind.path() +
                  QStringLiteral(". The drive may have been ejected or FUSE exited."));
    // The mount point is cleared along with the warning, so no later eject or reveal works on a
    // plain folder.
    EXPECT_TRUE(vm.mountPoint().isEmpty());

    vm.setMountPath("/proc"); // a file system of its own
    vm.finishRun();
    EXPECT_EQ(logTexts(vm).last(),
              QStringLiteral("✓ Drive still mounted at /proc — ready to eject."));
    EXPECT_EQ(vm.logLines().last().color, DeliverViewModel::LogColor::successGreen);
    EXPECT_EQ(vm.mountName(), QStringLiteral("proc"));

    const int lines = vm.logCount();
    // A path that no longer exists is treated like the folder left behind: one line, and the mount
    // point is cleared.
    vm.setMountPath(leftBehind.path().toStdString() + "/gone");
    vm.finishRun();
    EXPECT_EQ(vm.logCount(), lines + 1);
    EXPECT_TRUE(vm.mountPoint().isEmpty());
    vm.finishRun(); // no mount: no line
    EXPECT_EQ(vm.logCount(), lines + 1);
}

TEST(DeliverViewModel, RevealOpensTheMountFolder)
{
    DeliverViewModel vm;
    QList<QUrl> opened;
    // The opener is replaced, so the test records the URL instead of starting the desktop's file
    // manager.
    vm.setUrlOpener([&opened](const QUrl &url) { opened.append(url); });
    // Without a mount point nothing is opened; an empty URL must not reach the opener.
    vm.revealDrive();
    EXPECT_TRUE(opened.isEmpty());
    // The path is passed on without a check, so it need not exist on this machine.
    vm.setMountPath("/media/DCP-sdb");
    vm.revealDrive();
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/media/DCP-sdb"))});
}

TEST(DeliveryRun, MismatchLinesAndTheListsLeftOut)
{
    // Each tag is padded to the same width of 11 characters, indent included, so the paths line up
    // below one another in the log.
    EXPECT_EQ(DeliveryRun::mismatchLine(Mismatch::missing("a/b.mxf")),
              QStringLiteral("  MISSING: a/b.mxf"));
    EXPECT_EQ(DeliveryRun::mismatchLine(Mismatch::extra("x")), QStringLiteral("  EXTRA:   x"));
    // The two hash values are left out of the line; a size mismatch, in contrast, shows both
    // sizes.
    EXPECT_EQ(DeliveryRun::mismatchLine(Mismatch::hashDiffer("r.mxf", "aa", "bb")),
              QStringLiteral("  HASH ≠:  r.mxf"));
    EXPECT_EQ(DeliveryRun::mismatchLine(Mismatch::sizeDiffer("r.mxf", 2048, 10)),
              QStringLiteral("  SIZE ≠:  r.mxf  src=2.0 KB dst=10 B"));
    // An extra file is a warning, while a file whose size differs is an error, as the delivered
    // copy is then not the source.
    EXPECT_EQ(DeliveryRun::mismatchColor(Mismatch::extra("x")),
              DeliverViewModel::LogColor::warningAmber);
    EXPECT_EQ(DeliveryRun::mismatchColor(Mismatch::sizeDiffer("x", 1, 2)),
              DeliverViewModel::LogColor::errorRed);

    // Only the two lists a run writes; any other hash list is compared.
    const auto entry = [](const char *path) {
        return MHLEntry{path, 1, "", ""};
    };
    std::vector<MHLEntry> kept;
    // The match is on the whole relative path with its exact case. Of the six entries the two at
    // the top level go; the same names in a subfolder and "Source.mhl" stay, so a list that came
    // with the source is still verified.
    for (const MHLEntry &e : DeliveryRun::withoutRunLists(
             {entry("source.mhl"), entry("destination.mhl"), entry("other.mhl"),
              entry("sub/source.mhl"), entry("sub/destination.mhl"), entry("Source.mhl")}))
        kept.push_back(e);
    std::vector<std::string> paths;
    for (const MHLEntry &e : kept)
        paths.push_back(e.relativePath);
    // The remaining entries keep their order.
    EXPECT_EQ(paths, (std::vector<std::string>{"other.mhl", "sub/source.mhl", "sub/destination.mhl",
                                               "Source.mhl"}));
}
