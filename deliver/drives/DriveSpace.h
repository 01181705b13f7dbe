#pragma once

#include "DiskInfo.h"
#include "DriveFormat.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What a file system that the format makes on a drive leaves for a delivery, and what a delivery
// takes on it, worked out before the drive is touched. What the file system needs for itself is
// taken off the drive's size: on ext2/ext3 the superblocks, group descriptors and the blocks kept
// for growing them, bitmaps, inode tables, the journal and the blocks kept for root (which an
// ordinary user's copy cannot use); on exFAT the partition table's place, the allocation table,
// the cluster bitmap, the up-case table and the root folder. What a delivery takes is each file
// rounded up to whole blocks or clusters, with the blocks that map a large ext2/ext3 file, and
// each folder's own entries. Every figure errs on the side of too little room, never too much.
class DriveSpace
{
public:
    enum class Layout
    {
        ext,  // ext2 and ext3
        exfat // one exFAT volume in one partition
    };

    // One thing a delivery writes: a file of `bytes`, or a folder (whose entries are its
    // contents'), by its path from the drive's top ("Film", "Film/reel1.mxf").
    struct Item
    {
        std::string path;
        std::int64_t bytes = 0;
        bool folder = false;
    };

    // What a set of items takes.
    struct Need
    {
        std::int64_t units = 0;  // blocks or clusters
        std::int64_t inodes = 0; // ext2/ext3: one per file and folder
        // The first file larger than one file on the file system may be (ext2/ext3 without huge
        // files: 2 TiB); none when every file can be written.
        std::optional<Item> tooLarge;
    };

    Layout layout = Layout::ext;
    std::int64_t unitBytes = 4096; // the block or cluster size
    std::int64_t freeUnits = 0;    // what an ordinary user's copy may fill
    std::int64_t freeInodes = -1;  // ext2/ext3; -1 on exFAT, which has no such limit

    std::int64_t freeBytes() const { return unitBytes * freeUnits; }
    Need need(const std::vector<Item> &items) const;

    // The space of the ext2/ext3 file system that mke2fs described with -n -v (its plan: block
    // size, counts, groups, backups, the blocks kept for root), with the journal that ext3
    // (`journal`) adds unless mke2fs says the file system is too small for one. Throws
    // std::runtime_error when the text lacks what this needs.
    static DriveSpace fromMke2fsPlan(const std::string &plan, bool journal);

    // The space of the exFAT volume that the format makes on a disk of `diskBytes`: one partition
    // from 1 MiB on (before the table's backup at the disk's end), laid out as mkfs.exfat does
    // with its default cluster size (4 KiB below 256 MiB, 32 KiB below 32 GiB, 128 KiB above).
    static DriveSpace exFAT(std::int64_t diskBytes);

    // What the format would leave on `disk`, or on the whole disk of a partition (which the
    // format erases): for ext2/ext3 mke2fs is asked for its plan with the options the format gives
    // it and the disk's sector sizes (-n: nothing is written, the disk is not opened); for exFAT
    // it is worked out. Throws Ext2Error: dependencyMissing without e2fsprogs, formatFailed when
    // mke2fs refuses a file system of this size.
    static DriveSpace planned(const DiskInfo &disk, DriveFormat format);

    // The argument vector of that ask: `mkfs` with -n, -v and the format's options, for a file
    // system of `diskBytes` on `image` (an empty file).
    static std::vector<std::string> mke2fsPlanArguments(const std::string &mkfs, bool journal,
                                                        const std::string &image,
                                                        std::int64_t diskBytes);
};
