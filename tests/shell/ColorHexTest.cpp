#include "ColorHex.h"

#include <gtest/gtest.h>

namespace {

struct HexCase
{
    const char *text;
    int red, green, blue;
};

class ColorHexTest : public ::testing::TestWithParam<HexCase>
{};

TEST_P(ColorHexTest, ReadsTheLowTwentyFourBitsAsOpaqueSrgb)
{
    const HexCase c = GetParam();
    const QColor color = ColorHex::fromHex(QString::fromUtf8(c.text));
    EXPECT_EQ(color.spec(), QColor::Rgb) << c.text;
    EXPECT_EQ(color.red(), c.red) << c.text;
    EXPECT_EQ(color.green(), c.green) << c.text;
    EXPECT_EQ(color.blue(), c.blue) << c.text;
    EXPECT_EQ(color.alpha(), 255) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ColorHexTest,
    ::testing::Values(
        // "#", case, spaces and line breaks at the ends do not matter.
        HexCase{"#E8A020", 232, 160, 32}, HexCase{"E8A020", 232, 160, 32},
        HexCase{" e8a020\n", 232, 160, 32}, HexCase{"\t#e8a020 \r\n", 232, 160, 32},
        // Three characters are each doubled; after trimming, so "#FA3" counts as three.
        HexCase{"#FA3", 0xFF, 0xAA, 0x33}, HexCase{"fa3", 0xFF, 0xAA, 0x33},
        // Only the last six digits read count, however many there are.
        HexCase{"12345678", 0x34, 0x56, 0x78},
        HexCase{"0123456789abcdef0123AABBCC", 0xAA, 0xBB, 0xCC},
        // Nothing readable gives opaque black.
        HexCase{"", 0, 0, 0}, HexCase{"#", 0, 0, 0}, HexCase{"zz", 0, 0, 0},
        HexCase{"   ", 0, 0, 0},
        // Fewer than six digits are a smaller number, not a padded colour.
        HexCase{"ab", 0, 0, 171}, HexCase{"#1234", 0, 0x12, 0x34},
        // Reading stops at the first character that is not a hexadecimal digit; inner characters
        // are not trimmed.
        HexCase{"E8 A020", 0, 0, 0xE8}, HexCase{"12g456", 0, 0, 0x12},
        // An optional "0x" prefix, as hexadecimal scanners take it.
        HexCase{"0x1F2E3D", 0x1F, 0x2E, 0x3D}, HexCase{"0xZZ", 0, 0, 0}));

} // namespace
