#pragma once

#include "StickerData.h"
#include "StickerSize.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPaintDevice;
class QPainter;

// The one drawing of a drive sticker, black on white at the sticker's size in points: a header
// with the title, a two-column grid of technical values and a contact line, inside a thin rounded
// border. The preview and the printed page both draw through it, so what is seen is what prints.
// It reads its data and size only (no palette, no appearance).
class StickerPainter
{
public:
    // The texts of the sticker.
    enum class Part
    {
        title,
        secondLine,
        caption,
        value,
        contact
    };

    // Font sizes in points of one sticker size.
    struct Fonts
    {
        qreal title;
        qreal secondLine;
        qreal caption;
        qreal value;
        qreal contact;
    };

    // One text as laid out: the lines it shows (a cut last line ends in "…"), its font size after
    // any shrinking, its weight and colour, its frame in points from the sticker's top-left, and
    // the box it is drawn within (the sticker's for the header and the contact line, the grid's
    // for a caption or value, so a grid too tall for its room loses its bottom, nothing else).
    struct Text
    {
        Part part;
        QStringList lines;
        qreal nominalSize;
        qreal fontSize;
        QFont::Weight weight;
        QColor color;
        QRectF frame;
        bool cut;
        QRectF clip;
    };

    static constexpr qreal kCornerRadius = 4;
    static constexpr auto kUntitled = "UNTITLED";
    static constexpr auto kNoContact = "Contact info not set";

    StickerPainter(StickerData data, StickerSize size);

    // Lays the sticker out for a paint device (its resolution fixes how font sizes in points are
    // given to it) and draws it with the painter's origin at the sticker's top-left corner, one
    // unit of the painter's coordinates being one point.
    void paint(QPainter &painter) const;
    // The texts as paint() lays them out for the device, in drawing order.
    QList<Text> texts(const QPaintDevice &device) const;

    static Fonts fonts(StickerSize size);
    // What the sticker shows for the data: the upper-cased title or "UNTITLED"; the non-empty of
    // content type and package type joined with "  ·  "; a grid value or "—"; the contact line.
    static QString titleText(const StickerData &data);
    static QString secondLineText(const StickerData &data);
    static QString gridValueText(const QString &value);
    static QString contactText(const StickerData &data);
    // Black, white and the standard gray of the sticker.
    static QColor black() { return QColor(0, 0, 0); }
    static QColor white() { return QColor(255, 255, 255); }
    static QColor gray() { return QColor(142, 142, 147); }
    // A rounded rectangle with continuous (smooth) corners.
    static QPainterPath outline(const QRectF &rect, qreal radius);

private:
    struct Layout;
    Layout layOut(const QPaintDevice &device) const;

    StickerData m_data;
    StickerSize m_size;
};
