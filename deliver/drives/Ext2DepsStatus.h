#pragma once

// Which of the three drive tool sets that ext2/ext3 drives need are installed.
struct Ext2DepsStatus
{
    bool e2fsprogs = false; // mkfs.ext2 found
    bool macFUSE = false;   // the FUSE file-system layer (macFUSE, or the kernel's FUSE on Linux)
    bool fuseExt2 = false;  // the ext2 FUSE mounter (fuse-ext2, or fuse2fs on Linux)

    bool allPresent() const { return e2fsprogs && macFUSE && fuseExt2; }
    friend bool operator==(const Ext2DepsStatus &, const Ext2DepsStatus &) = default;
};
