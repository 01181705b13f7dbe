#include "DriveFlush.h"

#include "Ext2Error.h"
#include "Ext2Manager.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <optional>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string systemText(int error)
{
    return std::error_code(error, std::generic_category()).message();
}

class Descriptor
{
public:
    explicit Descriptor(int descriptor) : m_descriptor(descriptor) {}
    ~Descriptor()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return m_descriptor; }
    explicit operator bool() const { return m_descriptor >= 0; }

private:
    int m_descriptor;
};

Descriptor openForFlush(const fs::path &path, int extraFlags)
{
    int descriptor = -1;
    do {
        descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | extraFlags);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
        throw DriveFlushError(path, systemText(errno));
    return Descriptor(descriptor);
}

void syncDescriptor(const Descriptor &descriptor, const fs::path &path)
{
    if (::fsync(descriptor.get()) != 0)
        throw DriveFlushError(path, systemText(errno));
}

} // namespace

DriveFlushError::DriveFlushError(const fs::path &path, const std::string &reason)
    : std::runtime_error("Could not flush " + path.string() + " to the drive: " + reason),
      m_path(path)
{}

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

// Whether any page of the open file is still in memory. Throws when that cannot be told.
bool cachedPagesIn(const Descriptor &descriptor, const fs::path &path)
{
    struct stat status
    {};
    if (::fstat(descriptor.get(), &status) != 0)
        throw DriveFlushError(path, systemText(errno));
    const auto page = static_cast<off_t>(::sysconf(_SC_PAGESIZE));
    constexpr off_t window = off_t(1) << 30; // a 200 GB file is looked at a gigabyte at a time
    std::vector<unsigned char> resident;
    for (off_t at = 0; at < status.st_size; at += window) {
        const auto length = static_cast<std::size_t>(std::min(window, status.st_size - at));
        // Mapped only to be asked about: nothing is read.
        void *mapped = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, descriptor.get(), at);
        if (mapped == MAP_FAILED)
            throw Ext2Error::readBackFailed("cannot tell whether " + path.string() +
                                            " is in memory: " + systemText(errno));
        resident.resize((length + static_cast<std::size_t>(page) - 1) /
                        static_cast<std::size_t>(page));
        const bool asked = ::mincore(mapped, length, resident.data()) == 0;
        const int error = errno;
        ::munmap(mapped, length);
        if (!asked)
            throw Ext2Error::readBackFailed("cannot tell whether " + path.string() +
                                            " is in memory: " + systemText(error));
        if (std::any_of(resident.begin(), resident.end(),
                        [](unsigned char state) { return (state & 1) != 0; }))
            return true;
    }
    return false;
}

// Drops a flushed file's pages and makes sure they are gone: a page that another program keeps
// mapped stays, and the list would read it instead of the drive.
void dropPages(const Descriptor &descriptor, const fs::path &path)
{
    ::posix_fadvise(descriptor.get(), 0, 0, POSIX_FADV_DONTNEED);
    if (cachedPagesIn(descriptor, path))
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
            throw Ext2Error::readBackFailed(device + ": " + systemText(error));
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
        throw Ext2Error::readBackFailed(device + ": " + systemText(errno));
    if (const int error = ::posix_fadvise(descriptor.get(), 0, 0, POSIX_FADV_DONTNEED); error != 0)
        throw Ext2Error::readBackFailed(device + ": " + systemText(error));
}

} // namespace

bool hasCachedPages(const fs::path &file)
{
    return cachedPagesIn(openForFlush(file, O_NONBLOCK), file);
}

void flushToDrive(const fs::path &folder, const std::string &disk)
{
    std::vector<fs::path> files;
    std::vector<fs::path> folders{folder};
    for (std::size_t next = 0; next < folders.size(); ++next) {
        std::error_code error;
        fs::directory_iterator it(folders[next], error);
        for (; !error && it != fs::directory_iterator(); it.increment(error)) {
            std::error_code statusError;
            const fs::file_status status = it->symlink_status(statusError);
            if (statusError)
                throw DriveFlushError(it->path(), statusError.message());
            if (fs::is_directory(status))
                folders.push_back(it->path());
            else if (fs::is_regular_file(status))
                files.push_back(it->path());
        }
        if (error)
            throw DriveFlushError(folders[next], error.message());
    }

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
            const Descriptor descriptor = openForFlush(file, O_NONBLOCK);
            syncDescriptor(descriptor, file);
            dropPages(descriptor, file);
        }
        for (const fs::path &directory : folders)
            syncDescriptor(openForFlush(directory, O_DIRECTORY), directory);
    }
    const Descriptor top = openForFlush(folder, O_DIRECTORY);
    if (::syncfs(top.get()) != 0)
        throw DriveFlushError(folder, systemText(errno));

    if (!inUserSpace) {
        for (const fs::path &file : files)
            dropPages(openForFlush(file, O_NONBLOCK), file);
        return;
    }
    // The program that serves the file system reads the device through the device's cache.
    const std::string device = mountedDevice(folder);
    if (device.empty())
        throw Ext2Error::readBackFailed("the device that holds " + folder.string() +
                                        " cannot be told.");
    dropDeviceCache(device, disk);
}
