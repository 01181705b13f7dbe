#pragma once

#include "DiskInfo.h"
#include "Ext2Error.h"

#include <cstdint>
#include <string>
#include <vector>

// What the two platforms' back ends of Ext2Manager share: the tool check of the formats and the
// last guard's refusals. Each back end lists disks and builds command lines in its own file.
namespace DriveBackend {

// formatFailed or mountFailed, whichever operation refuses.
using Failure = Ext2Error (*)(std::string);

// What a refusal can truly say it left: a format refuses before writing anything ("nothing was
// changed."); a mount comes after a format that may have erased the drive ("it was not
// mounted.").
std::string refusalOutcome(Failure fail);

// A name that is no plain device name of this system.
[[noreturn]] void refuseName(const std::string &bsdName, Failure fail);
// A whole disk that the external listing does not offer now.
[[noreturn]] void refuseDisk(const std::string &disk, Failure fail);
// Throws unless `offered` still lists the chosen device with the name and size it was chosen by,
// showing the identity recorded when it was listed: another drive of the same size that the
// system gave the same name is refused ("… is no longer the drive that was chosen; nothing was
// changed.").
void requireStillChosen(const std::vector<DiskInfo> &offered, const DiskInfo &chosen, Failure fail);
// Throws mountFailed unless the whole disk about to be mounted still has the size it had when
// the format checked it (0: not known, nothing to compare) and shows its identity.
void requireStillFormatted(const DiskInfo &formatted, std::int64_t sizeNow,
                           const DiskIdentity &identityNow);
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
// system; return the whole disk as it was checked (its name, and its size where known). Throw
// Ext2Error.
DiskInfo formatExt(const std::string &bsdName, const DiskInfo *chosen, const std::string &label,
                   const Mkfs &mkfs, const std::string &source);
DiskInfo formatExFAT(const std::string &bsdName, const DiskInfo *chosen, const std::string &label,
                     const std::string &source);

} // namespace DriveBackend
