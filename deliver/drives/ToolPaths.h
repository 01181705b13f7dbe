#pragma once

#include <string>
#include <vector>

// One platform's table of the drive tools: where each is looked for, in order, and the name the
// user knows it by. Plain data, so tests can point it at a temporary root.
struct ToolPaths
{
    // Prefix put before every absolute path of the table; empty for the real system.
    std::string root;

    std::vector<std::string> mkfsExt2;
    std::vector<std::string> mkfsExt3;
    std::vector<std::string> debugfs;
    std::vector<std::string> fuse;      // the FUSE layer (Ext2DepsStatus::macFUSE)
    std::vector<std::string> fuseExt2;  // the ext2 mounter (Ext2DepsStatus::fuseExt2)
    std::vector<std::string> mkfsExFAT; // none on macOS, whose diskutil makes exFAT

    std::string e2fsprogsName;
    std::string fuseName;
    std::string fuseExt2Name;

    // Homebrew's e2fsprogs, macFUSE and fuse-ext2.
    static ToolPaths macOS();
    // The distribution's e2fsprogs, the kernel's FUSE device and e2fsprogs' own fuse2fs.
    static ToolPaths linuxSystem();
    // The table of the platform this program was built for.
    static ToolPaths platform();

    // The same table looked up below `prefix` instead of "/".
    ToolPaths withRoot(std::string prefix) const;

    // Where `tablePath` is on disk once the root is applied.
    std::string located(const std::string &tablePath) const;

    friend bool operator==(const ToolPaths &, const ToolPaths &) = default;
};
