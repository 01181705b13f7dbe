// The drive tools on Linux: lsblk, blkid and findmnt as the user; e2fsprogs, sfdisk, exfatprogs,
// mount, fuse2fs and exfat-fuse as root through pkexec (or directly when already root).

#if !defined(__APPLE__)

#include "DriveBackend.h"
#include "DriveFlush.h"
#include "ExFATFormatter.h"
#include "Ext2Manager.h"
#include "LinuxBlockDevices.h"
#include "LinuxDiskIdentity.h"
#include "LinuxDriveCommands.h"
#include "ListingTimeout.h"
#include "MountUsers.h"
#include "PrivilegedCommand.h"
#include "ToolOutput.h"
#include "VolumeLabel.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;
using namespace LinuxBlockDevices;
using LinuxDriveCommands::Target;

extern char **environ;

namespace {

void sleepFor(std::chrono::milliseconds time)
{
    std::this_thread::sleep_for(time);
}

// Asks `found` every 0.1 s until it answers or `limit` has passed.
template <typename Result>
Result poll(std::chrono::milliseconds limit, const std::function<Result()> &found)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        Result result = found();
        if (result || std::chrono::steady_clock::now() >= end)
            return result;
        sleepFor(std::chrono::milliseconds(100));
    }
}

bool isExecutable(const std::string &path)
{
    return !path.empty() && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::vector<BlockDevice>> listDevices(const std::optional<std::string> &device = {},
                                                    bool withoutChildren = false)
{
    if (device && !isPlainDeviceName(*device))
        return std::nullopt;
    const ProcessResult result =
        ListingTimeout::run(LinuxDriveCommands::lsblk(device, withoutChildren));
    if (auto devices = parseLsblk(result.output))
        return devices;
    // lsblk before util-linux 2.37 knows the one MOUNTPOINT only.
    return parseLsblk(
        ListingTimeout::run(LinuxDriveCommands::lsblk(device, withoutChildren, "MOUNTPOINT"))
            .output);
}

std::map<std::string, Mount> mountsBySource()
{
    return parseFindmntSources(ListingTimeout::run(LinuxDriveCommands::findmntAll()).output);
}

std::optional<Probe> probe(const std::string &name)
{
    // Reading the device itself needs root; others get what blkid's cache knows.
    const auto arguments = ::geteuid() == 0 ? LinuxDriveCommands::blkidProbe(name)
                                            : LinuxDriveCommands::blkidCache(name);
    const ProcessResult result = ListingTimeout::run(arguments);
    if (result.status != 0)
        return std::nullopt;
    return parseBlkidUdev(result.output);
}

bool isFileBackedLoop(const std::string &name)
{
    std::ifstream in("/sys/block/" + name + "/loop/backing_file");
    std::string backing;
    if (!in || !std::getline(in, backing) || backing.empty())
        return false;
    struct stat info
    {};
    return ::stat(backing.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

SystemFacts systemFacts()
{
    SystemFacts facts;
    for (const char *path :
         {"/", "/usr", "/boot", "/boot/efi", "/efi", "/home", "/var", "/proc/self/exe"}) {
        struct stat info
        {};
        if (::stat(path, &info) == 0 && major(info.st_dev) != 0)
            facts.systemDevices.insert(deviceNumber(info.st_dev));
    }
    if (const char *named = std::getenv("CORVELLA_TEST_DISKS"))
        for (const std::string &name : parseTestDisks(named))
            if (isFileBackedLoop(name))
                facts.testDisks.insert(name);
    return facts;
}

// The external disks of a listing, each with the identity of the whole disk it lies on.
std::vector<DiskInfo> offeredWithIdentities(const std::vector<BlockDevice> &devices,
                                            const SystemFacts &facts,
                                            const std::map<std::string, Mount> &mounts,
                                            const std::map<std::string, std::string> &sequences)
{
    std::vector<DiskInfo> disks = offeredDisks(devices, facts, probe, mounts);
    LinuxDiskIdentity::record(disks, devices, sequences);
    return disks;
}

// The last guard before anything touches a disk: the whole disk of `bsdName` must be one that the
// external listing offers now and, when a source folder is given, not one that holds it; when the
// choice is given, the chosen device must still be listed with the name and size it was chosen by
// and still show the identity recorded then. Returns what the command lines need, with the
// identity the disk shows now, which root checks again before its first write.
Target checkedTargetNow(const std::string &bsdName, const DiskInfo *chosen,
                        Ext2Error (*fail)(std::string), const std::string &source)
{
    if (!isPlainDeviceName(bsdName))
        DriveBackend::refuseName(bsdName, fail);
    const std::string disk = wholeDiskFromSys(bsdName);
    const std::optional<std::vector<BlockDevice>> devices = listDevices();
    if (!devices)
        throw fail("the list of disks could not be read; " + DriveBackend::refusalOutcome(fail));
    // Read after the listing: a disk swapped in between shows the new number, which the chosen
    // disk's identity does not hold.
    const std::map<std::string, std::string> sequences = LinuxDiskIdentity::diskSequences();
    const SystemFacts facts = systemFacts();
    const auto entry = std::find_if(devices->begin(), devices->end(),
                                    [&disk](const BlockDevice &d) { return d.name == disk; });
    if (entry == devices->end() || !isOfferedWholeDisk(*entry, facts))
        DriveBackend::refuseDisk(disk, fail);
    DriveBackend::refuseSourceDisk(disk, source, fail);
    const std::map<std::string, Mount> mounts = mountsBySource();
    if (chosen)
        DriveBackend::requireStillChosen(offeredWithIdentities(*devices, facts, mounts, sequences),
                                         *chosen, fail);

    Target target;
    target.disk = disk;
    target.size = entry->size;
    const auto sequence = sequences.find(disk);
    target.identity =
        LinuxDiskIdentity::of(*entry, sequence == sequences.end() ? "" : sequence->second);
    const auto note = [&](const BlockDevice &device) {
        const auto mount = mounts.find("/dev/" + device.name);
        const bool inList = std::any_of(device.mountpoints.begin(), device.mountpoints.end(),
                                        [](const std::string &p) { return p != "[SWAP]"; });
        if (inList || mount != mounts.end())
            target.mounted.push_back(device.name);
        if (mount != mounts.end() && mount->second.fstype.rfind("fuse", 0) == 0)
            target.fuseMounted = true;
    };
    note(*entry);
    for (const BlockDevice &child : entry->children)
        if (child.type == "part")
            note(child);
    return target;
}

// The same; a listing tool that does not answer refuses too, saying which.
Target checkedTarget(const std::string &bsdName, const DiskInfo *chosen,
                     Ext2Error (*fail)(std::string), const std::string &source = {})
{
    try {
        return checkedTargetNow(bsdName, chosen, fail, source);
    } catch (const ListingTimeout &timeout) {
        throw fail(std::string(timeout.what()) + "; " + DriveBackend::refusalOutcome(fail));
    }
}

bool isMountedAt(const std::string &folder)
{
    const ProcessResult result = ListingTimeout::run(LinuxDriveCommands::findmntMountPoint(folder));
    return result.status == 0 && parseFindmntTarget(result.output) == folder;
}

// A FUSE program writes its last blocks after the unmount has returned; the drive may be pulled
// only once it has let go of the device. Sees the processes this user may look into (all of
// them as root). False when something still holds it after 10 s.
bool waitForRelease(const std::string &device)
{
    return poll<bool>(std::chrono::seconds(10), [&device] {
        std::error_code error;
        for (const auto &process : fs::directory_iterator("/proc", error)) {
            const std::string pid = process.path().filename().string();
            if (pid.empty() || !std::all_of(pid.begin(), pid.end(), ::isdigit))
                continue;
            std::error_code unreadable;
            for (const auto &fd : fs::directory_iterator(process.path() / "fd", unreadable))
                if (fs::read_symlink(fd.path(), unreadable) == device)
                    return false;
        }
        return true;
    });
}

Ext2Manager::Environment cLocale()
{
    Ext2Manager::Environment environment;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::size_t equals = text.find('=');
        if (equals != std::string::npos)
            environment[text.substr(0, equals)] = text.substr(equals + 1);
    }
    environment["LC_ALL"] = "C";
    return environment;
}

bool udisksAnswers()
{
    for (const char *path : {"/usr/bin/udisksctl", "/bin/udisksctl"})
        if (isExecutable(path))
            return Ext2Manager::runProcess({path, "status"}).status == 0;
    return false;
}

// The disk's logical sector size as the kernel gives it; 512 where it says nothing.
int logicalSectorSize(const std::string &disk)
{
    std::ifstream in("/sys/block/" + disk + "/queue/logical_block_size");
    int size = 0;
    return in >> size && size > 0 ? size : 512;
}

// The whole disk as the guard found it, which the mount that follows the format checks again:
// its name, size and the part of its identity that the format leaves.
DiskInfo asDiskInfo(const Target &target)
{
    DiskInfo disk;
    disk.bsdName = target.disk;
    disk.sizeBytes = target.size;
    disk.identity = target.identity.withoutContent();
    return disk;
}

// The last guard before a mount: the whole disk the format returned, still offered, same size,
// same identity.
Target checkedFormatted(const DiskInfo &formatted)
{
    Target target = checkedTarget(formatted.bsdName, nullptr, &Ext2Error::mountFailed);
    DriveBackend::requireStillFormatted(formatted, target.size, target.identity);
    target.identity = target.identity.withoutContent();
    return target;
}

} // namespace

namespace DriveBackend {

DiskInfo formatExt(const std::string &bsdName, const DiskInfo *chosen, const std::string &label,
                   const Mkfs &mkfs, const std::string &source)
{
    const Target target = checkedTarget(bsdName, chosen, &Ext2Error::formatFailed, source);
    ToolOutput::checkFormat(Ext2Manager::runPrivileged(
        LinuxDriveCommands::formatExt(target, mkfs.path, mkfs.journal, Ext2Manager::debugfsPath(),
                                      VolumeLabel::ext(label), ::getuid(), ::getgid())));
    return asDiskInfo(target);
}

DiskInfo formatExFAT(const std::string &bsdName, const DiskInfo *chosen, const std::string &label,
                     const std::string &source)
{
    // Known before the erase: a formatter that cannot be given the label would fail after it.
    const ExFATFormatter formatter = ExFATFormatter::find();
    if (formatter.kind == ExFATFormatter::Kind::missing)
        throw Ext2Error::dependencyMissing({"exfatprogs (mkfs.exfat)"});
    if (formatter.labelOption().empty())
        throw Ext2Error::formatFailed(formatter.path +
                                      " is neither exfatprogs' nor exfat-utils' formatter, so "
                                      "how it takes a label is not known; nothing was changed.");
    Target target = checkedTarget(bsdName, chosen, &Ext2Error::formatFailed, source);
    target.sectorSize = logicalSectorSize(target.disk);
    ToolOutput::checkFormat(Ext2Manager::runPrivileged(LinuxDriveCommands::formatExFAT(
        target, formatter.path, formatter.labelOption(), VolumeLabel::exFAT(label))));
    return asDiskInfo(target);
}

} // namespace DriveBackend

PrivilegeRoute PrivilegeRoute::system()
{
    PrivilegeRoute route;
    route.alreadyRoot = ::geteuid() == 0;
    for (const char *path : {"/usr/bin/pkexec", "/bin/pkexec"})
        if (isExecutable(path)) {
            route.pkexec = path;
            break;
        }
    return route;
}

namespace {

std::mutex routeLock;
std::optional<PrivilegeRoute> testRoute;

} // namespace

PrivilegeRoute PrivilegeRoute::current()
{
    const std::lock_guard<std::mutex> lock(routeLock);
    return testRoute ? *testRoute : system();
}

void PrivilegeRoute::overrideForTests(std::optional<PrivilegeRoute> route)
{
    const std::lock_guard<std::mutex> lock(routeLock);
    testRoute = std::move(route);
}

ProcessResult Ext2Manager::runPrivileged(const std::string &commandLine)
{
    return runPrivileged(commandLine, PrivilegeRoute::current());
}

ProcessResult Ext2Manager::runPrivileged(const std::string &commandLine,
                                         const PrivilegeRoute &route)
{
    // The command travels as an argument of root's shell, so nothing of it lies where another
    // program of the user could change it while the prompt is up.
    const PrivilegedCommand command(commandLine);
    ProcessResult ran;
    if (route.alreadyRoot) {
        ran = runProcess({"/bin/bash", "-c", command.shellText()});
    } else {
        if (!isExecutable(route.pkexec))
            return PrivilegedCommand::denied();
        ran = runProcess({route.pkexec, "/bin/bash", "-c", command.shellText()});
    }
    if (ran.status == -1)
        return PrivilegedCommand::denied();
    if (std::optional<ProcessResult> result = command.resultOf(ran.output))
        return *result;
    if (!route.alreadyRoot) {
        // No status line: the shell never ran. pkexec's own statuses: 126 the user dismissed the
        // prompt, 127 not authorised.
        if (ran.status == 126)
            return PrivilegedCommand::cancelled();
        if (ran.status == 127)
            return PrivilegedCommand::denied();
    }
    return ran;
}

std::vector<DiskInfo> Ext2Manager::listExternalDisks()
{
    // Read before the listing: a disk swapped in between is recorded with the old number, which
    // the new one does not show, so it is refused rather than taken for the one listed.
    const std::map<std::string, std::string> sequences = LinuxDiskIdentity::diskSequences();
    const std::optional<std::vector<BlockDevice>> devices = listDevices();
    if (!devices)
        return {};
    return offeredWithIdentities(*devices, systemFacts(), mountsBySource(), sequences);
}

std::optional<DiskInfo> Ext2Manager::diskInfo(const std::string &bsdName)
{
    const std::optional<std::vector<BlockDevice>> devices = listDevices(bsdName, true);
    if (!devices || devices->empty() || devices->front().size <= 0)
        return std::nullopt;
    const BlockDevice &device = devices->front();
    const std::optional<Probe> probed = device.fstype.empty() ? probe(device.name) : std::nullopt;
    return describe(device, probed, mountsBySource());
}

std::optional<std::string> Ext2Manager::mountPoint(const std::string &device)
{
    if (!isPlainDeviceName(device))
        return std::nullopt;
    const ProcessResult result = ListingTimeout::run(LinuxDriveCommands::findmntSource(device));
    if (result.status != 0)
        return std::nullopt;
    return parseFindmntTarget(result.output);
}

std::optional<std::string> Ext2Manager::findMountPoint(const std::string &wholeDiskName)
{
    if (std::optional<std::string> own = mountPoint(wholeDiskName))
        return own;
    const std::optional<std::vector<BlockDevice>> devices = listDevices(wholeDiskName);
    if (!devices)
        return std::nullopt;
    const BlockDevice *disk = find(*devices, wholeDiskName);
    if (disk == nullptr)
        return std::nullopt;
    for (const BlockDevice &child : disk->children)
        if (child.type == "part")
            if (std::optional<std::string> found = mountPoint(child.name))
                return found;
    return std::nullopt;
}

std::string Ext2Manager::wholeDisk(const std::string &bsdName)
{
    return wholeDiskFromSys(bsdName);
}

std::set<std::string> Ext2Manager::disksHolding(const std::string &folder)
{
    return LinuxBlockDevices::disksHolding(folder);
}

namespace {

std::string mountExtOn(const Target &target, Ext2Manager::ExtDriver driver)
{
    const std::optional<std::string> fuse2fs = Ext2Manager::fuseExt2Path();
    const std::string folder = LinuxDriveCommands::mountFolder(target.disk);
    const ProcessResult result = Ext2Manager::runPrivileged(LinuxDriveCommands::mountExt(
        target, folder, driver, fuse2fs.value_or(""), ::getuid(), ::getgid()));
    if (result.status != 0)
        throw Ext2Error::mountFailed(ToolOutput::trimmed(result.output));
    // fuse2fs can end with 0 without having mounted anything.
    if (!poll<bool>(std::chrono::seconds(2), [&folder] { return isMountedAt(folder); }))
        throw Ext2Error::mountFailed("The drive did not mount at " + folder + ".");
    return folder;
}

std::string mountExFATOn(const Target &target)
{
    if (std::optional<std::string> mounted = Ext2Manager::findMountPoint(target.disk))
        return *mounted;

    // The volume lives on the disk's first partition, or on the whole disk when it has none.
    std::string volume = target.disk;
    if (const auto devices = listDevices(target.disk))
        if (const BlockDevice *disk = find(*devices, target.disk))
            for (const BlockDevice &child : disk->children)
                if (child.type == "part") {
                    volume = child.name;
                    break;
                }

    const auto lookAgain = [&target] {
        return Ext2Manager::findMountPoint(target.disk);
    };
    if (udisksAnswers()) {
        Ext2Manager::runProcess({"udisksctl", "mount", "-b", "/dev/" + volume});
        if (std::optional<std::string> mounted = lookAgain())
            return *mounted;
    }
    const ProcessResult result = Ext2Manager::runPrivileged(LinuxDriveCommands::mountExFAT(
        target, volume, LinuxDriveCommands::mountFolder(target.disk), ::getuid(), ::getgid()));
    if (std::optional<std::string> mounted =
            poll<std::optional<std::string>>(std::chrono::seconds(2), lookAgain))
        return *mounted;
    const std::string reason = ToolOutput::trimmed(result.output);
    if (result.status != 0 && !reason.empty())
        throw Ext2Error::mountFailed(reason);
    throw Ext2Error::mountFailed("ExFAT volume did not mount. Check the drive in a disk utility.");
}

} // namespace

std::string Ext2Manager::mountExt(const std::string &bsdName)
{
    return mountExt(bsdName, ExtDriver::automatic);
}

std::string Ext2Manager::mountExt(const DiskInfo &formatted)
{
    return mountExtOn(checkedFormatted(formatted), ExtDriver::automatic);
}

std::string Ext2Manager::mountExt(const std::string &bsdName, ExtDriver driver)
{
    if (driver == ExtDriver::fuse && !fuseExt2Path())
        throw Ext2Error::dependencyMissing({ToolPaths::platform().fuseExt2Name});
    return mountExtOn(checkedTarget(bsdName, nullptr, &Ext2Error::mountFailed), driver);
}

std::string Ext2Manager::mountExFAT(const std::string &bsdName)
{
    return mountExFATOn(checkedTarget(bsdName, nullptr, &Ext2Error::mountFailed));
}

std::string Ext2Manager::mountExFAT(const DiskInfo &formatted)
{
    return mountExFATOn(checkedFormatted(formatted));
}

void Ext2Manager::dropDeviceCache(const std::string &bsdName, const std::string &device)
{
    const auto fail = &Ext2Error::readBackFailed;
    if (!isPlainDeviceName(device))
        DriveBackend::refuseName(device, fail);
    const Target target = checkedTarget(bsdName, nullptr, fail);
    if (wholeDiskFromSys(device) != target.disk)
        throw fail("/dev/" + device + " is not on the chosen drive /dev/" + target.disk + ".");
    const std::optional<std::vector<BlockDevice>> devices = listDevices(target.disk);
    const BlockDevice *entry = devices ? find(*devices, device) : nullptr;
    if (entry == nullptr || entry->size <= 0)
        throw fail("/dev/" + device + " is no longer there.");
    const ProcessResult result =
        runPrivileged(LinuxDriveCommands::dropCache(target, device, entry->size));
    if (result.status == 0)
        return;
    if (result.promptRefused)
        throw fail(Ext2Error::privilegesDenied().description());
    const std::string reason = ToolOutput::trimmed(result.output);
    throw fail(reason.empty() ? "the drive's cache could not be dropped (status " +
                                    std::to_string(result.status) + ")."
                              : reason);
}

void Ext2Manager::unmount(const std::string &mountPath)
{
    if (mountPath.empty())
        return;
    // What is mounted there, before it goes.
    std::optional<std::string> fuseDevice;
    for (const auto &[source, mount] :
         parseFindmntSources(runProcess(LinuxDriveCommands::findmntMountPoint(mountPath)).output))
        if (mount.target == mountPath && mount.fstype.rfind("fuse", 0) == 0 &&
            source.rfind("/dev/", 0) == 0 && isPlainDeviceName(source.substr(5)))
            fuseDevice = source.substr(5);

    const auto removeEmptyFolder = [&mountPath] {
        ::rmdir(mountPath.c_str());
    };
    // Unmounted, but the drive is not to be pulled while something still holds its device.
    const std::string stillHeld =
        fuseDevice
            ? LinuxDriveCommands::stillHeld({*fuseDevice}, LinuxDriveCommands::notReadyToPull)
            : std::string();
    const ProcessResult result = runProcess({"umount", mountPath}, cLocale());
    if (result.status == 0) {
        if (fuseDevice && !waitForRelease("/dev/" + *fuseDevice))
            throw Ext2Error::notEjected(mountPath, stillHeld);
        removeEmptyFolder();
        return;
    }
    // Only a mount this user may not undo goes to the administrator.
    ProcessResult failed = result;
    const std::string &why = result.output;
    const bool forRoot = why.find("busy") == std::string::npos &&
                         (why.find("superuser") != std::string::npos ||
                          why.find("Permission denied") != std::string::npos ||
                          why.find("not permitted") != std::string::npos);
    if (forRoot) {
        failed = runPrivileged(LinuxDriveCommands::unmount(mountPath, fuseDevice));
        if (failed.status == 0) {
            removeEmptyFolder();
            return;
        }
        if (fuseDevice && failed.output.find(stillHeld) != std::string::npos)
            throw Ext2Error::notEjected(mountPath, stillHeld);
    }
    // Whatever went wrong, a volume that is gone has been ejected (its folder is left as it is).
    // The kernel's own table tells, whatever the listing tools make of it.
    const std::vector<MountInfo> table = mountTable();
    if (std::none_of(table.begin(), table.end(),
                     [&mountPath](const MountInfo &mount) { return mount.target == mountPath; }))
        return;
    if (forRoot && failed.promptRefused)
        throw Ext2Error::notEjected(mountPath, Ext2Error::privilegesDenied().description());
    // umount's own words may be in the administrator's language; the programs found are not.
    const std::vector<MountUsers::Program> users = MountUsers::onLinux(mountPath);
    if (!users.empty() || failed.output.find("busy") != std::string::npos)
        throw Ext2Error::stillInUse(mountPath, MountUsers::describe(users));
    const std::string reason = ToolOutput::trimmed(failed.output);
    throw Ext2Error::notEjected(mountPath, reason.empty() ? "umount ended with status " +
                                                                std::to_string(failed.status) + "."
                                                          : reason);
}

#endif
