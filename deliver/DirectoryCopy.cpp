#include "DirectoryCopy.h"

#include "ReadAheadReader.h"
#include "ValueTexts.h"

#include <fcntl.h>
#include <sys/stat.h>
#if defined(__linux__)
#include <sys/sendfile.h>
#include <sys/vfs.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <span>
#include <vector>

namespace fs = std::filesystem;

CopyError::CopyError(const std::string &action, fs::path path, std::error_code code)
    : std::runtime_error(action + " " + path.string() + ": " + code.message()),
      m_path(std::move(path)), m_code(code)
{}

CopyError::CopyError(const std::string &message, fs::path path)
    : std::runtime_error(message + ": " + path.string()), m_path(std::move(path))
{}

namespace {

std::error_code lastError()
{
    return {errno, std::generic_category()};
}

struct Descriptor
{
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// What one listed item stands for: itself, or what its link leads to, which must lie inside the
// package. A link is never copied as a link: the copy must hold what the hash lists prove.
struct Item
{
    fs::path path;        // as listed; opening it follows a link
    fs::path real;        // where its content really is
    fs::file_status what; // of the content
};

bool isInside(const fs::path &root, const fs::path &path)
{
    const auto [rootEnd, pathEnd] =
        std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return rootEnd == root.end();
}

Item resolve(const fs::path &path, const fs::path &root)
{
    std::error_code error;
    const fs::file_status own = fs::symlink_status(path, error);
    if (error)
        throw CopyError("Could not read", path, error);
    if (!fs::is_symlink(own))
        return {path, path, own};
    const fs::path target = fs::canonical(path, error);
    if (error)
        throw CopyError("Link leads nowhere", path);
    if (!isInside(root, target))
        throw CopyError("Link points outside the package", path);
    const fs::file_status what = fs::status(target, error);
    if (error)
        throw CopyError("Could not read", path, error);
    return {path, target, what};
}

std::int64_t fileSize(const Item &item)
{
    std::error_code error;
    const std::uintmax_t size = fs::file_size(item.real, error);
    if (error)
        throw CopyError("Could not read", item.path, error);
    return static_cast<std::int64_t>(size);
}

std::vector<fs::path> children(const fs::path &folder)
{
    std::vector<fs::path> paths;
    std::error_code error;
    fs::directory_iterator listing(folder, error);
    for (; !error && listing != fs::directory_iterator(); listing.increment(error))
        paths.push_back(listing->path());
    if (error)
        throw CopyError("Could not list", folder, error);
    return paths;
}

// Copies a folder's content below `target` (made here). `open` holds the real folders being
// copied, outermost first, so that a link back to one of them is caught instead of copied
// forever.
void copyFolder(const Item &folder, const fs::path &target, const fs::path &root,
                std::vector<fs::path> &open)
{
    std::error_code error;
    if (!fs::create_directory(target, error) || error)
        throw CopyError("Could not create", target,
                        error ? error : std::make_error_code(std::errc::file_exists));
    for (const fs::path &path : children(folder.real)) {
        const Item item = resolve(path, root);
        const fs::path into = target / path.filename();
        if (fs::is_directory(item.what)) {
            const fs::path real = fs::canonical(item.real, error);
            if (error)
                throw CopyError("Could not read", path, error);
            if (std::find(open.begin(), open.end(), real) != open.end())
                throw CopyError("Link leads back into a folder that holds it", path);
            open.push_back(real);
            copyFolder(item, into, root, open);
            open.pop_back();
        } else {
            std::int64_t uncounted = 0; // bytes below the top level are not reported
            DirectoryCopy::copyFile(path, into, uncounted, 1);
        }
    }
}

#if defined(__linux__)
// A file system served by a FUSE program (fuse2fs, exfat-fuse), which takes large writes best.
bool isFuse(int fd)
{
    struct statfs info
    {};
    return ::fstatfs(fd, &info) == 0 && info.f_type == 0x65735546; // FUSE_SUPER_MAGIC
}
#endif

// Moves the whole input to the output one chunk at a time, telling `chunkDone` of each. Where
// the kernel can copy between the two files itself (Linux: copy_file_range within one file
// system, sendfile between two, except into FUSE, which it would feed page by page) it does,
// which saves copying every chunk through this process; otherwise the chunk goes through the
// buffers, the next one read while this one is written.
template <typename ChunkDone>
void pump(int in, int out, corvella::ReadAheadReader::Buffers &buffers, const fs::path &from,
          const fs::path &to, ChunkDone chunkDone)
{
#if defined(__linux__)
    const auto inKernel = [&](auto copyChunk) {
        for (bool first = true;; first = false) {
            const ssize_t got = copyChunk();
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && first &&
                (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP))
                return false; // not between these two files
            if (got < 0)
                throw CopyError("Could not copy " + from.string() + " to", to, lastError());
            if (got == 0)
                return true;
            chunkDone(static_cast<std::int64_t>(got));
        }
    };
    if (inKernel([&] {
            return ::copy_file_range(in, nullptr, out, nullptr, DirectoryCopy::chunkSize, 0);
        }))
        return;
    if (!isFuse(out) &&
        inKernel([&] { return ::sendfile(out, in, nullptr, DirectoryCopy::chunkSize); }))
        return;
#endif
    // A read error is raised on the reader's thread and thrown here, where its chunk comes.
    corvella::ReadAheadReader reader(buffers, [&](unsigned char *buffer, std::size_t size) {
        for (;;) {
            const ssize_t got = ::read(in, buffer, size);
            if (got >= 0)
                return static_cast<std::size_t>(got);
            if (errno != EINTR)
                throw CopyError("Could not read", from, lastError());
        }
    });
    for (std::span<const unsigned char> chunk; !(chunk = reader.next()).empty();) {
        const auto got = static_cast<ssize_t>(chunk.size());
        for (ssize_t written = 0; written < got;) {
            const ssize_t put =
                ::write(out, chunk.data() + written, static_cast<std::size_t>(got - written));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                throw CopyError("Could not write", to,
                                put < 0 ? lastError()
                                        : std::make_error_code(std::errc::no_space_on_device));
            written += put;
        }
        chunkDone(static_cast<std::int64_t>(got));
    }
}

} // namespace

void DirectoryCopy::copyDirectory(const fs::path &from, const fs::path &to,
                                  const CopyProgress &progress)
{
    const std::vector<fs::path> listed = children(from);
    std::error_code error;
    const fs::path root = fs::canonical(from, error);
    if (error)
        throw CopyError("Could not read", from, error);

    std::int64_t total = 0;
    for (const fs::path &path : listed) {
        const Item item = resolve(path, root);
        if (fs::is_regular_file(item.what))
            total += fileSize(item);
    }
    if (total == 0)
        total = 1;

    std::int64_t copied = 0;
    for (const fs::path &path : listed) {
        const std::string name = path.filename().string();
        const fs::path target = to / path.filename();
        if (fs::symlink_status(target, error).type() != fs::file_type::not_found) {
            fs::remove_all(target, error);
            if (error)
                throw CopyError("Could not replace", target, error);
        }
        const Item item = resolve(path, root);
        if (fs::is_directory(item.what)) {
            const fs::path real = fs::canonical(item.real, error);
            if (error)
                throw CopyError("Could not read", path, error);
            if (real == root)
                throw CopyError("Link leads back into a folder that holds it", path);
            std::vector<fs::path> open{root, real};
            copyFolder(item, target, root, open);
            if (progress)
                progress(name, copied, total);
        } else {
            copyFile(path, target, copied, total, progress);
        }
    }
}

void DirectoryCopy::copyFile(const fs::path &from, const fs::path &to, std::int64_t &copied,
                             std::int64_t total, const CopyProgress &progress)
{
    // Opened without blocking, so a pipe in the package cannot hang the copy.
    Descriptor in{::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (in.fd < 0)
        throw CopyError("Could not open", from, lastError());
    struct stat info
    {};
    if (::fstat(in.fd, &info) != 0)
        throw CopyError("Could not read", from, lastError());
    if (!S_ISREG(info.st_mode))
        throw CopyError("Not a regular file", from);
    ::fcntl(in.fd, F_SETFL, 0);

    Descriptor out{::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)};
    if (out.fd < 0)
        throw CopyError("Could not create", to, lastError());

    const std::string name = from.filename().string();
    corvella::ReadAheadReader::Buffers buffers(chunkSize); // made only if the kernel cannot copy
    pump(in.fd, out.fd, buffers, from, to, [&](std::int64_t bytes) {
        copied += bytes;
        if (progress)
            progress(name, copied, total);
    });

    const int closing = out.fd;
    out.fd = -1;
    if (::close(closing) != 0) // a drive can report a failed write only here
        throw CopyError("Could not write", to, lastError());
}

std::string DirectoryCopy::progressCaption(const std::string &name, std::int64_t copied,
                                           std::int64_t total, double elapsedSeconds)
{
    std::string caption = name;
    const double rate = elapsedSeconds > 1 ? static_cast<double>(copied) / elapsedSeconds : 0;
    if (rate > 100'000) {
        caption += "  ·  " + corvella::formatBytes(static_cast<std::int64_t>(rate)) + "/s";
        const double remaining = std::round(static_cast<double>(total - copied) / rate);
        if (remaining >= 2) {
            const auto seconds = static_cast<long long>(remaining);
            std::string left;
            if (seconds < 60)
                left = std::to_string(seconds) + "s";
            else if (seconds < 3600)
                left = std::to_string(seconds / 60) + "m " + std::to_string(seconds % 60) + "s";
            else
                left = std::to_string(seconds / 3600) + "h " + std::to_string(seconds % 3600 / 60) +
                       "m";
            caption += "  ·  ~" + left;
        }
    }
    return caption;
}
