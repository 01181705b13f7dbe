// The flush on macOS: every file written out to the drive's own medium (F_FULLFSYNC), then its
// cached pages invalidated (msync) and found gone.

#if defined(__APPLE__)

#include "DriveFlush.h"

#include "Ext2Error.h"
#include "FlushFiles.h"
#include "SystemErrorText.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace fs = std::filesystem;
using corvella::systemErrorText;
using FlushFiles::Descriptor;

namespace {

// The system keeps one cache of a file's pages, which the file's mappings share: invalidating a
// mapping's clean pages drops them from it, so the next read comes from the drive.
void dropPages(const Descriptor &descriptor, const fs::path &path)
{
    struct stat status
    {};
    if (::fstat(descriptor.get(), &status) != 0)
        throw DriveFlushError(path, systemErrorText(errno));
    constexpr off_t window = off_t(1) << 30;
    for (off_t at = 0; at < status.st_size; at += window) {
        const auto length = static_cast<std::size_t>(std::min(window, status.st_size - at));
        void *mapped = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, descriptor.get(), at);
        if (mapped == MAP_FAILED)
            throw Ext2Error::readBackFailed("cannot drop " + path.string() +
                                            " from memory: " + systemErrorText(errno));
        const bool dropped = ::msync(mapped, length, MS_INVALIDATE) == 0;
        const int error = errno;
        ::munmap(mapped, length);
        if (!dropped)
            throw Ext2Error::readBackFailed("cannot drop " + path.string() +
                                            " from memory: " + systemErrorText(error));
    }
    if (FlushFiles::hasCachedPages(descriptor, path))
        throw Ext2Error::readBackFailed(path.string() +
                                        " stays in memory; another program may be using it.");
}

} // namespace

void flushToDrive(const fs::path &folder, const std::string & /*disk*/)
{
    const auto [files, folders] = FlushFiles::list(folder);
    for (const fs::path &file : files) {
        const Descriptor descriptor = FlushFiles::open(file, O_NONBLOCK);
        // fsync leaves the data in the drive's own cache; F_FULLFSYNC asks the drive to write it.
        if (::fcntl(descriptor.get(), F_FULLFSYNC) != 0)
            throw DriveFlushError(file, systemErrorText(errno));
        dropPages(descriptor, file);
    }
    for (const fs::path &directory : folders)
        FlushFiles::sync(FlushFiles::open(directory, O_DIRECTORY), directory);
}

#endif
