#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

namespace bench {

// Writes the files' data back and drops their pages from the page cache, so that the next read
// of them comes from the disk. Needs no special rights: only clean pages of files this process can
// open are dropped. Throws std::runtime_error for a file that cannot be opened.
void dropCachedPages(const std::vector<std::filesystem::path> &files);

// Reads the files once, in order, in chunks of `chunkSize` as a plain loop of reads would, and
// returns the rate in MB/s (10^6 bytes). Drops their cached pages first when `cold`.
double sequentialReadMBps(const std::vector<std::filesystem::path> &files, bool cold,
                          std::size_t chunkSize = 8 * 1024 * 1024);

} // namespace bench
