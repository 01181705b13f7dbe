/*
 * Finds the drive tools by trying the candidate places that a ToolPaths lists. The presence flags
 * and the path look-ups share firstExisting, so both rest on the same test. missingTools looks
 * nothing up: it turns a status from checkDependencies into names.
 */
#include "Ext2Manager.h"

#include <filesystem>
#include <system_error>

namespace {

std::optional<std::string> firstExisting(const ToolPaths &tools,
                                         const std::vector<std::string> &places)
{
    for (const std::string &place : places) {
        // The place is tested, and returned, in the form that located() gives it, not as it stands
        // in the table.
        const std::string path = tools.located(place);
        std::error_code error; // unreadable counts as absent
        if (std::filesystem::exists(path, error))
            return path;
    }
    return std::nullopt;
}

} // namespace

Ext2DepsStatus Ext2Manager::checkDependencies(const ToolPaths &tools)
{
    Ext2DepsStatus status;
    status.e2fsprogs = firstExisting(tools, tools.mkfsExt2).has_value();
    status.macFUSE = firstExisting(tools, tools.fuse).has_value();
    status.fuseExt2 = firstExisting(tools, tools.fuseExt2).has_value();
    return status;
}

std::optional<std::string> Ext2Manager::mkfsExt2Path(const ToolPaths &tools)
{
    return firstExisting(tools, tools.mkfsExt2);
}

std::optional<std::string> Ext2Manager::mkfsExt3Path(const ToolPaths &tools)
{
    // A result may be the ext2 program, and the path alone does not say which list it came from.
    if (auto path = firstExisting(tools, tools.mkfsExt3))
        return path;
    return mkfsExt2Path(tools);
}

std::optional<std::string> Ext2Manager::debugfsPath(const ToolPaths &tools)
{
    return firstExisting(tools, tools.debugfs);
}

std::optional<std::string> Ext2Manager::fuseExt2Path(const ToolPaths &tools)
{
    return firstExisting(tools, tools.fuseExt2);
}

// `tools` supplies only the names here, so it should be the same table that `status` was made
// with.
std::vector<std::string> Ext2Manager::missingTools(const Ext2DepsStatus &status,
                                                   const ToolPaths &tools)
{
    std::vector<std::string> names;
    if (!status.e2fsprogs)
        names.push_back(tools.e2fsprogsName);
    if (!status.macFUSE)
        names.push_back(tools.fuseName);
    if (!status.fuseExt2)
        names.push_back(tools.fuseExt2Name);
    return names;
}
