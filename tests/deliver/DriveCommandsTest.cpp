// The exact command lines of both platforms. Labels and paths from outside can never change what
// runs: they reach the shell only as single-quoted words.

#include "Ext2Error.h"
#include "LinuxDriveCommands.h"
#include "MacDisks.h"
#include "PrivilegedCommand.h"
#include "ShellText.h"
#include "ToolOutput.h"
#include "VolumeLabel.h"

#include <gtest/gtest.h>

#include <stdexcept>

using LinuxDriveCommands::ExtDriver;
using LinuxDriveCommands::Target;

namespace {

// A disk of which only the size is known (no identity was recorded).
const std::string sizeCheck =
    "{ [ \"$(blockdev --getsize64 /dev/sdb)\" = 2000398934016 ] || { echo '/dev/sdb is no longer "
    "the drive that was chosen; nothing was changed.'; false; }; }";

// Before a mount the same check may not claim that nothing was changed: the format came first.
const std::string mountSizeCheck =
    "{ [ \"$(blockdev --getsize64 /dev/sdb)\" = 2000398934016 ] || { echo '/dev/sdb is no longer "
    "the drive that was formatted; it was not mounted.'; false; }; }";

// The kernel forgets the old partitions, or nothing is written; what that leaves is said as it
// is: nothing changed, or the volumes unmounted.
std::string forgetPartitionsSaying(const std::string &outcome)
{
    // Up to 50 rounds, 0.1 s apart, ask partx to drop the partitions and then look for them in
    // sysfs. With none left the glob matches nothing, ls fails and the loop breaks. The loop's own
    // exit status does not tell success from running out of rounds, so ls is asked once more after
    // it. If a partition remains, partx -u makes the kernel's list match the disk again, and the
    // closing false stops the && chain before anything is written.
    return "{ for i in $(seq 50); do partx -d /dev/sdb 2>/dev/null; ls "
           "/sys/block/sdb/sdb*/partition >/dev/null 2>&1 || break; sleep 0.1; done; ! ls "
           "/sys/block/sdb/sdb*/partition >/dev/null 2>&1 || { partx -u /dev/sdb 2>/dev/null; "
           "echo 'A partition of /dev/sdb is still in use; " +
           outcome + "'; false; }; }";
}
// For a target with no volumes to unmount: up to this step the line has only read.
const std::string forgetPartitions = forgetPartitionsSaying("nothing was changed.");
// For a target whose volumes the same line has already unmounted, where "nothing was changed"
// would be untrue.
const std::string forgetAfterUnmounts =
    forgetPartitionsSaying("its volumes were unmounted, but nothing was written to it.");

// The doubled backslash leaves \n for the shell's printf, which turns it into the line break
// between sfdisk's header and its partition line. That line gives neither start nor size, so the
// one partition takes the room sfdisk finds free.
const std::string mbrTable = "printf 'label: dos\\ntype=7\\n' | sfdisk --quiet --wipe always"
                             " --wipe-partitions always /dev/sdb";

// In order: the kernel name, the size in bytes that the guard compares, the volumes to unmount,
// and whether to wait until no process holds the device after the unmounts.
const Target unmounted{"sdb", 2000398934016, {}, false};
// The volumes are unmounted in the order listed here, one umount for each, joined by && in a
// format so that the first failure ends the line.
const Target mounted{"sdb", 2000398934016, {"sdb1", "sdb2"}, false};

// The steps are joined by && alone, so the order is also the rule for failure: a later step runs
// only if the guard and the steps before it succeeded.
TEST(LinuxDriveCommands, FormatExt2)
{
    // The file system goes onto the whole disk, not onto a partition. Inode 2 is the root
    // directory of an ext file system; setting its owner to 1000 and its group to 1001 lets that
    // user write to the new drive without a chown after a mount.
    EXPECT_EQ(LinuxDriveCommands::formatExt(unmounted, "/usr/sbin/mkfs.ext2", false,
                                            "/usr/sbin/debugfs", "FILM", 1000, 1001),
              sizeCheck + " && " + forgetPartitions +
                  " && wipefs --all --quiet /dev/sdb"
                  " && /usr/sbin/mkfs.ext2 -F -I 128 -L 'FILM' /dev/sdb"
                  " && /usr/sbin/debugfs -w -R 'set_inode_field <2> i_uid 1000' /dev/sdb"
                  " && /usr/sbin/debugfs -w -R 'set_inode_field <2> i_gid 1001' /dev/sdb");
}

// The guard comes before the unmounts, so a different drive that has taken the name sdb does not
// even lose its mounts.
TEST(LinuxDriveCommands, FormatExt3UnmountsFirstAndWithoutDebugfsEndsWithMkfs)
{
    // With no debugfs path the two ownership steps are left out and the uid and gid passed here
    // appear nowhere in the line.
    EXPECT_EQ(LinuxDriveCommands::formatExt(mounted, "/usr/sbin/mkfs.ext3", false, std::nullopt,
                                            "FILM", 1000, 1000),
              sizeCheck + " && umount -A /dev/sdb1 && umount -A /dev/sdb2 && " +
                  forgetAfterUnmounts +
                  " && wipefs --all --quiet /dev/sdb"
                  " && /usr/sbin/mkfs.ext3 -F -I 128 -L 'FILM' /dev/sdb");
    // Only mkfs.ext2 installed: it makes the journal.
    EXPECT_EQ(LinuxDriveCommands::formatExt(unmounted, "/sbin/mkfs.ext2", true, std::nullopt,
                                            "FILM", 0, 0),
              sizeCheck + " && " + forgetPartitions +
                  " && wipefs --all --quiet /dev/sdb"
                  " && /sbin/mkfs.ext2 -j -F -I 128 -L 'FILM' /dev/sdb");
}

// A FUSE program writes its last blocks after its unmount: nothing is written to the drive until
// it has let go of the device, and a program that does not within 10 s stops the line, saying so.
TEST(LinuxDriveCommands, FuseMountsAreWaitedForBeforeTheFormat)
{
    // Searches the open descriptors of the running processes for a link to the device. One hit is
    // enough, hence head; an empty result makes the -z test true, which means that the device is
    // released.
    const std::string released = "[ -z \"$(find /proc/[0-9]*/fd -lname /dev/nvme1n1 2>/dev/null | "
                                 "head -n 1)\" ]";
    // 50 rounds of 0.2 s make the 10 s that the message names. The test is repeated after the loop
    // because a loop that ran out also ends with success. The text stops in the middle of the
    // message, since the format and the mount each finish it in their own words.
    const std::string wait = "{ for i in $(seq 50); do " + released +
                             " && break; sleep 0.2; done; " + released +
                             " || { echo '/dev/nvme1n1 is still held open 10 s after the unmount; ";
    // Here the disk itself is the mounted volume, so nvme1n1 stands both as the disk and in the
    // list to unmount. The true at the end is what adds the wait.
    const Target fuse{"nvme1n1", 5, {"nvme1n1"}, true};
    // The wait stands between the unmount and the first partx: a program still flushing after its
    // unmount would otherwise write over what wipefs and mkfs put there.
    EXPECT_EQ(
        LinuxDriveCommands::formatExt(fuse, "/usr/sbin/mkfs.ext2", false, std::nullopt, "X", 1, 1),
        "{ [ \"$(blockdev --getsize64 /dev/nvme1n1)\" = 5 ] || { echo '/dev/nvme1n1 is no longer "
        "the drive that was chosen; nothing was changed.'; false; }; }"
        " && umount -A /dev/nvme1n1 && " +
            wait +
            "its volumes were unmounted, but nothing was written to it.'; false; }; }"
            " && { for i in $(seq 50); do partx -d /dev/nvme1n1 2>/dev/null; ls "
            "/sys/block/nvme1n1/nvme1n1*/partition >/dev/null 2>&1 || break; sleep 0.1; done; ! "
            "ls /sys/block/nvme1n1/nvme1n1*/partition >/dev/null 2>&1 || { partx -u /dev/nvme1n1 "
            "2>/dev/null; echo 'A partition of /dev/nvme1n1 is still in use; its volumes were "
            "unmounted, but nothing was written to it.'; false; }; }"
            " && wipefs --all --quiet /dev/nvme1n1"
            " && /usr/sbin/mkfs.ext2 -F -I 128 -L 'X' /dev/nvme1n1");
    // The mount that follows waits the same way, and does not mount onto a drive still held.
    EXPECT_EQ(LinuxDriveCommands::mountExt(fuse, "/media/DCP-nvme1n1", ExtDriver::kernel, "", 1, 1),
              "{ [ \"$(blockdev --getsize64 /dev/nvme1n1)\" = 5 ] || { echo '/dev/nvme1n1 is no "
              "longer the drive that was formatted; it was not mounted.'; false; }; }"
              " && { umount -A /dev/nvme1n1 2>/dev/null; " +
                  wait +
                  "it was not mounted.'; false; }; } && mkdir -p '/media/DCP-nvme1n1' && mount -t "
                  "ext3,ext2 /dev/nvme1n1 '/media/DCP-nvme1n1' && chown 1:1 "
                  "'/media/DCP-nvme1n1'; }");
}

// What told the chosen disk from others when it was checked is checked again by root before its
// first write: the size, the kernel's sequence number, and each fact that lsblk prints as it was
// read; a value that lsblk would print otherwise, or a fact of a partition, is left to the guard.
TEST(LinuxDriveCommands, TheDiskIsCheckedAgainBeforeTheFirstWrite)
{
    // Facts are added in the order in which the tests must appear. Of those below, the second
    // SERIAL and the DiskUUID must leave no trace in the command.
    Target target{"sdb", 2000398934016, {}, false};
    // This one is read from sysfs; the others that are tested come from lsblk.
    target.identity.add("diskseq", "17");
    target.identity.add("SERIAL", "WD-WCC4E1234567");
    target.identity.add("WWN", "0x50014ee2b5e2c1a3");
    // The true marks a fact about what is written on the disk rather than about the device. A
    // format replaces it, so withoutContent() drops it.
    target.identity.add("PTUUID", "9f3c2d1e-8b7a-4c6d-9e0f-1a2b3c4d5e6f", true);
    // lsblk's raw output writes a space as an escape, so comparing it with the plain text would
    // fail even for the right disk.
    target.identity.add("SERIAL", "with space");
    // The last argument ties this fact to the partition sdb1, while the shell guard tests facts of
    // the disk as a whole.
    target.identity.add("DiskUUID", "X", true, "sdb1");
    // These tests hold both before and after a format, so the three expectations below share them.
    const std::string tests =
        "[ \"$(blockdev --getsize64 /dev/sdb)\" = 2000398934016 ]"
        " && [ \"$(cat /sys/block/sdb/diskseq 2>/dev/null)\" = '17' ]"
        " && [ \"$(lsblk -dnro SERIAL /dev/sdb 2>/dev/null)\" = 'WD-WCC4E1234567' ]"
        " && [ \"$(lsblk -dnro WWN /dev/sdb 2>/dev/null)\" = '0x50014ee2b5e2c1a3' ]";
    // Kept apart because it is expected before the format only: the format writes a new table with
    // a new identifier.
    const std::string ptuuid = " && [ \"$(lsblk -dnro PTUUID /dev/sdb 2>/dev/null)\" = "
                               "'9f3c2d1e-8b7a-4c6d-9e0f-1a2b3c4d5e6f' ]";
    // Only the start of the line is compared: what matters is that the guard, with its full list
    // of tests, precedes the first command that changes the disk.
    EXPECT_TRUE(
        LinuxDriveCommands::formatExt(target, "/usr/sbin/mkfs.ext2", false, std::nullopt, "X", 1, 1)
            .starts_with("{ " + tests + ptuuid +
                         " || { echo '/dev/sdb is no longer the drive that was chosen; "
                         "nothing was changed.'; false; }; } && "));
    // After the format the partition table is new: the mount checks what the format left.
    target.identity = target.identity.withoutContent();
    // Without the PTUUID test the rest of the guard is unchanged. Had it stayed, the mount after a
    // successful format would refuse the drive just formatted.
    EXPECT_TRUE(LinuxDriveCommands::mountExFAT(target, "sdb1", "/media/DCP-sdb", 1, 1)
                    .starts_with("{ " + tests +
                                 " || { echo '/dev/sdb is no longer the drive that was formatted; "
                                 "it was not mounted.'; false; }; } && "));
    // Dropping the cache also tests the size of the partition itself. The 2000397885440 bytes are
    // the disk's 2000398934016 less 1 MiB, as for a partition that starts at 1 MiB and runs to the
    // end.
    EXPECT_TRUE(LinuxDriveCommands::dropCache(target, "sdb1", 2000397885440)
                    .starts_with("{ " + tests +
                                 " && [ \"$(blockdev --getsize64 /dev/sdb1)\" = 2000397885440 ]"
                                 " || { echo '/dev/sdb1 is no longer as it was checked; its cache "
                                 "was not dropped.'; false; }; } && "));
}

TEST(LinuxDriveCommands, FormatExFAT)
{
    // Unlike ext, exFAT gets a partition table and goes into partition 1. sfdisk clears the old
    // signatures itself, so there is no wipefs step. partx -u must come before mkfs.exfat, because
    // /dev/sdb1 exists only once the kernel has read the new table.
    EXPECT_EQ(LinuxDriveCommands::formatExFAT(mounted, "/usr/sbin/mkfs.exfat", "-L", "MY DRIVE 20"),
              sizeCheck + " && umount -A /dev/sdb1 && umount -A /dev/sdb2 && " +
                  forgetAfterUnmounts + " && " + mbrTable +
                  " && partx -u /dev/sdb && /usr/sbin/mkfs.exfat -L 'MY DRIVE 20' /dev/sdb1");
    // A disk whose name ends in a digit takes a p before the partition number: nvme0n1 gives
    // nvme0n1p1, while sdb gives sdb1.
    const Target nvme{"nvme0n1", 7, {}, false};
    EXPECT_TRUE(LinuxDriveCommands::formatExFAT(nvme, "/sbin/mkfs.exfat", "-L", "DCP")
                    .ends_with(" && /sbin/mkfs.exfat -L 'DCP' /dev/nvme0n1p1"));
    // exfat-utils' formatter takes the label with -n.
    EXPECT_TRUE(LinuxDriveCommands::formatExFAT(unmounted, "/usr/sbin/mkfs.exfat", "-n", "FILM")
                    .ends_with(" && /usr/sbin/mkfs.exfat -n 'FILM' /dev/sdb1"));
}

// An MBR addresses 2^32 logical sectors; a disk with more gets a GPT with one partition of the
// Microsoft basic data type. Decided by the size and sector size the check found.
TEST(LinuxDriveCommands, ExFATBeyondWhatAnMbrAddressesGetsAGuidTable)
{
    // Differs from mbrTable only in the label and the type; the sfdisk options, and so what gets
    // wiped, are the same.
    const std::string gptTable =
        "printf 'label: gpt\\ntype=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7\\n' | sfdisk --quiet "
        "--wipe always --wipe-partitions always /dev/sdb";
    struct Case
    {
        std::int64_t size;
        int sectorSize;
        bool gpt;
    };
    // The cast comes before the shift, since 1 << 32 does not fit a 32-bit int.
    constexpr std::int64_t mbrSectors = std::int64_t(1) << 32;
    // The sector count decides, not the bytes. 4000787030016 bytes are 7814037168 sectors of 512
    // bytes, above 2^32 = 4294967296, so GPT; in sectors of 4096 they are 976754646, so MBR.
    // Exactly 2^32 sectors still get an MBR, and one more tips the choice.
    for (const Case c : {Case{2000398934016, 512, false},         // a "2 TB" drive
                         Case{mbrSectors * 512, 512, false},      // 2 TiB: the last sector fits
                         Case{mbrSectors * 512 + 512, 512, true}, // one sector more
                         Case{3000592982016, 512, true},          // a "3 TB" drive
                         Case{4000787030016, 512, true},          // a "4 TB" drive
                         Case{4000787030016, 4096, false},        // the same with 4 KiB sectors
                         Case{mbrSectors * 4096, 4096, false},    // 16 TiB in 4 KiB sectors
                         Case{mbrSectors * 4096 + 4096, 4096, true}}) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes in sectors of " +
                     std::to_string(c.sectorSize));
        Target target{"sdb", c.size, {}, false};
        target.sectorSize = c.sectorSize;
        // The predicate and the command line are both checked for each case, so the answer given
        // to other callers cannot drift from the table that is written.
        EXPECT_EQ(LinuxDriveCommands::needsGuidTable(target), c.gpt);
        const std::string check =
            "{ [ \"$(blockdev --getsize64 /dev/sdb)\" = " + std::to_string(c.size) +
            " ] || { echo '/dev/sdb is no longer the drive that was chosen; "
            "nothing was changed.'; false; }; }";
        EXPECT_EQ(LinuxDriveCommands::formatExFAT(target, "/usr/sbin/mkfs.exfat", "-L", "BIG"),
                  check + " && " + forgetPartitions + " && " + (c.gpt ? gptTable : mbrTable) +
                      " && partx -u /dev/sdb && /usr/sbin/mkfs.exfat -L 'BIG' /dev/sdb1");
    }
}

// Whatever the user types, the label is one quoted word and the rest of the line is unchanged.
TEST(LinuxDriveCommands, HostileLabelsStayInsideTheirQuotes)
{
    const std::string tail = " /dev/sdb1";
    // Among these are a closing quote followed by a command, both forms of command substitution, a
    // line break, words that look like options, and text outside ASCII next to a quote and a
    // backslash.
    for (const char *typed : {"it's", "'; rm -rf / #", "$(reboot)", "`id`", "a\nreboot", "-F",
                              "--help", "\"x\"", "日本語'\\"}) {
        // The label is first fitted to exFAT's rules, which may change what was typed. The
        // expectation is therefore built from the result and not from the typed text.
        const std::string label = VolumeLabel::exFAT(typed);
        const std::string command =
            LinuxDriveCommands::formatExFAT(unmounted, "/usr/sbin/mkfs.exfat", "-L", label);
        const std::string expected = "/usr/sbin/mkfs.exfat -L " + shellQuoted(label) + tail;
        // The sizes are unsigned: were the command shorter than the expected ending, the
        // subtraction below would wrap round and substr would throw. ASSERT ends the test before
        // that.
        ASSERT_GE(command.size(), expected.size());
        EXPECT_EQ(command.substr(command.size() - expected.size()), expected) << typed;
        // The rest of the line must equal the text expected for a harmless label, so together with
        // the ending every character of the command is accounted for.
        EXPECT_EQ(command.substr(0, command.size() - expected.size()),
                  sizeCheck + " && " + forgetPartitions + " && " + mbrTable +
                      " && partx -u /dev/sdb && ");
        // For ext the label function itself must keep out quotes, dollar signs, backquotes, line
        // breaks, backslashes, semicolons and spaces. That is why the next expectation can put
        // plain quotes round the label instead of calling shellQuoted.
        const std::string extLabel = VolumeLabel::ext(typed);
        EXPECT_EQ(extLabel.find_first_of("'$`\n\"\\; "), std::string::npos) << typed;
        EXPECT_TRUE(LinuxDriveCommands::formatExt(unmounted, "/usr/sbin/mkfs.ext2", false,
                                                  std::nullopt, extLabel, 1, 1)
                        .ends_with(" -L '" + extLabel + "' /dev/sdb"))
            << typed;
    }
    // Written out by hand, because the loop uses shellQuoted for its expectation and would not
    // notice a mistake in it. The apostrophe closes the quoted text, stands escaped outside it,
    // and a new quote opens for the s.
    EXPECT_EQ(LinuxDriveCommands::formatExFAT(unmounted, "/usr/sbin/mkfs.exfat", "-L", "it's")
                  .substr(sizeCheck.size()),
              " && " + forgetPartitions + " && " + mbrTable +
                  " && partx -u /dev/sdb && /usr/sbin/mkfs.exfat -L 'it'\\''s' /dev/sdb1");
}

TEST(LinuxDriveCommands, MountExt)
{
    const std::string folder = LinuxDriveCommands::mountFolder("sdb");
    EXPECT_EQ(folder, "/media/DCP-sdb");
    // With the kernel driver the fuse2fs path is ignored. chown follows the mount so that it
    // changes the root of the mounted file system, not the folder underneath.
    EXPECT_EQ(LinuxDriveCommands::mountExt(unmounted, folder, ExtDriver::kernel, "/usr/bin/fuse2fs",
                                           1000, 1000),
              mountSizeCheck +
                  " && { mkdir -p '/media/DCP-sdb' && mount -t ext3,ext2 /dev/sdb '/media/DCP-sdb'"
                  " && chown 1000:1000 '/media/DCP-sdb'; }");
    // allow_other is needed because root makes this mount: by default a FUSE file system can be
    // reached only by the user who mounted it.
    EXPECT_EQ(LinuxDriveCommands::mountExt(unmounted, folder, ExtDriver::fuse, "/usr/bin/fuse2fs",
                                           1000, 1000),
              mountSizeCheck + " && { mkdir -p '/media/DCP-sdb' && /usr/bin/fuse2fs -o allow_other "
                               "/dev/sdb '/media/DCP-sdb' && chown 1000:1000 '/media/DCP-sdb'; }");
    // The umounts are separated by semicolons with their errors hidden, so a volume that is no
    // longer mounted does not stop the line. The outer braces tie them to the guard; without them
    // a failed guard would skip only the first umount and the rest would still run. The inner
    // braces let fuse2fs stand in when the kernel's mount fails, and chown follow either one.
    EXPECT_EQ(LinuxDriveCommands::mountExt(mounted, folder, ExtDriver::automatic,
                                           "/usr/bin/fuse2fs", 1000, 1000),
              mountSizeCheck +
                  " && { umount -A /dev/sdb1 2>/dev/null; umount -A /dev/sdb2 2>/dev/null; "
                  "mkdir -p '/media/DCP-sdb' && { mount -t ext3,ext2 /dev/sdb '/media/DCP-sdb' "
                  "2>/dev/null || /usr/bin/fuse2fs -o allow_other /dev/sdb '/media/DCP-sdb'; }"
                  " && chown 1000:1000 '/media/DCP-sdb'; }");
    // Without fuse2fs only the kernel is tried.
    EXPECT_EQ(LinuxDriveCommands::mountExt(unmounted, folder, ExtDriver::automatic, "", 5, 6),
              mountSizeCheck +
                  " && { mkdir -p '/media/DCP-sdb' && mount -t ext3,ext2 /dev/sdb '/media/DCP-sdb'"
                  " && chown 5:6 '/media/DCP-sdb'; }");
}

TEST(LinuxDriveCommands, MountExFATAndUnmount)
{
    // exFAT stores no owners, so the user is given as mount options and no chown follows. The
    // braces keep the fallback to mount.exfat-fuse from running when the guard or mkdir failed.
    EXPECT_EQ(
        LinuxDriveCommands::mountExFAT(unmounted, "sdb1", "/media/DCP-sdb", 1000, 1000),
        mountSizeCheck +
            " && mkdir -p '/media/DCP-sdb' && { mount -t exfat -o uid=1000,gid=1000 /dev/sdb1 "
            "'/media/DCP-sdb' 2>/dev/null || mount.exfat-fuse -o uid=1000,gid=1000 /dev/sdb1 "
            "'/media/DCP-sdb'; }");
    // Inside single quotes $HOME stays text. rmdir runs only after a successful umount. Without a
    // disk name there is no wait for the device.
    EXPECT_EQ(LinuxDriveCommands::unmount("/media/alice/it's $HOME", std::nullopt),
              "umount '/media/alice/it'\\''s $HOME' && rmdir '/media/alice/it'\\''s $HOME'");
    const std::string released =
        "[ -z \"$(find /proc/[0-9]*/fd -lname /dev/sdb 2>/dev/null | head -n 1)\" ]";
    // With a disk name the wait stands between umount and rmdir. If the device stays held, the
    // line fails with the message and the folder is left in place.
    EXPECT_EQ(LinuxDriveCommands::unmount("/media/DCP-sdb", std::string("sdb")),
              "umount '/media/DCP-sdb' && { for i in $(seq 50); do " + released +
                  " && break; sleep 0.2; done; " + released +
                  " || { echo '/dev/sdb is still held open 10 s after the unmount; the drive "
                  "is not ready to be pulled.'; false; }; } && rmdir '/media/DCP-sdb'");
}

// Each element is one argument, so these carry no shell quoting.
TEST(LinuxDriveCommands, ArgumentVectors)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(LinuxDriveCommands::lsblk(),
              (V{"lsblk", "--json", "--bytes", "-o",
                 "NAME,KNAME,TYPE,SIZE,TRAN,HOTPLUG,MOUNTPOINTS,LABEL,FSTYPE,PARTTYPE,MAJ:MIN,"
                 "SERIAL,WWN,PTUUID"}));
    // A disk name appends its device path, true adds --nodeps, and the third argument takes the
    // place of the MOUNTPOINTS column in the list, leaving the other columns as they are.
    EXPECT_EQ(LinuxDriveCommands::lsblk(std::string("sdb"), true, "MOUNTPOINT"),
              (V{"lsblk", "--json", "--bytes", "--nodeps", "-o",
                 "NAME,KNAME,TYPE,SIZE,TRAN,HOTPLUG,MOUNTPOINT,LABEL,FSTYPE,PARTTYPE,MAJ:MIN,"
                 "SERIAL,WWN,PTUUID",
                 "/dev/sdb"}));
    // -p makes blkid probe the device itself instead of answering from its cache.
    EXPECT_EQ(LinuxDriveCommands::blkidProbe("sdb1"),
              (V{"blkid", "-p", "-o", "udev", "/dev/sdb1"}));
    EXPECT_EQ(LinuxDriveCommands::findmntSource("sdb1"),
              (V{"findmnt", "--json", "-o", "TARGET", "--source", "/dev/sdb1"}));
}

TEST(LinuxDriveCommands, DeviceNamesThatDidNotComeFromLsblkNeverReachTheShell)
{
    // The names stand unquoted in the commands, so this one would end a command and start another.
    // It has to be refused while the line is built, before there is a string to run.
    const Target bad{"sdb; reboot", 1, {}, false};
    EXPECT_THROW(
        LinuxDriveCommands::formatExt(bad, "/usr/sbin/mkfs.ext2", false, std::nullopt, "X", 1, 1),
        std::invalid_argument);
    // The names of the volumes to unmount are checked as well as the disk's own name.
    EXPECT_THROW(LinuxDriveCommands::formatExFAT(Target{"sdb", 1, {"sdb1 /"}, false},
                                                 "/usr/sbin/mkfs.exfat", "-L", "X"),
                 std::invalid_argument);
    // A name with a path in it is refused even though it holds no shell character.
    EXPECT_THROW(LinuxDriveCommands::mountExFAT(unmounted, "../sda", "/media/x", 1, 1),
                 std::invalid_argument);
    EXPECT_THROW(LinuxDriveCommands::dropCache(unmounted, "sdb1 /dev/sda", 1),
                 std::invalid_argument);
    // The rule also covers argument vectors, where no shell takes part; here the name begins like
    // an option.
    EXPECT_THROW(LinuxDriveCommands::lsblk(std::string("-a")), std::invalid_argument);
}

TEST(MacDriveCommands, FormatsAsWritten)
{
    // unmountDisk is given the block device disk4, while mkfs and debugfs work on the raw device
    // rdisk4 of the same disk. The unmount is joined by &&, so mkfs does not start on a disk that
    // could not be freed.
    EXPECT_EQ(MacDisks::formatExt("disk4", "/opt/homebrew/opt/e2fsprogs/sbin/mkfs.ext2", false,
                                  "/opt/homebrew/opt/e2fsprogs/sbin/debugfs", "FILM", 501, 20),
              "diskutil unmountDisk force /dev/disk4 && "
              "/opt/homebrew/opt/e2fsprogs/sbin/mkfs.ext2 -F -I 128 -L 'FILM' /dev/rdisk4"
              " && /opt/homebrew/opt/e2fsprogs/sbin/debugfs -w -R 'set_inode_field <2> i_uid 501' "
              "/dev/rdisk4"
              " && /opt/homebrew/opt/e2fsprogs/sbin/debugfs -w -R 'set_inode_field <2> i_gid 20' "
              "/dev/rdisk4");
    EXPECT_EQ(MacDisks::formatExt("disk4", "/usr/local/opt/e2fsprogs/sbin/mkfs.ext2", true,
                                  std::nullopt, "FILM", 501, 20),
              "diskutil unmountDisk force /dev/disk4 && "
              "/usr/local/opt/e2fsprogs/sbin/mkfs.ext2 -j -F -I 128 -L 'FILM' /dev/rdisk4");
    // eraseDisk writes the partition table and the file system in one step, so this line needs no
    // table, unmount or mkfs of its own.
    EXPECT_EQ(MacDisks::formatExFAT("disk4", "it's MINE"),
              "diskutil eraseDisk ExFAT 'it'\\''s MINE' /dev/disk4");
    // Only the apostrophe needs escaping inside single quotes; the substitutions and the line
    // break pass through unchanged.
    EXPECT_EQ(MacDisks::formatExFAT("disk4", "$(x)`y`\n-"),
              "diskutil eraseDisk ExFAT '$(x)`y`\n-' /dev/disk4");
}

TEST(MacDriveCommands, MountExtAndArguments)
{
    EXPECT_EQ(MacDisks::mountFolder("disk4"), "/Volumes/DCP-disk4");
    // The semicolon after unmountDisk lets the line go on when nothing was mounted. The pause
    // comes before chown because a chown that ran ahead of the mount would change the folder
    // beneath it.
    EXPECT_EQ(MacDisks::mountExt("disk4", "/usr/local/bin/fuse-ext2", 501, 20),
              "diskutil unmountDisk force /dev/disk4 2>/dev/null; mkdir -p '/Volumes/DCP-disk4' && "
              "/usr/local/bin/fuse-ext2 /dev/disk4 '/Volumes/DCP-disk4' -o rw+ && sleep 1 && "
              "chown 501:20 '/Volumes/DCP-disk4'");
    using V = std::vector<std::string>;
    EXPECT_EQ(MacDisks::listExternal(), (V{"diskutil", "list", "-plist", "external", "physical"}));
    EXPECT_EQ(MacDisks::info("disk4s2"), (V{"diskutil", "info", "-plist", "/dev/disk4s2"}));
    EXPECT_EQ(MacDisks::list("disk4"), (V{"diskutil", "list", "-plist", "/dev/disk4"}));
    EXPECT_EQ(MacDisks::mountDisk("disk4"), (V{"diskutil", "mountDisk", "/dev/disk4"}));
    // The apostrophe stays as it is: this is an argument and not a word in a shell line, so
    // quoting it would alter the path.
    EXPECT_EQ(MacDisks::unmount("/Volumes/it's"), (V{"diskutil", "unmount", "/Volumes/it's"}));
    EXPECT_THROW(MacDisks::formatExFAT("disk4 /dev/disk0", "X"), std::invalid_argument);
}

} // namespace

namespace {

TEST(FormatStatus, MapsTheAdministratorRun)
{
    // The status alone decides success: with 0, warnings in the output do not make an error.
    EXPECT_NO_THROW(ToolOutput::checkFormat({"128-byte inodes cannot handle dates beyond 2038 and "
                                             "are deprecated\nWriting superblocks\n",
                                             0}));
    const auto failure = [](const ProcessResult &result) {
        try {
            ToolOutput::checkFormat(result);
        } catch (const Ext2Error &error) {
            return error;
        }
        return Ext2Error::formatFailed("(did not fail)");
    };
    // Only the prompt's own refusal is refused rights; a command line that itself ends with 126
    // (a tool found but not executable) failed, and says why.
    EXPECT_EQ(failure(PrivilegedCommand::cancelled()).kind(), Ext2Error::Kind::privilegesDenied);
    EXPECT_EQ(failure(PrivilegedCommand::denied()).description(),
              "Administrator privileges were denied.");
    // The tool's text is passed on after the prefix, with its trailing line break removed.
    EXPECT_EQ(
        failure({"bash: line 3: /usr/sbin/mkfs.ext2: Permission denied\n", 126}).description(),
        "Format failed: bash: line 3: /usr/sbin/mkfs.ext2: Permission denied");
    // The inode warning is dropped, since it also appears in successful runs and would hide the
    // cause. The remaining lines stay together, with the line break between them kept.
    EXPECT_EQ(failure({"128-byte inodes cannot handle dates beyond 2038 and are deprecated\n"
                       "mke2fs 1.47.0 (5-Feb-2023)\n/dev/sdb is apparently in use by the system; "
                       "will not make a filesystem here!\n",
                       1})
                  .description(),
              "Format failed: mke2fs 1.47.0 (5-Feb-2023)\n/dev/sdb is apparently in use by the "
              "system; will not make a filesystem here!");
    // A failure without output is still reported, as the prefix with nothing after it.
    EXPECT_EQ(failure({"", 1}).description(), "Format failed: ");
    // A negative status counts as a failure like any other, and the text that came with it becomes
    // the reason.
    EXPECT_EQ(failure({"Cannot write temp script", -1}).description(),
              "Format failed: Cannot write temp script");
}

} // namespace
