/*
 * Lists the files below a folder and reads them whole, either just to bring them into the page
 * cache or to time MD5 over them. Both readers open files through one helper, which throws on
 * failure and tells the kernel to expect sequential reads.
 */
#include "FileReading.h"

#include "Digest.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <stdexcept>

namespace fs = std::filesystem;

namespace bench {

namespace {

constexpr std::size_t chunkSize = 8 * 1024 * 1024;
constexpr std::size_t smallBufferSize = 1024 * 1024; // for work outside the timed runs

int openForReading(const fs::path &file)
{
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        throw std::runtime_error("cannot open " + file.string());
    ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
    return descriptor;
}

} // namespace

std::vector<fs::path> regularFiles(const fs::path &folder)
{
    std::vector<fs::path> files;
    // is_regular_file follows a symbolic link to its target, so links need the second test to be
    // left out. The order of the entries is unspecified.
    for (const auto &entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && !entry.is_symlink())
            files.push_back(entry.path());
    return files;
}

std::uint64_t readAll(const std::vector<fs::path> &files)
{
    std::vector<char> buffer(smallBufferSize);
    std::uint64_t total = 0;
    for (const fs::path &file : files) {
        const int descriptor = openForReading(file);
        for (ssize_t count; (count = ::read(descriptor, buffer.data(), buffer.size())) > 0;)
            total += static_cast<std::uint64_t>(count);
        ::close(descriptor);
    }
    return total;
}

double md5Seconds(const std::vector<fs::path> &files)
{
    constexpr std::size_t hugePage = 2 * 1024 * 1024;
    // aligned_alloc takes a size that is a multiple of the alignment, here 8 MiB as four pages of
    // 2 MiB. Memory from it must go back through free, hence the deleter.
    const std::unique_ptr<unsigned char, decltype(&std::free)> buffer(
        static_cast<unsigned char *>(std::aligned_alloc(hugePage, chunkSize)), &std::free);
    if (!buffer)
        throw std::bad_alloc();
    ::madvise(buffer.get(), chunkSize, MADV_HUGEPAGE);
    // Opening and closing the files count towards the time, while preparing the buffer does not.
    const auto start = std::chrono::steady_clock::now();
    for (const fs::path &file : files) {
        Digest md5(EVP_md5());
        const int descriptor = openForReading(file);
        for (ssize_t count; (count = ::read(descriptor, buffer.get(), chunkSize)) > 0;)
            md5.update(buffer.get(), static_cast<std::size_t>(count));
        ::close(descriptor);
        // The text is not needed, but finishing the digest is part of its cost.
        md5.base64();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace bench
