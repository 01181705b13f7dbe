#pragma once

#include <QString>

#include <functional>
#include <vector>

class SmokeHarness;

// One state of the window that the smoke test shows (in dark and in light) and the screenshot
// script saves: a name ("tab-validate", "user-guide") and the steps that bring a freshly loaded
// window there. Register one from any .cpp file of this folder:
//
//     static const SmokeSceneRegistration validateRunning("validate-running", [](SmokeHarness &h) {
//         h.selectTab(0);
//         ...
//     });
//
// The scene should end showing what it names; the test then fails on any warning it caused.
struct SmokeScene
{
    QString name;
    std::function<void(SmokeHarness &)> show;
};

// Every registered scene, ordered by name.
std::vector<SmokeScene> smokeScenes();

struct SmokeSceneRegistration
{
    SmokeSceneRegistration(QString name, std::function<void(SmokeHarness &)> show);
};
