/*
 * Checks how a given name is turned into a volume label for ext and for exFAT, and how text is
 * quoted and device names are checked for use in shell commands.
 */
#include "VolumeLabel.h"
#include "ShellText.h"

#include <gtest/gtest.h>

namespace {

struct LabelCase
{
    const char *given;
    const char *ext;
    const char *exFAT;
};

class VolumeLabelTest : public ::testing::TestWithParam<LabelCase>
{};

TEST_P(VolumeLabelTest, CleanedForEachFileSystem)
{
    EXPECT_EQ(VolumeLabel::ext(GetParam().given), GetParam().ext);
    EXPECT_EQ(VolumeLabel::exFAT(GetParam().given), GetParam().exFAT);
}

// For ext, unsuitable characters become "-", dashes at the ends go, and whole characters are kept
// up to 16 bytes: five of the Japanese characters make 15 bytes, a sixth would make 18. A label
// with nothing left becomes "DCP". For exFAT the characters stay and the limit is 11 UTF-16 units,
// so five emoji make 10 and a sixth does not fit.
INSTANTIATE_TEST_SUITE_P(
    Labels, VolumeLabelTest,
    ::testing::Values(LabelCase{"Feature_Film 2024!", "Feature_Film-202", "Feature_Fil"},
                      LabelCase{"!!!", "DCP", "!!!"}, LabelCase{"", "DCP", "DCP"},
                      LabelCase{"a  b", "a--b", "a  b"},
                      LabelCase{"Éléphant", "Éléphant", "Éléphant"},
                      LabelCase{"MY DRIVE 2024", "MY-DRIVE-2024", "MY DRIVE 20"},
                      LabelCase{"it's", "it-s", "it's"},
                      LabelCase{"$(rm -rf /)`id`", "rm--rf----id", "$(rm -rf /)"},
                      LabelCase{"-L evil\nline", "L-evil-line", "-L evil\nlin"},
                      LabelCase{"\"quoted\"", "quoted", "\"quoted\""},
                      // 16 characters, but not 16 bytes: the file system holds 16 bytes.
                      LabelCase{"ÄÖÜäöüÄÖÜäöüÄÖÜä", "ÄÖÜäöüÄÖ", "ÄÖÜäöüÄÖÜäö"},
                      LabelCase{"映画配給ドライブ", "映画配給ド", "映画配給ドライブ"},
                      // A letter with a combining mark is one character.
                      LabelCase{"e\u0301e\u0301e\u0301", "e\u0301e\u0301e\u0301",
                                "e\u0301e\u0301e\u0301"},
                      // Astral characters take two UTF-16 units, and exFAT holds 11.
                      LabelCase{"😀😀😀😀😀😀", "DCP", "😀😀😀😀😀"},
                      LabelCase{"\xff\xfe", "DCP", "\xef\xbf\xbd\xef\xbf\xbd"}));

TEST(ShellText, QuotedTextIsOneWordAsGiven)
{
    EXPECT_EQ(shellQuoted("plain"), "'plain'");
    // A single quote cannot stand inside single quotes, so the word is closed, an escaped quote
    // added and the word opened again.
    EXPECT_EQ(shellQuoted("it's"), "'it'\\''s'");
    EXPECT_EQ(shellQuoted("$HOME `id` \"x\"\n-"), "'$HOME `id` \"x\"\n-'");
    // Without the quotes an empty argument would vanish from the command line.
    EXPECT_EQ(shellQuoted(""), "''");
}

TEST(ShellText, PlainDeviceNames)
{
    for (const char *name : {"sdb", "sdb1", "nvme1n1p2", "mmcblk0p1", "disk4s2", "loop3", "dm-0"})
        EXPECT_TRUE(isPlainDeviceName(name)) << name;
    // A leading dash could be read as an option, and a line feed at the end counts as part of the
    // name, so both are refused.
    for (const char *name : {"", "-sdb", "sd b", "sdb;rm", "../sda", "sdb'", "cciss!c0d0", "sdb\n"})
        EXPECT_FALSE(isPlainDeviceName(name)) << name;
}

} // namespace
