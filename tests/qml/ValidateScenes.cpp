// The Validate tab's states for the smoke test and the screenshots: empty, folder chosen, running,
// passed, failed, a folder dragged over it, and a run whose log row could not be written (on the
// tab, and in the window's alert once the tab was left).
#include "ValidateFixture.h"

#if CORVELLA_SMOKE_VALIDATE

#include "../HeldLock.h"
#include "DCPDatabase.h"
#include "SmokeHarness.h"
#include "SmokeScene.h"
#include "UnsavedRuns.h"
#include "ValidateViewModel.h"

#include <QFile>
#include <QQuickItem>
#include <QTest>
#include <QUrl>

#include <memory>

namespace {

using namespace validatefixture;

void chooseFolder(SmokeHarness &h, const QString &folder)
{
    h.selectTab(0);
    if (ValidateViewModel *vm = viewModel(h)) {
        vm->useFolder(QUrl::fromLocalFile(folder));
        vm->setCinema(QStringLiteral("Odeon Leicester Square"));
        vm->setScreen(QStringLiteral("5"));
        vm->setDriveLabel(QStringLiteral("DRV-0421"));
    }
    h.settle();
}

const SmokeSceneRegistration empty("validate-1-empty", [](SmokeHarness &h) { h.selectTab(0); });

const SmokeSceneRegistration folder("validate-2-folder",
                                    [](SmokeHarness &h) { chooseFolder(h, validPackage()); });

const SmokeSceneRegistration running("validate-3-running", [](SmokeHarness &h) {
    chooseFolder(h, validPackage());
    ValidateViewModel *vm = viewModel(h);
    if (!vm)
        return;
    // Stays held until the window goes and takes the tab with it.
    HeldRun held;
    held.install(*vm);
    h.click(h.findItem(QStringLiteral("validateButton")));
    held.waitUntilHeld();
    h.settle();
});

const SmokeSceneRegistration passed("validate-4-pass", [](SmokeHarness &h) {
    chooseFolder(h, validPackage());
    runToEnd(h);
});

const SmokeSceneRegistration failed("validate-5-fail", [](SmokeHarness &h) {
    chooseFolder(h, brokenPackage());
    runToEnd(h);
});

const SmokeSceneRegistration dragging("validate-6-drag-over", [](SmokeHarness &h) {
    h.selectTab(0);
    if (QQuickItem *page = h.currentPage())
        page->setProperty("isDraggingOver", true);
    h.settle();
});

const SmokeSceneRegistration choosing("validate-7-choose-folder", [](SmokeHarness &h) {
    h.selectTab(0);
    h.click(h.findItem(QStringLiteral("chooseFolderButton")));
});

// Another program holds the log's lock until the scene ends; rows give up after a short wait.
void lockTheLog(SmokeHarness &h)
{
    using corvella::DCPDatabase;
    const QString file = useTemporaryLog();
    DCPDatabase::shared().setBusyTimeout(std::chrono::milliseconds(200));
    auto lock = std::make_shared<HeldLock>(QFile::encodeName(file).toStdString());
    h.atTeardown([lock] {
        lock->release();
        DCPDatabase::shared().setBusyTimeout(DCPDatabase::kDefaultBusyTimeout);
        UnsavedRuns::instance().clear();
    });
}

const SmokeSceneRegistration notSaved("validate-8-not-saved", [](SmokeHarness &h) {
    chooseFolder(h, validPackage());
    lockTheLog(h);
    runToEnd(h);
    if (ValidateViewModel *vm = viewModel(h))
        static_cast<void>(QTest::qWaitFor([vm] { return !vm->logNotice().isEmpty(); }, 10000));
    h.settle();
});

const SmokeSceneRegistration
    notSavedAfterLeaving("validate-9-not-saved-tab-left", [](SmokeHarness &h) {
        chooseFolder(h, validPackage());
        ValidateViewModel *vm = viewModel(h);
        if (!vm)
            return;
        lockTheLog(h);
        HeldRun held;
        held.install(*vm, /*stopWhenLeft=*/false);
        h.click(h.findItem(QStringLiteral("validateButton")));
        held.waitUntilHeld();
        h.selectTab(2);
        held.release();
        static_cast<void>(
            QTest::qWaitFor([] { return !UnsavedRuns::instance().text().isEmpty(); }, 10000));
        h.settle();
    });

} // namespace

#endif
