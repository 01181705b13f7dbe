#include "DeliverFixture.h"

#if CORVELLA_SMOKE_DELIVER

#include "../deliver/HeldPrompt.h"
#include "SmokeHarness.h"

#include "DeliverViewModel.h"
#include "DeliveryRunGuard.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

using corvella::MHLCompareResult;
using Color = DeliverViewModel::LogColor;

namespace deliverfixture {

namespace {

// One folder for the whole process, created at first use and deleted at exit, so the package and
// mount paths stay the same between calls.
QTemporaryDir &scratch()
{
    static QTemporaryDir folder;
    return folder;
}

} // namespace

// Null when there is no current page, or when its "vm" property is absent or holds another type,
// as on another tab.
DeliverViewModel *viewModel(SmokeHarness &h)
{
    QQuickItem *page = h.currentPage();
    return page ? qobject_cast<DeliverViewModel *>(page->property("vm").value<QObject *>())
                : nullptr;
}

QString packageFolder()
{
    const QString folder = scratch().filePath(
        QStringLiteral("MyGreatFilm_FTR-2_F_EN-XX_51_2K_STU_20240101_FAC_SMPTE_OV"));
    QDir().mkpath(folder);
    // A reel, so that a run's check of the source lets it reach the format.
    QFile reel(QDir(folder).filePath(QStringLiteral("MyGreatFilm_Reel1_Picture.mxf")));
    // Written only once, so later calls leave the reel's content and time alone.
    if (!reel.exists() && reel.open(QIODevice::WriteOnly))
        reel.write("picture");
    return folder;
}

QString mountFolder()
{
    const QString folder = scratch().filePath(QStringLiteral("DCP-sdb"));
    QDir().mkpath(folder);
    return folder;
}

// Static, so the returned reference stays valid. The first disk has neither label nor mount path,
// the second has both.
const std::vector<DiskInfo> &sampleDisks()
{
    static const std::vector<DiskInfo> disks = {
        {"sdb", "", "", 2000398934016},
        {"sdc1", "CINEMA 4", "/media/user/CINEMA 4", 1000204886016},
    };
    return disks;
}

void listSampleDisks(SmokeHarness &h, const std::set<std::string> &holdingSource)
{
    DeliverViewModel *vm = viewModel(h);
    if (!vm)
        return;
    // The listings the tab started itself end first: the last one to end wins.
    (void)QTest::qWaitFor([vm] { return vm->listingsInProgress() == 0; }, 20000);
    DriveOperations operations = vm->driveOperations();
    operations.listExternalDisks = [] {
        return sampleDisks();
    };
    // The set is captured by value because the view model keeps the function after this call has
    // returned.
    operations.disksHoldingSource = [holdingSource](const std::filesystem::path &) {
        return holdingSource;
    };
    vm->setDriveOperations(operations);
    // Must follow setDriveOperations(), or the listing would still come from the previous
    // operations.
    vm->refreshDisks();
    (void)QTest::qWaitFor([vm] { return vm->listingsInProgress() == 0; }, 5000);
    h.settle();
}

// The source is set before the disks are listed, and a disk can be selected only once the list is
// there. Index 0 is the first disk listed.
void chooseSourceAndDisk(SmokeHarness &h, bool chooseDisk)
{
    h.selectTab(1);
    DeliverViewModel *vm = viewModel(h);
    if (!vm)
        return;
    vm->useSource(QUrl::fromLocalFile(packageFolder()));
    h.settle();
    listSampleDisks(h);
    if (chooseDisk)
        vm->selectDisk(0);
    // Let the wizard's page change finish.
    QTest::qWait(450);
    h.settle();
}

// Starts a delivery and leaves it waiting at the format prompt. The prompt has to be in place
// before startDelivery(), since the run would otherwise reach the earlier format operation.
void startHeldRun(SmokeHarness &h)
{
    DeliverViewModel *vm = viewModel(h);
    if (!vm)
        return;
    delivertest::HeldPrompt prompt;
    DriveOperations operations = vm->driveOperations();
    operations.format = prompt.wrap();
    vm->setDriveOperations(operations);
    vm->startDelivery();
    (void)prompt.waitUntilShown();
    // Refusing the prompt is what frees the run; only then can the wait for its end succeed.
    h.atTeardown([prompt]() mutable {
        prompt.answer(delivertest::HeldPrompt::refuse);
        (void)delivertest::waitForDeliveryEnd(10000);
    });
    h.settle();
}

// Starts a delivery and holds it in the drive space check, one stage before the prompt that
// startHeldRun() holds.
void startHeldCheck(SmokeHarness &h)
{
    DeliverViewModel *vm = viewModel(h);
    if (!vm)
        return;
    // Both flags are shared, because the operation and the teardown step use them after this
    // function has returned.
    auto released = std::make_shared<std::atomic<bool>>(false);
    auto asked = std::make_shared<std::atomic<bool>>(false);
    DriveOperations operations = vm->driveOperations();
    operations.driveSpace = [released, asked](const DiskInfo &, DriveFormat) -> DriveSpace {
        // Tells the waiting scene that the check has really been entered, so the window is settled
        // only with the run held there.
        asked->store(true);
        while (!released->load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Ends the check without a space figure once the scene is over.
        throw std::runtime_error("the window went");
    };
    // Should the run still get as far as formatting, it is refused there, and no drive is written.
    operations.format = [](const DiskInfo &, DriveFormat, const std::string &,
                           const std::filesystem::path &) -> DiskInfo {
        throw Ext2Error::privilegesDenied();
    };
    vm->setDriveOperations(operations);
    vm->startDelivery();
    (void)QTest::qWaitFor([asked] { return asked->load(); }, 10000);
    h.atTeardown([released] {
        released->store(true);
        (void)delivertest::waitForDeliveryEnd(10000);
    });
    h.settle();
}

// Only prepares the hold: the caller starts the eject afterwards. Once released, unmount returns
// normally, as a successful one does.
void holdEject(SmokeHarness &h)
{
    DeliverViewModel *vm = viewModel(h);
    if (!vm)
        return;
    auto released = std::make_shared<std::atomic<bool>>(false);
    DriveOperations operations = vm->driveOperations();
    operations.unmount = [released](const std::string &) {
        while (!released->load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    vm->setDriveOperations(operations);
    h.atTeardown([released] {
        released->store(true);
        (void)delivertest::waitForDeliveryEnd(10000);
    });
}

// The error is captured by value, so it outlives the caller's object and can be thrown again at
// each attempt.
void failEject(SmokeHarness &h, const Ext2Error &why)
{
    DeliverViewModel *vm = viewModel(h);
    if (!vm)
        return;
    DriveOperations operations = vm->driveOperations();
    operations.unmount = [why](const std::string &) {
        throw why;
    };
    vm->setDriveOperations(operations);
}

// Sets the view model's log, steps, progress and result directly; no delivery runs.
void showResult(SmokeHarness &h, bool matched)
{
    DeliverViewModel *vm = viewModel(h);
    if (!vm)
        return;
    const QString mount = mountFolder();
    vm->log(QStringLiteral("Formatting /dev/sdb as ext2 (label: MYGREATFILM)…"),
            Color::textPrimary);
    vm->log(QStringLiteral("✓ Drive formatted as ext2."), Color::successGreen);
    for (const DeliverStep step :
         {DeliverStep::format, DeliverStep::sourceHash, DeliverStep::copy, DeliverStep::destHash})
        vm->setStepState(step, DeliverStepState::done());
    vm->setMountPath(mount.toStdString());
    MHLCompareResult result;
    // The figures add up to the 12 files of the progress below: 12 verified, or 10 verified with
    // one differing hash and one missing file.
    result.verified = matched ? 12 : 10;
    if (!matched) {
        result.mismatches = {
            MHLCompareResult::Mismatch::hashDiffer("MyGreatFilm_Reel1_Picture.mxf", "a", "b"),
            MHLCompareResult::Mismatch::missing("MyGreatFilm_Reel2_Audio.mxf")};
    }
    vm->setProgress(12, 12);
    vm->setCompareResult(result);
    // Verify is the one step whose state depends on the outcome; a failure carries the result's
    // own summary.
    vm->setStepState(DeliverStep::verify, matched ? DeliverStepState::done()
                                                  : DeliverStepState::failed(result.summary()));
    QTest::qWait(500); // the cards' arrival
    h.settle();
}

} // namespace deliverfixture

#endif
