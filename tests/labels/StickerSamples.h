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

// Texts too long for their places: a title past two lines, a value past its cell, a second header
// line of several parts and a contact line of three lines.
inline StickerData longStickerSample()
{
    StickerData data = fullStickerSample();
    data.title = QStringLiteral("The Extraordinarily Long and Winding Title of a Film Whose Name "
                                "Never Seems to End");
    data.audioConfig = QStringLiteral("7.1 Dolby Atmos with hearing and visually impaired tracks");
    data.contentType = QStringLiteral("Feature · Theatrical · Original version");
    data.contactInfo =
        QStringLiteral("Corvella Post\ndeliveries@corvella.example\n+44 20 7946 0000");
    return data;
}
