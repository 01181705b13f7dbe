// The drive-tool setup sheet for the smoke test and the screenshots: every tool installed,
// nothing installed, the installer running, the installer done, and the terminal instructions.
#include "SetupSheetFixture.h"

#if CORVELLA_SMOKE_SETUP_SHEET

#include "SmokeHarness.h"
#include "SmokeScene.h"

#include "SetupSheetViewModel.h"

namespace {

using namespace setupsheetfixture;

const SmokeSceneRegistration installed("sheet-setup-1-installed",
                                       [](SmokeHarness &h) { openSheet(h, kEverything); });

const SmokeSceneRegistration missing("sheet-setup-2-missing",
                                     [](SmokeHarness &h) { openSheet(h, kNothing); });

// "Install the Rest" pressed; the script has printed its first lines and goes on.
const SmokeSceneRegistration installing("sheet-setup-3-installing", [](SmokeHarness &h) {
    SetupSheetViewModel *vm = viewModel(openSheet(h, kFuseOnly, Installer::holds));
    if (!vm)
        return;
    h.click(h.findItem(QStringLiteral("installButton")));
    settleUntil(h, [&] { return vm->installLog().contains(u"Reading package lists..."); });
});

// The installer has put every tool in place: the log ends with the confirmation.
const SmokeSceneRegistration finished("sheet-setup-4-finished", [](SmokeHarness &h) {
    SetupSheetViewModel *vm = viewModel(openSheet(h, kFuseOnly, Installer::installsEverything));
    if (!vm)
        return;
    h.click(h.findItem(QStringLiteral("installButton")));
    settleUntil(h, [&] { return vm->installFinished(); });
});

const SmokeSceneRegistration
    instructions("sheet-setup-5-terminal-instructions", [](SmokeHarness &h) {
        openSheet(h, kNothing);
        h.click(h.findItem(QStringLiteral("terminalButton")));
        settleUntil(h, [&] {
            QObject *alert = h.find(QStringLiteral("terminalInstructions"));
            return alert && alert->property("opened").toBool();
        });
    });

} // namespace

#endif
