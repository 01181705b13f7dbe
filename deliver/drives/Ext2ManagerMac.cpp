// The drive tools on macOS: diskutil as the user; e2fsprogs, fuse-ext2 and diskutil's erase as
// root through the authorization service, or osascript where that is refused or missing.

#if defined(__APPLE__)

#include "DriveBackend.h"
#include "Ext2Manager.h"
#include "ListingTimeout.h"
#include "MacDisks.h"
#include "PrivilegedCommand.h"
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
#include <map>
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

Route runAuthorized(const PrivilegedCommand &command, ProcessResult &result)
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

    // The command goes as an argument of sh; its output and status come back through the pipe
    // the service gives, which is the tool's standard output.
    std::string option = "-c";
    std::string text = command.shellText();
    char *arguments[] = {option.data(), text.data(), nullptr};
    FILE *pipe = nullptr;
    status = execute(authorization.ref, "/bin/sh", kAuthorizationFlagDefaults, arguments, &pipe);
    if (status == authorizationCancelled)
        return Route::cancelled;
    if (status != errAuthorizationSuccess)
        return Route::fallBack;
    std::string printed;
    if (pipe != nullptr) {
        char buffer[4096];
        std::size_t count = 0;
        while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            printed.append(buffer, count);
        std::fclose(pipe);
    }
    const std::optional<ProcessResult> ran = command.resultOf(printed);
    if (!ran || ran->status == -1)
        return Route::fallBack; // the same command runs once more through osascript
    result = *ran;
    return Route::ran;
}

// The identity of a whole disk now, from diskutil's description of it and of its partitions.
DiskIdentity identityOf(const std::string &disk, const std::string &listing)
{
    std::vector<std::pair<std::string, std::string>> partitions;
    for (const std::string &partition :
         MacDisks::partitionsOf(listing, disk).value_or(std::vector<std::string>{}))
        if (isPlainDeviceName(partition))
            partitions.emplace_back(partition,
                                    ListingTimeout::run(MacDisks::info(partition)).output);
    return MacDisks::identity(ListingTimeout::run(MacDisks::info(disk)).output, partitions);
}

// The external disks of a listing, each with the identity of the whole disk it lies on.
std::vector<DiskInfo> listedWithIdentities(const std::string &listing)
{
    std::vector<DiskInfo> disks = MacDisks::listedDisks(listing, Ext2Manager::diskInfo);
    std::map<std::string, DiskIdentity> identities;
    for (DiskInfo &disk : disks) {
        const std::string whole = MacDisks::wholeDisk(disk.bsdName);
        auto found = identities.find(whole);
        if (found == identities.end())
            found = identities.emplace(whole, identityOf(whole, listing)).first;
        disk.identity = found->second;
    }
    return disks;
}

// The whole disk as the last guard found it: its name, size (0 when unknown) and identity.
struct Checked
{
    std::string disk;
    std::int64_t size = 0;
    DiskIdentity identity;
};

// The last guard before anything touches a disk, as on Linux: the whole disk must be one that
// the external listing offers now and not one that holds the source (when given), and the chosen
// device (when given) still listed as chosen, showing the identity recorded then.
Checked checkedDiskNow(const std::string &bsdName, const DiskInfo *chosen,
                       Ext2Error (*fail)(std::string), const std::string &source)
{
    if (!isPlainDeviceName(bsdName))
        DriveBackend::refuseName(bsdName, fail);
    Checked checked;
    checked.disk = MacDisks::wholeDisk(bsdName);
    const std::string listing = ListingTimeout::run(MacDisks::listExternal()).output;
    const std::vector<std::string> disks = MacDisks::wholeDisks(listing);
    if (std::find(disks.begin(), disks.end(), checked.disk) == disks.end())
        DriveBackend::refuseDisk(checked.disk, fail);
    DriveBackend::refuseSourceDisk(checked.disk, source, fail);
    if (chosen)
        DriveBackend::requireStillChosen(listedWithIdentities(listing), *chosen, fail);
    if (const std::optional<DiskInfo> info = Ext2Manager::diskInfo(checked.disk))
        checked.size = info->sizeBytes;
    checked.identity = identityOf(checked.disk, listing);
    return checked;
}

// The same; a diskutil that does not answer refuses too, saying so.
Checked checkedDisk(const std::string &bsdName, const DiskInfo *chosen,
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

// The whole disk a format returns for the mount: what the format leaves of its identity.
DiskInfo formattedDisk(const Checked &checked)
{
    DiskInfo whole;
    whole.bsdName = checked.disk;
    whole.sizeBytes = checked.size;
    whole.identity = checked.identity.withoutContent();
    return whole;
}

// The last guard before a mount: the whole disk the format returned, still offered, same size,
// same identity. Returns the line that root runs first, which checks the same again.
std::string checkedFormatted(const DiskInfo &formatted, std::string &disk)
{
    Checked checked = checkedDisk(formatted.bsdName, nullptr, &Ext2Error::mountFailed);
    DriveBackend::requireStillFormatted(formatted, checked.size, checked.identity);
    disk = checked.disk;
    return MacDisks::stillTheDisk(checked.disk, checked.size, checked.identity.withoutContent(),
                                  "/dev/" + checked.disk +
                                      " is no longer the drive that was formatted; it was not "
                                      "mounted.");
}

// What root runs first before a format: the same check as the guard's.
std::string stillChosen(const Checked &checked)
{
    return MacDisks::stillTheDisk(checked.disk, checked.size, checked.identity,
                                  "/dev/" + checked.disk +
                                      " is no longer the drive that was chosen; nothing was "
                                      "changed.");
}

std::string mountExtOn(const std::string &disk, const std::string &check)
{
    const std::optional<std::string> fuseExt2 = Ext2Manager::fuseExt2Path();
    if (!fuseExt2)
        throw Ext2Error::dependencyMissing({"fuse-ext2"});
    const ProcessResult result = Ext2Manager::runPrivileged(
        check + " && " + MacDisks::mountExt(disk, *fuseExt2, ::getuid(), ::getgid()));
    if (result.status != 0)
        throw Ext2Error::mountFailed(ToolOutput::trimmed(result.output));
    return MacDisks::mountFolder(disk);
}

std::string mountExFATOn(const std::string &disk)
{
    if (std::optional<std::string> mounted = Ext2Manager::findMountPoint(disk))
        return *mounted;
    Ext2Manager::runProcess(MacDisks::mountDisk(disk));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    if (std::optional<std::string> mounted = Ext2Manager::findMountPoint(disk))
        return *mounted;
    throw Ext2Error::mountFailed("ExFAT volume did not mount. Check Disk Utility.");
}

} // namespace

namespace DriveBackend {

DiskInfo formatExt(const std::string &bsdName, const DiskInfo *chosen, const std::string &label,
                   const Mkfs &mkfs, const std::string &source)
{
    const Checked checked = checkedDisk(bsdName, chosen, &Ext2Error::formatFailed, source);
    ToolOutput::checkFormat(Ext2Manager::runPrivileged(
        stillChosen(checked) + " && " +
        MacDisks::formatExt(checked.disk, mkfs.path, mkfs.journal, Ext2Manager::debugfsPath(),
                            VolumeLabel::ext(label), ::getuid(), ::getgid())));
    return formattedDisk(checked);
}

DiskInfo formatExFAT(const std::string &bsdName, const DiskInfo *chosen, const std::string &label,
                     const std::string &source)
{
    const Checked checked = checkedDisk(bsdName, chosen, &Ext2Error::formatFailed, source);
    ToolOutput::checkFormat(
        Ext2Manager::runPrivileged(stillChosen(checked) + " && " +
                                   MacDisks::formatExFAT(checked.disk, VolumeLabel::exFAT(label))));
    return formattedDisk(checked);
}

} // namespace DriveBackend

ProcessResult Ext2Manager::runPrivileged(const std::string &commandLine)
{
    const PrivilegedCommand command(commandLine);
    ProcessResult result;
    switch (runAuthorized(command, result)) {
    case Route::ran:
        return result;
    case Route::cancelled:
        return PrivilegedCommand::cancelled();
    case Route::fallBack:
        break;
    }
    // do shell script takes a failing shell for an error and drops its output, so this shell
    // always ends with 0 and its status line tells the command line's.
    const ProcessResult ran = runProcess(
        {"/usr/bin/osascript", "-e", PrivilegedCommand::appleScriptText(command.shellText(true))});
    if (ran.status == -1)
        return PrivilegedCommand::denied();
    if (std::optional<ProcessResult> finished = command.resultOf(ran.output))
        return *finished;
    if (PrivilegedCommand::osascriptCancelled(ran.output))
        return PrivilegedCommand::cancelled();
    return ran;
}

std::vector<DiskInfo> Ext2Manager::listExternalDisks()
{
    return listedWithIdentities(ListingTimeout::run(MacDisks::listExternal()).output);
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
    if (!fuseExt2Path())
        throw Ext2Error::dependencyMissing({"fuse-ext2"});
    const Checked checked = checkedDisk(bsdName, nullptr, &Ext2Error::mountFailed);
    return mountExtOn(checked.disk,
                      MacDisks::stillTheDisk(checked.disk, checked.size, checked.identity,
                                             "/dev/" + checked.disk +
                                                 " is no longer the drive that was checked; it "
                                                 "was not mounted."));
}

std::string Ext2Manager::mountExt(const DiskInfo &formatted)
{
    std::string disk;
    const std::string check = checkedFormatted(formatted, disk);
    return mountExtOn(disk, check);
}

std::string Ext2Manager::mountExFAT(const DiskInfo &formatted)
{
    std::string disk;
    checkedFormatted(formatted, disk);
    return mountExFATOn(disk);
}

std::string Ext2Manager::mountExFAT(const std::string &bsdName)
{
    return mountExFATOn(checkedDisk(bsdName, nullptr, &Ext2Error::mountFailed).disk);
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
