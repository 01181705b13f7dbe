#pragma once

// The setup sheet's scenes and tests: the sheet opened on a temporary root holding the chosen
// drive tools, with a script of the test's own as the installer. Active once the window links
// the Deliver module; without it these files compile to nothing.
#if __has_include("SetupSheetViewModel.h")
#define CORVELLA_SMOKE_SETUP_SHEET 1

#include "Ext2DepsStatus.h"

#include <functional>

class QObject;
class SetupSheetViewModel;
class SmokeHarness;

namespace setupsheetfixture {

constexpr Ext2DepsStatus kNothing{false, false, false};
constexpr Ext2DepsStatus kFuseOnly{false, true, false};
constexpr Ext2DepsStatus kEverything{true, true, true};

// The installer script beside the stand-in executable.
enum class Installer
{
    none,               // no script: the sheet cannot offer to install
    holds,              // prints a few lines, then holds until the process that ran it is gone
    installsEverything, // prints a few lines and puts every tool in place
};

// Opens the sheet through AppState.showSetup on a fresh root holding `installed`, with that
// installer, and waits until it is open. The root lives as long as the process. Returns the
// sheet (nullptr if it did not open).
QObject *openSheet(SmokeHarness &h, const Ext2DepsStatus &installed,
                   Installer installer = Installer::none);
SetupSheetViewModel *viewModel(QObject *sheet);

// Settles the window until `condition` holds; false if it still does not after `timeoutMs`.
bool settleUntil(SmokeHarness &h, const std::function<bool()> &condition, int timeoutMs = 5000);

} // namespace setupsheetfixture

#endif
