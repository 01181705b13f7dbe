/*
 * Builds the shell lines that format, mount, unmount and flush a drive, and the argument lists for
 * lsblk, blkid and findmnt; it runs none of them. Lines that format or mount first test that the
 * disk is still the one in Target, then release what holds it, and only then write or mount. Steps
 * are mostly joined with &&, so a failed one stops those after it. Device names pass through a
 * check that throws, so a bad name yields no command at all.
 */
#include "LinuxDriveCommands.h"

#include "LinuxBlockDevices.h"
#include "LinuxDiskIdentity.h"
#include "ShellText.h"

#include <stdexcept>

namespace LinuxDriveCommands {

namespace {

// The one guard against a name that did not come from lsblk reaching the shell.
const std::string &device(const std::string &name)
{
    if (!isPlainDeviceName(name))
        throw std::invalid_argument("not a device name: " + name);
    return name;
}

std::string dev(const std::string &name)
{
    return "/dev/" + device(name);
}

std::string owner(unsigned uid, unsigned gid)
{
    return std::to_string(uid) + ":" + std::to_string(gid);
}

// Compares decimal text in bytes. When the device is gone, blockdev prints no size and the test
// fails.
std::string sizeTest(const std::string &name, std::int64_t size)
{
    return "[ \"$(blockdev --getsize64 " + dev(name) + ")\" = " + std::to_string(size) + " ]";
}

// Waits, at most 50 times 0.2 s, until no process holds any of the devices open; one that still
// holds one then stops the line with `refusal`.
std::string waitForRelease(const std::vector<std::string> &names, const std::string &refusal)
{
    // For sdb1 and sdb2 this gives " -lname /dev/sdb1 -o -lname /dev/sdb2", matched against the
    // links in each process's fd folder. The list must not be empty: find would then report every
    // descriptor. Callers check that first.
    std::string patterns;
    for (const std::string &name : names)
        patterns += (patterns.empty() ? "" : " -o") + std::string(" -lname ") + dev(name);
    const std::string released =
        "[ -z \"$(find /proc/[0-9]*/fd" + patterns + " 2>/dev/null | head -n 1)\" ]";
    // The test is repeated after the loop because the loop succeeds whether it ended by break or
    // by its last sleep. The closing false makes the whole group fail, so a following && is not
    // taken.
    return "{ for i in $(seq 50); do " + released + " && break; sleep 0.2; done; " + released +
           " || { echo " + shellQuoted(refusal) + "; false; }; }";
}

// What a line that stops after the disk's volumes were unmounted can truly say it left.
std::string afterUnmounts(const Target &target)
{
    return target.mounted.empty() ? "nothing was changed."
                                  : "its volumes were unmounted, but nothing was written to it.";
}

// The mounted devices, "/dev/sdb1 and /dev/sdb2".
std::string named(const std::vector<std::string> &names)
{
    std::string text;
    // Three names read "/dev/sdb1, /dev/sdb2 and /dev/sdb3".
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + dev(names[i]);
    return text;
}

} // namespace

// Conditions that must all hold for the disk to count as the one in Target. The size test is
// always there, so the list is never empty, even when no identity fact can be compared. Such facts
// are left out and do not make the check fail.
std::vector<std::string> identityTests(const Target &target)
{
    const std::string disk = device(target.disk);
    std::vector<std::string> tests{sizeTest(disk, target.size)};
    for (const DiskIdentity::Fact &fact : target.identity.facts) {
        // What root can read as the check did: the kernel's number, and lsblk's plain values.
        if (!fact.device.empty() || !LinuxDiskIdentity::isPlainValue(fact.value))
            continue;
        std::string now;
        // Both commands print one bare value: lsblk's -d leaves out the partitions, -n the
        // heading, and -r the padding. If the disk is gone, the output is empty and differs from
        // the recorded value.
        if (fact.name == "diskseq")
            now = "cat /sys/block/" + disk + "/diskseq 2>/dev/null";
        else if (fact.name == "SERIAL" || fact.name == "WWN" || fact.name == "PTUUID")
            now = "lsblk -dnro " + fact.name + " " + dev(disk) + " 2>/dev/null";
        else
            continue;
        tests.push_back("[ \"$(" + now + ")\" = " + shellQuoted(fact.value) + " ]");
    }
    return tests;
}

// The 10 s is waitForRelease's 50 rounds of 0.2 s; change them together.
std::string stillHeld(const std::vector<std::string> &devices, const std::string &outcome)
{
    return named(devices) + (devices.size() == 1 ? " is" : " are") +
           " still held open 10 s after the unmount; " + outcome;
}

std::string notChosen(const std::string &disk)
{
    return dev(disk) + " is no longer the drive that was chosen; nothing was changed.";
}

std::string notFormatted(const std::string &disk)
{
    return dev(disk) + " is no longer the drive that was formatted; it was not mounted.";
}

std::string forgetPartitions(const Target &target)
{
    // partx fails where there is nothing to delete; what counts is what the kernel lists after.
    // A partition that a disk listing or udev is probing is busy for a moment: up to 50 times
    // 0.1 s. Where one stays, the others are listed again from the table, which is as it was.
    const std::string disk = device(target.disk);
    // Matches entries such as /sys/block/sdb/sdb1/partition. When no partition is left, the shell
    // hands ls the unexpanded pattern, ls fails, and that failure is what ends the loop below.
    const std::string listed = "ls /sys/block/" + disk + "/" + disk + "*/partition >/dev/null 2>&1";
    return "{ for i in $(seq 50); do partx -d " + dev(disk) + " 2>/dev/null; " + listed +
           " || break; sleep 0.1; done; ! " + listed + " || { partx -u " + dev(disk) +
           " 2>/dev/null; echo " +
           shellQuoted("A partition of /dev/" + disk + " is still in use; " +
                       afterUnmounts(target)) +
           "; false; }; }";
}

// Empty when nothing is mounted, so a caller must test for that before joining it with &&. A FUSE
// program can keep the device open after umount has returned, hence the additional wait for those
// mounts.
std::string unmountAll(const Target &target)
{
    std::string commands;
    for (const std::string &name : target.mounted)
        commands += (commands.empty() ? "" : " && ") + std::string("umount -A ") + dev(name);
    if (target.fuseMounted && !target.mounted.empty())
        commands += " && " + waitForRelease(target.mounted,
                                            stillHeld(target.mounted, afterUnmounts(target)));
    return commands;
}

std::string formatExt(const Target &target, const std::string &mkfsPath, bool journal,
                      const std::optional<std::string> &debugfsPath, const std::string &label,
                      unsigned uid, unsigned gid)
{
    const std::string disk = dev(target.disk);
    // The tests come before the unmounts, so a refusal here can truthfully say that nothing was
    // changed.
    std::string command = refuseUnless(identityTests(target), notChosen(target.disk));
    if (const std::string unmounts = unmountAll(target); !unmounts.empty())
        command += " && " + unmounts;
    // The file system spans the disk: no partition table may be left to contradict it, neither
    // for the kernel nor on the disk (a GPT keeps a backup at the disk's end).
    command += " && " + forgetPartitions(target) + " && wipefs --all --quiet " + disk;
    // With -j the file system gets a journal (ext3), without it there is none (ext2). -F makes
    // mkfs accept a whole disk where it expects a partition.
    command += " && " + mkfsPath + " " + (journal ? "-j " : "") + "-F -I 128 -L " +
               shellQuoted(label) + " " + disk;
    // Inode 2 is the root folder of an ext file system. Setting its owner here, on the unmounted
    // disk, lets that user write to the drive without a later chown.
    if (debugfsPath) {
        const std::string &debugfs = *debugfsPath;
        command += " && " + debugfs + " -w -R 'set_inode_field <2> i_uid " + std::to_string(uid) +
                   "' " + disk;
        command += " && " + debugfs + " -w -R 'set_inode_field <2> i_gid " + std::to_string(gid) +
                   "' " + disk;
    }
    return command;
}

// An MBR holds sector numbers in 32 bits. With 512-byte sectors, 2 TiB is exactly 4294967296
// sectors and still gets an MBR; one sector more needs a GPT. With 4096-byte sectors the limit is
// 16 TiB. An unknown sector size (0) gives false and avoids the division by zero.
bool needsGuidTable(const Target &target)
{
    constexpr std::int64_t mbrSectors = std::int64_t(1) << 32;
    return target.sectorSize > 0 && target.size / target.sectorSize > mbrSectors;
}

std::string formatExFAT(const Target &target, const std::string &mkfsPath,
                        const std::string &labelOption, const std::string &label)
{
    const std::string disk = dev(target.disk);
    std::string command = refuseUnless(identityTests(target), notChosen(target.disk));
    if (const std::string unmounts = unmountAll(target); !unmounts.empty())
        command += " && " + unmounts;
    // The doubled backslashes leave \n for the shell's printf to turn into line ends. The
    // partition line names no start or size, so sfdisk gives the one partition all the space it
    // can.
    const std::string table = needsGuidTable(target)
                                  ? "label: gpt\\ntype=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7\\n"
                                  : "label: dos\\ntype=7\\n";
    command += " && " + forgetPartitions(target) + " && printf '" + table +
               "' | sfdisk --quiet --wipe always --wipe-partitions always " + disk;
    // The kernel must know the new partition before mkfs can open its device; unlike formatExt,
    // this puts the file system on partition 1, not on the disk itself.
    command += " && partx -u " + disk;
    command += " && " + mkfsPath + " " + labelOption + " " + shellQuoted(label) + " " +
               dev(LinuxBlockDevices::partitionName(target.disk, 1));
    return command;
}

// For sdb this is "/media/DCP-sdb", so two disks attached together do not share a folder.
std::string mountFolder(const std::string &disk)
{
    return "/media/DCP-" + device(disk);
}

// The target must describe the disk as it is after formatting: wiping the old partition table also
// removes the PTUUID that an earlier identity may hold.
std::string mountExt(const Target &target, const std::string &folder, ExtDriver driver,
                     const std::string &fuse2fsPath, unsigned uid, unsigned gid)
{
    const std::string disk = dev(target.disk), place = shellQuoted(folder);
    // The brace, closed at the end, puts all later steps under the tests. Without it, the umounts
    // ending in ";" would cut the && chain, and the mount would run even after a refusal.
    std::string command = refuseUnless(identityTests(target), notFormatted(target.disk)) + " && { ";
    // Whatever holds the disk goes first; a failure here does not stop the mount, a FUSE program
    // that goes on holding the drive does.
    for (const std::string &name : target.mounted)
        command += "umount -A " + dev(name) + " 2>/dev/null; ";
    if (target.fuseMounted && !target.mounted.empty())
        command +=
            waitForRelease(target.mounted, stillHeld(target.mounted, "it was not mounted.")) +
            " && ";
    const std::string kernel = "mount -t ext3,ext2 " + disk + " " + place;
    // FUSE normally admits only the user who mounted; allow_other opens the drive to the others.
    const std::string fuse = fuse2fsPath + " -o allow_other " + disk + " " + place;
    command += "mkdir -p " + place + " && ";
    // Without a fuse2fs path, automatic means the kernel alone, and its error message stays
    // visible. With one, the kernel's message is hidden because the FUSE attempt follows.
    if (driver == ExtDriver::kernel || (driver == ExtDriver::automatic && fuse2fsPath.empty()))
        command += kernel;
    else if (driver == ExtDriver::fuse)
        command += fuse;
    else
        command += "{ " + kernel + " 2>/dev/null || " + fuse + "; }";
    // The chown must follow the mount: it then changes the drive's root folder, not the empty
    // folder beneath it.
    return command + " && chown " + owner(uid, gid) + " " + place + "; }";
}

std::string mountExFAT(const Target &target, const std::string &volume, const std::string &folder,
                       unsigned uid, unsigned gid)
{
    const std::string source = dev(volume), place = shellQuoted(folder);
    // exFAT stores no owners, so the user is given as mount options, where mountExt uses chown.
    const std::string ids = "uid=" + std::to_string(uid) + ",gid=" + std::to_string(gid);
    return refuseUnless(identityTests(target), notFormatted(target.disk)) + " && mkdir -p " +
           place + " && { mount -t exfat -o " + ids + " " + source + " " + place +
           " 2>/dev/null || mount.exfat-fuse -o " + ids + " " + source + " " + place + "; }";
}

// With a FUSE device, the line waits until its program has closed the device, since it may still
// be writing after umount returns. The folder is removed last; rmdir refuses one that is not
// empty.
std::string unmount(const std::string &folder, const std::optional<std::string> &fuseDevice)
{
    const std::string place = shellQuoted(folder);
    std::string command = "umount " + place;
    if (fuseDevice)
        command += " && " + waitForRelease({*fuseDevice}, stillHeld({*fuseDevice}, notReadyToPull));
    return command + " && rmdir " + place;
}

// Flushing writes out pending buffers and drops the cached ones, so later reads come from the
// medium. The device may be a partition, so its own size is tested besides the disk's identity.
std::string dropCache(const Target &drive, const std::string &deviceName, std::int64_t size)
{
    std::vector<std::string> tests = identityTests(drive);
    tests.push_back(sizeTest(deviceName, size));
    return refuseUnless(tests, dev(deviceName) +
                                   " is no longer as it was checked; its cache was not dropped.") +
           " && blockdev --flushbufs " + dev(deviceName);
}

std::vector<std::string> lsblk(const std::optional<std::string> &deviceName, bool withoutChildren,
                               const std::string &mountColumn)
{
    std::string columns = LinuxBlockDevices::lsblkColumns;
    // The 11 is the length of "MOUNTPOINTS". An older lsblk knows only MOUNTPOINT, and parseLsblk
    // reads either.
    if (mountColumn != "MOUNTPOINTS")
        columns.replace(columns.find("MOUNTPOINTS"), 11, mountColumn);
    std::vector<std::string> arguments{"lsblk", "--json", "--bytes"};
    if (withoutChildren)
        arguments.push_back("--nodeps");
    arguments.insert(arguments.end(), {"-o", columns});
    if (deviceName)
        arguments.push_back(dev(*deviceName));
    return arguments;
}

// With -p, blkid reads the device itself and bypasses its cache, which needs read access to the
// device.
std::vector<std::string> blkidProbe(const std::string &deviceName)
{
    return {"blkid", "-p", "-o", "udev", dev(deviceName)};
}

// Without -p, blkid may answer from its cache, so this can help where the device cannot be read,
// though the values may be older.
std::vector<std::string> blkidCache(const std::string &deviceName)
{
    return {"blkid", "-o", "udev", dev(deviceName)};
}

std::vector<std::string> findmntSource(const std::string &deviceName)
{
    return {"findmnt", "--json", "-o", "TARGET", "--source", dev(deviceName)};
}

// --list gives a flat array; by default findmnt nests mounts below their parents.
std::vector<std::string> findmntAll()
{
    return {"findmnt", "--json", "--list", "-o", "SOURCE,TARGET,FSTYPE"};
}

std::vector<std::string> findmntMountPoint(const std::string &folder)
{
    return {"findmnt", "--json", "-o", "SOURCE,TARGET,FSTYPE", "--mountpoint", folder};
}

} // namespace LinuxDriveCommands
