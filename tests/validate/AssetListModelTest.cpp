/*
 * Pins down what the asset list derives from a label alone, and how it takes in rows. A table of
 * labels goes through the two static lookups for symbol and colour, which need no model. The row
 * test appends three records that differ in status and size, reads them back through the roles,
 * and tells growth from renewal by the signals: appending inserts rows, clearing resets the model.
 */
#include "AssetListModel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

struct KindCase
{
    const char *label;
    const char *symbol;
    const char *hex; // "" = the secondary text colour
};

// The rows mix upper and lower case on purpose. "x.mxf.bak" contains .mxf but does not end in it,
// so it gets the plain document symbol.
const KindCase kKindCases[] = {
    {"Reel1_Picture.MXF", "film", "e8a020"},
    {"j2c_c6035f97.mxf", "film", "e8a020"},
    {"video.mxf", "film", "e8a020"},
    {"reel1_audio.mxf", "waveform", "4a9eff"},
    {"pcm_69cf9eaf.mxf", "waveform", "4a9eff"},
    {"reel1_sound.mxf", "waveform", ""}, // "sound" picks the symbol, not the blue
    {"subs.mxf", "doc.fill", ""},
    {"CPL_feature.xml", "doc.richtext", ""},
    {"PKL_feature.xml", "doc.text", ""},
    {"ASSETMAP", "doc", ""},
    {"x.mxf.bak", "doc", ""},
    {"picture_audio.mxf", "film", "e8a020"}, // picture wins over audio
};

// Leaves the record's id as construction gives it; the row test later expects two rows to differ
// in it.
corvella::AssetRecord record(const char *label, corvella::AssetStatus status,
                             std::optional<std::int64_t> size, const char *detail)
{
    corvella::AssetRecord r;
    r.label = label;
    r.status = status;
    r.size = size;
    r.detail = detail;
    return r;
}

} // namespace

TEST(AssetListModel, GuessesTheKindOfFileFromTheLabel)
{
    for (const KindCase &c : kKindCases) {
        EXPECT_EQ(AssetListModel::symbolNameFor(QString::fromUtf8(c.label)),
                  QString::fromUtf8(c.symbol))
            << c.label;
        EXPECT_EQ(AssetListModel::iconHexFor(QString::fromUtf8(c.label)), QString::fromUtf8(c.hex))
            << c.label;
    }
}

TEST(AssetListModel, AppendsRowsOneByOneAndSumsTheSizesThatAreKnown)
{
    AssetListModel model;
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    model.append(record("video.mxf", corvella::AssetStatus::ok, 2048, "verified"));
    model.append(
        record("audio.mxf", corvella::AssetStatus::missing, std::nullopt, "no path in ASSETMAP"));
    model.append(record("cpl.xml", corvella::AssetStatus::skipped, 100, "no hash in PKL"));

    ASSERT_EQ(inserted.count(), 3);
    // The signal's arguments are parent, first row and last row, so at(1) is the first row,
    // counted from 0.
    EXPECT_EQ(inserted.at(2).at(1).toInt(), 2); // the third row went in at the end
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(model.count(), 3);
    // 2048 + 100; the record without a size adds nothing.
    EXPECT_EQ(model.totalSize(), 2148);

    const auto role = [&](int row, AssetListModel::Role r) {
        return model.data(model.index(row), r);
    };
    EXPECT_EQ(role(0, AssetListModel::LabelRole).toString(), QStringLiteral("video.mxf"));
    EXPECT_TRUE(role(0, AssetListModel::GoodRole).toBool());
    EXPECT_EQ(role(0, AssetListModel::SizeRole).toLongLong(), 2048);
    EXPECT_FALSE(role(1, AssetListModel::GoodRole).toBool());
    // A separate role tells an unknown size from a size of 0.
    EXPECT_FALSE(role(1, AssetListModel::HasSizeRole).toBool());
    EXPECT_EQ(role(1, AssetListModel::StatusRole).toString(), QStringLiteral("missing"));
    // The tab's runs are full ones: an asset without a hash was not verified, so it fails.
    EXPECT_FALSE(role(2, AssetListModel::GoodRole).toBool());
    EXPECT_NE(role(0, AssetListModel::IdRole), role(1, AssetListModel::IdRole));

    model.clear();
    EXPECT_EQ(model.count(), 0);
    EXPECT_EQ(model.totalSize(), 0);
    EXPECT_EQ(reset.count(), 1);
}
