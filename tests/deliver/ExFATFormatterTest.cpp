// Which exFAT formatter this system has, and so how it is given the label, known before anything
// is erased: exfatprogs' mkfs.exfat takes -L, exfat-utils' older one takes -n and knows no -L.

#include "ExFATFormatter.h"
#include "Recorded.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using Kind = ExFATFormatter::Kind;

namespace {

// What exfat-utils 1.3.0's formatter prints for -V (it names itself first, whatever it is
// asked; exfat-utils is not packaged where these tests run).
const char *const exfatUtilsVersion = "mkexfatfs 1.3.0\nCopyright (C) 2011-2018  Andrew Nayenko\n";

TEST(ExFATFormatter, KnownByWhatItsVersionSays)
{
    struct Case
    {
        std::string output;
        Kind kind;
        const char *labelOption;
    };
    const Case cases[] = {
        {recorded("mkfs.exfat-V-exfatprogs-1.2.0.txt"), Kind::exfatprogs, "-L"},
        {exfatUtilsVersion, Kind::exfatUtils, "-n"},
        // exfat-utils' name as it prints it before refusing an option it does not know.
        {"mkexfatfs 1.3.0\nmkfs.exfat: invalid option -- 'L'\n", Kind::exfatUtils, "-n"},
        {"mkfs.exfat: invalid option -- 'V'\nUsage: mkfs.exfat ...\n", Kind::unknown, ""},
        {"", Kind::unknown, ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ExFATFormatter::kindOf(c.output), c.kind) << c.output;
        EXPECT_EQ((ExFATFormatter{c.kind, "/usr/sbin/mkfs.exfat"}.labelOption()), c.labelOption)
            << c.output;
    }
    EXPECT_EQ(ExFATFormatter{}.labelOption(), "");
}

// The first formatter of the tool table, asked for its version as it is installed.
TEST(ExFATFormatter, FoundInTheToolTableAndAsked)
{
    std::string pattern = (fs::temp_directory_path() / "exfat-tools-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern;
    const ToolPaths tools = ToolPaths::linuxSystem().withRoot(root.string());
    EXPECT_EQ(ExFATFormatter::find(tools).kind, Kind::missing);

    const fs::path formatter = tools.located("/sbin/mkfs.exfat");
    fs::create_directories(formatter.parent_path());
    std::ofstream(formatter) << "#!/bin/sh\nprintf '" << exfatUtilsVersion << "'\n";
    fs::permissions(formatter, fs::perms::owner_all);
    const ExFATFormatter found = ExFATFormatter::find(tools);
    EXPECT_EQ(found.kind, Kind::exfatUtils);
    EXPECT_EQ(found.path, formatter.string());
    EXPECT_EQ(found.labelOption(), "-n");
    fs::remove_all(root);
}

} // namespace
