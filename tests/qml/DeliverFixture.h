#pragma once

// The Deliver tab's model and states for the window's scenes and tests. Active once the window
// links the Deliver module; without it these files compile to nothing.
#if __has_include("DeliverViewModel.h")
#define CORVELLA_SMOKE_DELIVER 1

#include "DiskInfo.h"
#include "Ext2Error.h"

#include <QString>

#include <set>
#include <string>
#include <vector>

class DeliverViewModel;
class SmokeHarness;

namespace deliverfixture {

// The model of the Deliver tab the window shows now (nullptr when another tab is shown).
DeliverViewModel *viewModel(SmokeHarness &h);

// A folder with a package's name holding one small reel, made once per process.
QString packageFolder();
// The folder a run left its drive mounted at (DCP-sdb), made once per process.
QString mountFolder();

// Two drives as a listing of this machine could give them; the tab's model lists them from now
// on instead of this machine's drives, so the pictures do not depend on what is plugged in. The
// source lies on none of them, or on the devices named.
const std::vector<DiskInfo> &sampleDisks();
void listSampleDisks(SmokeHarness &h, const std::set<std::string> &holdingSource = {});

// Shows the Deliver tab with the package chosen and, with `chooseDisk`, the first sample drive.
void chooseSourceAndDisk(SmokeHarness &h, bool chooseDisk = true);

// Starts a run whose format waits at its password prompt until the window goes (then it is
// refused and the run ends before the next harness starts).
void startHeldRun(SmokeHarness &h);

// Starts a run whose check of the source waits until the window goes (then it fails and the run
// ends before anything is formatted).
void startHeldCheck(SmokeHarness &h);

// Makes the model's unmount wait until the window goes, so an Eject stays at work.
void holdEject(SmokeHarness &h);

// Makes the model's Eject leave the drive mounted, failing with `why`.
void failEject(SmokeHarness &h, const Ext2Error &why);

// Gives the model what a run leaves: every step done and the lists equal (`matched`), or a verify
// with mismatches; the drive still mounted at a folder named DCP-sdb.
void showResult(SmokeHarness &h, bool matched);

} // namespace deliverfixture

#endif
