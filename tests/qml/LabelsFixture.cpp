/*
 * Brings the labels tab into a wanted state by working its controls: the texts go into the shared
 * state first, then the tab, the size row and the zoom follow. The page comes back for further
 * calls, or null when none is showing.
 */
#include "LabelsFixture.h"

#include "SmokeHarness.h"

#include "../labels/StickerSamples.h"

#include "AppState.h"

#include <QQuickItem>

namespace labelsfixture {

StickerData fullSticker()
{
    return fullStickerSample();
}

StickerData longSticker()
{
    return longStickerSample();
}

QQuickItem *showLabels(SmokeHarness &h, const StickerData &data, StickerSize size, double zoom)
{
    h.state().setStickerData(data);
    h.selectTab(2);
    int row = 0;
    for (StickerSize each : StickerSize::allCases()) {
        if (each == size)
            h.click(h.findItem(QStringLiteral("sizeRow%1").arg(row)));
        ++row;
    }
    QQuickItem *page = h.currentPage();
    if (!page)
        return nullptr;
    const auto zoomFactor = [page] {
        return page->property("zoomFactor").toDouble();
    };
    // Eight clicks at most, so a zoom between two steps cannot loop forever.
    for (int step = 0; step < 8 && zoomFactor() < zoom - 0.001; ++step)
        h.click(h.findItem(QStringLiteral("zoomInButton")));
    for (int step = 0; step < 8 && zoomFactor() > zoom + 0.001; ++step)
        h.click(h.findItem(QStringLiteral("zoomOutButton")));
    return page;
}

} // namespace labelsfixture
