#pragma once

// Sticker texts and helpers for the Print Labels tab's scenes and tests.

#include "StickerData.h"
#include "StickerSize.h"

class QQuickItem;
class SmokeHarness;

namespace labelsfixture {

// Every field a valid run fills, and a contact line.
StickerData fullSticker();
// Texts too long for their places: a title past two lines, a value past its cell, a contact
// line of three lines.
StickerData longSticker();

// Shows the Print Labels tab with the sticker texts, at the size and zoom given (through the
// tab's own size rows and zoom buttons).
QQuickItem *showLabels(SmokeHarness &h, const StickerData &data, StickerSize size, double zoom);

} // namespace labelsfixture
