#include "ToolPaths.h"

#include <filesystem>
#include <utility>

ToolPaths ToolPaths::macOS()
{
    // Homebrew lives under /opt/homebrew on Apple silicon and /usr/local on Intel; the Apple
    // silicon prefix is tried first. fuse-ext2 is built from source into /usr/local/bin on both.
    ToolPaths tools;
    tools.mkfsExt2 = {"/opt/homebrew/opt/e2fsprogs/sbin/mkfs.ext2",
                      "/usr/local/opt/e2fsprogs/sbin/mkfs.ext2"};
    tools.mkfsExt3 = {"/opt/homebrew/opt/e2fsprogs/sbin/mkfs.ext3",
                      "/usr/local/opt/e2fsprogs/sbin/mkfs.ext3"};
    tools.debugfs = {"/opt/homebrew/opt/e2fsprogs/sbin/debugfs",
                     "/usr/local/opt/e2fsprogs/sbin/debugfs"};
    tools.fuse = {"/Library/Filesystems/macfuse.fs"};
    tools.fuseExt2 = {"/usr/local/bin/fuse-ext2"};
    tools.e2fsprogsName = "e2fsprogs (mkfs.ext2/ext3)";
    tools.fuseName = "macFUSE";
    tools.fuseExt2Name = "fuse-ext2";
    return tools;
}

ToolPaths ToolPaths::linuxSystem()
{
    // Distributions put e2fsprogs in /usr/sbin (or /sbin without the merged /usr), and ship
    // fuse2fs, e2fsprogs' own user-space ext2 mounter, in /usr/bin or /usr/sbin.
    ToolPaths tools;
    tools.mkfsExt2 = {"/usr/sbin/mkfs.ext2", "/sbin/mkfs.ext2"};
    tools.mkfsExt3 = {"/usr/sbin/mkfs.ext3", "/sbin/mkfs.ext3"};
    tools.debugfs = {"/usr/sbin/debugfs", "/sbin/debugfs"};
    tools.fuse = {"/dev/fuse"};
    tools.fuseExt2 = {"/usr/bin/fuse2fs", "/usr/sbin/fuse2fs"};
    tools.mkfsExFAT = {"/usr/sbin/mkfs.exfat", "/sbin/mkfs.exfat"}; // exfatprogs or exfat-utils
    tools.e2fsprogsName = "e2fsprogs (mkfs.ext2/ext3)";
    tools.fuseName = "FUSE";
    tools.fuseExt2Name = "fuse2fs";
    return tools;
}

ToolPaths ToolPaths::platform()
{
#if defined(__APPLE__)
    return macOS();
#else
    return linuxSystem();
#endif
}

ToolPaths ToolPaths::withRoot(std::string prefix) const
{
    ToolPaths tools = *this;
    tools.root = std::move(prefix);
    return tools;
}

std::string ToolPaths::located(const std::string &tablePath) const
{
    if (root.empty())
        return tablePath;
    return (std::filesystem::path(root) / std::filesystem::path(tablePath).relative_path())
        .string();
}
