#pragma once

#include "DiskInfo.h"
#include "ShellText.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

// What lsblk, blkid and findmnt report about block devices, and the rules that decide which of
// them a package may be delivered to. Plain functions of recorded outputs, so every rule is
// tested on any machine; Ext2Manager runs the tools.
namespace LinuxBlockDevices {

// One device of `lsblk --json --bytes -o <lsblkColumns>`, with its children (partitions, and the
// device-mapper and RAID devices built on them).
struct BlockDevice
{
    std::string name; // the kernel's name: sdb, sdb1, nvme1n1p2, mmcblk0p1, dm-0
    std::string type; // disk, part, loop, rom, lvm, crypt, raid1, ...
    std::int64_t size = 0;
    std::string tran; // usb, sata, nvme, ...; empty when lsblk knows none
    bool hotplug = false;
    std::vector<std::string> mountpoints; // "[SWAP]" for active swap
    std::string label;                    // file-system label
    std::string fstype;
    std::string parttype; // a GPT type GUID or an MBR type such as "0xef"
    std::string majMin;   // "8:16"
    // What tells the disk from another (DiskIdentity); empty where it has none.
    std::string serial;
    std::string wwn;
    std::string ptuuid; // the partition table's UUID (an MBR's disk signature)
    std::vector<BlockDevice> children;
};

// The columns asked of lsblk.
inline constexpr const char *lsblkColumns =
    "NAME,KNAME,TYPE,SIZE,TRAN,HOTPLUG,MOUNTPOINTS,LABEL,FSTYPE,PARTTYPE,MAJ:MIN,SERIAL,WWN,PTUUID";

// The devices of an lsblk listing; none when it is not JSON or has no "blockdevices" array. An
// entry without a name or type is passed over (with its children); other missing values are
// empty. Reads both the current form (booleans, numbers, "mountpoints") and older ones (texts
// "0"/"1", sizes as text, "mountpoint").
std::optional<std::vector<BlockDevice>> parseLsblk(std::string_view json);

// What blkid says of one device (`blkid -o udev`): the label, ID_FS_TYPE and ID_PART_ENTRY_TYPE.
// The label is read from ID_FS_LABEL_ENC, which keeps well-formed UTF-8 as it is and writes every
// other byte, and every backslash, as \xHH, so any label comes back as written; bytes that are
// not UTF-8 become U+FFFD. (The export form writes bytes from 0x80 up as "M-x" and control
// characters as "^X" without marking a label's own "M-" or "^", so it cannot be read back.)
struct Probe
{
    std::string label;
    std::string fstype;
    std::string parttype;
};
Probe parseBlkidUdev(std::string_view text);

// Where the running system lives, which no listing may offer.
struct SystemFacts
{
    // "major:minor" of the devices that hold /, /usr, /boot... and the running program.
    std::set<std::string> systemDevices;
    // Loop devices named by CORVELLA_TEST_DISKS and backed by a regular file (kernel names).
    std::set<std::string> testDisks;
};

// Mount points that mark a disk as the running system's: "/", "/boot", "/boot/efi", "/efi",
// "/home", "/usr", "/var", active swap, and the places live systems mount their medium.
bool isSystemMountPoint(const std::string &mountPoint);

// Partition types never offered: EFI system, BIOS boot, Microsoft reserved, Apple boot and
// recovery, Linux swap (GPT GUIDs, any case) and EFI, swap, Apple boot and extended (MBR).
bool isNeverOfferedPartitionType(const std::string &parttype);

// Whether a top-level device is a whole disk that may be erased: a disk a user plugs in (usb,
// ieee1394 or thunderbolt transport, or hot-pluggable) or a named test loop device; never a
// RAM, zram, loop (unless named), device-mapper or RAID device; never one that holds, anywhere
// below it, a system mount point or a system device; with a size.
bool isOfferedWholeDisk(const BlockDevice &disk, const SystemFacts &facts);

// The external disks and partitions of a listing, in lsblk's order: for each offered whole disk
// its partitions that are not of a never-offered type, or the disk itself when it has none.
// `probe` is asked (by kernel name) for what lsblk lacks: a partition's type, a label.
// `mounts` (by device path) gives mount points that lsblk does not show.
struct Mount
{
    std::string target;
    std::string fstype; // "fuse.ext4", "fuseblk", "ext2", ...
};
std::vector<DiskInfo>
offeredDisks(const std::vector<BlockDevice> &devices, const SystemFacts &facts,
             const std::function<std::optional<Probe>(const std::string &name)> &probe = {},
             const std::map<std::string, Mount> &mounts = {});

// One device as a DiskInfo: lsblk's label (else blkid's), its first mount point (else the one
// `mounts` gives), its size.
DiskInfo describe(const BlockDevice &device, const std::optional<Probe> &probed,
                  const std::map<std::string, Mount> &mounts);

// The device in a listing (at any depth); null when absent.
const BlockDevice *find(const std::vector<BlockDevice> &devices, const std::string &name);

// The whole disk of a device as /sys describes it: the parent folder of a partition's entry in
// class/block (sdb1 -> sdb, nvme1n1p2 -> nvme1n1, mmcblk0p1 -> mmcblk0). A whole disk, or a name
// /sys does not know, is its own.
std::string wholeDiskFromSys(const std::string &name, const std::string &sysRoot = "/sys");

// The kernel's name for partition `number` of a disk: a "p" comes between when the disk's name
// ends in a digit (sdb1, nvme0n1p1, mmcblk0p1, loop3p1).
std::string partitionName(const std::string &disk, int number);

// CORVELLA_TEST_DISKS: the loop devices it names ("/dev/loop3,/dev/loop4" gives loop3 and
// loop4); an entry that is not /dev/loopN is passed over.
std::vector<std::string> parseTestDisks(std::string_view value);

// `findmnt --json -o SOURCE,TARGET,FSTYPE`: the first mount of every source, by source.
std::map<std::string, Mount> parseFindmntSources(std::string_view json);
// `findmnt --json -o TARGET ...`: the first target; none when there is none.
std::optional<std::string> parseFindmntTarget(std::string_view json);

// "major:minor" of a device number, as /sys/dev/block and the mount table write it.
std::string deviceNumber(dev_t device);

// One line of /proc/self/mountinfo, escapes undone.
struct MountInfo
{
    std::string majMin; // "259:3"; "0:41" for a file system that is no block device's
    std::string root;   // the folder of the file system mounted here: "/", or a bind mount's
    std::string target;
    std::string fstype;   // "ext2", "fuse.ext4", "fuseblk", ...
    std::string source;   // "/dev/sdb1", or what the file system calls itself
    std::uint64_t id = 0; // the mount's own number, which statx reports for every file in it
    std::vector<std::string> superOptions; // the file system's options: "rw", "upperdir=/u", ...
};
std::vector<MountInfo> parseMountInfo(std::string_view text);

// The folders an overlay's options name as its layers: each of lowerdir's ":"-separated folders
// ("\:" stands for a colon in a name), lowerdir+, datadir+, upperdir and workdir, as they were
// written when it was mounted (so possibly relative to a folder nobody knows now).
std::vector<std::string> overlayLayers(const std::vector<std::string> &superOptions);

// The devices (kernel names) of the btrfs file system that the device `name` is one of, as
// /sys/fs/btrfs lists them: the mount table names only one. Empty when `name` is in none.
std::set<std::string> btrfsDevices(const std::string &name, const std::string &sysRoot = "/sys");

// The FUSE file system that a /dev/fuse descriptor serves, as its fdinfo says ("fuse_connection:",
// the minor number of that file system's device); none where the kernel does not say.
std::optional<unsigned> fuseConnection(std::string_view fdinfo);

// Whether `relative`, a path given from a folder that is not known any more (a FUSE program's
// source as it was started: "disk.img", "./img/disk.img", "../disk.img"), can name `absolute`:
// its components, without leading "." and "..", are the last ones of `absolute`.
bool mayName(const std::string &relative, const std::string &absolute);

// The kernel's name of the block device "MAJ:MIN" (/sys/dev/block); none when /sys has none.
std::optional<std::string> deviceNamed(const std::string &majMin,
                                       const std::string &sysRoot = "/sys");

// Which block device ("MAJ:MIN") holds a file; none when none does or it cannot be told.
using FileDevice = std::function<std::optional<std::string>(const std::string &path)>;

// The whole disks a block device lies on, as /sys describes them: the device's own disk (a
// partition's parent), the disks below what that is built on (a device-mapper or RAID device's
// slaves), and for a loop device the disks below the device that holds its backing file.
std::set<std::string> disksBelow(const std::string &name, const FileDevice &fileDevice,
                                 const std::string &sysRoot = "/sys");

// The disks and every partition of each.
std::set<std::string> withPartitions(const std::set<std::string> &disks,
                                     const std::string &sysRoot = "/sys");

// Every device of the disks that hold what lies below `path` (a folder, symbolic links followed):
// each whole disk and all its partitions, for every file system that a file or folder in it lies
// on. A folder inside that is a mount point counts with its own file system, a link with the file
// system of what it leads to (inside or outside). Each file system is followed to the disks that
// hold its data: a block device's (through partitions, device-mapper, RAID and loop devices,
// also one backed by another block device), every device of a btrfs file system (whose
// subvolumes have device numbers of their own), an overlay's layer folders, the device, image
// file or folder a FUSE program serves (found through the program where the mount table names it
// by a relative path). Empty when it lies on none (a memory or network file system) or the path
// cannot be looked at.
std::set<std::string> disksHolding(const std::string &path);

} // namespace LinuxBlockDevices
