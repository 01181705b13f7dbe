// The drive tools on macOS: diskutil as the user; e2fsprogs, fuse-ext2 and diskutil's erase as
// root through the authorization service, or osascript where that is refused or missing.

#if defined(__APPLE__)

#include "DriveBackend.h"
#include "Ext2Manager.h"
#include "ListingTimeout.h"
#include "MacDisks.h"
#include "PrivilegedScript.h"
#include "ShellText.h"
#include "ToolOutput.h"
#include "VolumeLabel.h"

#include <Security/Authorization.h>
#include <dlfcn.h>
#include <sys/mount.h>
#include <sys/param.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <thread>

namespace {

// AuthorizationExecuteWithPrivileges is deprecated and may be gone from the system, so it is
// looked up while running, once.
using ExecuteWithPrivileges = OSStatus (*)(AuthorizationRef, const char *, AuthorizationFlags,
                                           char *const *, FILE **);

ExecuteWithPrivileges executeWithPrivilegesPointer()
{
    static const ExecuteWithPrivileges pointer = [] {
        void *handle = ::dlopen(nullptr, RTLD_LAZY);
        if (handle == nullptr)
            return ExecuteWithPrivileges(nullptr);
        return reinterpret_cast<ExecuteWithPrivileges>(
            ::dlsym(handle, "AuthorizationExecuteWithPrivileges"));
    }();
    return pointer;
}

constexpr OSStatus authorizationCancelled = -60006;

void waitBriefly()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

// Frees the authorization reference on every way out.
struct Authorization
{
    AuthorizationRef ref = nullptr;
    ~Authorization()
    {
        if (ref != nullptr)
            AuthorizationFree(ref, kAuthorizationFlagDefaults);
    }
};

enum class Route
{
    ran,
    cancelled,
    fallBack
};

Route runAuthorized(const PrivilegedScript &script, ProcessResult &result)
{
    const ExecuteWithPrivileges execute = executeWithPrivilegesPointer();
    if (execute == nullptr)
        return Route::fallBack;
    Authorization authorization;
    if (AuthorizationCreate(nullptr, kAuthorizationEmptyEnvironment, kAuthorizationFlagDefaults,
                            &authorization.ref) != errAuthorizationSuccess ||
        authorization.ref == nullptr)
        return Route::fallBack;

    AuthorizationItem item = {"system.privilege.admin", 0, nullptr, 0};
    AuthorizationRights rights = {1, &item};
    const AuthorizationFlags flags = kAuthorizationFlagInteractionAllowed |
                                     kAuthorizationFlagExtendRights |
                                     kAuthorizationFlagPreAuthorize;
    OSStatus status = AuthorizationCopyRights(authorization.ref, &rights,
                                              kAuthorizationEmptyEnvironment, flags, nullptr);
    if (status == authorizationCancelled)
        return Route::cancelled;
    if (status != errAuthorizationSuccess)
        return Route::fallBack;

    std::string path = script.scriptPath().string();
    char *arguments[] = {path.data(), nullptr};
    FILE *pipe = nullptr;
    status = execute(authorization.ref, "/bin/sh", kAuthorizationFlagDefaults, arguments, &pipe);
    if (status == authorizationCancelled)
        return Route::cancelled;
    if (status != errAuthorizationSuccess)
        return Route::fallBack;
    if (pipe != nullptr) {
        char buffer[4096];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        }
        std::fclose(pipe);
    }
    waitBriefly();
    const std::optional<int> code = script.exitCode();
    if (!code || *code == -1)
        return Route::fallBack; // the same script runs once more through osascript
    result = {script.output(), *code};
    return Route::ran;
}

// The last guard before anything touches a disk, as on Linux: the whole disk must be one that
// the external listing offers now and not one that holds the source (when given), and the chosen
// device (when given) still listed as chosen.
std::string checkedDiskNow(const std::string &bsdName, const DiskInfo *chosen,
                           Ext2Error (*fail)(std::string), const std::string &source)
{
    if (!isPlainDeviceName(bsdName))
        DriveBackend::refuseName(bsdName, fail);
    const std::string disk = MacDisks::wholeDisk(bsdName);
    const std::string listing = ListingTimeout::run(MacDisks::listExternal()).output;
    const std::vector<std::string> disks = MacDisks::wholeDisks(listing);
    if (std::find(disks.begin(), disks.end(), disk) == disks.end())
        DriveBackend::refuseDisk(disk, fail);
    DriveBackend::refuseSourceDisk(disk, source, fail);
    if (chosen)
        DriveBackend::requireStillChosen(MacDisks::listedDisks(listing, Ext2Manager::diskInfo),
                                         *chosen, fail);
    return disk;
}

// The same; a diskutil that does not answer refuses too, saying so.
std::string checkedDisk(const std::string &bsdName, const DiskInfo *chosen,
                        Ext2Error (*fail)(std::string), const std::string &source = {})
{
    try {
        return checkedDiskNow(bsdName, chosen, fail, source);
    } catch (const ListingTimeout &timeout) {
        throw fail(std::string(timeout.what()) + "; " + DriveBackend::refusalOutcome(fail));
    }
}

// One path on each file system that the folder's files and folders lie on: mounts inside it, and
// what its links lead to (each counted where it leads, not walked into), included.
std::vector<std::string> fileSystemsBelow(const std::string &folder)
{
    namespace fs = std::filesystem;
    std::vector<std::string> places;
    std::set<dev_t> devices;
    const auto note = [&](const fs::path &path) {
        struct stat info
        {};
        if (::stat(path.c_str(), &info) == 0 && devices.insert(info.st_dev).second)
            places.push_back(path.string());
    };
    std::error_code error;
    const fs::path root = fs::canonical(folder, error);
    if (error)
        return places;
    note(root);
    for (fs::recursive_directory_iterator
             entry(root, fs::directory_options::skip_permission_denied, error),
         end;
         !error && entry != end; entry.increment(error))
        note(entry->path());
    return places;
}

// The whole disk as diskutil gives it before the format: its name and size (0 when unknown).
DiskInfo wholeDiskInfo(const std::string &disk)
{
    DiskInfo whole;
    whole.bsdName = disk;
    if (const std::optional<DiskInfo> info = Ext2Manager::diskInfo(disk))
        whole.sizeBytes = info->sizeBytes;
    return whole;
}

// The last guard before a mount: the whole disk the format returned, still offered, same size.
std::string checkedFormatted(const DiskInfo &formatted)
{
    const std::string disk = checkedDisk(formatted.bsdName, nullptr, &Ext2Error::mountFailed);
    DriveBackend::requireStillFormatted(formatted, wholeDiskInfo(disk).sizeBytes);
    return disk;
}

} // namespace

namespace DriveBackend {

DiskInfo formatExt(const std::string &bsdName, const DiskInfo *chosen, const std::string &label,
                   const Mkfs &mkfs, const std::string &source)
{
    const std::string disk = checkedDisk(bsdName, chosen, &Ext2Error::formatFailed, source);
    const DiskInfo whole = wholeDiskInfo(disk);
    ToolOutput::checkFormat(Ext2Manager::runPrivileged(
        MacDisks::formatExt(disk, mkfs.path, mkfs.journal, Ext2Manager::debugfsPath(),
                            VolumeLabel::ext(label), ::getuid(), ::getgid())));
    return whole;
}

DiskInfo formatExFAT(const std::string &bsdName, const DiskInfo *chosen, const std::string &label,
                     const std::string &source)
{
    const std::string disk = checkedDisk(bsdName, chosen, &Ext2Error::formatFailed, source);
    const DiskInfo whole = wholeDiskInfo(disk);
    ToolOutput::checkFormat(
        Ext2Manager::runPrivileged(MacDisks::formatExFAT(disk, VolumeLabel::exFAT(label))));
    return whole;
}

} // namespace DriveBackend

ProcessResult Ext2Manager::runPrivileged(const std::string &commandLine)
{
    const PrivilegedScript script(commandLine);
    if (!script.isValid())
        return {"Cannot write temp script", -1};

    ProcessResult result;
    switch (runAuthorized(script, result)) {
    case Route::ran:
        return result;
    case Route::cancelled:
        return {"Cancelled", 126};
    case Route::fallBack:
        break;
    }
    const ProcessResult ran = runProcess(
        {"/usr/bin/osascript", "-e", PrivilegedScript::appleScriptText(script.scriptPath())});
    if (ran.status == -1)
        return {"Administrator privileges denied or unavailable.", 126};
    waitBriefly();
    return {script.output(), script.exitCode().value_or(ran.status)};
}

std::vector<DiskInfo> Ext2Manager::listExternalDisks()
{
    return MacDisks::listedDisks(ListingTimeout::run(MacDisks::listExternal()).output, diskInfo);
}

std::optional<DiskInfo> Ext2Manager::diskInfo(const std::string &bsdName)
{
    if (!isPlainDeviceName(bsdName))
        return std::nullopt;
    return MacDisks::diskInfo(bsdName, ListingTimeout::run(MacDisks::info(bsdName)).output);
}

std::optional<std::string> Ext2Manager::mountPoint(const std::string &device)
{
    if (!isPlainDeviceName(device))
        return std::nullopt;
    const ProcessResult result = ListingTimeout::run(MacDisks::info(device));
    if (result.status != 0)
        return std::nullopt;
    return MacDisks::mountPoint(result.output);
}

std::optional<std::string> Ext2Manager::findMountPoint(const std::string &wholeDiskName)
{
    if (std::optional<std::string> own = mountPoint(wholeDiskName))
        return own;
    if (!isPlainDeviceName(wholeDiskName))
        return std::nullopt;
    const ProcessResult result = ListingTimeout::run(MacDisks::list(wholeDiskName));
    if (result.status != 0)
        return std::nullopt;
    const auto partitions = MacDisks::partitionsOf(result.output, wholeDiskName);
    if (!partitions)
        return std::nullopt;
    for (const std::string &partition : *partitions)
        if (std::optional<std::string> found = mountPoint(partition))
            return found;
    return std::nullopt;
}

std::string Ext2Manager::wholeDisk(const std::string &bsdName)
{
    return MacDisks::wholeDisk(bsdName);
}

std::set<std::string> Ext2Manager::disksHolding(const std::string &folder)
{
    // Every volume the package's files lie on.
    std::vector<std::string> pending;
    for (const std::string &place : fileSystemsBelow(folder)) {
        struct statfs volume
        {};
        if (::statfs(place.c_str(), &volume) != 0)
            continue;
        if (const std::optional<std::string> device = MacDisks::mountedDevice(volume.f_mntfromname))
            pending.push_back(*device);
    }
    // An APFS volume lies on a container disk that the system makes up; the container lies on
    // partitions of real disks, its physical stores.
    std::set<std::string> seen, wholeDisks;
    while (!pending.empty() && seen.size() < 16) {
        const std::string name = pending.back();
        pending.pop_back();
        if (!isPlainDeviceName(name) || !seen.insert(name).second)
            continue;
        const MacDisks::Holders holders =
            MacDisks::holders(runProcess(MacDisks::info(name)).output);
        const std::string whole = holders.parentWholeDisk.value_or(MacDisks::wholeDisk(name));
        if (isPlainDeviceName(whole))
            wholeDisks.insert(whole);
        pending.insert(pending.end(), holders.physicalStores.begin(), holders.physicalStores.end());
    }
    std::set<std::string> devices = wholeDisks;
    for (const std::string &whole : wholeDisks)
        if (const auto partitions =
                MacDisks::partitionsOf(runProcess(MacDisks::list(whole)).output, whole))
            devices.insert(partitions->begin(), partitions->end());
    return devices;
}

std::string Ext2Manager::mountExt(const std::string &bsdName)
{
    const std::optional<std::string> fuseExt2 = fuseExt2Path();
    if (!fuseExt2)
        throw Ext2Error::dependencyMissing({"fuse-ext2"});
    const std::string disk = checkedDisk(bsdName, nullptr, &Ext2Error::mountFailed);
    const ProcessResult result =
        runPrivileged(MacDisks::mountExt(disk, *fuseExt2, ::getuid(), ::getgid()));
    if (result.status != 0)
        throw Ext2Error::mountFailed(ToolOutput::trimmed(result.output));
    return MacDisks::mountFolder(disk);
}

std::string Ext2Manager::mountExt(const DiskInfo &formatted)
{
    return mountExt(checkedFormatted(formatted));
}

std::string Ext2Manager::mountExFAT(const DiskInfo &formatted)
{
    return mountExFAT(checkedFormatted(formatted));
}

std::string Ext2Manager::mountExFAT(const std::string &bsdName)
{
    const std::string disk = checkedDisk(bsdName, nullptr, &Ext2Error::mountFailed);
    if (std::optional<std::string> mounted = findMountPoint(disk))
        return *mounted;
    runProcess(MacDisks::mountDisk(disk));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    if (std::optional<std::string> mounted = findMountPoint(disk))
        return *mounted;
    throw Ext2Error::mountFailed("ExFAT volume did not mount. Check Disk Utility.");
}

void Ext2Manager::unmount(const std::string &mountPath)
{
    const ProcessResult result = runProcess(MacDisks::unmount(mountPath));
    if (result.status == 0) {
        ::rmdir(mountPath.c_str()); // an empty folder only; a failure is of no interest
        return;
    }
    // A volume that is gone has been ejected, whatever diskutil said.
    struct statfs volume
    {};
    if (::statfs(mountPath.c_str(), &volume) == 0 && mountPath == volume.f_mntonname)
        throw MacDisks::unmountFailure(mountPath, result);
}

#endif
