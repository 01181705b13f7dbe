// The sticker's drawing: what it shows for the data, each size's fonts and frame, line limits,
// shrinking and cutting, the grid's separators, and the same layout on screen and on paper.
#include "StickerPainter.h"
#include "StickerPrinter.h"
#include "StickerSamples.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QPrinter>

namespace {

using Part = StickerPainter::Part;
using Text = StickerPainter::Text;

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList &list, std::ostream *os)
{
    *os << '[' << list.join(QStringLiteral("|")).toStdString() << ']';
}

QImage screenDevice()
{
    return QImage(8, 8, QImage::Format_ARGB32_Premultiplied);
}

QList<Text> textsOf(const StickerData &data, StickerSize size)
{
    const QImage device = screenDevice();
    return StickerPainter(data, size).texts(device);
}

QList<Text> partsOf(const QList<Text> &texts, Part part)
{
    QList<Text> found;
    for (const Text &text : texts) {
        if (text.part == part)
            found.append(text);
    }
    return found;
}

Text only(const QList<Text> &texts, Part part)
{
    const QList<Text> found = partsOf(texts, part);
    EXPECT_EQ(found.size(), 1);
    return found.value(0);
}

// The sticker drawn at `scale` pixels a point on a transparent image of its size with `margin`
// points more on every side.
QImage drawn(const StickerData &data, StickerSize size, qreal scale, qreal margin = 0)
{
    QImage image(qRound((size.width() + 2 * margin) * scale),
                 qRound((size.height() + 2 * margin) * scale), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.scale(scale, scale);
    painter.translate(margin, margin);
    StickerPainter(data, size).paint(painter);
    return image;
}

int grayAt(const QImage &image, int x, int y)
{
    return qGray(image.pixel(x, y));
}

TEST(StickerPainter, EmptyDataShowsItsPlaceholders)
{
    const QList<Text> texts = textsOf(StickerData{}, StickerSize::large);
    EXPECT_EQ(only(texts, Part::title).lines, QStringList{QStringLiteral("UNTITLED")});
    EXPECT_TRUE(partsOf(texts, Part::secondLine).isEmpty());

    QStringList captions;
    for (const Text &caption : partsOf(texts, Part::caption))
        captions.append(caption.lines.join(u' '));
    EXPECT_EQ(captions, (QStringList{"ASPECT RATIO", "AUDIO CONFIG", "RESOLUTION", "FRAME RATE",
                                     "FORMAT", "LANGUAGE"}));
    const QList<Text> values = partsOf(texts, Part::value);
    ASSERT_EQ(values.size(), 6);
    for (const Text &value : values)
        EXPECT_EQ(value.lines, QStringList{QStringLiteral("\u2014")});

    const Text contact = only(texts, Part::contact);
    EXPECT_EQ(contact.lines, QStringList{QStringLiteral("Contact info not set")});
    EXPECT_EQ(contact.color, StickerPainter::gray());
}

TEST(StickerPainter, ShownTextsFollowTheData)
{
    // Upper case by the Unicode default mapping, whatever the locale.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Turkish));
    EXPECT_EQ(StickerPainter::titleText({.title = QStringLiteral("dune: part two")}),
              QStringLiteral("DUNE: PART TWO"));
    EXPECT_EQ(StickerPainter::titleText({.title = QStringLiteral("straße")}),
              QStringLiteral("STRASSE"));
    QLocale::setDefault(before);
    EXPECT_EQ(StickerPainter::titleText({.title = QStringLiteral("   ")}), QStringLiteral("   "));

    struct SecondLine
    {
        const char *contentType;
        const char *packageType;
        const char *shown;
    };
    const SecondLine lines[] = {
        {"", "", ""},
        {"", "OV", "OV"},
        {"Feature", "", "Feature"},
        {"Feature", "OV", "Feature  \u00B7  OV"},
    };
    for (const SecondLine &line : lines) {
        const StickerData data{.contentType = QString::fromUtf8(line.contentType),
                               .packageType = QString::fromUtf8(line.packageType)};
        EXPECT_EQ(StickerPainter::secondLineText(data), QString::fromUtf8(line.shown));
    }

    EXPECT_EQ(StickerPainter::gridValueText(QString()), QStringLiteral("\u2014"));
    EXPECT_EQ(StickerPainter::gridValueText(QStringLiteral(" ")), QStringLiteral(" "));

    // A contact line is black; the rating shows nowhere.
    const QList<Text> texts = textsOf(fullStickerSample(), StickerSize::large);
    EXPECT_EQ(only(texts, Part::contact).color, StickerPainter::black());
    EXPECT_EQ(only(texts, Part::secondLine).lines,
              QStringList{QStringLiteral("Feature  \u00B7  OV")});
    for (const Text &text : texts)
        EXPECT_FALSE(text.lines.join(u' ').contains(QStringLiteral("PG-13")));
}

TEST(StickerPainter, EachSizeHasItsFontsAndFrame)
{
    struct Row
    {
        StickerSize size;
        StickerPainter::Fonts fonts;
    };
    const Row rows[] = {
        {StickerSize::small, {14, 7, 5.5, 11, 7}},
        {StickerSize::medium, {16, 8, 6.5, 13, 8}},
        {StickerSize::large, {16, 8, 6.5, 13, 8}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.size.rawValue().toStdString());
        const QList<Text> texts = textsOf(fullStickerSample(), row.size);
        const auto expectFont = [&](Part part, qreal size, QFont::Weight weight) {
            for (const Text &text : partsOf(texts, part)) {
                EXPECT_DOUBLE_EQ(text.nominalSize, size);
                // Short texts: nothing shrinks, but the small sticker's values, which shrink to
                // fit its grid (tested below).
                if (part != Part::value || row.size != StickerSize::small) {
                    EXPECT_DOUBLE_EQ(text.fontSize, size);
                }
                EXPECT_EQ(text.weight, weight);
            }
        };
        expectFont(Part::title, row.fonts.title, QFont::Black);
        expectFont(Part::secondLine, row.fonts.secondLine, QFont::Medium);
        expectFont(Part::caption, row.fonts.caption, QFont::DemiBold);
        expectFont(Part::value, row.fonts.value, QFont::Bold);
        expectFont(Part::contact, row.fonts.contact, QFont::Normal);

        // Margins: header and contact line 10 from the left, cells 8 into their column.
        const qreal column = (row.size.width() - 1) / 2;
        EXPECT_DOUBLE_EQ(only(texts, Part::title).frame.left(), 10);
        EXPECT_DOUBLE_EQ(only(texts, Part::contact).frame.left(), 10);
        const QList<Text> values = partsOf(texts, Part::value);
        ASSERT_EQ(values.size(), 6);
        EXPECT_DOUBLE_EQ(values[0].frame.left(), 8);
        EXPECT_DOUBLE_EQ(values[3].frame.left(), column + 1 + 8);

        // The frame: the border runs along the image's edges at 4 pixels a point (its inner
        // half, two pixels, is black), the sticker is white inside, the rounded corner clear.
        const QImage image = drawn(fullStickerSample(), row.size, 4);
        const int w = image.width();
        const int h = image.height();
        EXPECT_EQ(w, qRound(row.size.width() * 4));
        EXPECT_EQ(h, qRound(row.size.height() * 4));
        const QPoint edges[][2] = {
            {{w / 2, 0}, {w / 2, 3}},         // top: border, then white
            {{w / 2, h - 1}, {w / 2, h - 4}}, // bottom
            {{0, h * 3 / 8}, {3, h * 3 / 8}}, // left, inside the grid
            {{w - 1, h * 3 / 8}, {w - 4, h * 3 / 8}},
        };
        for (const auto &edge : edges) {
            EXPECT_LT(grayAt(image, edge[0].x(), edge[0].y()), 40)
                << edge[0].x() << "," << edge[0].y();
            EXPECT_GT(grayAt(image, edge[1].x(), edge[1].y()), 215)
                << edge[1].x() << "," << edge[1].y();
        }
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(image.pixel(w - 1, h - 1)), 0);
    }
}

TEST(StickerPainter, LongTextsShrinkWithinTheirLimitsThenAreCut)
{
    StickerData data;
    // Slightly too long for two lines: smaller, not cut.
    data.title = QStringLiteral("The Grand Budapest Hotel: An Extended Edition Cut");
    // Far too long for one line even at 0.6 of its size.
    data.audioConfig = QStringLiteral("7.1 Dolby Atmos with hearing and visually impaired tracks");
    // Slightly too long for one line.
    data.format = QStringLiteral("SMPTE Interop");
    data.contactInfo = QStringLiteral("Corvella Post\ndeliveries@corvella.example\n+44 20 7946");
    const QList<Text> texts = textsOf(data, StickerSize::medium);

    const Text title = only(texts, Part::title);
    EXPECT_LE(title.lines.size(), 2);
    EXPECT_LT(title.fontSize, title.nominalSize);
    EXPECT_GE(title.fontSize, title.nominalSize * 0.6);
    EXPECT_FALSE(title.cut);
    EXPECT_EQ(title.lines.join(u' ').simplified(), StickerPainter::titleText(data));

    const QList<Text> values = partsOf(texts, Part::value);
    const Text audio = values[1];
    EXPECT_TRUE(audio.cut);
    EXPECT_EQ(audio.lines.size(), 1);
    EXPECT_DOUBLE_EQ(audio.fontSize, audio.nominalSize * 0.6);
    EXPECT_TRUE(audio.lines[0].startsWith(QStringLiteral("7.1 Dolby")));
    EXPECT_TRUE(audio.lines[0].endsWith(QChar(0x2026)));
    const Text format = values[4];
    EXPECT_FALSE(format.cut);
    EXPECT_EQ(format.lines, QStringList{QStringLiteral("SMPTE Interop")});
    EXPECT_LT(format.fontSize, format.nominalSize);
    EXPECT_GE(format.fontSize, format.nominalSize * 0.6);

    // Three typed lines: two show, at 0.7 of the size, the second cut.
    const Text contact = only(texts, Part::contact);
    EXPECT_TRUE(contact.cut);
    EXPECT_DOUBLE_EQ(contact.fontSize, contact.nominalSize * 0.7);
    EXPECT_EQ(contact.lines, (QStringList{QStringLiteral("Corvella Post"),
                                          QStringLiteral("deliveries@corvella.example\u2026")}));

    // A title that cannot fit two lines at all: two lines at 0.6, the second ending in "…".
    data.title = QString(QStringLiteral("Very Long Title ")).repeated(12);
    const Text cutTitle = only(textsOf(data, StickerSize::small), Part::title);
    EXPECT_TRUE(cutTitle.cut);
    EXPECT_EQ(cutTitle.lines.size(), 2);
    EXPECT_DOUBLE_EQ(cutTitle.fontSize, cutTitle.nominalSize * 0.6);
    EXPECT_TRUE(cutTitle.lines[1].endsWith(QChar(0x2026)));
}

TEST(StickerPainter, GridTakesTheRoomTheOtherPartsLeave)
{
    // The header and the contact line keep their sizes and margins at every size; the grid's
    // values shrink, all alike, when its cells do not fit its room (the small sticker is tight:
    // with this platform's font even its placeholders need two points more than it has), and
    // only a grid that does not fit even at the values' floor is cut, at its bottom.
    enum class Values
    {
        kept,
        shrunk,
        atFloor
    };
    struct Row
    {
        StickerSize size;
        const char *name;
        StickerData data;
        Values values;
    };
    const Row rows[] = {
        {StickerSize::small, "empty", StickerData{}, Values::shrunk},
        {StickerSize::small, "ordinary", fullStickerSample(), Values::shrunk},
        {StickerSize::small, "long", longStickerSample(), Values::atFloor},
        {StickerSize::medium, "empty", StickerData{}, Values::kept},
        {StickerSize::medium, "ordinary", fullStickerSample(), Values::kept},
        {StickerSize::medium, "long", longStickerSample(), Values::kept},
        {StickerSize::large, "empty", StickerData{}, Values::kept},
        {StickerSize::large, "ordinary", fullStickerSample(), Values::kept},
        {StickerSize::large, "long", longStickerSample(), Values::kept},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.size.rawValue().toStdString() + " " + row.name);
        const qreal w = row.size.width();
        const qreal h = row.size.height();
        const QRectF sticker(0, 0, w, h);
        const QList<Text> texts = textsOf(row.data, row.size);
        const Text title = only(texts, Part::title);
        const Text contact = only(texts, Part::contact);
        EXPECT_DOUBLE_EQ(title.frame.top(), 8);
        EXPECT_DOUBLE_EQ(contact.frame.bottom(), h - 5);

        // The grid lies between the rule under the header and the one over the contact line.
        const QList<Text> captions = partsOf(texts, Part::caption);
        const QList<Text> values = partsOf(texts, Part::value);
        ASSERT_EQ(values.size(), 6);
        const QRectF grid(0, captions[0].frame.top() - 5, w,
                          contact.frame.top() - 5 - 1 - (captions[0].frame.top() - 5));
        qreal contentBottom = 0;
        bool gridCut = false;
        for (const Text &text : texts) {
            SCOPED_TRACE(text.lines.join(u'|').toStdString());
            const bool inGrid = text.part == Part::caption || text.part == Part::value;
            EXPECT_EQ(text.clip, inGrid ? grid : sticker);
            EXPECT_TRUE(sticker.contains(text.frame.intersected(text.clip)));
            if (inGrid) {
                contentBottom = std::max(contentBottom, text.frame.bottom() + 5);
                gridCut = gridCut || !text.clip.contains(text.frame);
            } else {
                EXPECT_TRUE(sticker.contains(text.frame));
            }
        }

        // The rows stay level, and the values are all of one size unless one is too wide.
        for (int cell = 0; cell < 3; ++cell)
            EXPECT_DOUBLE_EQ(captions[cell].frame.top(), captions[cell + 3].frame.top());
        const qreal valueSize = values[0].fontSize;
        for (const Text &value : values) {
            if (!value.cut) {
                EXPECT_DOUBLE_EQ(value.fontSize, valueSize);
            }
        }
        const qreal nominal = values[0].nominalSize;
        switch (row.values) {
        case Values::kept:
            EXPECT_DOUBLE_EQ(valueSize, nominal);
            EXPECT_LE(contentBottom, grid.bottom());
            break;
        case Values::shrunk:
            EXPECT_LT(valueSize, nominal);
            EXPECT_GT(valueSize, nominal * 0.6);
            EXPECT_LE(contentBottom, grid.bottom());
            // No smaller than the room needs: a step up would add a point to each of a column's
            // three lines.
            EXPECT_GT(contentBottom, grid.bottom() - 3);
            break;
        case Values::atFloor:
            EXPECT_DOUBLE_EQ(valueSize, nominal * 0.6);
            EXPECT_GT(contentBottom, grid.bottom());
            break;
        }
        EXPECT_EQ(gridCut, row.values == Values::atFloor);

        // Drawn at 4 pixels a point: white between the border and the title, and between the
        // contact line and the border; nothing at all outside the sticker.
        const qreal scale = 4;
        const qreal margin = 3;
        const QImage image = drawn(row.data, row.size, scale, margin);
        const auto px = [&](qreal points) {
            return int((points + margin) * scale);
        };
        const auto expectWhite = [&](qreal top, qreal bottom) {
            for (int y = px(top); y < px(bottom); ++y) {
                for (int x = px(5); x < px(w - 5); ++x) {
                    ASSERT_GT(grayAt(image, x, y), 245) << x << "," << y;
                }
            }
        };
        expectWhite(1, 8);
        expectWhite(h - 5, h - 1);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (x < px(0) || y < px(0) || x >= px(w) || y >= px(h)) {
                    ASSERT_EQ(qAlpha(image.pixel(x, y)), 0) << x << "," << y;
                }
            }
        }
    }
}

TEST(StickerPainter, EachColumnHasTwoSeparators)
{
    // Down each column near its right edge (where no value reaches), between the rules: the
    // separators are the only marks, a faint gray.
    for (StickerSize size : StickerSize::allCases()) {
        SCOPED_TRACE(size.rawValue().toStdString());
        const qreal scale = 4;
        const QImage image = drawn(StickerData{}, size, scale);
        const QList<Text> texts = textsOf(StickerData{}, size);
        const qreal gridTop = partsOf(texts, Part::caption)[0].frame.top() - 5;
        const qreal gridBottom = only(texts, Part::contact).frame.top() - 5 - 1;
        const qreal column = (size.width() - 1) / 2;
        for (const qreal x : {column - 3, size.width() - 3}) {
            int separators = 0;
            bool inMark = false;
            for (int y = int((gridTop + 1) * scale); y < int((gridBottom - 1) * scale); ++y) {
                const int gray = grayAt(image, int(x * scale), y);
                const bool mark = gray < 250;
                EXPECT_GT(gray, 200) << "y " << y; // nothing darker than a separator
                if (mark && !inMark)
                    ++separators;
                inMark = mark;
            }
            EXPECT_EQ(separators, 2) << "column at " << x;
        }
    }
}

TEST(StickerPainter, LaysOutAlikeOnScreenAndOnPaper)
{
    StickerData shrinking = fullStickerSample();
    shrinking.title = QStringLiteral("The Grand Budapest Hotel: An Extended Edition Cut");
    shrinking.audioConfig =
        QStringLiteral("7.1 Dolby Atmos with hearing and visually impaired tracks");
    // Texts shrunk to their widths, a grid shrunk to its room, and one cut at its bottom.
    const struct
    {
        StickerSize size;
        StickerData data;
    } rows[] = {
        {StickerSize::medium, shrinking},
        {StickerSize::small, fullStickerSample()},
        {StickerSize::small, longStickerSample()},
    };
    const QImage screen = screenDevice();
    for (const auto &row : rows) {
        SCOPED_TRACE(row.size.rawValue().toStdString() + " " + row.data.title.toStdString());
        QPrinter paper(QPrinter::HighResolution);
        paper.setOutputFormat(QPrinter::PdfFormat);
        paper.setResolution(1200);
        StickerPrinter::setUpPage(paper, row.size);
        ASSERT_EQ(paper.resolution(), 1200);
        const StickerPainter painter(row.data, row.size);
        const QList<Text> onScreen = painter.texts(screen);
        const QList<Text> onPaper = painter.texts(paper);
        ASSERT_EQ(onScreen.size(), onPaper.size());
        for (qsizetype i = 0; i < onScreen.size(); ++i) {
            SCOPED_TRACE(onScreen[i].lines.join(u'|').toStdString());
            EXPECT_EQ(onScreen[i].lines, onPaper[i].lines);
            EXPECT_NEAR(onScreen[i].fontSize, onPaper[i].fontSize, 1e-6);
            EXPECT_NEAR(onScreen[i].frame.top(), onPaper[i].frame.top(), 0.01);
            EXPECT_NEAR(onScreen[i].frame.height(), onPaper[i].frame.height(), 0.01);
            EXPECT_NEAR(onScreen[i].clip.bottom(), onPaper[i].clip.bottom(), 0.01);
        }
    }
}

} // namespace
