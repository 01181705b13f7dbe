#pragma once

#include "DiskIdentity.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The command lines that the Linux drive tools hand to the administrator shell, and the argument
// vectors they run as the user. Every device name in them is one that lsblk reported and that
// passed isPlainDeviceName; labels and paths are quoted with shellQuoted, so none of them can
// change what runs. Tool paths come from the fixed tables of ToolPaths.
namespace LinuxDriveCommands {

// The whole disk about to be touched, as it was checked just before.
struct Target
{
    std::string disk;                 // kernel name of the whole disk: sdb
    std::int64_t size = 0;            // its size in bytes at the check
    std::vector<std::string> mounted; // the disk and its partitions that are mounted, in order
    bool fuseMounted = false;         // one of those mounts is served by a FUSE program
    int sectorSize = 512;             // its logical sector size at the check (exFAT's table)
    DiskIdentity identity{};          // what told it from another disk at the check
};

// The shell's tests that the disk under the target's name is still the one that was checked (a
// drive swapped for another under the same name while the password prompt was up is not): its
// size, and each fact of its identity that root can compare as the check read it (the sequence
// number from /sys, the others as lsblk prints them, where their values are plain).
// They go to refuseUnless (ShellText).
std::vector<std::string> identityTests(const Target &target);

// What a line says that stops because the devices are still held open 10 s after their volumes
// were unmounted (a FUSE program writes its last blocks then): "/dev/sdb1 is still held open 10 s
// after the unmount; " + what that leaves.
std::string stillHeld(const std::vector<std::string> &devices, const std::string &outcome);
inline constexpr const char *notReadyToPull = "the drive is not ready to be pulled.";

// The refusal before a format: "/dev/DISK is no longer the drive that was chosen; nothing was
// changed."; before a mount: "/dev/DISK is no longer the drive that was formatted; it was not
// mounted."
std::string notChosen(const std::string &disk);
std::string notFormatted(const std::string &disk);

// Unmounts every mounted device of the disk (all of each one's mount points), then, when one of
// them was a FUSE mount, waits up to 10 s until its program has let go of the device (a FUSE
// program writes its last blocks after the unmount returns); one that has not stops the line
// there, saying so. Stops at the first failure.
std::string unmountAll(const Target &target);

// Makes the kernel forget the disk's partitions; where one of them is still in use, lists the
// others again and stops, nothing written yet (saying that its volumes were unmounted, where they
// were).
std::string forgetPartitions(const Target &target);

// ext2/ext3: the identity check, the unmounts, the partitions forgotten, every partition table and
// signature on the disk wiped (MBR, GPT with its backup at the disk's end), then
// `mkfs -F -I 128 -L 'LABEL' /dev/DISK` (with "-j" first when ext3 is made by mkfs.ext2), and
// with debugfs the root folder's owner and group. `label` is already cleaned.
std::string formatExt(const Target &target, const std::string &mkfsPath, bool journal,
                      const std::optional<std::string> &debugfsPath, const std::string &label,
                      unsigned uid, unsigned gid);

// Whether the disk has more logical sectors than an MBR can address (2^32), so that its exFAT
// partition needs a GUID partition table.
bool needsGuidTable(const Target &target);

// exFAT: the identity check, the unmounts, the partitions forgotten, then one partition over the
// whole disk (sfdisk, old signatures wiped): an MBR entry of type 7, or on a disk an MBR cannot
// address a GPT entry of the Microsoft basic data type; the kernel told of it (partx), then the
// formatter at `mkfsPath` on it with the label, given with `labelOption` (ExFATFormatter).
std::string formatExFAT(const Target &target, const std::string &mkfsPath,
                        const std::string &labelOption, const std::string &label);

// "/media/DCP-" + the whole disk's name.
std::string mountFolder(const std::string &disk);

enum class ExtDriver
{
    automatic,
    kernel,
    fuse
};

// The identity check, then unmounts what is mounted (waiting, as unmountAll does, for a FUSE
// program to let go of the drive), makes the mount folder, mounts the whole disk there with the
// kernel's ext3 or ext2 driver or fuse2fs (-o allow_other), or the kernel first and fuse2fs if it
// refuses, then gives the folder to the user. `fuse2fsPath` may be empty for
// the kernel alone.
std::string mountExt(const Target &target, const std::string &folder, ExtDriver driver,
                     const std::string &fuse2fsPath, unsigned uid, unsigned gid);

// The identity check, then makes the mount folder and mounts the exFAT volume (the disk's partition
// or the disk itself) there for the user: the kernel's exfat driver, or exfat-fuse where the
// kernel has none.
std::string mountExFAT(const Target &target, const std::string &volume, const std::string &folder,
                       unsigned uid, unsigned gid);

// The administrator's unmount of a folder: unmount, wait for a FUSE program to let go of its
// device (a kernel name) when there is one (failing with stillHeld(device, notReadyToPull) when
// it does not within 10 s), then remove the folder if it is empty.
std::string unmount(const std::string &folder, const std::optional<std::string> &fuseDevice);

// Drops the cached blocks of one device of a drive, after writing out any it still holds
// (blockdev --flushbufs), once the drive is still the one checked and the device still has the
// size that was checked: what a program that reads the device through its cache (a FUSE file
// system) reads next comes from the drive. `device` is a kernel name (sdb1, or the whole disk).
std::string dropCache(const Target &drive, const std::string &device, std::int64_t size);

std::vector<std::string> lsblk(const std::optional<std::string> &device = std::nullopt,
                               bool withoutChildren = false,
                               const std::string &mountColumn = "MOUNTPOINTS");
std::vector<std::string> blkidProbe(const std::string &device); // low level, needs root
std::vector<std::string> blkidCache(const std::string &device);
std::vector<std::string> findmntSource(const std::string &device);
std::vector<std::string> findmntAll();
std::vector<std::string> findmntMountPoint(const std::string &folder);

} // namespace LinuxDriveCommands
