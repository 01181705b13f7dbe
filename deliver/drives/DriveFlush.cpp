/*
 * Opens, syncs and lists the files of a copied tree, and asks the kernel whether their pages are
 * still in memory. The flush lists the tree once, then opens each path, and can sync and check a
 * file through one Descriptor, which closes it at the end. Failures to open, sync or list become
 * DriveFlushError; failures of the memory check itself become Ext2Error::readBackFailed.
 */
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
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace FlushFiles {

Descriptor::~Descriptor()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

Descriptor open(const fs::path &path, int extraFlags)
{
    int descriptor = -1;
    do {
        // O_NOFOLLOW makes the open fail if the path's last part is a symbolic link, even one put
        // there after the listing.
        descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | extraFlags);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
        throw DriveFlushError(path, corvella::systemErrorText(errno));
    return Descriptor(descriptor);
}

void sync(const Descriptor &descriptor, const fs::path &path)
{
    if (::fsync(descriptor.get()) != 0)
        throw DriveFlushError(path, corvella::systemErrorText(errno));
}

bool hasCachedPages(const Descriptor &descriptor, const fs::path &path)
{
#if defined(__APPLE__)
    using Residency = char;
#else
    using Residency = unsigned char;
#endif
    struct stat status
    {};
    if (::fstat(descriptor.get(), &status) != 0)
        throw DriveFlushError(path, corvella::systemErrorText(errno));
    const auto page = static_cast<off_t>(::sysconf(_SC_PAGESIZE));
    constexpr off_t window = off_t(1) << 30; // a 200 GB file is looked at a gigabyte at a time
    std::vector<Residency> resident;
    // An empty file never enters the loop, which matters because mmap refuses a length of zero.
    // Each offset is a multiple of the window and so of the page size, as mmap requires.
    for (off_t at = 0; at < status.st_size; at += window) {
        const auto length = static_cast<std::size_t>(std::min(window, status.st_size - at));
        // Mapped only to be asked about: nothing is read.
        void *mapped = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, descriptor.get(), at);
        if (mapped == MAP_FAILED)
            throw Ext2Error::readBackFailed("cannot tell whether " + path.string() +
                                            " is in memory: " + corvella::systemErrorText(errno));
        // mincore fills one byte per page, a partial last page included: 10,000 bytes in
        // 4,096-byte pages need 3.
        resident.resize((length + static_cast<std::size_t>(page) - 1) /
                        static_cast<std::size_t>(page));
        const bool asked = ::mincore(mapped, length, resident.data()) == 0;
        // Saved before munmap, which may overwrite errno.
        const int error = errno;
        ::munmap(mapped, length);
        if (!asked)
            throw Ext2Error::readBackFailed("cannot tell whether " + path.string() +
                                            " is in memory: " + corvella::systemErrorText(error));
        // Only the lowest bit tells whether a page is resident.
        if (std::any_of(resident.begin(), resident.end(),
                        [](Residency state) { return (state & 1) != 0; }))
            return true;
    }
    return false;
}

Tree list(const fs::path &folder)
{
    Tree tree;
    tree.folders.push_back(folder);
    // The list grows while it is walked, so it is indexed: push_back can invalidate iterators.
    // Parents come before their subfolders.
    for (std::size_t next = 0; next < tree.folders.size(); ++next) {
        std::error_code error;
        fs::directory_iterator it(tree.folders[next], error);
        for (; !error && it != fs::directory_iterator(); it.increment(error)) {
            std::error_code statusError;
            // The entry's own type is read, so links, like pipes and devices, land in neither
            // list.
            const fs::file_status status = it->symlink_status(statusError);
            if (statusError)
                throw DriveFlushError(it->path(), statusError.message());
            if (fs::is_directory(status))
                tree.folders.push_back(it->path());
            else if (fs::is_regular_file(status))
                tree.files.push_back(it->path());
        }
        // A failed increment also ends the loop, so the error is checked here, or a partial list
        // would pass as complete.
        if (error)
            throw DriveFlushError(tree.folders[next], error.message());
    }
    return tree;
}

} // namespace FlushFiles

DriveFlushError::DriveFlushError(const fs::path &path, const std::string &reason)
    : std::runtime_error("Could not flush " + path.string() + " to the drive: " + reason),
      m_path(path)
{}

bool hasCachedPages(const fs::path &file)
{
    // O_NONBLOCK keeps the open from waiting on a pipe that has no writer.
    return FlushFiles::hasCachedPages(FlushFiles::open(file, O_NONBLOCK), file);
}
