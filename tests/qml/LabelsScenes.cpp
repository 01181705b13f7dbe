// The Print Labels tab's states for the smoke test and the screenshots: empty texts, each size
// with full texts, every zoom step, and texts too long for the sticker.
#include "LabelsFixture.h"
#include "SmokeHarness.h"
#include "SmokeScene.h"

namespace {

using namespace labelsfixture;

const SmokeSceneRegistration empty("labels-1-empty", [](SmokeHarness &h) {
    showLabels(h, StickerData{}, StickerSize::large, 1.0);
});

const SmokeSceneRegistration small("labels-2-small", [](SmokeHarness &h) {
    showLabels(h, fullSticker(), StickerSize::small, 1.0);
});
const SmokeSceneRegistration medium("labels-3-medium", [](SmokeHarness &h) {
    showLabels(h, fullSticker(), StickerSize::medium, 1.0);
});
const SmokeSceneRegistration large("labels-4-large", [](SmokeHarness &h) {
    showLabels(h, fullSticker(), StickerSize::large, 1.0);
});

// Every other zoom step, the sizes taking turns.
struct ZoomScene
{
    const char *name;
    StickerSize size;
    double zoom;
};
const ZoomScene kZoomScenes[] = {
    {"labels-5-zoom-050", StickerSize::small, 0.5},
    {"labels-5-zoom-075", StickerSize::medium, 0.75},
    {"labels-5-zoom-125", StickerSize::large, 1.25},
    {"labels-5-zoom-150", StickerSize::small, 1.5},
    {"labels-5-zoom-200", StickerSize::medium, 2.0},
    {"labels-5-zoom-250", StickerSize::large, 2.5},
    {"labels-5-zoom-300", StickerSize::small, 3.0},
};
const auto zoomScenes = [] {
    std::vector<SmokeSceneRegistration> registrations;
    for (const ZoomScene &scene : kZoomScenes) {
        registrations.emplace_back(QString::fromLatin1(scene.name), [scene](SmokeHarness &h) {
            showLabels(h, fullSticker(), scene.size, scene.zoom);
        });
    }
    return registrations;
}();

const SmokeSceneRegistration longTexts("labels-6-long-texts", [](SmokeHarness &h) {
    showLabels(h, longSticker(), StickerSize::medium, 1.5);
});
const SmokeSceneRegistration longTextsSmall("labels-6-long-texts-small", [](SmokeHarness &h) {
    showLabels(h, longSticker(), StickerSize::small, 1.5);
});

// The field form scrolled to its end: the contact editor with a line of several lines.
const SmokeSceneRegistration formEnd("labels-7-contact-editor", [](SmokeHarness &h) {
    showLabels(h, longSticker(), StickerSize::large, 1.0);
    h.scrollToEnd(QStringLiteral("fieldForm"));
});

} // namespace
