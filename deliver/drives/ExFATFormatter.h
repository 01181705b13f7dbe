#pragma once

#include "ToolPaths.h"

#include <string>

// The exFAT formatter of a Linux system, known before anything is erased: exfatprogs'
// mkfs.exfat takes the label with -L, the older exfat-utils' (mkexfatfs) with -n and knows no -L.
// Told apart by what `mkfs.exfat -V` prints.
struct ExFATFormatter
{
    enum class Kind
    {
        missing,    // no mkfs.exfat in the tool table's places
        exfatprogs, // "exfatprogs version : 1.2.0"
        exfatUtils, // "mkexfatfs 1.3.0"
        unknown     // something else, whose label option is not known
    };

    Kind kind = Kind::missing;
    std::string path; // where it is; empty when missing

    // "-L" or "-n"; empty where the formatter is missing or not known.
    std::string labelOption() const;

    // What the version output (`-V`, standard output and error) says the formatter is.
    static Kind kindOf(const std::string &versionOutput);

    // The first mkfs.exfat of the tool table, asked for its version.
    static ExFATFormatter find(const ToolPaths &tools = ToolPaths::platform());
};
