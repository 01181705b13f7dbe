#pragma once

#include "DiskInfo.h"
#include "Ext2Error.h"

#include <string>
#include <vector>

// What the two platforms' back ends of Ext2Manager share: the tool check of the formats and the
// last guard's refusals. Each back end lists disks and builds command lines in its own file.
namespace DriveBackend {

// formatFailed or mountFailed, whichever operation refuses.
using Failure = Ext2Error (*)(std::string);

// A name that is no plain device name of this system.
[[noreturn]] void refuseName(const std::string &bsdName, Failure fail);
// A whole disk that the external listing does not offer now.
[[noreturn]] void refuseDisk(const std::string &disk, Failure fail);
// Throws unless `offered` still lists the chosen device with the name and size it was chosen by.
void requireStillChosen(const std::vector<DiskInfo> &offered, const DiskInfo &chosen, Failure fail);
// Throws when the whole disk is one of the devices that hold the source (none given: nothing).
void refuseSourceDisk(const std::string &disk, const std::string &source, Failure fail);

// The mkfs that makes an ext2 or ext3 file system, and whether it must be asked for the journal
// (ext3 made by mkfs.ext2). Throws Ext2Error::dependencyMissing when e2fsprogs is missing.
struct Mkfs
{
    std::string path;
    bool journal = false;
};
Mkfs mkfsFor(bool ext3);

// Each platform's back end: erase the whole disk of `bsdName` (which, when `chosen` is given,
// must still be listed as chosen, and must not hold `source` when that is given) and make the file
// system. Throw Ext2Error.
void formatExt(const std::string &bsdName, const DiskInfo *chosen, const std::string &label,
               const Mkfs &mkfs, const std::string &source);
void formatExFAT(const std::string &bsdName, const DiskInfo *chosen, const std::string &label,
                 const std::string &source);

} // namespace DriveBackend
