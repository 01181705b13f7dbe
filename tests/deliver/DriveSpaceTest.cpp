// What a drive holds once formatted, told before the format: against the file systems that the
// real mke2fs and mkfs.exfat make in image files of the same sizes (never more room than they
// leave, and not much less), and what files and folders take on them.

#include "DriveSpace.h"
#include "Ext2Manager.h"
#include "LinuxDriveCommands.h"
#include "MacDisks.h"

#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t MiB = 1024 * 1024;
constexpr std::int64_t GiB = 1024 * MiB;

std::int64_t field(const std::string &text, const std::string &name)
{
    std::smatch match;
    if (!std::regex_search(text, match, std::regex(name + R"(:\s+(\d+))")))
        return -1;
    return std::stoll(match[1].str());
}

struct Made
{
    std::int64_t unitBytes = 0;
    std::int64_t freeUnits = -1; // for an ordinary user
    std::int64_t freeInodes = -1;
};

// An ext2/ext3 file system made in an image of `bytes` with the format's options, as it is then.
Made madeExt(const fs::path &image, std::int64_t bytes, bool journal)
{
    fs::resize_file(image, static_cast<std::uintmax_t>(bytes));
    const ProcessResult made = Ext2Manager::runProcess(
        {"mkfs.ext2", "-q", "-F", "-I", "128", "-L", "DCP", journal ? "-j" : "-F", image.string()});
    EXPECT_EQ(made.status, 0) << made.output;
    const std::string header = Ext2Manager::runProcess({"dumpe2fs", "-h", image.string()}).output;
    Made result;
    result.unitBytes = field(header, "Block size");
    result.freeUnits = field(header, "Free blocks") - field(header, "Reserved block count");
    result.freeInodes = field(header, "Free inodes");
    return result;
}

// An exFAT volume made by mkfs.exfat in an image of the partition the format makes on a disk of
// `bytes` (from 1 MiB on, to the end of an MBR disk).
Made madeExFAT(const fs::path &image, std::int64_t bytes)
{
    fs::resize_file(image, static_cast<std::uintmax_t>(bytes - MiB));
    const ProcessResult made = Ext2Manager::runProcess({"mkfs.exfat", "-L", "DCP", image.string()});
    EXPECT_EQ(made.status, 0) << made.output;
    const std::string dump = Ext2Manager::runProcess({"dump.exfat", image.string()}).output;
    Made result;
    result.unitBytes = field(dump, "Cluster size");
    result.freeUnits = field(dump, "Free Clusters");
    return result;
}

bool haveTool(const char *name)
{
    return Ext2Manager::runProcess({"sh", "-c", std::string("command -v ") + name}).status == 0;
}

} // namespace

TEST(DriveSpace, NeverMoreRoomThanTheFormatLeavesNorMuchLess)
{
    if (!haveTool("mkfs.ext2") || !haveTool("dumpe2fs"))
        GTEST_SKIP() << "e2fsprogs is not installed";
    const bool exFAT = haveTool("mkfs.exfat") && haveTool("dump.exfat");
    ScratchFolder scratch("drive-space");
    ASSERT_FALSE(scratch.path().empty());
    const fs::path image = scratch.path() / "drive.img";
    {
        std::ofstream touch(image);
    }

    struct Case
    {
        DriveFormat format;
        std::int64_t bytes;
    };
    const Case cases[] = {
        {DriveFormat::ext2, 2 * MiB},    {DriveFormat::ext2, 200 * MiB},
        {DriveFormat::ext2, 700 * MiB},  {DriveFormat::ext2, 3 * GiB + 12345},
        {DriveFormat::ext3, 200 * MiB},  {DriveFormat::ext3, 1 * GiB},
        {DriveFormat::ext3, 3 * GiB},    {DriveFormat::exfat, 200 * MiB},
        {DriveFormat::exfat, 300 * MiB}, {DriveFormat::exfat, 40 * GiB},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format.rawValue() + " on " + std::to_string(c.bytes) + " bytes");
        if (c.format == DriveFormat::exfat && !exFAT)
            continue;
        const DriveSpace told = DriveSpace::planned({"sdz", "", "", c.bytes}, c.format);
        const Made made = c.format == DriveFormat::exfat
                              ? madeExFAT(image, c.bytes)
                              : madeExt(image, c.bytes, c.format == DriveFormat::ext3);
        ASSERT_EQ(told.unitBytes, made.unitBytes);
        EXPECT_LE(told.freeUnits, made.freeUnits);
        // Not more than a few blocks and a thousandth of the drive given away.
        EXPECT_GE(told.freeUnits, made.freeUnits - 64 - made.freeUnits / 1000);
        if (c.format != DriveFormat::exfat) {
            EXPECT_LE(told.freeInodes, made.freeInodes);
            EXPECT_GE(told.freeInodes, made.freeInodes - 1);
        }
        std::error_code ignored;
        fs::resize_file(image, 0, ignored);
    }
}

// A drive of 4 KiB sectors gets blocks of 4 KiB from mke2fs, whatever its size; so does the plan.
TEST(DriveSpace, ADriveOfLargeSectorsIsPlannedWithItsBlocks)
{
    if (::geteuid() != 0 || !haveTool("losetup") || !haveTool("dumpe2fs"))
        GTEST_SKIP() << "attaching a loop device needs root and losetup";
    ScratchFolder scratch("drive-space");
    ASSERT_FALSE(scratch.path().empty());
    const fs::path image = scratch.path() / "drive.img";
    {
        std::ofstream touch(image);
    }
    fs::resize_file(image, 200 * MiB);
    const ProcessResult attached = Ext2Manager::runProcess(
        {"losetup", "--find", "--show", "--sector-size", "4096", image.string()});
    const std::string device = attached.output.substr(0, attached.output.find('\n'));
    if (attached.status != 0 || device.rfind("/dev/loop", 0) != 0)
        GTEST_SKIP() << "no loop device of 4 KiB sectors here: " << attached.output;
    struct Detach
    {
        std::string device;
        ~Detach() { Ext2Manager::runProcess({"losetup", "-d", device}); }
    } detach{device};

    const DriveSpace told =
        DriveSpace::planned({fs::path(device).filename(), "", "", 200 * MiB}, DriveFormat::ext2);
    ASSERT_EQ(
        Ext2Manager::runProcess({"mkfs.ext2", "-q", "-F", "-I", "128", "-L", "DCP", device}).status,
        0);
    const std::string header = Ext2Manager::runProcess({"dumpe2fs", "-h", device}).output;
    const std::int64_t free = field(header, "Free blocks") - field(header, "Reserved block count");
    EXPECT_EQ(told.unitBytes, field(header, "Block size"));
    EXPECT_LE(told.freeUnits, free);
    EXPECT_GE(told.freeUnits, free - 64 - free / 1000);
}

// Choosing a partition erases the whole disk, so a small partition of a large drive is planned
// as the whole drive: a package larger than the partition is not refused for it.
TEST(DriveSpace, APartitionIsPlannedAsTheWholeDiskItsFormatErases)
{
    if (::geteuid() != 0 || !haveTool("losetup") || !haveTool("sfdisk") || !haveTool("partx"))
        GTEST_SKIP() << "attaching a partitioned loop device needs root, losetup, sfdisk and partx";
    ScratchFolder scratch("drive-space");
    ASSERT_FALSE(scratch.path().empty());
    const fs::path image = scratch.path() / "drive.img";
    {
        std::ofstream touch(image);
    }
    fs::resize_file(image, 128 * MiB);
    const ProcessResult attached =
        Ext2Manager::runProcess({"losetup", "--find", "--show", "--partscan", image.string()});
    const std::string device = attached.output.substr(0, attached.output.find('\n'));
    if (attached.status != 0 || device.rfind("/dev/loop", 0) != 0)
        GTEST_SKIP() << "no loop device here: " << attached.output;
    struct Detach
    {
        std::string device;
        ~Detach() { Ext2Manager::runProcess({"losetup", "-d", device}); }
    } detach{device};
    const ProcessResult table = Ext2Manager::runProcess(
        {"sh", "-c",
         "printf 'label: gpt\\nsize=16MiB\\n\\n' | sfdisk --quiet \"$0\" && "
         "partx --update \"$0\"",
         device});
    ASSERT_EQ(table.status, 0) << table.output;
    const std::string partition = fs::path(device).filename().string() + "p1";

    for (const DriveFormat format : {DriveFormat::ext2, DriveFormat::exfat}) {
        SCOPED_TRACE(format.rawValue());
        const DriveSpace told = DriveSpace::planned({partition, "", "", 16 * MiB}, format);
        EXPECT_GT(told.freeUnits * told.unitBytes, 100 * MiB);
    }
}

TEST(DriveSpace, TheFormatsOwnOptionsAreAskedAbout)
{
    const std::vector<std::string> plan =
        DriveSpace::mke2fsPlanArguments("/usr/sbin/mkfs.ext2", true, "/tmp/x", 2000398934016);
    // Every option the format gives mke2fs before the label, on either platform, the plan is
    // asked with.
    for (const std::string &command :
         {LinuxDriveCommands::formatExt({"sdb", 2000398934016, {}, false}, "/usr/sbin/mkfs.ext2",
                                        true, std::nullopt, "FILM", 1000, 1000),
          MacDisks::formatExt("disk4", "/usr/sbin/mkfs.ext2", true, std::nullopt, "FILM", 501,
                              20)}) {
        const auto from = command.find("/usr/sbin/mkfs.ext2 ") + 20;
        std::istringstream options(command.substr(from, command.find(" -L ", from) - from));
        for (std::string option; options >> option;)
            EXPECT_NE(std::find(plan.begin(), plan.end(), option), plan.end())
                << option << " in " << command;
    }
    EXPECT_NE(std::find(plan.begin(), plan.end(), "-n"), plan.end()); // nothing written
    // The size in KiB after the image, as mke2fs takes a file system's size.
    EXPECT_EQ(plan[plan.size() - 2], "/tmp/x");
    EXPECT_EQ(plan.back(), "1953514584k");
}

TEST(DriveSpace, FilesAndFoldersTakeWholeBlocksWithTheirMaps)
{
    DriveSpace ext;
    ext.layout = DriveSpace::Layout::ext;
    ext.unitBytes = 1024;
    struct Case
    {
        const char *what;
        std::vector<DriveSpace::Item> items;
        std::int64_t units;
    };
    const std::string longName(200, 'x');
    std::vector<DriveSpace::Item> wide{{"F", 0, true}};
    for (int i = 0; i < 40; ++i)
        wide.push_back({"F/" + longName + std::to_string(i), 0, false});
    const Case cases[] = {
        {"an empty file and an empty folder", {{"F", 0, true}, {"F/empty", 0, false}}, 1},
        {"one byte", {{"F", 0, true}, {"F/a", 1, false}}, 2},
        {"12 blocks need no map", {{"F", 0, true}, {"F/a", 12 * 1024, false}}, 13},
        {"13 blocks need one", {{"F", 0, true}, {"F/a", 13 * 1024, false}}, 15},
        // 12 direct, 256 by the single map, then the double map with its first map block.
        {"269 blocks", {{"F", 0, true}, {"F/a", 269 * 1024, false}}, 1 + 269 + 1 + 2},
        // 40 entries of 216 bytes: more than one block, so an index with half-full leaves.
        {"a folder of long names", wide, 1 + 1 + 23},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const DriveSpace::Need need = ext.need(c.items);
        EXPECT_EQ(need.units, c.units);
        EXPECT_EQ(need.inodes, static_cast<std::int64_t>(c.items.size()));
        EXPECT_FALSE(need.tooLarge);
    }

    ext.unitBytes = 4096;
    EXPECT_EQ(ext.need({{"F/huge", 2048 * GiB, false}}).tooLarge->path, "F/huge");
    EXPECT_FALSE(ext.need({{"F/big", 1000 * GiB, false}}).tooLarge);

    DriveSpace exFAT = DriveSpace::exFAT(200 * MiB);
    ASSERT_EQ(exFAT.unitBytes, 4096);
    EXPECT_EQ(exFAT.freeInodes, -1);
    // A folder takes a cluster for its first 128 entries of 32 bytes; a file its clusters alone.
    EXPECT_EQ(exFAT.need({{"F", 0, true}, {"F/a", 4097, false}, {"F/b", 0, false}}).units, 1 + 2);
    std::vector<DriveSpace::Item> many{{"F", 0, true}};
    for (int i = 0; i < 100; ++i) // 3 entries each: one name entry for up to 15 characters
        many.push_back({"F/reel" + std::to_string(i) + ".mxf", 0, false});
    EXPECT_EQ(exFAT.need(many).units, 3);
}
