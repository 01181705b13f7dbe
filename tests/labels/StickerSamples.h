#pragma once

// Sticker texts the label tests and scenes share.

#include "StickerData.h"

// Every field a valid run fills, a rating (which the sticker never shows) and a contact line.
inline StickerData fullStickerSample()
{
    return {.title = QStringLiteral("My Great Film"),
            .aspectRatio = QStringLiteral("Flat 1.85"),
            .frameRate = QStringLiteral("24 fps"),
            .audioConfig = QStringLiteral("5.1"),
            .format = QStringLiteral("SMPTE"),
            .contentType = QStringLiteral("Feature"),
            .resolution = QStringLiteral("2K"),
            .language = QStringLiteral("EN-XX"),
            .rating = QStringLiteral("PG-13"),
            .packageType = QStringLiteral("OV"),
            .contactInfo = QStringLiteral("Corvella Post, deliveries@corvella.example")};
}
