// The Validate tab's states for the smoke test and the screenshots: empty, folder chosen, running,
// passed, failed, and a folder dragged over it.
#include "ValidateFixture.h"

#if CORVELLA_SMOKE_VALIDATE

#include "SmokeHarness.h"
#include "SmokeScene.h"
#include "ValidateViewModel.h"

#include <QQuickItem>
#include <QUrl>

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

} // namespace

#endif
