// The Print Labels tab's states for the smoke test and the screenshots: empty texts, each size
// with full texts, every zoom step, texts too long for the sticker, and the alerts of printing:
// a printer without the sticker's paper (smaller and larger than it), a job the print server
// refused, a sticker saved as a PDF file.
#include "LabelsFixture.h"
#include "SmokeHarness.h"
#include "SmokeScene.h"

#include "StickerPrintAlert.h"

#include <QQuickItem>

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

// The alerts as a print leaves them, with the texts printing gives them.
void askToFit(SmokeHarness &h, StickerSize size, const QPageSize &paper, qreal scale)
{
    QQuickItem *page = showLabels(h, fullSticker(), size, 1.0);
    const StickerPrintAlert alert =
        StickerPrintAlert::paperMissing(QStringLiteral("Zebra ZD421"), size, paper, scale);
    QMetaObject::invokeMethod(page, "askToFit", Q_ARG(QString, alert.message),
                              Q_ARG(QString, alert.informative));
    h.settle();
}
void tellOutcome(SmokeHarness &h, bool warning, const StickerPrintAlert &alert)
{
    QQuickItem *page = showLabels(h, fullSticker(), StickerSize::large, 1.0);
    QMetaObject::invokeMethod(page, "tellOutcome", Q_ARG(bool, warning),
                              Q_ARG(QString, alert.message), Q_ARG(QString, alert.informative));
    h.settle();
}

const SmokeSceneRegistration fitSmaller("labels-8-fit-alert-smaller-paper", [](SmokeHarness &h) {
    askToFit(h, StickerSize::medium,
             QPageSize(QSizeF(176, 283), QPageSize::Point, QStringLiteral("62 x 100 mm"),
                       QPageSize::ExactMatch),
             176.0 / 216);
});
const SmokeSceneRegistration fitLarger("labels-8-fit-alert-larger-paper", [](SmokeHarness &h) {
    askToFit(h, StickerSize::large,
             QPageSize(QSizeF(288, 432), QPageSize::Point, QStringLiteral("4 x 6 in"),
                       QPageSize::ExactMatch),
             1.0);
});

const SmokeSceneRegistration refused("labels-9-not-printed-alert", [](SmokeHarness &h) {
    tellOutcome(h, true,
                StickerPrintAlert::notPrinted(
                    QStringLiteral("Zebra ZD421"),
                    {PrintServerCheck::Verdict::refused,
                     QStringLiteral("Destination \"Zebra ZD421\" is not accepting jobs.")}));
});
const SmokeSceneRegistration saved("labels-9-saved-alert", [](SmokeHarness &h) {
    tellOutcome(
        h, false,
        StickerPrintAlert::savedToFile(QStringLiteral("/home/ana/MY GREAT FILM.pdf"), true));
});

} // namespace
