#pragma once

#include "Ext2DepsStatus.h"
#include "ToolPaths.h"

#include <optional>
#include <string>
#include <vector>

// The drive tools. Holds no state; every look-up tests the file system afresh, so a tool
// installed while the program runs is seen at the next call. Safe to call from any thread.
class Ext2Manager
{
public:
    Ext2Manager() = delete;

    // Presence of each tool set, by plain existence tests (symbolic links followed).
    // e2fsprogs counts as present when mkfs.ext2 is; mkfs.ext3 and debugfs do not take part.
    static Ext2DepsStatus checkDependencies(const ToolPaths &tools = ToolPaths::platform());

    // The first existing place of each tool, in table order.
    static std::optional<std::string> mkfsExt2Path(const ToolPaths &tools = ToolPaths::platform());
    // Falls back to mkfsExt2Path(), which formats ext3 too when asked.
    static std::optional<std::string> mkfsExt3Path(const ToolPaths &tools = ToolPaths::platform());
    static std::optional<std::string> debugfsPath(const ToolPaths &tools = ToolPaths::platform());
    static std::optional<std::string> fuseExt2Path(const ToolPaths &tools = ToolPaths::platform());

    // Display names of the missing tools, in the order e2fsprogs, FUSE layer, ext2 mounter.
    static std::vector<std::string> missingTools(const Ext2DepsStatus &status,
                                                 const ToolPaths &tools = ToolPaths::platform());
};
