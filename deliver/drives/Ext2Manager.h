#pragma once

#include "DiskInfo.h"
#include "Ext2DepsStatus.h"
#include "Ext2Error.h"
#include "LinuxDriveCommands.h"
#include "PrivilegeRoute.h"
#include "ProcessResult.h"
#include "ToolPaths.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The drive tools: outside processes and administrator runs, the tool check, external disks and
// mount points, formatting, mounting and unmounting. Holds no state; every operation blocks the
// calling thread (formats and mounts for as long as the password prompt and the tools take), so
// callers that must stay responsive call them from a worker thread. Safe from any thread.
//
// Device names are the system's own: BSD names (disk4, disk4s2) on macOS, kernel names (sdb,
// sdb1, nvme1n1p2, mmcblk0p1) on Linux. Paths are plain absolute paths.
class Ext2Manager
{
public:
    Ext2Manager() = delete;

    using Environment = std::map<std::string, std::string>;

    // --- Outside processes and administrator runs ---

    // Runs arguments[0] (a bare name found along PATH, or an absolute path) through
    // /usr/bin/env with the rest as its arguments; standard output and error share one pipe,
    // read to its end before the wait. An environment, when given, replaces the child's whole
    // environment. The output is the bytes as written, UTF-8 or not; a program that cannot be
    // started gives ("", -1). Standard input is /dev/null. With a time limit, a program (and
    // what it started) that has not ended when it runs out is killed and the result says so
    // (timedOut); one the kernel holds (a read from a drive that does not answer) is reaped
    // whenever it ends, and nobody waits for it.
    static ProcessResult runProcess(const std::vector<std::string> &arguments,
                                    const std::optional<Environment> &environment = std::nullopt,
                                    std::optional<std::chrono::milliseconds> timeLimit = {});

    // Runs a shell command line as root: the line goes to root's shell as an argument (never
    // through a file), and what it printed and its exit status come back on that shell's own
    // output, so nothing another program of the user can change is read or written by root.
    // Returns the output and the status; ("Cancelled", 126) when the user dismissed the password
    // prompt and ("Administrator privileges denied or unavailable.", 126) when no prompt could
    // be shown or the rights were refused, both marked promptRefused.
    static ProcessResult runPrivileged(const std::string &commandLine);
#if !defined(__APPLE__)
    // The same through a given route (tests stand in for pkexec).
    static ProcessResult runPrivileged(const std::string &commandLine, const PrivilegeRoute &route);
#endif

    // --- The tool check ---

    // Presence of each tool set, by plain existence tests (symbolic links followed).
    // e2fsprogs counts as present when mkfs.ext2 is; mkfs.ext3 and debugfs do not take part.
    static Ext2DepsStatus checkDependencies(const ToolPaths &tools = ToolPaths::platform());

    // The first existing place of each tool, in table order.
    static std::optional<std::string> mkfsExt2Path(const ToolPaths &tools = ToolPaths::platform());
    // Falls back to mkfsExt2Path(), which formats ext3 too when asked.
    static std::optional<std::string> mkfsExt3Path(const ToolPaths &tools = ToolPaths::platform());
    static std::optional<std::string> debugfsPath(const ToolPaths &tools = ToolPaths::platform());
    static std::optional<std::string> fuseExt2Path(const ToolPaths &tools = ToolPaths::platform());
    static std::optional<std::string> mkfsExFATPath(const ToolPaths &tools = ToolPaths::platform());

    // Display names of the missing tools, in the order e2fsprogs, FUSE layer, ext2 mounter.
    static std::vector<std::string> missingTools(const Ext2DepsStatus &status,
                                                 const ToolPaths &tools = ToolPaths::platform());

    // --- External disks and mount points ---
    // Each listing tool they run (lsblk, blkid, findmnt; diskutil) has ListingTimeout::limit():
    // one that does not answer in time throws ListingTimeout, which says which.

    // Every external disk, or its usable partitions, that a package may be delivered to, in the
    // system's order. Never a system disk, loop, RAM, device-mapper or RAID device, nor a boot,
    // recovery, reserved, swap or extended partition. Empty when nothing is found or anything
    // fails. On Linux, CORVELLA_TEST_DISKS may name file-backed loop devices to offer as well.
    static std::vector<DiskInfo> listExternalDisks();

    // One device as the system describes it; none when it is unknown or has no size.
    static std::optional<DiskInfo> diskInfo(const std::string &bsdName);

    // Where the device's own file system is mounted; none when it is not.
    static std::optional<std::string> mountPoint(const std::string &device);

    // The whole disk's own mount point, else its first mounted partition's; none.
    static std::optional<std::string> findMountPoint(const std::string &wholeDisk);

    // The whole disk a device belongs to (disk4s2 -> disk4, sdb1 -> sdb, nvme1n1p2 -> nvme1n1);
    // a whole disk, or a name the system does not know, is its own.
    static std::string wholeDisk(const std::string &bsdName);

    // The devices of every disk that holds the file system a folder lies on (symbolic links and
    // mounts followed, a file system in user space by the device it serves, a device-mapper,
    // RAID, APFS or loop device by the disks it is built on): each whole disk and all its
    // partitions. None of them may be erased while the folder is the source. Empty when the
    // folder lies on no disk (memory, network) or cannot be looked at.
    static std::set<std::string> disksHolding(const std::string &folder);

    // --- Format, mount, unmount ---
    // Each takes the chosen disk or partition and works on its whole disk: formatting erases the
    // whole disk. Just before running anything, each checks that the whole disk is one that the
    // external listing offers at that moment, at the size it has then, and touches nothing
    // otherwise (also where a listing tool does not answer). Throw Ext2Error.

    // Each returns the whole disk it checked and erased (its name, and its size where the system
    // gives it), which is what the mount then takes: the chosen partition is gone by then.
    static DiskInfo formatExt2(const std::string &bsdName, const std::string &label);
    static DiskInfo formatExt3(const std::string &bsdName, const std::string &label);
    static DiskInfo formatExFAT(const std::string &bsdName, const std::string &label);

    // The same, and the chosen device must still be listed as it was chosen (same name and size),
    // so a drive swapped for another under the same name after the choice is never erased; and,
    // when a source folder is given, the disk must not be one that holds it (disksHolding).
    static DiskInfo formatExt2(const DiskInfo &disk, const std::string &label,
                               const std::string &source = {});
    static DiskInfo formatExt3(const DiskInfo &disk, const std::string &label,
                               const std::string &source = {});
    static DiskInfo formatExFAT(const DiskInfo &disk, const std::string &label,
                                const std::string &source = {});

    // Mounts an ext2 or ext3 drive at "/Volumes/DCP-" (macOS) or "/media/DCP-" (Linux) + the
    // whole disk's name, owned by the user; returns that folder.
    static std::string mountExt(const std::string &bsdName);

    // Mounts the drive's exFAT volume, unless the system already has; returns where it is.
    static std::string mountExFAT(const std::string &bsdName);

    // The same for the whole disk a format returned, which must still be offered and (where its
    // size is known) have that size, or nothing is mounted.
    static std::string mountExt(const DiskInfo &formatted);
    static std::string mountExFAT(const DiskInfo &formatted);

    // Unmounts the volume at a mount folder (as the administrator where only root may) and removes
    // the folder when it is left empty. A volume that stays mounted throws Ext2Error::ejectFailed:
    // still in use (naming the programs that use it, where they can be found), administrator
    // rights refused, or the tool's words. A folder where nothing is mounted any more counts as
    // ejected.
    static void unmount(const std::string &mountPath);

#if !defined(__APPLE__)
    // The same with a chosen driver: the kernel's, fuse2fs, or (automatic) the kernel's first and
    // fuse2fs where the kernel will not mount the drive.
    using ExtDriver = LinuxDriveCommands::ExtDriver;
    static std::string mountExt(const std::string &bsdName, ExtDriver driver);

    // In one administrator run, drops the cached blocks of `device` (the partition or whole disk
    // that a FUSE file system on the chosen drive reads), for a program that may not open the
    // device itself: what that file system reads next comes from the drive. The whole disk of
    // `bsdName` must be offered by the external listing, `device` must be on it, and its size must
    // not have changed by the time the run starts. Throws Ext2Error::readBackFailed.
    static void dropDeviceCache(const std::string &bsdName, const std::string &device);
#endif
};
