#include "LinuxBlockDevices.h"
#include "Recorded.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

using namespace LinuxBlockDevices;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> names(const std::vector<DiskInfo> &disks)
{
    std::vector<std::string> list;
    for (const DiskInfo &disk : disks)
        list.push_back(disk.bsdName);
    return list;
}

std::vector<DiskInfo> offered(const std::string &file, const SystemFacts &facts = {})
{
    const std::optional<std::vector<BlockDevice>> devices = parseLsblk(recorded(file));
    EXPECT_TRUE(devices) << file;
    return devices ? offeredDisks(*devices, facts) : std::vector<DiskInfo>{};
}

// Every machine: what is offered, in lsblk's order. Nothing else may ever be offered.
struct Machine
{
    const char *file;
    std::vector<std::string> offered;
    SystemFacts facts;
};

class ListingRules : public ::testing::TestWithParam<Machine>
{};

TEST_P(ListingRules, OffersOnlyExternalDisksAndUsablePartitions)
{
    EXPECT_EQ(names(offered(GetParam().file, GetParam().facts)), GetParam().offered);
}

INSTANTIATE_TEST_SUITE_P(
    Machines, ListingRules,
    ::testing::Values(
        // The nvme system disk and zram swap stay; the USB stick's partition is offered.
        Machine{"lsblk-laptop-nvme.json", {"sda1"}, {}},
        // System and data SATA disks stay; the hot-plug eSATA drive (no partitions) is offered
        // whole; of the USB stick the EFI partition (upper-case GUID) stays; of the Mac drive
        // only the APFS partition; of the MBR drive the extended and swap partitions stay; the
        // optical drive is no disk.
        Machine{"lsblk-desktop-sata-usb.json", {"sdc", "sdd2", "sde2", "sdf1", "sdf5"}, {}},
        // RAID members under /boot and /, the USB disk under /var (through LVM), the snap loop,
        // nbd and RAM disks stay; the USB disk with an encrypted backup volume is offered.
        Machine{"lsblk-server-md-dm.json", {"sdc1"}, {}},
        // The USB disk the system runs from (known by its device number, though this lsblk
        // shows no mount) and the live medium stay; the internal nvme is not external.
        Machine{"lsblk-booted-from-usb.json", {"sdc"}, {{"8:2"}, {}}},
        // The USB card reader's card is offered, the empty slot (size 0) is not; the eMMC the
        // system runs from, its boot areas and the internal reader's card (not hot-pluggable)
        // stay; a hot-pluggable card is offered.
        Machine{"lsblk-mmc-card-reader.json", {"sdb1", "mmcblk2p1"}, {}},
        // Loop devices only when named and file-backed (the caller checks the backing).
        Machine{"lsblk-without-udev.json", {}, {}},
        Machine{
            "lsblk-without-udev.json", {"loop3p1", "loop3p2", "loop5"}, {{}, {"loop3", "loop5"}}},
        // Older lsblk: texts for numbers and flags, one mount point.
        Machine{"lsblk-util-linux-2.34.json", {"sdb1"}, {}}));

TEST(ListingRules, DescribesEachOfferedDevice)
{
    const std::vector<DiskInfo> disks = offered("lsblk-desktop-sata-usb.json");
    ASSERT_EQ(disks.size(), 5u);
    EXPECT_EQ(disks[0], (DiskInfo{"sdc", "FILM_DCP", "", 2000398934016}));
    EXPECT_EQ(disks[1], (DiskInfo{"sdd2", "KINGSTON", "/media/bob/KINGSTON", 63811944448}));
    EXPECT_EQ(disks[2], (DiskInfo{"sde2", "", "", 999995129856}));
    const std::vector<DiskInfo> old = offered("lsblk-util-linux-2.34.json");
    ASSERT_EQ(old.size(), 1u);
    EXPECT_EQ(old[0], (DiskInfo{"sdb1", "My Passport", "/media/dave/My Passport", 1000203837440}));
}

TEST(ListingRules, SystemMountsAnywhereBelowADiskKeepItBack)
{
    std::vector<BlockDevice> devices = *parseLsblk(recorded("lsblk-laptop-nvme.json"));
    ASSERT_EQ(names(offeredDisks(devices, {})), std::vector<std::string>{"sda1"});
    for (const char *place : {"/", "/boot", "/boot/efi", "/home", "/usr", "/var", "[SWAP]",
                              "/home/", "/run/live/medium"}) {
        devices[0].children[0].mountpoints = {place};
        EXPECT_TRUE(offeredDisks(devices, {}).empty()) << place;
    }
    for (const char *place : {"/media/alice/SANDISK", "/mnt", "/home/alice/usb", "/srv"}) {
        devices[0].children[0].mountpoints = {place};
        EXPECT_EQ(offeredDisks(devices, {}).size(), 1u) << place;
    }
    // The device holding the running program, by number.
    devices[0].children[0].mountpoints = {};
    EXPECT_TRUE(offeredDisks(devices, {{"8:1"}, {}}).empty());
    EXPECT_TRUE(offeredDisks(devices, {{"8:0"}, {}}).empty());
}

TEST(ListingRules, BrokenListingsOfferNothing)
{
    for (const char *text :
         {"", "not json", "{", "[]", "{}", "{\"blockdevices\": {}}",
          "{\"blockdevices\": [{\"name\": \"sdb\", \"size\": 1, \"tran\": \"usb\""})
        EXPECT_FALSE(parseLsblk(text)) << text;
    const std::string full = recorded("lsblk-laptop-nvme.json");
    EXPECT_FALSE(parseLsblk(full.substr(0, full.size() / 2)));
    // Entries missing what the rules need are passed over.
    const auto devices = parseLsblk(R"({"blockdevices": [
        {"type": "disk", "size": 1000, "tran": "usb", "hotplug": true},
        {"name": "sdb", "size": 1000, "tran": "usb", "hotplug": true},
        {"name": "sdc", "type": "disk", "tran": "usb", "hotplug": true},
        {"name": "sdd", "type": "disk", "size": 1000},
        {"name": "sde", "type": "disk", "size": -5, "tran": "usb"},
        {"name": "sdf", "type": "disk", "size": "x", "hotplug": true},
        {"name": "sd;g", "type": "disk", "size": 1000, "tran": "usb"},
        {"name": "sdh", "type": "disk", "size": 1000, "tran": "usb", "children": [
            {"name": "sdh1", "type": "part", "size": 0}, {"name": "sdh2", "size": 10}]}
    ]})");
    ASSERT_TRUE(devices);
    EXPECT_TRUE(offeredDisks(*devices, {}).empty());
    EXPECT_TRUE(offeredDisks({}, {}).empty());
}

// util-linux writes a byte that is not UTF-8 raw into its JSON (recorded here: a folder named
// Vid\xe9o in Latin-1 as the mount point): the whole output is read all the same, a path keeps its
// bytes, and only a label, which is shown and nothing else, has U+FFFD in that byte's place.
TEST(ListingRules, AByteThatIsNotUtf8LosesNothingElse)
{
    const std::string folder = "/media/Vid\xe9o";
    const auto devices = parseLsblk(recorded("lsblk-latin1-mount-point.json"));
    ASSERT_TRUE(devices);
    ASSERT_EQ(devices->size(), 1u);
    EXPECT_EQ(devices->front().mountpoints, std::vector<std::string>{folder});
    const std::vector<DiskInfo> disks = offeredDisks(*devices, {{}, {"loop0"}});
    ASSERT_EQ(disks.size(), 1u);
    EXPECT_EQ(disks[0].mountPoint, folder);

    const auto mounts = parseFindmntSources(recorded("findmnt-latin1-mount-point.json"));
    ASSERT_EQ(mounts.count("/dev/loop0"), 1u);
    EXPECT_EQ(mounts.at("/dev/loop0").target, folder);
    EXPECT_EQ(mounts.at("/dev/vda").target, "/");
    EXPECT_EQ(parseFindmntTarget("{\"filesystems\": [{\"target\": \"" + folder + "\"}]}"), folder);

    // With udev lsblk writes a label as the file system has it: one Latin-1 label once emptied
    // the whole list of a desktop.
    std::string listing = recorded("lsblk-desktop-sata-usb.json");
    const std::string label = "\"FILM_DCP\"";
    ASSERT_NE(listing.find(label), std::string::npos);
    listing.replace(listing.find(label), label.size(), "\"FILM \xc9T\xc9\"");
    const auto desktop = parseLsblk(listing);
    ASSERT_TRUE(desktop);
    const std::vector<DiskInfo> offered = offeredDisks(*desktop, {});
    EXPECT_EQ(names(offered), (std::vector<std::string>{"sdc", "sdd2", "sde2", "sdf1", "sdf5"}));
    ASSERT_FALSE(offered.empty());
    EXPECT_EQ(offered[0].volumeName, "FILM \uFFFDT\uFFFD");
}

TEST(ListingRules, BlkidFillsInWhatLsblkLacksWithoutUdev)
{
    const auto devices = parseLsblk(recorded("lsblk-without-udev.json"));
    ASSERT_TRUE(devices);
    std::vector<std::string> asked;
    const auto probe = [&asked](const std::string &name) -> std::optional<Probe> {
        asked.push_back(name);
        if (name == "loop3p1")
            return parseBlkidUdev("ID_FS_UUID=1234-ABCD\nID_FS_TYPE=vfat\n"
                                  "ID_PART_ENTRY_TYPE=c12a7328-f81f-11d2-ba4b-00a0c93ec93b\n");
        if (name == "loop3p2")
            return parseBlkidUdev(
                "ID_FS_LABEL=My_Film__2_\nID_FS_LABEL_ENC=My\\x20Film\\x20\\x222\\x22\n"
                "ID_FS_TYPE=ext2\n"
                "ID_PART_ENTRY_TYPE=0fc63daf-8483-4772-8e79-3d69d8477de4\n");
        return std::nullopt;
    };
    const std::map<std::string, Mount> mounts = {
        {"/dev/loop3p2", {"/media/DCP-loop3", "fuse.ext4"}}};
    const std::vector<DiskInfo> disks = offeredDisks(*devices, {{}, {"loop3"}}, probe, mounts);
    ASSERT_EQ(disks.size(), 1u); // the EFI partition is known by blkid only
    EXPECT_EQ(disks[0], (DiskInfo{"loop3p2", "My Film \"2\"", "/media/DCP-loop3", 199229440}));
    EXPECT_EQ(asked, (std::vector<std::string>{"loop3p1", "loop3p2"}));
}

// Labels as blkid wrote them on a machine without udev: Unicode as it is, a byte that is no
// UTF-8 as U+FFFD, and a label's own "M-", "^", backslash and "$" as typed. (The export form
// wrote the odd one as CAFM-i\ M-1\\^A\$, which other labels print as too.)
TEST(ListingRules, BlkidLabelsComeBackAsWritten)
{
    const Probe unicode = parseBlkidUdev(recorded("blkid-udev-unicode-label.txt"));
    EXPECT_EQ(unicode.label, "日本語のラ");
    EXPECT_EQ(unicode.fstype, "ext2");
    EXPECT_EQ(unicode.parttype, "0fc63daf-8483-4772-8e79-3d69d8477de4");
    const Probe odd = parseBlkidUdev(recorded("blkid-udev-odd-label.txt"));
    EXPECT_EQ(odd.label, "CAF\uFFFD M-1\\^A$");

    struct Case
    {
        const char *encoded;
        const char *label;
    };
    const Case cases[] = {
        {"", ""},
        {"\\x5c", "\\"},
        {"a\\x", "a\\x"}, // an escape cut short is taken as it stands
        {"a\\xzz", "a\\xzz"},
        {"\\xe6\\x97\\xa5", "日"}, // escaped UTF-8 is UTF-8
        {"\\xe6\\x97", "\uFFFD\uFFFD"},
        {"\\xc0\\xafb", "\uFFFD\uFFFDb"}, // an overlong "/"
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseBlkidUdev(std::string("ID_FS_LABEL_ENC=") + c.encoded + "\n").label, c.label)
            << c.encoded;
}

TEST(ListingRules, NeverOfferedPartitionTypes)
{
    for (const char *type :
         {"c12a7328-f81f-11d2-ba4b-00a0c93ec93b", "C12A7328-F81F-11D2-BA4B-00A0C93EC93B",
          "21686148-6449-6e6f-744e-656564454649", "e3c9e316-0b5c-4db8-817d-f92df00215ae",
          "426f6f74-0000-11aa-aa11-00306543ecac", "5265636f-7665-11aa-aa11-00306543ecac",
          "52637672-7900-11aa-aa11-00306543ecac", "69646961-6700-11aa-aa11-00306543ecac",
          "0657fd6d-a4ab-43c4-84e5-0933c84b4f4f", "0xef", "0x82", "0x5", "0x05", "0xf", "0x85",
          "0xab"})
        EXPECT_TRUE(isNeverOfferedPartitionType(type)) << type;
    for (const char *type : {"", "0x7", "0x83", "0xc", "0fc63daf-8483-4772-8e79-3d69d8477de4",
                             "ebd0a0a2-b9e5-4433-87c0-68b6b72699c7", "0x50"})
        EXPECT_FALSE(isNeverOfferedPartitionType(type)) << type;
}

TEST(WholeDisk, FromSysNeverFromTheName)
{
    char pattern[] = "/tmp/sys-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path sys = pattern;
    // class/block/<name> links into the device tree, where partitions sit inside their disk.
    const auto add = [&sys](const std::string &devicePath, bool partition) {
        const fs::path device = sys / "devices" / devicePath;
        fs::create_directories(device);
        if (partition)
            std::ofstream(device / "partition") << "1\n";
        fs::create_directories(sys / "class" / "block");
        fs::create_directory_symlink(device, sys / "class" / "block" / device.filename());
    };
    add("pci0/usb1/block/sdb", false);
    add("pci0/usb1/block/sdb/sdb1", true);
    add("pci0/nvme/nvme1/nvme1n1", false);
    add("pci0/nvme/nvme1/nvme1n1/nvme1n1p2", true);
    add("pci0/mmc0/mmc0:0001/block/mmcblk0", false);
    add("pci0/mmc0/mmc0:0001/block/mmcblk0/mmcblk0p1", true);
    add("virtual/block/loop3", false);
    add("virtual/block/loop3/loop3p1", true);
    add("virtual/block/dm-0", false);

    const std::vector<std::pair<std::string, std::string>> cases = {
        {"sdb1", "sdb"},        {"sdb", "sdb"},           {"nvme1n1p2", "nvme1n1"},
        {"nvme1n1", "nvme1n1"}, {"mmcblk0p1", "mmcblk0"}, {"loop3p1", "loop3"},
        {"dm-0", "dm-0"},       {"sdz9", "sdz9"},         {"../sdb1", "../sdb1"}};
    for (const auto &[name, whole] : cases)
        EXPECT_EQ(wholeDiskFromSys(name, sys.string()), whole) << name;
    fs::remove_all(sys);
}

TEST(SourceDisks, MountTableLines)
{
    const std::vector<MountInfo> mounts = parseMountInfo(
        "22 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw,discard\n"
        "46 28 0:41 / /tmp/blkt/with\\040space rw,nosuid,nodev,relatime - fuse.ext4 "
        "/dev/loop1p2 rw,user_id=0,group_id=0\n"
        "47 28 259:0 / /media/DCP-loop1 rw,relatime - fuseblk /dev/loop1p1 rw,blksize=4096\n"
        "48 28 0:42 / /x rw master:2 - tmpfs\n" // cut short: passed over
        "not a line\n");
    ASSERT_EQ(mounts.size(), 3u);
    EXPECT_EQ(mounts[0].majMin, "254:0");
    EXPECT_EQ(mounts[0].source, "/dev/vda");
    EXPECT_EQ(mounts[1].majMin, "0:41");
    EXPECT_EQ(mounts[1].target, "/tmp/blkt/with space");
    EXPECT_EQ(mounts[1].fstype, "fuse.ext4");
    EXPECT_EQ(mounts[1].source, "/dev/loop1p2");
    EXPECT_EQ(mounts[2].fstype, "fuseblk");
}

// The mount's number (what statx reports), the folder of its file system, and the file system's
// own options, split at the commas the kernel leaves bare (one in a value is written \054), from
// which an overlay's layers are read ("\:" is a colon inside a lower folder's name).
TEST(SourceDisks, MountNumbersOptionsAndOverlayLayers)
{
    const std::vector<MountInfo> mounts = parseMountInfo(
        "50 28 0:44 / /srv/merged rw,relatime - overlay overlay rw,lowerdir=/mnt/a\\134:b:/mnt/"
        "c\\054d,upperdir=/up,workdir=/work,uuid=on\n"
        "51 28 0:45 /films /srv/films rw - btrfs /dev/sdb1 rw,subvol=/films\n"
        "52 28 0:46 / /srv/new ro - overlay none ro,lowerdir+=/l1,lowerdir+=/l2,datadir+=/d\n");
    ASSERT_EQ(mounts.size(), 3u);
    EXPECT_EQ(mounts[0].id, 50u);
    EXPECT_EQ(mounts[0].root, "/");
    EXPECT_EQ(mounts[0].superOptions,
              (std::vector<std::string>{"rw", "lowerdir=/mnt/a\\:b:/mnt/c,d", "upperdir=/up",
                                        "workdir=/work", "uuid=on"}));
    EXPECT_EQ(overlayLayers(mounts[0].superOptions),
              (std::vector<std::string>{"/mnt/a:b", "/mnt/c,d", "/up", "/work"}));
    EXPECT_EQ(mounts[1].root, "/films");
    EXPECT_TRUE(overlayLayers(mounts[1].superOptions).empty());
    EXPECT_EQ(overlayLayers(mounts[2].superOptions),
              (std::vector<std::string>{"/l1", "/l2", "/d"}));
}

// A btrfs file system's devices, of which the mount table names one; which FUSE file system a
// program's /dev/fuse serves; and which open files a FUSE source given by a relative name can be.
TEST(SourceDisks, BtrfsDevicesAndFusePrograms)
{
    char pattern[] = "/tmp/sys-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path sys = pattern;
    for (const char *member : {"sdb1", "sdc"})
        fs::create_directories(sys / "fs" / "btrfs" / "0b1c-uuid" / "devices" / member);
    fs::create_directories(sys / "fs" / "btrfs" / "9f2e-uuid" / "devices" / "nvme0n1p3");
    fs::create_directories(sys / "fs" / "btrfs" / "features");
    using Set = std::set<std::string>;
    EXPECT_EQ(btrfsDevices("sdc", sys.string()), (Set{"sdb1", "sdc"}));
    EXPECT_EQ(btrfsDevices("nvme0n1p3", sys.string()), (Set{"nvme0n1p3"}));
    EXPECT_TRUE(btrfsDevices("sdd", sys.string()).empty());
    EXPECT_TRUE(btrfsDevices("../sdc", sys.string()).empty());
    fs::remove_all(sys);

    EXPECT_EQ(fuseConnection("pos:\t0\nflags:\t0100002\nmnt_id:\t24\nino:\t84\n"
                             "fuse_connection:\t44\n"),
              44u);
    EXPECT_FALSE(fuseConnection("pos:\t0\nflags:\t0100002\nmnt_id:\t24\n"));
    EXPECT_FALSE(fuseConnection("fuse_connection:\tx\n"));

    struct Case
    {
        const char *relative;
        const char *absolute;
        bool names;
    };
    const Case cases[] = {
        {"disk.img", "/media/stick/disk.img", true},
        {"./img/disk.img", "/media/stick/img/disk.img", true},
        {"../disk.img", "/media/stick/disk.img", true},
        {"img/../disk.img", "/media/stick/disk.img", true},
        {"disk.img", "/media/stick/other-disk.img", false},
        {"img/disk.img", "/media/stick/disk.img", false},
        {"disk.img", "/", false},
        {".", "/media/stick", false},
        {"", "/media/stick", false},
        {"/media/stick/disk.img", "/media/stick/disk.img", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(mayName(c.relative, c.absolute), c.names) << c.relative << " " << c.absolute;
}

// The disks below a device, through partitions, device-mapper and RAID slaves and a loop device's
// backing file, and every partition of each.
TEST(SourceDisks, FollowStacksThroughSys)
{
    char pattern[] = "/tmp/sys-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path sys = pattern;
    const auto add = [&sys](const std::string &devicePath, const std::string &majMin,
                            bool partition) {
        const fs::path device = sys / "devices" / devicePath;
        fs::create_directories(device);
        if (partition)
            std::ofstream(device / "partition") << "1\n";
        fs::create_directories(sys / "class" / "block");
        fs::create_directories(sys / "dev" / "block");
        fs::create_directory_symlink(device, sys / "class" / "block" / device.filename());
        fs::create_directory_symlink(device, sys / "dev" / "block" / majMin);
    };
    const auto slave = [&sys](const std::string &holder, const std::string &below) {
        const fs::path folder = sys / "class" / "block" / holder / "slaves";
        fs::create_directories(folder);
        fs::create_directory_symlink(sys / "class" / "block" / below, folder / below);
    };
    add("usb/block/sdb", "8:16", false);
    add("usb/block/sdb/sdb1", "8:17", true);
    add("usb/block/sdb/sdb2", "8:18", true);
    add("usb/block/sdc", "8:32", false);
    add("usb/block/sdc/sdc1", "8:33", true);
    add("usb/block/sdd", "8:48", false);
    add("virtual/block/dm-0", "253:0", false); // LVM on sdb2
    slave("dm-0", "sdb2");
    add("virtual/block/md0", "9:0", false); // RAID of sdc1 and sdd
    add("virtual/block/md0/md0p1", "259:7", true);
    slave("md0", "sdc1");
    slave("md0", "sdd");
    add("virtual/block/loop4", "7:4", false); // an image on dm-0
    fs::create_directories(sys / "class" / "block" / "loop4" / "loop");
    std::ofstream(sys / "class" / "block" / "loop4" / "loop" / "backing_file") << "/lvm/disk.img\n";
    add("virtual/block/loop5", "7:5", false); // an image on itself
    fs::create_directories(sys / "class" / "block" / "loop5" / "loop");
    std::ofstream(sys / "class" / "block" / "loop5" / "loop" / "backing_file") << "/self.img\n";

    const FileDevice files = [](const std::string &path) -> std::optional<std::string> {
        if (path == "/lvm/disk.img")
            return "253:0";
        if (path == "/self.img")
            return "7:5";
        return std::nullopt;
    };
    using Set = std::set<std::string>;
    const std::string root = sys.string();
    EXPECT_EQ(deviceNamed("8:17", root), "sdb1");
    EXPECT_FALSE(deviceNamed("8:99", root));
    EXPECT_EQ(disksBelow("sdb1", files, root), (Set{"sdb"}));
    EXPECT_EQ(disksBelow("dm-0", files, root), (Set{"dm-0", "sdb"}));
    EXPECT_EQ(disksBelow("md0p1", files, root), (Set{"md0", "sdc", "sdd"}));
    EXPECT_EQ(disksBelow("loop4", files, root), (Set{"loop4", "dm-0", "sdb"}));
    EXPECT_EQ(disksBelow("loop5", files, root), (Set{"loop5"}));
    EXPECT_EQ(disksBelow("loop4", {}, root), (Set{"loop4"}));
    EXPECT_EQ(withPartitions({"sdb", "dm-0", "sdd"}, root),
              (Set{"sdb", "sdb1", "sdb2", "dm-0", "sdd"}));
    fs::remove_all(sys);
}

TEST(WholeDisk, PartitionNamesFollowTheKernel)
{
    EXPECT_EQ(partitionName("sdb", 1), "sdb1");
    EXPECT_EQ(partitionName("nvme0n1", 1), "nvme0n1p1");
    EXPECT_EQ(partitionName("mmcblk0", 1), "mmcblk0p1");
    EXPECT_EQ(partitionName("loop3", 2), "loop3p2");
}

TEST(TestDisks, OnlyLoopDevicesAreNamed)
{
    EXPECT_EQ(parseTestDisks("/dev/loop3"), std::vector<std::string>{"loop3"});
    EXPECT_EQ(parseTestDisks(" /dev/loop3, /dev/loop12 ,"),
              (std::vector<std::string>{"loop3", "loop12"}));
    EXPECT_TRUE(parseTestDisks("").empty());
    for (const char *value : {"/dev/sda", "loop3", "/dev/loop", "/dev/loop3p1", "/dev/loop-1",
                              "/dev/loop3;/dev/sda", "/dev/../dev/sda"})
        EXPECT_TRUE(parseTestDisks(value).empty()) << value;
}

TEST(Findmnt, SourcesAndTargets)
{
    const auto sources = parseFindmntSources(R"({"filesystems": [
        {"source": "/dev/vda", "target": "/", "fstype": "ext4", "children": [
            {"source": "/dev/loop0", "target": "/media/DCP-loop0", "fstype": "fuse.ext4"},
            {"source": "/dev/loop0", "target": "/mnt/second", "fstype": "fuse.ext4"},
            {"source": "tmpfs", "target": "/tmp", "fstype": "tmpfs"}]}]})");
    ASSERT_EQ(sources.count("/dev/loop0"), 1u);
    EXPECT_EQ(sources.at("/dev/loop0").target, "/media/DCP-loop0");
    EXPECT_EQ(sources.at("/dev/loop0").fstype, "fuse.ext4");
    EXPECT_EQ(sources.at("/dev/vda").target, "/");
    EXPECT_EQ(parseFindmntTarget(R"({"filesystems": [{"target": "/media/x y"}]})"), "/media/x y");
    EXPECT_FALSE(parseFindmntTarget(""));
    EXPECT_FALSE(parseFindmntTarget(R"({"filesystems": []})"));
    EXPECT_TRUE(parseFindmntSources("garbage").empty());
}

} // namespace
