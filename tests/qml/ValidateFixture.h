#pragma once

// Packages and helpers for the Validate tab's scenes and tests. Active once the window links the
// Validate module; without it these files compile to nothing.
#if __has_include("ValidateViewModel.h")
#define CORVELLA_SMOKE_VALIDATE 1

#include <QString>

#include <memory>

class SmokeHarness;
class ValidateViewModel;

namespace validatefixture {

// A small valid package with an ISDCF folder name, a picture and a sound reel of two reels and a
// playlist; made once per process in a temporary folder. The second picture reel is larger than
// one read chunk, so its hashing reports progress part-way.
QString validPackage();
// A copy of it with a flipped byte in the first picture reel and the second sound reel missing.
QString brokenPackage();

// The view model of the Validate tab the window shows now (nullptr when another tab is shown).
ValidateViewModel *viewModel(SmokeHarness &h);

// Holds a run inside the hashing of the second picture reel, after its first chunk, until the
// run's token is set (Cancel, or the tab being left) or release() is called. Every progress report
// passes the throttle, so the label shows the file being hashed.
class HeldRun
{
public:
    HeldRun();
    // Installs the hold into the view model's next run. With stopWhenLeft the run is cancelled
    // when the tab goes, so a held run never outlasts its test.
    void install(ValidateViewModel &vm, bool stopWhenLeft = true);
    // Waits (with the event loop running) until the run is held.
    bool waitUntilHeld();
    void release();

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// Starts a run from the tab's Validate button and waits until it has ended. Its row goes to the
// log the test opened, or else (as the application always has one) to a log in a temporary folder.
bool runToEnd(SmokeHarness &h);

// A fresh, empty log in a temporary folder, opened as the application's log; its file.
QString useTemporaryLog();

} // namespace validatefixture

#endif
