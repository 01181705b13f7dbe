// The drive tools on real file systems: each test attaches its own loop devices, backed by image
// files in a temporary folder, names them in CORVELLA_TEST_DISKS and detaches them afterwards,
// also when it fails. Nothing here touches any other disk. Needs root and working loop devices
// (CI has both); skips with the reason otherwise.

#if !defined(__APPLE__)

#include "DirectoryCopy.h"
#include "ExFATFormatter.h"
#include "Ext2Manager.h"
#include "LinuxDriveCommands.h"
#include "ProgramAtWork.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <regex>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path package = fs::path(CORVELLA_TESTDATA_DIR) / "dcp" / "interop_dcp_test3";

std::string run(const std::vector<std::string> &arguments)
{
    return Ext2Manager::runProcess(arguments).output;
}

std::string contentOf(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file below `from` has a byte-equal twin at the same place below `to`.
void expectSameTree(const fs::path &from, const fs::path &to)
{
    int files = 0;
    for (const auto &entry : fs::recursive_directory_iterator(from)) {
        const fs::path twin = to / fs::relative(entry.path(), from);
        if (entry.is_directory()) {
            EXPECT_TRUE(fs::is_directory(twin)) << twin;
            continue;
        }
        ++files;
        ASSERT_TRUE(fs::is_regular_file(twin)) << twin;
        EXPECT_EQ(contentOf(entry.path()), contentOf(twin)) << twin;
    }
    EXPECT_GT(files, 0);
}

bool isMountPoint(const std::string &folder)
{
    return Ext2Manager::runProcess({"findmnt", "--mountpoint", folder}).status == 0;
}

class LoopDisks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP()
                << "formatting and mounting loop devices needs root; run the tests as root";
        char pattern[] = "/tmp/loop-disks-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_folder = pattern;
        const char *named = std::getenv("CORVELLA_TEST_DISKS");
        m_previousNamed = named ? std::optional<std::string>(named) : std::nullopt;
    }

    void TearDown() override
    {
        for (const std::string &device : m_devices) {
            // Whatever a failed test left mounted goes first, so the device can be detached.
            for (int attempt = 0; attempt < 50; ++attempt) {
                const ProcessResult mounts = Ext2Manager::runProcess(
                    {"findmnt", "-n", "-r", "-o", "TARGET", "-S", "/dev/" + device});
                if (mounts.status != 0)
                    break;
                Ext2Manager::runProcess({"umount", "-A", "/dev/" + device});
            }
            for (const char *partition : {"p1", "p2"})
                Ext2Manager::runProcess({"umount", "-A", "/dev/" + device + partition});
            ::rmdir(("/media/DCP-" + device).c_str());
            ProcessResult detached;
            for (int attempt = 0; attempt < 50; ++attempt) {
                detached = Ext2Manager::runProcess({"losetup", "-d", "/dev/" + device});
                if (detached.status == 0)
                    break;
                ::usleep(200000); // a FUSE program may still hold it for a moment
            }
            EXPECT_EQ(detached.status, 0)
                << "could not detach /dev/" << device << ": " << detached.output;
        }
        if (m_previousNamed)
            ::setenv("CORVELLA_TEST_DISKS", m_previousNamed->c_str(), 1);
        else
            ::unsetenv("CORVELLA_TEST_DISKS");
        if (!m_folder.empty())
            fs::remove_all(m_folder);
    }

    // A new loop device over a fresh image file; empty (and the test skipped) when loop devices
    // do not work here.
    std::string attach(std::uintmax_t bytes = 256u << 20)
    {
        const fs::path image = m_folder / ("disk" + std::to_string(m_devices.size()) + ".img");
        std::ofstream(image).close();
        fs::resize_file(image, bytes);
        const ProcessResult attached =
            Ext2Manager::runProcess({"losetup", "--find", "--show", "--partscan", image.string()});
        std::string device = attached.output.substr(0, attached.output.find('\n'));
        if (attached.status != 0 || device.rfind("/dev/loop", 0) != 0)
            return {};
        device = device.substr(5);
        m_devices.push_back(device);
        return device;
    }

    // Offers the devices as external disks, as a person trying the program without a drive does.
    void offer(const std::vector<std::string> &devices)
    {
        std::string value;
        for (const std::string &device : devices)
            value += (value.empty() ? "" : ",") + ("/dev/" + device);
        ::setenv("CORVELLA_TEST_DISKS", value.c_str(), 1);
    }

    std::string attachOffered()
    {
        const std::string device = attach();
        if (!device.empty())
            offer({device});
        return device;
    }

    void copyPackageAndEject(const std::string &mounted)
    {
        const fs::path destination = fs::path(mounted) / package.filename();
        fs::create_directories(destination);
        int reports = 0;
        DirectoryCopy::copyDirectory(
            package, destination,
            [&](const std::string &, std::int64_t, std::int64_t) { ++reports; });
        EXPECT_GT(reports, 0);
        expectSameTree(package, destination);

        Ext2Manager::unmount(mounted);
        EXPECT_FALSE(isMountPoint(mounted)) << mounted << " is still mounted";
        EXPECT_FALSE(fs::exists(mounted)) << mounted << " was left behind";
    }

    fs::path m_folder;
    std::vector<std::string> m_devices;
    std::optional<std::string> m_previousNamed;
};

#define ATTACH_OR_SKIP(device)                                                                     \
    const std::string device = attachOffered();                                                    \
    if (device.empty())                                                                            \
        GTEST_SKIP() << "loop devices do not work here (losetup --find failed)";

std::string dumpe2fs(const std::string &device)
{
    return run({"dumpe2fs", "-h", "/dev/" + device});
}

std::string field(const std::string &dump, const std::string &name)
{
    const std::regex line("(^|\\n)" + name + ":\\s*([^\\n]*)");
    std::smatch match;
    return std::regex_search(dump, match, line) ? match[2].str() : std::string("(none)");
}

TEST_F(LoopDisks, Ext2FormattedMountedByTheKernelFilledAndEjected)
{
    ATTACH_OR_SKIP(device);
    const std::vector<DiskInfo> listed = Ext2Manager::listExternalDisks();
    const auto chosen = std::find_if(listed.begin(), listed.end(),
                                     [&](const DiskInfo &d) { return d.bsdName == device; });
    ASSERT_NE(chosen, listed.end()) << "the named loop device is not offered";
    EXPECT_EQ(chosen->sizeBytes, 256 << 20);

    ASSERT_NO_THROW(Ext2Manager::formatExt2(*chosen, "Feature_Film 2024!"));
    const std::string dump = dumpe2fs(device);
    EXPECT_EQ(field(dump, "Filesystem volume name"), "Feature_Film-202");
    EXPECT_EQ(field(dump, "Inode size"), "128");
    EXPECT_EQ(field(dump, "Filesystem features").find("has_journal"), std::string::npos);
    EXPECT_EQ(Ext2Manager::runProcess({"e2fsck", "-fn", "/dev/" + device}).status, 0);
    EXPECT_NE(run({"debugfs", "-R", "stat <2>", "/dev/" + device})
                  .find("User: " + std::string(5 - std::to_string(::getuid()).size(), ' ') +
                        std::to_string(::getuid())),
              std::string::npos);

    std::string mounted;
    ASSERT_NO_THROW(mounted = Ext2Manager::mountExt(device, Ext2Manager::ExtDriver::kernel));
    EXPECT_EQ(mounted, "/media/DCP-" + device);
    ASSERT_TRUE(isMountPoint(mounted));
    EXPECT_EQ(run({"findmnt", "-n", "-o", "FSTYPE", "--mountpoint", mounted}), "ext2\n");
    EXPECT_EQ(Ext2Manager::findMountPoint(device), mounted);
    EXPECT_EQ(Ext2Manager::mountPoint(device), mounted);
    struct stat info
    {};
    ASSERT_EQ(::stat(mounted.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, ::getuid());
    copyPackageAndEject(mounted);
    EXPECT_EQ(Ext2Manager::runProcess({"e2fsck", "-fn", "/dev/" + device}).status, 0);
}

TEST_F(LoopDisks, Ext3FormattedMountedByFuse2fsFilledAndEjected)
{
    ATTACH_OR_SKIP(device);
    if (!Ext2Manager::fuseExt2Path() || !fs::exists("/dev/fuse"))
        GTEST_SKIP() << "fuse2fs or /dev/fuse is missing";
    ASSERT_NO_THROW(Ext2Manager::formatExt3(device, ""));
    const std::string dump = dumpe2fs(device);
    EXPECT_EQ(field(dump, "Filesystem volume name"), "DCP");
    EXPECT_EQ(field(dump, "Inode size"), "128");
    EXPECT_NE(field(dump, "Filesystem features").find("has_journal"), std::string::npos);
    EXPECT_EQ(Ext2Manager::runProcess({"e2fsck", "-fn", "/dev/" + device}).status, 0);

    std::string mounted;
    ASSERT_NO_THROW(mounted = Ext2Manager::mountExt(device, Ext2Manager::ExtDriver::fuse));
    EXPECT_EQ(run({"findmnt", "-n", "-o", "FSTYPE", "--mountpoint", mounted}).rfind("fuse", 0), 0u);
    copyPackageAndEject(mounted);
    // The FUSE program has written everything and let go of the device once the eject returns.
    EXPECT_EQ(Ext2Manager::runProcess({"e2fsck", "-fn", "/dev/" + device}).status, 0);
    ASSERT_NO_THROW(Ext2Manager::formatExt2(device, "AGAIN"));
}

// Into FUSE the copy goes through its own buffers, the next chunk read while this one is written:
// a file of several chunks arrives whole, with a report after each chunk, in order.
TEST_F(LoopDisks, AFileOfSeveralChunksStreamsIntoFuseWhole)
{
    ATTACH_OR_SKIP(device);
    if (!Ext2Manager::fuseExt2Path() || !fs::exists("/dev/fuse"))
        GTEST_SKIP() << "fuse2fs or /dev/fuse is missing";
    ASSERT_NO_THROW(Ext2Manager::formatExt2(device, ""));
    std::string mounted;
    ASSERT_NO_THROW(mounted = Ext2Manager::mountExt(device, Ext2Manager::ExtDriver::fuse));

    const fs::path source = m_folder / "Film_FTR";
    fs::create_directories(source);
    std::string reel(2 * DirectoryCopy::chunkSize + 12345, '\0');
    std::mt19937 random(3);
    for (char &byte : reel)
        byte = static_cast<char>(random());
    std::ofstream(source / "reel.mxf", std::ios::binary) << reel;

    const fs::path destination = fs::path(mounted) / source.filename();
    fs::create_directories(destination);
    std::vector<std::int64_t> reported;
    const auto size = static_cast<std::int64_t>(reel.size());
    DirectoryCopy::copyDirectory(
        source, destination, [&](const std::string &name, std::int64_t copied, std::int64_t total) {
            EXPECT_EQ(name, "reel.mxf");
            EXPECT_EQ(total, size);
            reported.push_back(copied);
        });
    const auto chunk = static_cast<std::int64_t>(DirectoryCopy::chunkSize);
    EXPECT_EQ(reported, (std::vector<std::int64_t>{chunk, 2 * chunk, size}));
    EXPECT_TRUE(contentOf(destination / "reel.mxf") == reel) << "the copy differs";
    Ext2Manager::unmount(mounted);
}

TEST_F(LoopDisks, RootFolderBelongsToTheGivenUser)
{
    ATTACH_OR_SKIP(device);
    const std::vector<DiskInfo> listed = Ext2Manager::listExternalDisks();
    ASSERT_EQ(listed.size(), 1u);
    // The command line the format runs, for a user other than root.
    const LinuxDriveCommands::Target target{device, listed[0].sizeBytes, {}, false};
    const ProcessResult formatted = Ext2Manager::runPrivileged(
        LinuxDriveCommands::formatExt(target, *Ext2Manager::mkfsExt2Path(), false,
                                      Ext2Manager::debugfsPath(), "OWNED", 1234, 5678));
    ASSERT_EQ(formatted.status, 0) << formatted.output;
    const std::string root = run({"debugfs", "-R", "stat <2>", "/dev/" + device});
    EXPECT_NE(root.find("User:  1234"), std::string::npos) << root;
    EXPECT_NE(root.find("Group:  5678"), std::string::npos) << root;
    // A size that is no longer the disk's stops the line before anything runs.
    const LinuxDriveCommands::Target swapped{device, listed[0].sizeBytes + 512, {}, false};
    const ProcessResult refused = Ext2Manager::runPrivileged(LinuxDriveCommands::formatExt(
        swapped, *Ext2Manager::mkfsExt2Path(), false, std::nullopt, "NEVER", 0, 0));
    EXPECT_NE(refused.status, 0);
    EXPECT_EQ(refused.output, "/dev/" + device +
                                  " is no longer the drive that was chosen; nothing was "
                                  "changed.\n");
    EXPECT_EQ(field(dumpe2fs(device), "Filesystem volume name"), "OWNED");
}

// Whether any of the first megabyte of an open device is in its cache (root may map a device).
bool deviceCached(int descriptor)
{
    constexpr std::size_t length = 1 << 20;
    void *mapped = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, descriptor, 0);
    EXPECT_NE(mapped, MAP_FAILED);
    std::vector<unsigned char> pages(length / 4096);
    EXPECT_EQ(::mincore(mapped, length, pages.data()), 0);
    ::munmap(mapped, length);
    return std::any_of(pages.begin(), pages.end(), [](unsigned char p) { return (p & 1) != 0; });
}

TEST_F(LoopDisks, TheReadBackDropsTheCacheOfTheCheckedDevice)
{
    ATTACH_OR_SKIP(device);
    // Read through the device's cache and held open, as a FUSE program holds the drive (the last
    // close of a device drops its cache by itself).
    const int descriptor = ::open(("/dev/" + device).c_str(), O_RDONLY);
    ASSERT_GE(descriptor, 0);
    std::vector<char> start(1 << 20);
    EXPECT_EQ(::pread(descriptor, start.data(), start.size(), 0), ssize_t(start.size()));
    EXPECT_TRUE(deviceCached(descriptor));
    EXPECT_NO_THROW(Ext2Manager::dropDeviceCache(device, device));
    EXPECT_FALSE(deviceCached(descriptor));
    ::close(descriptor);

    // A size that is no longer the device's stops the line before anything runs.
    const LinuxDriveCommands::Target drive{device, std::int64_t(256) << 20, {}, false};
    const ProcessResult refused = Ext2Manager::runPrivileged(
        LinuxDriveCommands::dropCache(drive, device, (std::int64_t(256) << 20) + 512));
    EXPECT_NE(refused.status, 0);
    EXPECT_EQ(refused.output,
              "/dev/" + device + " is no longer as it was checked; its cache was not dropped.\n");
}

// exFAT needs the kernel's driver or exfat-fuse on FUSE.
bool canMountExFAT()
{
    return contentOf("/proc/filesystems").find("exfat") != std::string::npos ||
           (fs::exists("/dev/fuse") && fs::exists("/usr/sbin/mount.exfat-fuse"));
}

TEST_F(LoopDisks, ExFATFormattedMountedFilledAndEjected)
{
    ATTACH_OR_SKIP(device);
    if (!canMountExFAT())
        GTEST_SKIP() << "no exFAT driver: neither the kernel's nor exfat-fuse on /dev/fuse";
    ASSERT_NO_THROW(Ext2Manager::formatExFAT(device, "MY DRIVE 2024"));
    const std::string partition = device + "p1";
    const std::string probe = run({"blkid", "-p", "-o", "export", "/dev/" + partition});
    EXPECT_NE(probe.find("TYPE=exfat"), std::string::npos) << probe;
    EXPECT_NE(probe.find("LABEL=MY\\ DRIVE\\ 20\n"), std::string::npos) << probe;
    EXPECT_NE(run({"sfdisk", "--dump", "/dev/" + device}).find("type=7"), std::string::npos);
    EXPECT_EQ(Ext2Manager::runProcess({"fsck.exfat", "-n", "/dev/" + partition}).status, 0);
    const std::vector<DiskInfo> listed = Ext2Manager::listExternalDisks();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].bsdName, partition);
    EXPECT_EQ(listed[0].volumeName, "MY DRIVE 20");
    EXPECT_EQ(Ext2Manager::wholeDisk(partition), device);

    std::string mounted;
    ASSERT_NO_THROW(mounted = Ext2Manager::mountExFAT(partition));
    ASSERT_TRUE(isMountPoint(mounted));
    EXPECT_EQ(Ext2Manager::mountExFAT(device), mounted); // already mounted: returned at once
    copyPackageAndEject(mounted);
    EXPECT_EQ(Ext2Manager::runProcess({"fsck.exfat", "-n", "/dev/" + partition}).status, 0);

    // Choosing the partition erases the whole disk; the old partition is gone from the listing.
    ASSERT_NO_THROW(Ext2Manager::formatExt2(Ext2Manager::listExternalDisks().at(0), "WHOLE"));
    const std::vector<DiskInfo> after = Ext2Manager::listExternalDisks();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].bsdName, device);
    EXPECT_EQ(field(dumpe2fs(device), "Filesystem volume name"), "WHOLE");
}

TEST_F(LoopDisks, ALabelWithShellCharactersReachesTheFileSystemAsTyped)
{
    ATTACH_OR_SKIP(device);
    ASSERT_NO_THROW(Ext2Manager::formatExFAT(device, "it's $(x)`"));
    const std::string probe =
        run({"blkid", "-p", "-o", "value", "-s", "LABEL", "/dev/" + device + "p1"});
    EXPECT_EQ(probe, "it's $(x)`\n");
}

// Without udev the labels come from blkid: each is listed as written, whatever its characters,
// on the whole disk (ext2) and on the partition an exFAT format makes.
TEST_F(LoopDisks, LabelsAreListedAsWritten)
{
    ATTACH_OR_SKIP(device);
    const auto listedLabel = [](const std::string &name) -> std::string {
        for (const DiskInfo &disk : Ext2Manager::listExternalDisks())
            if (disk.bsdName == name)
                return disk.volumeName;
        return "(not listed)";
    };
    ASSERT_NO_THROW(Ext2Manager::formatExt2(device, "日本語のラ"));
    EXPECT_EQ(listedLabel(device), "日本語のラ");
    // What blkid's other output form would mark as bytes from 0x80 up and control characters.
    for (const std::string label : {"FILM-1 M-^A", "\\$`'\"<>x", "Ärger 2"}) {
        ASSERT_EQ(Ext2Manager::runProcess({"e2label", "/dev/" + device, label}).status, 0);
        EXPECT_EQ(listedLabel(device), label);
    }
    if (!fs::exists("/usr/sbin/mkfs.exfat") && !fs::exists("/sbin/mkfs.exfat"))
        GTEST_SKIP() << "exfatprogs is not installed";
    ASSERT_NO_THROW(Ext2Manager::formatExFAT(device, "日本語のラ"));
    EXPECT_EQ(listedLabel(device + "p1"), "日本語のラ");
}

// exfat-utils' older formatter takes the label with -n and knows no -L: the drive is made with the
// option that the formatter found takes. exfat-utils is not packaged here: its stand-in reads its
// arguments as mkexfatfs does and makes the file system with exfatprogs' formatter.
TEST_F(LoopDisks, AnExFATDriveIsMadeWithTheLabelOptionItsFormatterTakes)
{
    if (!fs::exists("/usr/sbin/mkfs.exfat"))
        GTEST_SKIP() << "exfatprogs is not installed";
    ATTACH_OR_SKIP(device);
    const fs::path root = m_folder / "root";
    const fs::path standIn = root / "usr" / "sbin" / "mkfs.exfat";
    fs::create_directories(standIn.parent_path());
    std::ofstream(standIn) << "#!/bin/sh\necho 'mkexfatfs 1.3.0'\nlabel=\n"
                              "while getopts 'i:n:p:s:V' option; do case $option in\n"
                              "  n) label=$OPTARG ;;\n  V) exit 0 ;;\n  i|p|s) ;;\n"
                              "  *) echo 'Usage: mkfs.exfat [-n label] <device>'; exit 1 ;;\n"
                              "esac; done\nshift $((OPTIND - 1))\n"
                              "exec /usr/sbin/mkfs.exfat -L \"$label\" \"$1\"\n";
    fs::permissions(standIn, fs::perms::owner_all);
    const ExFATFormatter formatter =
        ExFATFormatter::find(ToolPaths::linuxSystem().withRoot(root.string()));
    ASSERT_EQ(formatter.kind, ExFATFormatter::Kind::exfatUtils);

    const std::vector<DiskInfo> listed = Ext2Manager::listExternalDisks();
    ASSERT_EQ(listed.size(), 1u);
    const LinuxDriveCommands::Target target{device, listed[0].sizeBytes, {}, false};
    const ProcessResult made = Ext2Manager::runPrivileged(LinuxDriveCommands::formatExFAT(
        target, formatter.path, formatter.labelOption(), "FILM 2024"));
    ASSERT_EQ(made.status, 0) << made.output;
    EXPECT_EQ(run({"blkid", "-p", "-s", "LABEL", "-o", "value", "/dev/" + device + "p1"}),
              "FILM 2024\n");
    // Given -L, as every formatter was, it fails only once the partition table is rewritten.
    const ProcessResult refused = Ext2Manager::runPrivileged(
        LinuxDriveCommands::formatExFAT(target, formatter.path, "-L", "FILM"));
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.output.find("Usage: mkfs.exfat [-n label]"), std::string::npos)
        << refused.output;
}

TEST_F(LoopDisks, NothingIsTouchedOnADiskThatIsNotOffered)
{
    ATTACH_OR_SKIP(offered);
    const std::string other = attach();
    ASSERT_FALSE(other.empty());
    const std::vector<DiskInfo> listed = Ext2Manager::listExternalDisks();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].bsdName, offered);

    // Something on the other disk that must survive.
    ASSERT_EQ(
        Ext2Manager::runProcess({"mkfs.ext2", "-q", "-F", "-L", "KEEP", "/dev/" + other}).status,
        0);
    const auto expectRefused = [](const auto &operation, const std::string &text) {
        try {
            operation();
            ADD_FAILURE() << "went ahead";
        } catch (const Ext2Error &error) {
            EXPECT_NE(error.description().find(text), std::string::npos) << error.description();
        }
    };
    const std::string notOffered = "/dev/" + other + " is not an external disk";
    expectRefused([&] { Ext2Manager::formatExt2(other, "X"); }, "Format failed: " + notOffered);
    expectRefused([&] { Ext2Manager::formatExFAT(other, "X"); }, "Format failed: " + notOffered);
    // A mount comes after a format, which may have erased the drive: it says only what it did.
    const std::string notMounted = " that can be delivered to; it was not mounted.";
    expectRefused([&] { Ext2Manager::mountExt(other); },
                  "Mount failed: " + notOffered + notMounted);
    expectRefused([&] { Ext2Manager::mountExFAT(other); },
                  "Mount failed: " + notOffered + notMounted);
    expectRefused([&] { Ext2Manager::formatExt3("sdb;reboot", "X"); }, "is not a disk of");
    const std::string readBack = "The copy could not be read back from the drive: ";
    expectRefused([&] { Ext2Manager::dropDeviceCache(other, other); }, readBack + notOffered);
    expectRefused([&] { Ext2Manager::dropDeviceCache(offered, other); },
                  readBack + "/dev/" + other + " is not on the chosen drive /dev/" + offered + ".");
    expectRefused([&] { Ext2Manager::dropDeviceCache(offered, "sdb;reboot"); }, "is not a disk of");
    EXPECT_EQ(field(dumpe2fs(other), "Filesystem volume name"), "KEEP");
    EXPECT_FALSE(fs::exists("/media/DCP-" + other));

    // The chosen disk must still be the one chosen: same name, same size.
    DiskInfo changed = listed[0];
    changed.sizeBytes += 1 << 20;
    expectRefused([&] { Ext2Manager::formatExt2(changed, "X"); },
                  "Format failed: /dev/" + offered + " is no longer the drive that was chosen");
    EXPECT_EQ(Ext2Manager::runProcess({"blkid", "-p", "/dev/" + offered}).status, 2); // still blank

    // Named but no longer backed by a file: not offered.
    fs::remove(m_folder / "disk0.img");
    EXPECT_TRUE(Ext2Manager::listExternalDisks().empty());
}

// A FUSE program writes its last blocks after its unmount has returned: the drive may not be
// written to nor pulled until its device is let go of. Another program that goes on holding it
// (here one that has it open) stops the format after 10 s, saying what was done, with the drive
// as it was; and an eject says that the drive is not ready to be pulled.
TEST_F(LoopDisks, ADriveStillHeldAfterItsFuseUnmountIsNeitherFormattedNorCalledEjected)
{
    if (!Ext2Manager::fuseExt2Path() || !fs::exists("/dev/fuse"))
        GTEST_SKIP() << "fuse2fs or /dev/fuse is missing";
    struct Case
    {
        const char *name;
        std::function<void(const std::string &device, const std::string &mounted)> operation;
        std::function<std::string(const std::string &device, const std::string &mounted)> said;
    };
    const Case cases[] = {
        {"format",
         [](const std::string &device, const std::string &) {
             Ext2Manager::formatExt2(device, "NEW");
         },
         [](const std::string &device, const std::string &) {
             return "Format failed: /dev/" + device +
                    " is still held open 10 s after the unmount; its volumes were unmounted, but "
                    "nothing was written to it.";
         }},
        {"eject",
         [](const std::string &, const std::string &mounted) { Ext2Manager::unmount(mounted); },
         [](const std::string &device, const std::string &mounted) {
             return mounted + " was not ejected: /dev/" + device +
                    " is still held open 10 s after the unmount; the drive is not ready to be "
                    "pulled.";
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string device = attach();
        ASSERT_FALSE(device.empty());
        offer({device});
        std::string mounted;
        ASSERT_NO_THROW(Ext2Manager::formatExt2(device, "KEPT"));
        ASSERT_NO_THROW(mounted = Ext2Manager::mountExt(device, Ext2Manager::ExtDriver::fuse));
        const ProgramAtWork holder("/", "/dev/" + device);
        ASSERT_TRUE(holder.isAtWork());
        try {
            c.operation(device, mounted);
            ADD_FAILURE() << "went ahead on a drive still held";
        } catch (const Ext2Error &error) {
            EXPECT_EQ(error.description(), c.said(device, mounted));
        }
        EXPECT_FALSE(isMountPoint(mounted));
        EXPECT_EQ(field(dumpe2fs(device), "Filesystem volume name"), "KEPT");
    }
}

TEST_F(LoopDisks, UnmountOfABusyVolumeLeavesItMountedAndNamesWhatUsesIt)
{
    ATTACH_OR_SKIP(device);
    ASSERT_NO_THROW(Ext2Manager::formatExt2(device, "BUSY"));
    std::string mounted;
    ASSERT_NO_THROW(mounted = Ext2Manager::mountExt(device));
    {
        std::ofstream open(fs::path(mounted) / "held.txt"); // an open file keeps it busy
        open << "kept";
        open.flush();
        std::string said = "(nothing)";
        try {
            Ext2Manager::unmount(mounted);
        } catch (const Ext2Error &error) {
            EXPECT_EQ(error.kind(), Ext2Error::Kind::ejectFailed);
            said = error.description();
        }
        // This test program holds the file.
        std::ifstream comm("/proc/self/comm");
        std::string name;
        std::getline(comm, name);
        EXPECT_EQ(said, mounted + " is still in use; it was not ejected. Still using it: " + name +
                            " (process " + std::to_string(::getpid()) + ").");
        EXPECT_TRUE(isMountPoint(mounted));
    }
    EXPECT_EQ(contentOf(fs::path(mounted) / "held.txt"), "kept");
    Ext2Manager::unmount(mounted);
    EXPECT_FALSE(isMountPoint(mounted));
    EXPECT_FALSE(fs::exists(mounted));
}

} // namespace

#endif
