#include "StickerPainter.h"

#include <QFontDatabase>
#include <QPaintDevice>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <array>

namespace {

// Measures in points, the same for every size.
constexpr qreal kHeaderSide = 10;
constexpr qreal kHeaderTop = 8;
constexpr qreal kHeaderBottom = 6;
constexpr qreal kStackSpacing = 1; // between the header's lines, and a cell's caption and value
constexpr qreal kRule = 1;
constexpr qreal kCellSide = 8;
constexpr qreal kCellTopBottom = 5;
constexpr qreal kSeparator = 0.5;
constexpr qreal kSeparatorOpacity = 0.12;
constexpr qreal kContactSide = 10;
constexpr qreal kContactTopBottom = 5;
constexpr qreal kCaptionKerning = 0.4;
constexpr qreal kBorderWidth = 1;

// Line limits (0: none) and how far a text may shrink before it is cut.
constexpr int kTitleLines = 2;
constexpr int kValueLines = 1;
constexpr int kContactLines = 2;
constexpr int kNoLineLimit = 0;
constexpr qreal kTitleMinScale = 0.6;
constexpr qreal kValueMinScale = 0.6;
constexpr qreal kContactMinScale = 0.7;
// Wide enough for any one line the sticker draws unwrapped.
constexpr qreal kUnbounded = 1e6;
// Steps of the search for the largest size that fits: well below a hundredth of a point.
constexpr int kShrinkSteps = 12;

constexpr QChar kEllipsis(0x2026);

struct Cell
{
    const char *caption;
    QString StickerData::*field;
};

// Left column, then right column, each top to bottom.
const std::array<std::array<Cell, 3>, 2> kColumns{{
    {{{"ASPECT RATIO", &StickerData::aspectRatio},
      {"AUDIO CONFIG", &StickerData::audioConfig},
      {"RESOLUTION", &StickerData::resolution}}},
    {{{"FRAME RATE", &StickerData::frameRate},
      {"FORMAT", &StickerData::format},
      {"LANGUAGE", &StickerData::language}}},
}};

// The platform's interface font in the weight asked for (the nearest the font has). Unhinted,
// so that text measures scale with the size and lay out alike on the screen and on paper.
QFont baseFont(QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setStyleHint(QFont::SansSerif);
    font.setWeight(weight);
    font.setItalic(false);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// The font at `points` in a coordinate system of points, on a device whose own unit the painter
// has scaled to points: the device turns point sizes into its pixels at its resolution.
QFont sized(QFont font, qreal points, const QPaintDevice &device)
{
    font.setPointSizeF(points * 72.0 / device.logicalDpiY());
    return font;
}

QTextOption lineOption(bool wrap)
{
    QTextOption option;
    option.setUseDesignMetrics(true);
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    return option;
}

// Typed line breaks become the line separator the layout breaks at.
QString withLineSeparators(QString text)
{
    text.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    text.replace(u'\r', QChar::LineSeparator);
    text.replace(u'\n', QChar::LineSeparator);
    return text;
}

QString withoutTrailingSeparator(QString line)
{
    while (line.endsWith(QChar::LineSeparator))
        line.chop(1);
    return line;
}

struct Wrapped
{
    QList<int> starts; // where each line starts in the text
    QStringList lines;
    qreal lineHeight = 0;
    qreal ascent = 0;
};

// Breaks text into lines no wider than width; stops after limit + 1 lines (limit 0: all).
Wrapped wrap(const QString &text, const QFont &font, qreal width, int limit,
             const QPaintDevice &device)
{
    QTextLayout layout(text, font, &device);
    layout.setTextOption(lineOption(true));
    layout.setCacheEnabled(true);
    Wrapped wrapped;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        wrapped.starts.append(line.textStart());
        wrapped.lines.append(
            withoutTrailingSeparator(text.mid(line.textStart(), line.textLength())));
        wrapped.lineHeight = line.height();
        wrapped.ascent = line.ascent();
        if (limit > 0 && wrapped.lines.size() > limit)
            break;
    }
    layout.endLayout();
    return wrapped;
}

qreal naturalWidth(const QString &text, const QFont &font, const QPaintDevice &device)
{
    QTextLayout layout(text, font, &device);
    layout.setTextOption(lineOption(false));
    layout.beginLayout();
    QTextLine line = layout.createLine();
    qreal width = 0;
    if (line.isValid()) {
        line.setLineWidth(kUnbounded);
        width = line.naturalTextWidth();
    }
    layout.endLayout();
    return width;
}

// The longest start of the paragraph, by whole characters, that fits width with "…" after it.
QString elided(const QString &paragraph, const QFont &font, qreal width, const QPaintDevice &device)
{
    QList<int> ends;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, paragraph);
    for (qsizetype at = graphemes.toNextBoundary(); at > 0; at = graphemes.toNextBoundary())
        ends.append(int(at));
    const auto withEllipsis = [&](int count) {
        QString start = count > 0 ? paragraph.left(ends[count - 1]) : QString();
        while (!start.isEmpty() && start.back().isSpace())
            start.chop(1);
        return start + kEllipsis;
    };
    int lo = 0; // always shown: the ellipsis alone
    int hi = int(ends.size());
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (naturalWidth(withEllipsis(mid), font, device) <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    return withEllipsis(lo);
}

QFont::Weight weightOf(StickerPainter::Part part)
{
    switch (part) {
    case StickerPainter::Part::title:
        return QFont::Black;
    case StickerPainter::Part::secondLine:
        return QFont::Medium;
    case StickerPainter::Part::caption:
        return QFont::DemiBold;
    case StickerPainter::Part::value:
        return QFont::Bold;
    case StickerPainter::Part::contact:
        break;
    }
    return QFont::Normal;
}

// The font of a part at `points` for the device.
QFont fontOf(StickerPainter::Part part, qreal points, const QPaintDevice &device)
{
    QFont font = sized(baseFont(weightOf(part)), points, device);
    if (part == StickerPainter::Part::caption) {
        // Qt scales an absolute letter spacing by the device's resolution over the screen's, so
        // the unit is measured on the device itself: what a spacing of 1 adds to one character.
        QFont spaced = font;
        spaced.setLetterSpacing(QFont::AbsoluteSpacing, 1);
        const qreal unit = naturalWidth(QStringLiteral("X"), spaced, device) -
                           naturalWidth(QStringLiteral("X"), font, device);
        if (unit > 0)
            font.setLetterSpacing(QFont::AbsoluteSpacing, kCaptionKerning / unit);
    }
    return font;
}

struct Fitted
{
    QStringList lines;
    qreal size = 0;
    qreal lineHeight = 0;
    qreal ascent = 0;
    // The line's height and ascent at the largest size the text was allowed.
    qreal fullLineHeight = 0;
    qreal fullAscent = 0;
    bool cut = false;
};

// Lays text out in at most maxLines lines of width: at maxScale of its size when it fits, else at
// the largest size down to minScale of it that fits, else at that smallest size with the last
// line cut.
Fitted fit(const QString &text, StickerPainter::Part part, qreal nominal, qreal minScale,
           int maxLines, qreal width, const QPaintDevice &device, qreal maxScale = 1)
{
    const auto attempt = [&](qreal size) {
        return wrap(text, fontOf(part, size, device), width, maxLines, device);
    };
    const auto fits = [&](const Wrapped &w) {
        return maxLines == kNoLineLimit || w.lines.size() <= maxLines;
    };
    const auto result = [](const Wrapped &w, qreal size, const Wrapped &atLargest) {
        return Fitted{w.lines,          size, w.lineHeight, w.ascent, atLargest.lineHeight,
                      atLargest.ascent, false};
    };

    const Wrapped full = attempt(nominal * maxScale);
    if (fits(full))
        return result(full, nominal * maxScale, full);
    const qreal smallest = nominal * minScale;
    const Wrapped atSmallest = attempt(smallest);
    if (!fits(atSmallest)) {
        Fitted cut = result(atSmallest, smallest, full);
        cut.lines = atSmallest.lines.mid(0, maxLines - 1);
        const QString rest = text.mid(atSmallest.starts[maxLines - 1]);
        const qsizetype lineEnd = rest.indexOf(QChar::LineSeparator);
        cut.lines.append(elided(lineEnd < 0 ? rest : rest.left(lineEnd),
                                fontOf(part, smallest, device), width, device));
        cut.cut = true;
        return cut;
    }
    qreal lo = minScale; // fits
    qreal hi = maxScale; // does not
    for (int step = 0; step < kShrinkSteps; ++step) {
        const qreal mid = (lo + hi) / 2;
        (fits(attempt(nominal * mid)) ? lo : hi) = mid;
    }
    return result(attempt(nominal * lo), nominal * lo, full);
}

StickerPainter::Text textAt(StickerPainter::Part part, const Fitted &fitted, qreal nominal,
                            QFont::Weight weight, const QColor &color, QPointF topLeft, qreal width,
                            const QRectF &clip)
{
    return {part,
            fitted.lines,
            nominal,
            fitted.size,
            weight,
            color,
            QRectF(topLeft, QSizeF(width, fitted.lineHeight * fitted.lines.size())),
            fitted.cut,
            clip};
}

} // namespace

struct StickerPainter::Layout
{
    struct Fill
    {
        QRectF rect;
        QColor color;
        QRectF clip;
    };
    QList<Text> texts;
    QList<Fill> fills; // rules and separators
};

StickerPainter::StickerPainter(StickerData data, StickerSize size)
    : m_data(std::move(data)), m_size(size)
{}

StickerPainter::Fonts StickerPainter::fonts(StickerSize size)
{
    if (size == StickerSize::small)
        return {14, 7, 5.5, 11, 7};
    return {16, 8, 6.5, 13, 8};
}

QString StickerPainter::titleText(const StickerData &data)
{
    // QString's case mapping is the Unicode default one, the same in every locale.
    return data.title.isEmpty() ? QString::fromLatin1(kUntitled) : data.title.toUpper();
}

QString StickerPainter::secondLineText(const StickerData &data)
{
    QStringList parts;
    for (const QString &part : {data.contentType, data.packageType}) {
        if (!part.isEmpty())
            parts.append(part);
    }
    return parts.join(QStringLiteral("  \u00B7  "));
}

QString StickerPainter::gridValueText(const QString &value)
{
    return value.isEmpty() ? QStringLiteral("\u2014") : value;
}

QString StickerPainter::contactText(const StickerData &data)
{
    return data.contactInfo.isEmpty() ? QString::fromLatin1(kNoContact) : data.contactInfo;
}

QPainterPath StickerPainter::outline(const QRectF &rect, qreal radius)
{
    // The smooth corner of a continuous rounded rectangle: three cubic curves that leave each edge
    // 1.528 radii before the corner. Points are (back along the incoming edge, along the outgoing
    // edge), in radii from the corner.
    constexpr qreal kReach = 1.52866483;
    struct Curve
    {
        QPointF c1, c2, end;
    };
    constexpr std::array<Curve, 3> kCorner{{
        {{1.08849323, 0}, {0.86840689, 0}, {0.63149399, 0.07491100}},
        {{0.37282392, 0.16905899}, {0.16905899, 0.37282392}, {0.07491100, 0.63149399}},
        {{0, 0.86840689}, {0, 1.08849323}, {0, kReach}},
    }};
    const qreal r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2 / kReach);
    struct Corner
    {
        QPointF at, incoming, outgoing; // the corner and the unit directions of its two edges
    };
    const std::array<Corner, 4> corners{{
        {rect.topRight(), {1, 0}, {0, 1}},
        {rect.bottomRight(), {0, 1}, {-1, 0}},
        {rect.bottomLeft(), {-1, 0}, {0, -1}},
        {rect.topLeft(), {0, -1}, {1, 0}},
    }};
    const auto point = [r](const Corner &c, QPointF p) {
        return c.at - c.incoming * (p.x() * r) + c.outgoing * (p.y() * r);
    };

    QPainterPath path;
    path.moveTo(point(corners[3], {0, kReach}));
    for (const Corner &corner : corners) {
        path.lineTo(point(corner, {kReach, 0}));
        for (const Curve &curve : kCorner)
            path.cubicTo(point(corner, curve.c1), point(corner, curve.c2),
                         point(corner, curve.end));
    }
    path.closeSubpath();
    return path;
}

StickerPainter::Layout StickerPainter::layOut(const QPaintDevice &device) const
{
    const Fonts sizes = fonts(m_size);
    const qreal width = m_size.width();
    const qreal height = m_size.height();
    const QRectF sticker(0, 0, width, height);
    Layout layout;

    // Header: the title, and under it the content and package types when there are any.
    const qreal headerTextWidth = width - 2 * kHeaderSide;
    qreal y = kHeaderTop;
    const Fitted title = fit(withLineSeparators(titleText(m_data)), Part::title, sizes.title,
                             kTitleMinScale, kTitleLines, headerTextWidth, device);
    layout.texts.append(textAt(Part::title, title, sizes.title, weightOf(Part::title), black(),
                               {kHeaderSide, y}, headerTextWidth, sticker));
    y += layout.texts.back().frame.height();
    if (const QString second = secondLineText(m_data); !second.isEmpty()) {
        y += kStackSpacing;
        const Fitted line = fit(withLineSeparators(second), Part::secondLine, sizes.secondLine, 1,
                                kNoLineLimit, headerTextWidth, device);
        layout.texts.append(textAt(Part::secondLine, line, sizes.secondLine,
                                   weightOf(Part::secondLine), gray(), {kHeaderSide, y},
                                   headerTextWidth, sticker));
        y += layout.texts.back().frame.height();
    }
    const qreal headerHeight = y + kHeaderBottom;

    // The contact line keeps its own height at the sticker's foot, as the header keeps its own
    // at the top; the grid gets the room between the two rules.
    const qreal contactTextWidth = width - 2 * kContactSide;
    const Fitted contact =
        fit(withLineSeparators(contactText(m_data)), Part::contact, sizes.contact, kContactMinScale,
            kContactLines, contactTextWidth, device);
    const qreal contactHeight =
        kContactTopBottom + contact.lineHeight * contact.lines.size() + kContactTopBottom;
    const qreal gridTop = headerHeight + kRule;
    const qreal gridHeight = std::max(0.0, height - headerHeight - 2 * kRule - contactHeight);
    const QRectF gridBox(0, gridTop, width, gridHeight);

    // The grid: two columns of three cells beside a vertical rule.
    const qreal columnWidth = (width - kRule) / 2;
    const qreal cellTextWidth = columnWidth - 2 * kCellSide;
    std::array<std::array<Fitted, 3>, 2> captions;
    std::array<std::array<QString, 3>, 2> values;
    for (size_t column = 0; column < kColumns.size(); ++column) {
        for (size_t row = 0; row < kColumns[column].size(); ++row) {
            const Cell &cell = kColumns[column][row];
            captions[column][row] = fit(QString::fromLatin1(cell.caption), Part::caption,
                                        sizes.caption, 1, kNoLineLimit, cellTextWidth, device);
            values[column][row] = withLineSeparators(gridValueText(m_data.*cell.field));
        }
    }
    // The height of the taller column with its values at `scale` of their size: each value keeps
    // the height of its line at that size, however much more it shrinks to fit its width.
    const auto gridNeeds = [&](qreal scale) {
        qreal tallest = 0;
        for (size_t column = 0; column < kColumns.size(); ++column) {
            qreal needed = kSeparator * qreal(kColumns[column].size() - 1);
            for (size_t row = 0; row < kColumns[column].size(); ++row) {
                const Wrapped value =
                    wrap(values[column][row], fontOf(Part::value, sizes.value * scale, device),
                         cellTextWidth, kValueLines, device);
                needed += kCellTopBottom +
                          captions[column][row].lineHeight * captions[column][row].lines.size() +
                          kStackSpacing + value.lineHeight + kCellTopBottom;
            }
            tallest = std::max(tallest, needed);
        }
        return tallest;
    };
    // The values shrink, all alike so the rows stay level, only as far as the grid's room needs
    // and no further than they may; a grid that needs more even then is cut at its bottom.
    qreal valueScale = 1;
    if (gridNeeds(1) > gridHeight) {
        valueScale = kValueMinScale;
        if (gridNeeds(kValueMinScale) <= gridHeight) {
            qreal hi = 1; // does not fit
            for (int step = 0; step < kShrinkSteps; ++step) {
                const qreal mid = (valueScale + hi) / 2;
                (gridNeeds(mid) <= gridHeight ? valueScale : hi) = mid;
            }
        }
    }

    QColor separator = black();
    separator.setAlphaF(kSeparatorOpacity);
    for (size_t column = 0; column < kColumns.size(); ++column) {
        const qreal x = column == 0 ? 0 : columnWidth + kRule;
        qreal cellTop = gridTop;
        for (size_t row = 0; row < kColumns[column].size(); ++row) {
            const QPointF captionAt(x + kCellSide, cellTop + kCellTopBottom);
            layout.texts.append(textAt(Part::caption, captions[column][row], sizes.caption,
                                       weightOf(Part::caption), gray(), captionAt, cellTextWidth,
                                       gridBox));
            const qreal valueTop = layout.texts.back().frame.bottom() + kStackSpacing;
            const Fitted value = fit(values[column][row], Part::value, sizes.value, kValueMinScale,
                                     kValueLines, cellTextWidth, device, valueScale);
            // A value shrunk to its width keeps its line's height and baseline, so the rows of
            // both columns stay level.
            layout.texts.append(textAt(Part::value, value, sizes.value, weightOf(Part::value),
                                       black(),
                                       {x + kCellSide, valueTop + value.fullAscent - value.ascent},
                                       cellTextWidth, gridBox));
            cellTop = valueTop + value.fullLineHeight + kCellTopBottom;
            if (row + 1 < kColumns[column].size()) {
                layout.fills.append(
                    {QRectF(x, cellTop, columnWidth, kSeparator), separator, gridBox});
                cellTop += kSeparator;
            }
        }
    }

    const qreal gridBottom = gridTop + gridHeight;
    layout.fills.append({QRectF(0, headerHeight, width, kRule), black(), sticker});
    layout.fills.append({QRectF(columnWidth, gridTop, kRule, gridHeight), black(), sticker});
    layout.fills.append({QRectF(0, gridBottom, width, kRule), black(), sticker});
    layout.texts.append(textAt(Part::contact, contact, sizes.contact, weightOf(Part::contact),
                               m_data.contactInfo.isEmpty() ? gray() : black(),
                               {kContactSide, gridBottom + kRule + kContactTopBottom},
                               contactTextWidth, sticker));
    return layout;
}

QList<StickerPainter::Text> StickerPainter::texts(const QPaintDevice &device) const
{
    return layOut(device).texts;
}

void StickerPainter::paint(QPainter &painter) const
{
    const QPaintDevice &device = *painter.device();
    const Layout layout = layOut(device);
    const QRectF bounds(0, 0, m_size.width(), m_size.height());
    const QPainterPath shape = outline(bounds, kCornerRadius);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::NoPen);
    painter.fillPath(shape, white());

    painter.save();
    painter.setClipPath(shape, Qt::IntersectClip);
    // What reaches out of its box (the bottom of a grid too tall for its room) is cut at the box.
    const auto clipTo = [&painter](const QRectF &box, const QRectF &extent) {
        if (!box.contains(extent))
            painter.setClipRect(box, Qt::IntersectClip);
    };
    for (const Layout::Fill &fill : layout.fills) {
        painter.save();
        clipTo(fill.clip, fill.rect);
        painter.setBrush(fill.color);
        painter.drawRect(fill.rect);
        painter.restore();
    }
    for (const Text &text : layout.texts) {
        const QFont font = fontOf(text.part, text.fontSize, device);
        painter.save();
        clipTo(text.clip, text.frame);
        painter.setPen(text.color);
        qreal lineTop = text.frame.top();
        for (const QString &lineText : text.lines) {
            QTextLayout line(lineText, font, &device);
            line.setTextOption(lineOption(false));
            line.beginLayout();
            QTextLine only = line.createLine();
            if (only.isValid())
                only.setLineWidth(kUnbounded);
            line.endLayout();
            if (!only.isValid())
                continue;
            line.draw(&painter, QPointF(text.frame.left(), lineTop));
            lineTop += only.height();
        }
        painter.restore();
    }
    painter.restore();

    // The border: the inner half of a line of width 1 on the sticker's edge, which is what stays
    // of such a line once the sticker is clipped to its rounded shape.
    const qreal inset = kBorderWidth / 2;
    QPainterPath border = shape;
    border.addPath(outline(bounds.adjusted(inset, inset, -inset, -inset), kCornerRadius - inset));
    border.setFillRule(Qt::OddEvenFill);
    painter.fillPath(border, black());
    painter.restore();
}
