/*
 * Prepares a temporary root with the chosen tools and installer script, points the sheet's
 * environment at it, and only then turns on showSetup, so the sheet opens on that root.
 * openSheet() waits through settleUntil() for the sheet to report itself opened. A sheet that did
 * not open comes back as null, which viewModel() accepts and passes on as a null model.
 */
#include "SetupSheetFixture.h"

#if CORVELLA_SMOKE_SETUP_SHEET

#include "../DriveToolsFixture.h"
#include "SmokeHarness.h"

#include "AppState.h"
#include "SetupSheetViewModel.h"

#include <QTest>

#include <memory>
#include <vector>

namespace setupsheetfixture {

QObject *openSheet(SmokeHarness &h, const Ext2DepsStatus &installed, Installer installer)
{
    // Static, so a root outlives the call and the sheet can go on using it. The roots are held by
    // pointer, so earlier ones stay in place when the vector grows.
    static std::vector<std::unique_ptr<DriveToolsFixture>> roots;
    const DriveToolsFixture &tools = *roots.emplace_back(std::make_unique<DriveToolsFixture>());
    tools.install(installed);
    const QByteArray firstLines = "echo 'Checking the drive tools…'\n"
                                  "echo '• e2fsprogs: missing'\n"
                                  "echo '✓ FUSE: /dev/fuse'\n"
                                  "echo '• fuse2fs: missing'\n"
                                  "echo 'Installing e2fsprogs fuse2fs with apt-get…'\n";
    switch (installer) {
    case Installer::none:
        break;
    case Installer::holds:
        // kill -0 sends no signal and only tests whether the parent process still exists. The
        // script ends soon after the parent does, or after 300 waits of 0.1 s, about 30 seconds.
        tools.writeScript(firstLines + "echo 'Reading package lists...'\n"
                                       "for _ in $(seq 300); do\n"
                                       "    kill -0 \"$PPID\" 2>/dev/null || exit 0; sleep 0.1\n"
                                       "done\n");
        break;
    case Installer::installsEverything:
        tools.writeScript(firstLines + "echo 'Setting up e2fsprogs ...'\n" +
                          tools.installCommands() + "echo '✓ All drive tools are installed.'\n");
        break;
    }
    SetupSheetViewModel::setSheetEnvironment(tools.environment());

    h.state().setShowSetup(true);
    QObject *sheet = nullptr;
    const bool opened = settleUntil(h, [&] {
        sheet = h.find(QStringLiteral("setupSheet"));
        return sheet && sheet->property("opened").toBool();
    });
    return opened ? sheet : nullptr;
}

SetupSheetViewModel *viewModel(QObject *sheet)
{
    return sheet ? sheet->property("model").value<SetupSheetViewModel *>() : nullptr;
}

bool settleUntil(SmokeHarness &h, const std::function<bool()> &condition, int timeoutMs)
{
    return QTest::qWaitFor(
        [&] {
            // Settling before each test lets pending events take effect first.
            h.settle();
            return condition();
        },
        timeoutMs);
}

} // namespace setupsheetfixture

#endif
