// The Deliver tab's states for the smoke test and the screenshots: each wizard page (no drive, a
// listing that timed out, drives listed, ext2, exFAT with an over-long name), a run at its format
// step, a verified and a failed result, a run that failed before the verify, the dependency alert,
// the folder dialog, a tab shown while an earlier delivery still works, a drive that holds the
// source, an Eject at work, an Eject that left the drive mounted (in use; the password prompt
// dismissed), the question asked on quitting while a delivery works, a format refused because
// another drive took the chosen one's name, the source's check before the format, a run it
// refused, and a package that no longer matches its packing lists.
#include "DeliverFixture.h"

#if CORVELLA_SMOKE_DELIVER

#include "../deliver/HeldPrompt.h"
#include "SmokeHarness.h"
#include "SmokeScene.h"

#include "DeliverViewModel.h"
#include "ListingTimeout.h"

#include <QQuickItem>
#include <QTest>

#include <algorithm>

namespace {

using namespace deliverfixture;

void settlePage(SmokeHarness &h)
{
    QTest::qWait(450); // the page change's animation
    h.settle();
}

// Scrolled down to the result card's mounted drive and its buttons.
void scrollCardsToEnd(SmokeHarness &h)
{
    QQuickItem *scroller = h.findItem(QStringLiteral("cardScroller"));
    auto *flickable = scroller ? scroller->property("contentItem").value<QQuickItem *>() : nullptr;
    if (flickable)
        flickable->setProperty("contentY",
                               std::max<qreal>(0, flickable->property("contentHeight").toReal() -
                                                      flickable->height()));
    h.settle();
}

const SmokeSceneRegistration source("deliver-01-source", [](SmokeHarness &h) { h.selectTab(1); });

const SmokeSceneRegistration noDrive("deliver-02-no-drive", [](SmokeHarness &h) {
    h.selectTab(1);
    if (DeliverViewModel *vm = viewModel(h)) {
        vm->useSource(QUrl::fromLocalFile(packageFolder()));
        // A listing that finds no drive, whatever this machine has plugged in.
        (void)QTest::qWaitFor([vm] { return vm->listingsInProgress() == 0; }, 20000);
        DriveOperations operations = vm->driveOperations();
        operations.listExternalDisks = [] {
            return std::vector<DiskInfo>();
        };
        vm->setDriveOperations(operations);
        vm->refreshDisks();
        (void)QTest::qWaitFor([vm] { return vm->listingsInProgress() == 0; }, 5000);
    }
    settlePage(h);
});

// A listing whose lsblk did not answer: the page says why it shows no drive.
const SmokeSceneRegistration listingTimedOut("deliver-02-listing-timed-out", [](SmokeHarness &h) {
    h.selectTab(1);
    if (DeliverViewModel *vm = viewModel(h)) {
        vm->useSource(QUrl::fromLocalFile(packageFolder()));
        (void)QTest::qWaitFor([vm] { return vm->listingsInProgress() == 0; }, 20000);
        DriveOperations operations = vm->driveOperations();
        operations.listExternalDisks = []() -> std::vector<DiskInfo> {
            throw ListingTimeout("lsblk", ListingTimeout::limit());
        };
        vm->setDriveOperations(operations);
        vm->refreshDisks();
        (void)QTest::qWaitFor([vm] { return vm->listingsInProgress() == 0; }, 5000);
    }
    settlePage(h);
});

const SmokeSceneRegistration drives("deliver-03-drives",
                                    [](SmokeHarness &h) { chooseSourceAndDisk(h, false); });

const SmokeSceneRegistration formatExt2("deliver-04-format-ext2",
                                        [](SmokeHarness &h) { chooseSourceAndDisk(h); });

const SmokeSceneRegistration formatExFAT("deliver-05-format-exfat", [](SmokeHarness &h) {
    chooseSourceAndDisk(h);
    if (DeliverViewModel *vm = viewModel(h)) {
        vm->setSelectedFormatText(QStringLiteral("exFAT"));
        vm->setDriveLabel(QStringLiteral("MYGREATFILM-2"));
    }
    h.settle();
});

// The format step at work (its password prompt still up): the ticking caption, the sweeping bar.
const SmokeSceneRegistration running("deliver-06-running", [](SmokeHarness &h) {
    chooseSourceAndDisk(h);
    startHeldRun(h);
    QTest::qWait(600);
    h.settle();
});

const SmokeSceneRegistration verified("deliver-07-verified", [](SmokeHarness &h) {
    chooseSourceAndDisk(h);
    showResult(h, true);
    scrollCardsToEnd(h);
});

const SmokeSceneRegistration verifyFailed("deliver-08-verify-failed", [](SmokeHarness &h) {
    chooseSourceAndDisk(h);
    showResult(h, false);
});

// What a run that ended at its copy leaves: the wizard's last page, the red row on the left and
// its line above the page.
void showCopyFailed(DeliverViewModel &vm)
{
    vm.setStepState(DeliverStep::format, DeliverStepState::done());
    vm.setStepState(DeliverStep::sourceHash, DeliverStepState::done());
    const std::string failure =
        "Could not write /media/DCP-sdb/MyGreatFilm/reel1.mxf: No space left on device";
    vm.setStepState(DeliverStep::copy, DeliverStepState::failed(failure));
    vm.log(QStringLiteral("\u2717 Copy failed: ") + QString::fromStdString(failure),
           DeliverViewModel::LogColor::errorRed);
}

const SmokeSceneRegistration copyFailed("deliver-09-copy-failed", [](SmokeHarness &h) {
    chooseSourceAndDisk(h);
    if (DeliverViewModel *vm = viewModel(h))
        showCopyFailed(*vm);
    h.settle();
});

const SmokeSceneRegistration dependencies("deliver-10-dependency-alert", [](SmokeHarness &h) {
    h.selectTab(1);
    h.click(h.findItem(QStringLiteral("checkDependenciesButton")));
});

const SmokeSceneRegistration chooseFolder("deliver-11-choose-folder", [](SmokeHarness &h) {
    h.selectTab(1);
    h.click(h.findItem(QStringLiteral("chooseSourceButton")));
});

const SmokeSceneRegistration waiting("deliver-12-earlier-delivery-at-work", [](SmokeHarness &h) {
    chooseSourceAndDisk(h);
    startHeldRun(h);
    // Another visit to the tab while that run still works.
    h.selectTab(0);
    h.selectTab(1);
    if (DeliverViewModel *vm = viewModel(h))
        vm->useSource(QUrl::fromLocalFile(packageFolder()));
    listSampleDisks(h);
    if (DeliverViewModel *vm = viewModel(h))
        vm->selectDisk(1);
    settlePage(h);
});

// The second drive holds the package: it says so and cannot be chosen.
const SmokeSceneRegistration holdsSource("deliver-13-drive-holds-source", [](SmokeHarness &h) {
    chooseSourceAndDisk(h, false);
    listSampleDisks(h, {"sdc", "sdc1"});
});

// A run that failed at its copy and left the drive mounted; false without the tab's model.
bool showCopyFailedWithTheDriveMounted(SmokeHarness &h)
{
    chooseSourceAndDisk(h);
    DeliverViewModel *vm = viewModel(h);
    if (!vm)
        return false;
    showCopyFailed(*vm);
    vm->setMountPath(mountFolder().toStdString());
    return true;
}

// A run that failed at its copy left the drive mounted, and its Eject is still at work.
const SmokeSceneRegistration ejecting("deliver-14-eject-at-work", [](SmokeHarness &h) {
    if (!showCopyFailedWithTheDriveMounted(h))
        return;
    holdEject(h);
    h.settle();
    h.click(h.findItem(QStringLiteral("ejectDriveButton")));
    h.settle();
});

// Eject pressed and the drive stayed mounted: the line says why and the drive is still offered.
void ejectAndWait(SmokeHarness &h, const char *button)
{
    h.click(h.findItem(QString::fromLatin1(button)));
    (void)delivertest::waitForDeliveryEnd(5000);
    h.settle();
}

const SmokeSceneRegistration ejectInUse("deliver-15-eject-in-use", [](SmokeHarness &h) {
    chooseSourceAndDisk(h);
    showResult(h, true);
    failEject(
        h, Ext2Error::stillInUse("/media/DCP-sdb", "nautilus (process 2817), bash (process 3104)"));
    scrollCardsToEnd(h);
    ejectAndWait(h, "cardEjectButton");
    scrollCardsToEnd(h); // the line below the buttons
});

// A run that failed at its copy left the drive mounted; its Eject's password prompt was
// dismissed.
const SmokeSceneRegistration ejectRefused("deliver-16-eject-refused", [](SmokeHarness &h) {
    if (!showCopyFailedWithTheDriveMounted(h))
        return;
    failEject(h, Ext2Error::notEjected("/media/DCP-sdb", "Administrator privileges were denied."));
    h.settle();
    ejectAndWait(h, "ejectDriveButton");
});

#if CORVELLA_SMOKE_APP_WINDOW
// The window closed while a delivery works at its format: asked first.
const SmokeSceneRegistration quitQuestion("deliver-17-quit-question", [](SmokeHarness &h) {
    chooseSourceAndDisk(h);
    startHeldRun(h);
    if (h.window())
        h.window()->close();
    h.settle();
});
#endif

// Another drive of the same size took the chosen drive's name before Start: the format refused it
// and says so above the wizard's last page.
const SmokeSceneRegistration swapped("deliver-18-drive-swapped", [](SmokeHarness &h) {
    chooseSourceAndDisk(h);
    if (DeliverViewModel *vm = viewModel(h)) {
        const std::string failure =
            "Format failed: /dev/sdb is no longer the drive that was chosen; nothing was changed.";
        vm->setStepState(DeliverStep::format, DeliverStepState::failed(failure));
        vm->log(QStringLiteral("\u2717 Format failed: ") + QString::fromStdString(failure),
                DeliverViewModel::LogColor::errorRed);
    }
    h.settle();
});

// The source checked before the drive is touched: the format step at work with its caption.
const SmokeSceneRegistration checking("deliver-19-checking-source", [](SmokeHarness &h) {
    chooseSourceAndDisk(h);
    startHeldCheck(h);
    QTest::qWait(600);
    h.settle();
});

// A run refused before the format: the format row red, its line above the wizard's last page.
const SmokeSceneRegistration refused("deliver-20-refused-before-format", [](SmokeHarness &h) {
    chooseSourceAndDisk(h);
    DeliverViewModel *vm = viewModel(h);
    if (!vm)
        return;
    const std::string failure =
        "The package does not fit the drive: it needs 1.9 TB, and /dev/sdb holds 1.7 TB once "
        "formatted as ext2; nothing was changed.";
    vm->setStepState(DeliverStep::format, DeliverStepState::failed(failure));
    vm->log(QStringLiteral("\u2717 Format failed: ") + QString::fromStdString(failure),
            DeliverViewModel::LogColor::errorRed);
    h.settle();
});

// A package that no longer matches its packing lists, found by the source checksum.
const SmokeSceneRegistration packingList("deliver-21-packing-list-mismatch", [](SmokeHarness &h) {
    chooseSourceAndDisk(h);
    DeliverViewModel *vm = viewModel(h);
    if (!vm)
        return;
    vm->setStepState(DeliverStep::format, DeliverStepState::done());
    const std::string failure =
        "MyGreatFilm_Reel1_Picture.mxf does not match its packing list: expected 512.0 MB, got "
        "300.0 MB";
    vm->setStepState(DeliverStep::sourceHash, DeliverStepState::failed(failure));
    vm->log(QStringLiteral("\u2717 Source hash failed: ") + QString::fromStdString(failure),
            DeliverViewModel::LogColor::errorRed);
    vm->log(QStringLiteral("  MyGreatFilm_Reel2_Audio.mxf does not match its packing list: HASH "
                           "MISMATCH"),
            DeliverViewModel::LogColor::errorRed);
    vm->setMountPath(mountFolder().toStdString());
    h.settle();
});

} // namespace

#endif
