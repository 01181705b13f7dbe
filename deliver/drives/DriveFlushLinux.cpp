// The flush on Linux: syncfs, each file's pages dropped (fadvise) and found gone, and on a file
// system in user space the device's own cache dropped as well.

#if !defined(__APPLE__)

#include "DriveFlush.h"

#include "Ext2Error.h"
#include "Ext2Manager.h"
#include "FlushFiles.h"
#include "SystemErrorText.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;
using corvella::systemErrorText;
using FlushFiles::Descriptor;

std::vector<LinuxBlockDevices::MountInfo> mountTable()
{
    std::ifstream table("/proc/self/mountinfo");
    const std::string text((std::istreambuf_iterator<char>(table)), {});
    return LinuxBlockDevices::parseMountInfo(text);
}

namespace {

// The mounted file system that `path` lies on: the longest mount folder holding it, the one on top
// where several share that folder.
std::optional<LinuxBlockDevices::MountInfo> mountHolding(const fs::path &path)
{
    std::error_code error;
    const fs::path real = fs::canonical(path, error);
    if (error)
        return std::nullopt;
    const std::string &p = real.native();
    std::optional<LinuxBlockDevices::MountInfo> best;
    for (const LinuxBlockDevices::MountInfo &mount : mountTable()) {
        const std::string &m = mount.target;
        const bool holds =
            p == m || m == "/" ||
            (p.size() > m.size() && p.compare(0, m.size(), m) == 0 && p[m.size()] == '/');
        if (holds && (!best || m.size() >= best->target.size()))
            best = mount;
    }
    return best;
}

} // namespace

std::string mountedDevice(const fs::path &path)
{
    const std::optional<LinuxBlockDevices::MountInfo> mount = mountHolding(path);
    if (!mount || mount->source.rfind("/dev/", 0) != 0)
        return {};
    struct stat status
    {};
    if (::stat(mount->source.c_str(), &status) != 0 || !S_ISBLK(status.st_mode))
        return {};
    return mount->source;
}

namespace {

// Drops a flushed file's pages and makes sure they are gone: a page that another program keeps
// mapped stays, and the list would read it instead of the drive.
void dropPages(const Descriptor &descriptor, const fs::path &path)
{
    ::posix_fadvise(descriptor.get(), 0, 0, POSIX_FADV_DONTNEED);
    if (FlushFiles::hasCachedPages(descriptor, path))
        throw Ext2Error::readBackFailed(path.string() +
                                        " stays in memory; another program may be using it.");
}

// Drops the cached blocks of the device (a path in /dev) that a file system in user space reads.
void dropDeviceCache(const std::string &device, const std::string &disk)
{
    int opened = -1;
    do {
        opened = ::open(device.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (opened < 0 && errno == EINTR);
    if (opened < 0) {
        const int error = errno;
        if (error != EACCES && error != EPERM)
            throw Ext2Error::readBackFailed(device + ": " + systemErrorText(error));
        // Not this process's to open: the administrator does it.
        std::error_code unresolved;
        const fs::path real = fs::canonical(device, unresolved);
        Ext2Manager::dropDeviceCache(disk, (unresolved ? fs::path(device) : real).filename());
        return;
    }
    const Descriptor descriptor(opened);
    // As root, written out and dropped whole; the disk group may drop only what is written out.
    if (::ioctl(descriptor.get(), BLKFLSBUF, 0) == 0)
        return;
    if (::fsync(descriptor.get()) != 0)
        throw Ext2Error::readBackFailed(device + ": " + systemErrorText(errno));
    if (const int error = ::posix_fadvise(descriptor.get(), 0, 0, POSIX_FADV_DONTNEED); error != 0)
        throw Ext2Error::readBackFailed(device + ": " + systemErrorText(error));
}

} // namespace

void flushToDrive(const fs::path &folder, const std::string &disk)
{
    const auto [files, folders] = FlushFiles::list(folder);

    // Written out first, so that the pages dropped below are clean ones: a dirty page stays. The
    // kernel's own file systems write every file and report its failures with one syncfs (a
    // flush of each file would wait for the drive's cache once per file); a file system in user
    // space keeps what it was given until each file is flushed to it.
    // A file's pages are clean once it is flushed, and nothing writes them again: they are dropped
    // while the file is open for its flush, since on a file system in user space every open and
    // close is a round trip to the program that serves it.
    const std::optional<LinuxBlockDevices::MountInfo> mount = mountHolding(folder);
    const bool inUserSpace = !mount || mount->fstype.rfind("fuse", 0) == 0;
    if (inUserSpace) {
        for (const fs::path &file : files) {
            const Descriptor descriptor = FlushFiles::open(file, O_NONBLOCK);
            FlushFiles::sync(descriptor, file);
            dropPages(descriptor, file);
        }
        for (const fs::path &directory : folders)
            FlushFiles::sync(FlushFiles::open(directory, O_DIRECTORY), directory);
    }
    const Descriptor top = FlushFiles::open(folder, O_DIRECTORY);
    if (::syncfs(top.get()) != 0)
        throw DriveFlushError(folder, systemErrorText(errno));

    if (!inUserSpace) {
        for (const fs::path &file : files)
            dropPages(FlushFiles::open(file, O_NONBLOCK), file);
        return;
    }
    // The program that serves the file system reads the device through the device's cache.
    const std::string device = mountedDevice(folder);
    if (device.empty())
        throw Ext2Error::readBackFailed("the device that holds " + folder.string() +
                                        " cannot be told.");
    dropDeviceCache(device, disk);
    // A read of the copy while its device's cache was still full (another program, a file
    // manager's preview) filled its pages again from that cache: looked at once more now that the
    // device reads from the drive.
    for (const fs::path &file : files)
        dropPages(FlushFiles::open(file, O_NONBLOCK), file);
}

#endif
