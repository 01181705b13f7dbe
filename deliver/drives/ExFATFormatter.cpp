#include "ExFATFormatter.h"

#include "Ext2Manager.h"

std::string ExFATFormatter::labelOption() const
{
    switch (kind) {
    case Kind::exfatprogs:
        return "-L";
    case Kind::exfatUtils:
        return "-n";
    case Kind::missing:
    case Kind::unknown:
        break;
    }
    return {};
}

ExFATFormatter::Kind ExFATFormatter::kindOf(const std::string &versionOutput)
{
    if (versionOutput.rfind("exfatprogs version", 0) == 0)
        return Kind::exfatprogs;
    // exfat-utils' formatter names itself first, whatever it was asked.
    if (versionOutput.rfind("mkexfatfs ", 0) == 0)
        return Kind::exfatUtils;
    return Kind::unknown;
}

ExFATFormatter ExFATFormatter::find(const ToolPaths &tools)
{
    ExFATFormatter formatter;
    const std::optional<std::string> path = Ext2Manager::mkfsExFATPath(tools);
    if (!path)
        return formatter;
    formatter.path = *path;
    // exfatprogs ends -V with 1, exfat-utils with 0: only the text tells.
    formatter.kind = kindOf(Ext2Manager::runProcess({*path, "-V"}).output);
    return formatter;
}
