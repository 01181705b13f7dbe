/*
 * Times plain sequential reads of a list of files, from the disk or from whatever the page cache
 * holds. For a cold run the pages are dropped before the clock starts, so the write-back this
 * needs is not counted in the rate.
 */
#include "ColdCache.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>

namespace bench {

namespace {

int openForReading(const std::filesystem::path &file)
{
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        throw std::runtime_error("cannot open " + file.string());
    return descriptor;
}

} // namespace

void dropCachedPages(const std::vector<std::filesystem::path> &files)
{
    ::sync(); // dirty pages are not dropped, so everything is written back first
    for (const auto &file : files) {
        // For the advice below, offset 0 with length 0 means the whole file.
        const int descriptor = openForReading(file);
        ::fdatasync(descriptor);
        ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED);
        ::close(descriptor);
    }
}

double sequentialReadMBps(const std::vector<std::filesystem::path> &files, bool cold,
                          std::size_t chunkSize)
{
    if (cold)
        dropCachedPages(files);
    // Allocated before the clock starts, so that the allocation is not timed.
    const std::unique_ptr<unsigned char[]> buffer(new unsigned char[chunkSize]);
    std::uint64_t bytes = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const auto &file : files) {
        const int descriptor = openForReading(file);
        ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
        for (ssize_t count; (count = ::read(descriptor, buffer.get(), chunkSize)) > 0;)
            bytes += static_cast<std::uint64_t>(count);
        ::close(descriptor);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // For example, 3,000,000,000 bytes in 1.5 s give 2000 MB/s; 0 when no time was measured.
    return seconds > 0 ? static_cast<double>(bytes) / seconds / 1e6 : 0;
}

} // namespace bench
