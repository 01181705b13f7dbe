/*
 * Finds the drive tools through the tool table, refuses disks that must not be touched and hands
 * formatting to the backend. The refusals take the caller's error factory, so the same check can
 * report a failed format, mount or read-back. The format overloads differ in what they pass on: a
 * bare name comes without a chosen disk or source folder, a DiskInfo brings both for the backend
 * to check.
 */
#include "Ext2Manager.h"

#include "DriveBackend.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

std::optional<std::string> firstExisting(const ToolPaths &tools,
                                         const std::vector<std::string> &places)
{
    for (const std::string &place : places) {
        // The place as located() resolves it is both tested and returned, so callers get the path
        // that was found, not the table's entry.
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
    if (auto path = firstExisting(tools, tools.mkfsExt3))
        return path;
    // The result may thus be an mkfs.ext2, which mkfsFor() recognises by its ending.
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

std::optional<std::string> Ext2Manager::mkfsExFATPath(const ToolPaths &tools)
{
    return firstExisting(tools, tools.mkfsExFAT);
}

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

namespace DriveBackend {

std::string refusalOutcome(Failure fail)
{
    // The factory is called with an empty text just to see which kind it makes: mountFailed gives
    // "it was not mounted.", formatFailed "nothing was changed."
    return fail({}).kind() == Ext2Error::Kind::mountFailed ? "it was not mounted."
                                                           : "nothing was changed.";
}

void refuseName(const std::string &bsdName, Failure fail)
{
    throw fail("\"" + bsdName + "\" is not a disk of this computer; " + refusalOutcome(fail));
}

void refuseDisk(const std::string &disk, Failure fail)
{
    throw fail("/dev/" + disk + " is not an external disk that can be delivered to; " +
               refusalOutcome(fail));
}

void requireStillChosen(const std::vector<DiskInfo> &offered, const DiskInfo &chosen, Failure fail)
{
    const bool stillThere = std::any_of(offered.begin(), offered.end(), [&](const DiskInfo &d) {
        // One listed device must match in name, size and identity together. If sdb was chosen at
        // 1000 bytes and sdb is now listed at 2000, the choice is refused although the name is
        // still there.
        return d.bsdName == chosen.bsdName && d.sizeBytes == chosen.sizeBytes &&
               chosen.identity.isShownBy(d.identity);
    });
    if (!stillThere)
        throw fail("/dev/" + chosen.bsdName +
                   " is no longer the drive that was chosen; nothing was changed.");
}

void requireStillFormatted(const DiskInfo &formatted, std::int64_t sizeNow,
                           const DiskIdentity &identityNow)
{
    // A recorded size of 0 means unknown and skips the size comparison, but the identity must
    // match either way. With 1000 recorded, a size of 2000 now throws; with 0 recorded, it goes on
    // to the identity.
    if ((formatted.sizeBytes > 0 && sizeNow != formatted.sizeBytes) ||
        !formatted.identity.isShownBy(identityNow))
        throw Ext2Error::mountFailed("/dev/" + formatted.bsdName +
                                     " is no longer the drive that was formatted; it was not "
                                     "mounted.");
}

void refuseSourceDisk(const std::string &disk, const std::string &source, Failure fail)
{
    if (source.empty())
        return;
    // The set names whole disks along with their partitions, so a source folder on sdb1 also
    // refuses sdb, which is the name that gets erased.
    if (Ext2Manager::disksHolding(source).count(disk) != 0)
        throw fail("/dev/" + disk + " holds the source package; " + refusalOutcome(fail));
}

Mkfs mkfsFor(bool ext3)
{
    const Ext2DepsStatus status = Ext2Manager::checkDependencies();
    if (!status.e2fsprogs)
        throw Ext2Error::dependencyMissing(Ext2Manager::missingTools(status));
    const std::optional<std::string> mkfs =
        ext3 ? Ext2Manager::mkfsExt3Path() : Ext2Manager::mkfsExt2Path();
    // The path is looked up anew after the check above, so it can be empty if the tool has gone in
    // between, and must be tested before it is dereferenced.
    if (!mkfs)
        throw Ext2Error::dependencyMissing({"e2fsprogs"});
    // The second value asks for a journal explicitly: true for ext3 when the path ends in
    // mkfs.ext2, false when an mkfs.ext3 was found, and false for ext2.
    return {*mkfs, ext3 && mkfs->ends_with("mkfs.ext2")};
}

} // namespace DriveBackend

DiskInfo Ext2Manager::formatExt2(const std::string &bsdName, const std::string &label)
{
    // mkfsFor() is evaluated as an argument, so missing tools throw before the backend is entered.
    return DriveBackend::formatExt(bsdName, nullptr, label, DriveBackend::mkfsFor(false), {});
}

DiskInfo Ext2Manager::formatExt3(const std::string &bsdName, const std::string &label)
{
    return DriveBackend::formatExt(bsdName, nullptr, label, DriveBackend::mkfsFor(true), {});
}

DiskInfo Ext2Manager::formatExFAT(const std::string &bsdName, const std::string &label)
{
    return DriveBackend::formatExFAT(bsdName, nullptr, label, {});
}

DiskInfo Ext2Manager::formatExt2(const DiskInfo &disk, const std::string &label,
                                 const std::string &source)
{
    // The pointer to the caller's disk makes the backend compare it with the present listing; with
    // nullptr that comparison is left out.
    return DriveBackend::formatExt(disk.bsdName, &disk, label, DriveBackend::mkfsFor(false),
                                   source);
}

DiskInfo Ext2Manager::formatExt3(const DiskInfo &disk, const std::string &label,
                                 const std::string &source)
{
    return DriveBackend::formatExt(disk.bsdName, &disk, label, DriveBackend::mkfsFor(true), source);
}

DiskInfo Ext2Manager::formatExFAT(const DiskInfo &disk, const std::string &label,
                                  const std::string &source)
{
    return DriveBackend::formatExFAT(disk.bsdName, &disk, label, source);
}
