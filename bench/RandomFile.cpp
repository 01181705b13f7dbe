/*
 * Fills a file with generated bytes block by block and hashes each block from memory as it is
 * written, so the file need not be read back for its SHA-1.
 */
#include "RandomFile.h"

#include "Digest.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace bench {

namespace {
constexpr std::size_t blockSize = 8 * 1024 * 1024;
}

std::string writeRandomFile(const std::filesystem::path &file, std::uint64_t size, Random &random)
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot create " + file.string());
    std::vector<std::uint64_t> block(blockSize / sizeof(std::uint64_t));
    Digest sha1;
    for (std::uint64_t left = size; left > 0;) {
        // The whole block is refilled even when only part is used, so the generator advances by
        // full blocks whatever the size.
        for (auto &word : block)
            word = random.next();
        // A size of 20 MiB is written as chunks of 8, 8 and 4 MiB.
        const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(left, blockSize));
        sha1.update(block.data(), chunk);
        const char *data = reinterpret_cast<const char *>(block.data());
        // One write may take fewer bytes than asked, so the loop goes on from where it stopped.
        for (std::size_t done = 0; done < chunk;) {
            const ssize_t n = ::write(fd, data + done, chunk - done);
            if (n <= 0) {
                ::close(fd);
                throw std::runtime_error("cannot write " + file.string());
            }
            done += static_cast<std::size_t>(n);
        }
        left -= chunk;
    }
    // The result is kept until after the close, so the descriptor is released even when the flush
    // fails.
    const bool flushed = ::fsync(fd) == 0;
    if (::close(fd) != 0 || !flushed)
        throw std::runtime_error("cannot write " + file.string());
    return sha1.base64();
}

} // namespace bench
