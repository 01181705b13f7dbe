/*
 * Checks how the ext2 support finds its helper programs and what it reports when they are missing.
 * The suite runs once for each platform's path table: SetUp moves the table below a temporary
 * root, tests put empty scripts at table paths, and the lookups must return those places or
 * nothing. Since the moved table is passed to each call, the machine's own tools play no part
 * there. Separate tests then pin the tables' literal values and, away from macOS, what a hanging
 * listing tool does to listing, formatting and mounting.
 */
#include "Ext2Manager.h"
#include "StandInTools.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Platform
{
    const char *name;
    // Not yet moved below a root; SetUp makes the moved copy the tests use.
    ToolPaths table;
    std::string fuseElsewhere; // a plausible place that is not looked at
    // Decides what installFuse creates: macfuse.fs is a bundle folder, while a plain file takes
    // the place of the device node /dev/fuse.
    bool fuseIsFolder;
};

std::vector<Platform> platforms()
{
    return {
        {"macOS", ToolPaths::macOS(), "/opt/homebrew/bin/fuse-ext2", true},
        {"Linux", ToolPaths::linuxSystem(), "/usr/local/bin/fuse2fs", false},
    };
}

// Each test runs against both tables, with a fresh empty root standing in for "/".
class Ext2ManagerTest : public ::testing::TestWithParam<Platform>
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "tools-XXXXXX").string();
        // mkdtemp writes the chosen name over the XXXXXX, so it needs a writable string, and root
        // may only be taken from it afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        tools = GetParam().table.withRoot(root.string());
    }
    void TearDown() override { fs::remove_all(root); }

    // Puts a fake tool at a table path; returns where it lies on disk.
    std::string install(const std::string &tablePath, bool folder = false)
    {
        // Callers pass the path as the table has it; located puts it below the root, giving for
        // example <root>/usr/local/bin/fuse2fs.
        const fs::path onDisk = tools.located(tablePath);
        fs::create_directories(onDisk.parent_path());
        // The file gets no execute permission and the tests still expect it to be found, so a
        // lookup that asked for that permission would fail them.
        if (folder)
            fs::create_directory(onDisk);
        else
            std::ofstream(onDisk) << "#!/bin/sh\n";
        return onDisk.string();
    }

    void installFuse() { install(tools.fuse.at(0), GetParam().fuseIsFolder); }

    fs::path root;
    ToolPaths tools;
};

TEST_P(Ext2ManagerTest, NothingInstalledMeansAllMissing)
{
    const Ext2DepsStatus status = Ext2Manager::checkDependencies(tools);
    EXPECT_EQ(status, Ext2DepsStatus{});
    EXPECT_FALSE(status.allPresent());
    EXPECT_EQ(Ext2Manager::missingTools(status, tools),
              (std::vector<std::string>{tools.e2fsprogsName, tools.fuseName, tools.fuseExt2Name}));
    EXPECT_EQ(Ext2Manager::mkfsExt2Path(tools), std::nullopt);
    EXPECT_EQ(Ext2Manager::mkfsExt3Path(tools), std::nullopt);
    EXPECT_EQ(Ext2Manager::debugfsPath(tools), std::nullopt);
    EXPECT_EQ(Ext2Manager::fuseExt2Path(tools), std::nullopt);
}

TEST_P(Ext2ManagerTest, EveryToolInstalledAtItsLastPlace)
{
    const std::string mkfs2 = install(tools.mkfsExt2.back());
    const std::string mkfs3 = install(tools.mkfsExt3.back());
    const std::string debugfs = install(tools.debugfs.back());
    const std::string mounter = install(tools.fuseExt2.back());
    installFuse();

    const Ext2DepsStatus status = Ext2Manager::checkDependencies(tools);
    EXPECT_TRUE(status.allPresent());
    EXPECT_TRUE(Ext2Manager::missingTools(status, tools).empty());
    EXPECT_EQ(Ext2Manager::mkfsExt2Path(tools), mkfs2);
    EXPECT_EQ(Ext2Manager::mkfsExt3Path(tools), mkfs3);
    EXPECT_EQ(Ext2Manager::debugfsPath(tools), debugfs);
    EXPECT_EQ(Ext2Manager::fuseExt2Path(tools), mounter);
}

TEST_P(Ext2ManagerTest, TheFirstPlaceWinsAndExt3FallsBackToExt2)
{
    const std::string first = install(tools.mkfsExt2.front());
    install(tools.mkfsExt2.back());
    EXPECT_EQ(Ext2Manager::mkfsExt2Path(tools), first);
    EXPECT_EQ(Ext2Manager::mkfsExt3Path(tools), first); // no mkfs.ext3 anywhere

    // mkfs.ext3 and debugfs do not decide whether e2fsprogs counts as installed.
    const Ext2DepsStatus status = Ext2Manager::checkDependencies(tools);
    EXPECT_TRUE(status.e2fsprogs);
    EXPECT_EQ(Ext2Manager::debugfsPath(tools), std::nullopt);

    // This clears both mkfs.ext2 files; install creates the folders again, the root included, so
    // the same table stays usable.
    fs::remove_all(root);
    install(tools.mkfsExt3.front());
    install(tools.debugfs.front());
    EXPECT_FALSE(Ext2Manager::checkDependencies(tools).e2fsprogs);
}

TEST_P(Ext2ManagerTest, OnlyTheFUSELayerInstalled)
{
    installFuse();
    const Ext2DepsStatus status = Ext2Manager::checkDependencies(tools);
    // The values stand for e2fsprogs, the FUSE layer and the mounter, in that order; missingTools
    // keeps this order and leaves out the one present.
    EXPECT_EQ(status, (Ext2DepsStatus{false, true, false}));
    EXPECT_EQ(Ext2Manager::missingTools(status, tools),
              (std::vector<std::string>{tools.e2fsprogsName, tools.fuseExt2Name}));
}

// Only the table's places count: on macOS a fuse-ext2 in /opt/homebrew/bin is ignored because the
// table lists /usr/local/bin alone. If a table gains such a place, fuseElsewhere has to change
// with it.
TEST_P(Ext2ManagerTest, AMounterInAPlaceNotLookedAtCountsAsMissing)
{
    install(GetParam().fuseElsewhere);
    EXPECT_FALSE(Ext2Manager::checkDependencies(tools).fuseExt2);
}

// A link without its target counts as missing. Once the target exists the next call must see it,
// so results cannot be kept between calls, and the path returned is the link's, not the target's.
TEST_P(Ext2ManagerTest, SymbolicLinksAreFollowedAndInstallsAreSeenAtTheNextCall)
{
    const fs::path real = root / "real-mkfs";
    const fs::path link = tools.located(tools.mkfsExt2.front());
    fs::create_directories(link.parent_path());
    fs::create_symlink(real, link); // dangling for now
    EXPECT_FALSE(Ext2Manager::checkDependencies(tools).e2fsprogs);

    std::ofstream(real) << "#!/bin/sh\n";
    EXPECT_TRUE(Ext2Manager::checkDependencies(tools).e2fsprogs);
    EXPECT_EQ(Ext2Manager::mkfsExt2Path(tools), link.string());
}

INSTANTIATE_TEST_SUITE_P(BothTables, Ext2ManagerTest, ::testing::ValuesIn(platforms()),
                         [](const ::testing::TestParamInfo<Platform> &table) {
                             // GoogleTest puts this at the end of the test's name, as in
                             // NothingInstalledMeansAllMissing/macOS, and accepts only unique
                             // names of letters, digits and underscores.
                             return std::string(table.param.name);
                         });

// The suite above compares results with the table's own fields and would not notice a wrong entry,
// so the values are spelled out here. An empty status means everything is missing, which makes
// missingTools return all three names.
TEST(ToolPaths, TablesNameTheirOwnPlatformsTools)
{
    const ToolPaths macTable = ToolPaths::macOS();
    EXPECT_EQ(Ext2Manager::missingTools({}, macTable),
              (std::vector<std::string>{"e2fsprogs (mkfs.ext2/ext3)", "macFUSE", "fuse-ext2"}));
    EXPECT_EQ(macTable.fuse, std::vector<std::string>{"/Library/Filesystems/macfuse.fs"});
    EXPECT_EQ(macTable.fuseExt2, std::vector<std::string>{"/usr/local/bin/fuse-ext2"});

    const ToolPaths linuxTable = ToolPaths::linuxSystem();
    EXPECT_EQ(Ext2Manager::missingTools({}, linuxTable),
              (std::vector<std::string>{"e2fsprogs (mkfs.ext2/ext3)", "FUSE", "fuse2fs"}));
    EXPECT_EQ(linuxTable.fuse, std::vector<std::string>{"/dev/fuse"});

#if defined(__APPLE__)
    EXPECT_EQ(ToolPaths::platform(), macTable);
#else
    EXPECT_EQ(ToolPaths::platform(), linuxTable);
#endif
    EXPECT_EQ(ToolPaths::platform().root, "");
    EXPECT_EQ(ToolPaths::platform().located("/usr/sbin/mkfs.ext2"), "/usr/sbin/mkfs.ext2");
}

#if !defined(__APPLE__)

// A listing tool that does not answer (a drive that hangs it) is given up after its time limit,
// saying which; the disk listing then throws, and the check just before a format or a mount
// refuses with that line, nothing done.
TEST(ListingTimeLimit, AToolThatDoesNotAnswerIsGivenUpAndSaysSo)
{
    struct Case
    {
        const char *hangs;
        const char *answers; // a stand-in that answers, or none
    };
    // For the listing to reach findmnt, lsblk must answer first; an empty device list is enough
    // for that.
    const Case cases[] = {{"lsblk", nullptr}, {"findmnt", "lsblk"}};
    const DiskInfo chosen{"loop9", "", "", 1 << 20};
    for (const Case &c : cases) {
        // The expected text gives this limit as 0.3 s, so the two must change together.
        const StandInTools tools(std::chrono::milliseconds(300));
        tools.addHanging(c.hangs);
        if (c.answers)
            tools.add(c.answers, "echo '{\"blockdevices\": []}'");
        const std::string line =
            std::string(c.hangs) + " did not answer within 0.3 s (a drive may not be responding)";
        try {
            Ext2Manager::listExternalDisks();
            // Reached only if nothing was thrown. ADD_FAILURE does not end the test, so the
            // remaining checks still run.
            ADD_FAILURE() << c.hangs << ": the listing ended without its answer";
        } catch (const ListingTimeout &timeout) {
            EXPECT_EQ(std::string(timeout.what()), line);
        }
        if (std::string(c.hangs) != "lsblk")
            continue; // the checks list the disks first
        // Here the timeout must arrive as an Ext2Error with its text kept whole: "Format failed:
        // lsblk did not answer within 0.3 s (a drive may not be responding); nothing was changed."
        try {
            Ext2Manager::formatExt2(chosen, "X");
            ADD_FAILURE() << "the format went ahead";
        } catch (const Ext2Error &error) {
            EXPECT_EQ(error.description(), "Format failed: " + line + "; nothing was changed.");
        }
        try {
            Ext2Manager::mountExt(chosen);
            ADD_FAILURE() << "the mount went ahead";
        } catch (const Ext2Error &error) {
            EXPECT_EQ(error.description(), "Mount failed: " + line + "; it was not mounted.");
        }
    }
}

#endif

} // namespace
