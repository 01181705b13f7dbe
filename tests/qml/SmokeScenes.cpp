// The window's own scenes: each tab, the user guide (top and scrolled to its end) and the
// application's dialogs. The setup sheet's are in SetupSheetScenes.cpp.
#include "SmokeHarness.h"
#include "SmokeScene.h"

#include "AppState.h"

#include <QQuickItem>

#include <algorithm>

namespace {

std::vector<SmokeScene> &registry()
{
    static std::vector<SmokeScene> scenes;
    return scenes;
}

void openUserGuide(SmokeHarness &h)
{
    h.click(h.findItem(QStringLiteral("logoButton")));
}

const SmokeSceneRegistration validateTab("tab-0-validate", [](SmokeHarness &h) { h.selectTab(0); });
const SmokeSceneRegistration deliverTab("tab-1-deliver", [](SmokeHarness &h) { h.selectTab(1); });
const SmokeSceneRegistration labelsTab("tab-2-labels", [](SmokeHarness &h) { h.selectTab(2); });
const SmokeSceneRegistration deliveriesTab("tab-3-deliveries",
                                           [](SmokeHarness &h) { h.selectTab(3); });

// The pointer resting on the appearance button, its tooltip up (shown at once for the picture).
const SmokeSceneRegistration appearanceTip("sidebar-tooltip", [](SmokeHarness &h) {
    if (QObject *tip = h.find(QStringLiteral("appearanceTip")))
        tip->setProperty("delay", 0);
    h.hover(h.findItem(QStringLiteral("appearanceButton")));
});

const SmokeSceneRegistration userGuide("user-guide", openUserGuide);
const SmokeSceneRegistration userGuideEnd("user-guide-end", [](SmokeHarness &h) {
    openUserGuide(h);
    h.scrollToEnd(QStringLiteral("guideScroller"));
});

#if CORVELLA_SMOKE_APP_WINDOW
const SmokeSceneRegistration about("dialog-about",
                                   [](SmokeHarness &h) { h.invoke(h.root(), "showAbout"); });
const SmokeSceneRegistration updates("dialog-updates", [](SmokeHarness &h) {
    h.invoke(h.root(), "checkForUpdates");
});
#endif

} // namespace

std::vector<SmokeScene> smokeScenes()
{
    std::vector<SmokeScene> scenes = registry();
    std::sort(scenes.begin(), scenes.end(),
              [](const SmokeScene &a, const SmokeScene &b) { return a.name < b.name; });
    return scenes;
}

SmokeSceneRegistration::SmokeSceneRegistration(QString name,
                                               std::function<void(SmokeHarness &)> show)
{
    registry().push_back({std::move(name), std::move(show)});
}
