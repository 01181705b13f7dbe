/*
 * Checks the sticker record and the fixed set of sticker sizes. The record is read both as plain
 * members, through fields(), and as Qt properties, so the member list and the property names must
 * follow the same order. The sizes are compared with a table of texts, byte counts and dimensions,
 * and then looked up again from their raw text, where near misses must give nothing.
 */
#include "StickerData.h"
#include "StickerSize.h"

#include <gtest/gtest.h>

#include <QMetaProperty>
#include <QSet>

namespace {

// The title comes first, so mid(1) on the result gives the fields other than the title.
QStringList fields(const StickerData &d)
{
    return {d.title,      d.aspectRatio, d.frameRate, d.audioConfig, d.format,     d.contentType,
            d.resolution, d.language,    d.rating,    d.packageType, d.contactInfo};
}

TEST(StickerData, StartsEmptyAndCopiesByValue)
{
    const StickerData empty;
    for (const QString &f : fields(empty))
        EXPECT_TRUE(f.isEmpty());

    // A designated initializer leaves the fields it doesn't name at their defaults, so from index
    // 1 on the list must equal that of an empty record.
    StickerData first{.title = QStringLiteral("Dune")};
    EXPECT_EQ(first.title, QStringLiteral("Dune"));
    EXPECT_EQ(fields(first).mid(1), fields(empty).mid(1));

    StickerData copy = first;
    copy.title = QStringLiteral("Arrival");
    EXPECT_EQ(first.title, QStringLiteral("Dune"));
}

TEST(StickerData, FieldsAreReachableByName)
{
    // QML edits the record through its properties; every field must be writable there.
    const char *names[] = {"title",  "aspectRatio", "frameRate",  "audioConfig",
                           "format", "contentType", "resolution", "language",
                           "rating", "packageType", "contactInfo"};
    StickerData d;
    const QMetaObject &mo = StickerData::staticMetaObject;
    // Stops the test on a mismatch, because the loop uses the same index for the properties and
    // for names. The count includes inherited properties.
    ASSERT_EQ(mo.propertyCount(), 11);
    for (int i = 0; i < 11; ++i) {
        const QMetaProperty p = mo.property(i);
        EXPECT_STREQ(p.name(), names[i]);
        // Each property receives its own index as text, so "0" must end up in title and "10" in
        // contactInfo.
        ASSERT_TRUE(p.writeOnGadget(&d, QString::number(i)));
    }
    EXPECT_EQ(d.title, u"0");
    EXPECT_EQ(d.contactInfo, u"10");
}

struct SizeRow
{
    StickerSize size;
    const char *rawValue;
    const char *caption;
    double width;
    double height;
    // Lengths in UTF-8 bytes, not characters: the times sign takes two and the dash three. The
    // small size's raw value is 4 + 1 + 2 + 1 + 2 = 10 bytes.
    int rawBytes;
    int captionBytes;
};

TEST(StickerSize, TableOfSizes)
{
    // Width and height are 72 to the inch: 3.5 by 2 inches gives 252 by 144.
    const SizeRow rows[] = {
        {StickerSize::small, "3.5\" \xC3\x97 2\"", "3.5\" \xC3\x97 2\"  \xE2\x80\x94 USB drives",
         252, 144, 10, 26},
        {StickerSize::medium, "3\" \xC3\x97 3\"",
         "3\" \xC3\x97 3\"    \xE2\x80\x94 Standard HDD enclosure", 216, 216, 8, 38},
        {StickerSize::large, "4\" \xC3\x97 3\"",
         "4\" \xC3\x97 3\"    \xE2\x80\x94 Large HDD enclosure", 288, 216, 8, 35},
    };
    const auto all = StickerSize::allCases();
    ASSERT_EQ(all.size(), 3u);
    QSet<StickerSize> distinct;
    for (size_t i = 0; i < 3; ++i) {
        const SizeRow &r = rows[i];
        SCOPED_TRACE(r.rawValue);
        EXPECT_EQ(all[i], r.size);
        EXPECT_EQ(r.size.rawValue().toUtf8(), QByteArray(r.rawValue));
        EXPECT_EQ(r.size.rawValue().toUtf8().size(), r.rawBytes);
        EXPECT_EQ(r.size.id(), r.size.rawValue());
        EXPECT_EQ(r.size.caption().toUtf8(), QByteArray(r.caption));
        EXPECT_EQ(r.size.caption().toUtf8().size(), r.captionBytes);
        EXPECT_DOUBLE_EQ(r.size.width(), r.width);
        EXPECT_DOUBLE_EQ(r.size.height(), r.height);
        // Equal hashes let a size and its raw value fall in step as keys; the set below relies on
        // this hash together with equality.
        EXPECT_EQ(qHash(r.size), qHash(r.size.rawValue()));
        distinct.insert(r.size);
    }
    EXPECT_EQ(distinct.size(), 3);
}

// The lookup takes only the exact raw value. The rejected texts include near misses in sign,
// spacing and inch marks.
TEST(StickerSize, FromRawValueIsExact)
{
    EXPECT_EQ(StickerSize::fromRawValue(QString::fromUtf8("4\" \xC3\x97 3\"")), StickerSize::large);
    EXPECT_EQ(StickerSize::fromRawValue(QString::fromUtf8("3.5\" \xC3\x97 2\"")),
              StickerSize::small);
    const char *none[] = {
        "4\" x 3\"",                                            // letter x for the times sign
        "",                                                     // empty
        "4\" \xC3\x97 3\"    \xE2\x80\x94 Large HDD enclosure", // a caption
        "4\"\xC3\x97 3\"",                                      // other spacing
        " 4\" \xC3\x97 3\"",                                    // not trimmed
        "4\xE2\x80\xB3 \xC3\x97 3\xE2\x80\xB3",                 // typographic inch marks
    };
    for (const char *text : none)
        EXPECT_FALSE(StickerSize::fromRawValue(QString::fromUtf8(text)).has_value()) << text;
}

} // namespace
