#pragma once

#include "DiskIdentity.h"
#include "DiskInfo.h"
#include "Ext2Error.h"
#include "ProcessResult.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// What `diskutil -plist` reports about disks on macOS, and the commands the macOS drive tools
// run. Plain functions of recorded outputs, so they are tested on every platform.
namespace MacDisks {

// Partition contents never offered: "EFI", "Apple_Boot", "Apple_Recovery", "Apple_APFS_ISC",
// "Apple_APFS_Recovery", "Apple_Free", "free" (exact, case-sensitive).
bool isNeverOfferedContent(const std::string &content);

// The BSD name with a final "s" and digits removed: disk4s2 -> disk4, disk12s10 -> disk12;
// disk4 and disk4s stay as they are.
std::string wholeDisk(const std::string &bsdName);

// `diskutil list -plist external physical`: every usable partition of each disk, or the disk
// itself when it has none, each described by `diskInfo` (which runs `diskutil info`); empty when
// the output is not a property list with an "AllDisksAndPartitions" array of dictionaries.
std::vector<DiskInfo>
listedDisks(const std::string &listOutput,
            const std::function<std::optional<DiskInfo>(const std::string &)> &diskInfo);

// The disks (not partitions) of a `diskutil list -plist` output, in order.
std::vector<std::string> wholeDisks(const std::string &listOutput);

// The partitions of `disk` in a `diskutil list -plist` output; none when the output does not
// parse or the disk is not in it or has no "Partitions" array.
std::optional<std::vector<std::string>> partitionsOf(const std::string &listOutput,
                                                     const std::string &disk);

// `diskutil info -plist`: the device's volume name, mount point and size; none when the output
// does not parse or "TotalSize" is not an integer above 0.
std::optional<DiskInfo> diskInfo(const std::string &bsdName, const std::string &infoOutput);

// `diskutil info -plist`: "MountPoint" when present and not empty.
std::optional<std::string> mountPoint(const std::string &infoOutput);

// `diskutil info -plist`: what a device lies on: the whole disk ("ParentWholeDisk") and, for an
// APFS volume or container, the partitions of real disks that hold the container
// ("APFSPhysicalStores").
struct Holders
{
    std::optional<std::string> parentWholeDisk;
    std::vector<std::string> physicalStores;
};
Holders holders(const std::string &infoOutput);

// `diskutil info -plist` of a whole disk and of each of its partitions (name, output): what tells
// the disk from another of the same name and size (DiskIdentity). Of the disk its
// "IORegistryEntryName", "MediaName", "DeviceTreePath", "BusProtocol" and "DiskUUID"; of each
// partition its "DiskUUID" and "VolumeUUID", which a format replaces. Texts only; what a disk
// lacks is left out.
DiskIdentity identity(const std::string &wholeDiskInfo,
                      const std::vector<std::pair<std::string, std::string>> &partitionInfos);

// The shell's test, for root before its first write, that the disk under the name still shows
// `identity` and `size` (0: not known; each read again with diskutil, its property list read with
// xmllint); otherwise prints `refusal` and fails. A fact names its partition, or the whole disk.
std::string stillTheDisk(const std::string &disk, std::int64_t size, const DiskIdentity &identity,
                         const std::string &refusal);

// The device a file system is mounted from ("/dev/disk4s2" gives disk4s2); none for a file system
// that names no device of its own.
std::optional<std::string> mountedDevice(const std::string &mountedFrom);

// "/Volumes/DCP-" + the whole disk's name.
std::string mountFolder(const std::string &disk);

// The administrator command lines. `label` is already cleaned for ext2/ext3; the exFAT label is
// quoted here. Device names must be plain (isPlainDeviceName).
std::string formatExt(const std::string &disk, const std::string &mkfsPath, bool journal,
                      const std::optional<std::string> &debugfsPath, const std::string &label,
                      unsigned uid, unsigned gid);
std::string formatExFAT(const std::string &disk, const std::string &label);
std::string mountExt(const std::string &disk, const std::string &fuseExt2Path, unsigned uid,
                     unsigned gid);

std::vector<std::string> listExternal();
std::vector<std::string> list(const std::string &disk);
std::vector<std::string> info(const std::string &device);
std::vector<std::string> mountDisk(const std::string &disk);
std::vector<std::string> unmount(const std::string &path);

// Why `diskutil unmount` left the volume at `path` mounted, from what it printed: in use (by the
// programs it names as dissenting), or its own words.
Ext2Error unmountFailure(const std::string &path, const ProcessResult &result);

} // namespace MacDisks
