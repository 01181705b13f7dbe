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
#include <optional>
#include <span>
#include <utility>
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

std::vector<fs::directory_entry> children(const fs::path &folder)
{
    std::vector<fs::directory_entry> entries;
    std::error_code error;
    fs::directory_iterator listing(folder, error);
    for (; !error && listing != fs::directory_iterator(); listing.increment(error))
        entries.push_back(*listing);
    if (error)
        throw CopyError("Could not list", folder, error);
    return entries;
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

// What one copy learns once instead of once per file: whether its destination is served by FUSE,
// the source file systems between which and the destination the kernel cannot copy, and the
// buffers for the files it streams itself.
class Copier
{
public:
    explicit Copier(fs::path root = {}) : m_root(std::move(root)) {}

    // Copies a folder's content below `target` (made here). `open` holds the real folders being
    // copied, outermost first, so that a link back to one of them is caught instead of copied
    // forever.
    void copyFolder(const Item &folder, const fs::path &target, std::vector<fs::path> &open);

    // Streams `from` into `to`. `makeRoom`, when given, clears whatever is at `to` first; it is
    // called only where something is there (the create says so) or where the copy of this file
    // fails before anything is created, so that it comes at the same point as a check made
    // before the file was looked at. Without it, `to` is created or truncated.
    void copyFile(const fs::path &from, const fs::path &to, std::int64_t &copied,
                  std::int64_t total, const CopyProgress &progress,
                  const std::function<void()> &makeRoom = {});

private:
    template <typename ChunkDone>
    void pump(int in, int out, dev_t inDevice, const fs::path &from, const fs::path &to,
              ChunkDone chunkDone);

    fs::path m_root;
    std::optional<bool> m_intoFuse;
    std::vector<dev_t> m_noRangeCopy; // source devices that copy_file_range refused
    corvella::ReadAheadReader::Buffers m_buffers{DirectoryCopy::chunkSize}; // made when first used
};

void Copier::copyFolder(const Item &folder, const fs::path &target, std::vector<fs::path> &open)
{
    std::error_code error;
    if (!fs::create_directory(target, error) || error)
        throw CopyError("Could not create", target,
                        error ? error : std::make_error_code(std::errc::file_exists));
    for (const fs::directory_entry &entry : children(folder.real)) {
        const fs::path &path = entry.path();
        const Item item = resolve(path, m_root);
        const fs::path into = target / path.filename();
        if (fs::is_directory(item.what)) {
            const fs::path real = fs::canonical(item.real, error);
            if (error)
                throw CopyError("Could not read", path, error);
            if (std::find(open.begin(), open.end(), real) != open.end())
                throw CopyError("Link leads back into a folder that holds it", path);
            open.push_back(real);
            copyFolder(item, into, open);
            open.pop_back();
        } else {
            std::int64_t uncounted = 0; // bytes below the top level are not reported
            copyFile(path, into, uncounted, 1, {});
        }
    }
}

// Moves the whole input to the output one chunk at a time, telling `chunkDone` of each. Where
// the kernel can copy between the two files itself (Linux: copy_file_range within one file
// system, sendfile between two, except into FUSE, which it would feed page by page) it does,
// which saves copying every chunk through this process; otherwise the chunk goes through the
// buffers, the next one read while this one is written.
template <typename ChunkDone>
void Copier::pump(int in, int out, [[maybe_unused]] dev_t inDevice, const fs::path &from,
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
    // The destination is one file system for the whole copy, and what the kernel refuses between
    // two file systems it refuses for every file.
    if (std::find(m_noRangeCopy.begin(), m_noRangeCopy.end(), inDevice) == m_noRangeCopy.end()) {
        if (inKernel([&] {
                return ::copy_file_range(in, nullptr, out, nullptr, DirectoryCopy::chunkSize, 0);
            }))
            return;
        m_noRangeCopy.push_back(inDevice);
    }
    if (!m_intoFuse)
        m_intoFuse = isFuse(out);
    if (!*m_intoFuse &&
        inKernel([&] { return ::sendfile(out, in, nullptr, DirectoryCopy::chunkSize); }))
        return;
#endif
    // A read error is raised on the reader's thread and thrown here, where its chunk comes.
    corvella::ReadAheadReader reader(m_buffers, [&](unsigned char *buffer, std::size_t size) {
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

void Copier::copyFile(const fs::path &from, const fs::path &to, std::int64_t &copied,
                      std::int64_t total, const CopyProgress &progress,
                      const std::function<void()> &makeRoom)
{
    // Whatever the source check throws comes after the target was cleared, as it always did.
    const auto refuse = [&](CopyError error) {
        if (makeRoom)
            makeRoom();
        throw std::move(error);
    };
    // Opened without blocking, so a pipe in the package cannot hang the copy.
    Descriptor in{::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (in.fd < 0)
        refuse(CopyError("Could not open", from, lastError()));
    struct stat info
    {};
    if (::fstat(in.fd, &info) != 0)
        refuse(CopyError("Could not read", from, lastError()));
    if (!S_ISREG(info.st_mode))
        refuse(CopyError("Not a regular file", from));
    ::fcntl(in.fd, F_SETFL, 0);

    constexpr int writing = O_WRONLY | O_CREAT | O_CLOEXEC;
    Descriptor out;
    if (makeRoom) {
        // Creating the file tells whether anything is there, with no look of its own first: on a
        // FUSE drive every look is a round trip to the program that serves it.
        out.fd = ::open(to.c_str(), writing | O_EXCL, 0666);
        if (out.fd < 0)
            makeRoom();
    }
    if (out.fd < 0)
        out.fd = ::open(to.c_str(), writing | O_TRUNC, 0666);
    if (out.fd < 0)
        throw CopyError("Could not create", to, lastError());

    const std::string name = from.filename().string();
    pump(in.fd, out.fd, info.st_dev, from, to, [&](std::int64_t bytes) {
        copied += bytes;
        if (progress)
            progress(name, copied, total);
    });

    const int closing = out.fd;
    out.fd = -1;
    if (::close(closing) != 0) // a drive can report a failed write only here
        throw CopyError("Could not write", to, lastError());
}

} // namespace

void DirectoryCopy::copyDirectory(const fs::path &from, const fs::path &to,
                                  const CopyProgress &progress)
{
    const std::vector<fs::directory_entry> listed = children(from);
    std::error_code error;
    const fs::path root = fs::canonical(from, error);
    if (error)
        throw CopyError("Could not read", from, error);
    Copier copier(root);

    std::int64_t total = 0;
    for (const fs::directory_entry &entry : listed) {
        // A plain file, as the listing tells, needs only its size read; the size's failure is the
        // one a look at it would have met.
        if (entry.symlink_status(error).type() == fs::file_type::regular && !error) {
            total += fileSize({entry.path(), entry.path(), {}});
        } else if (const Item item = resolve(entry.path(), root); fs::is_regular_file(item.what)) {
            total += fileSize(item);
        }
    }
    if (total == 0)
        total = 1;

    std::int64_t copied = 0;
    for (const fs::directory_entry &entry : listed) {
        const fs::path &path = entry.path();
        const std::string name = path.filename().string();
        const fs::path target = to / path.filename();
        // What is at the target is replaced. Asked only where needed (see copyFile), but always
        // before anything of this item is written or fails.
        bool roomMade = false;
        const auto makeRoom = [&] {
            if (roomMade)
                return;
            roomMade = true;
            if (fs::symlink_status(target, error).type() != fs::file_type::not_found) {
                fs::remove_all(target, error);
                if (error)
                    throw CopyError("Could not replace", target, error);
            }
        };
        Item item;
        try {
            item = resolve(path, root);
        } catch (const CopyError &) {
            makeRoom();
            throw;
        }
        if (fs::is_directory(item.what)) {
            makeRoom();
            const fs::path real = fs::canonical(item.real, error);
            if (error)
                throw CopyError("Could not read", path, error);
            if (real == root)
                throw CopyError("Link leads back into a folder that holds it", path);
            std::vector<fs::path> open{root, real};
            copier.copyFolder(item, target, open);
            if (progress)
                progress(name, copied, total);
        } else {
            copier.copyFile(path, target, copied, total, progress, makeRoom);
        }
    }
}

void DirectoryCopy::copyFile(const fs::path &from, const fs::path &to, std::int64_t &copied,
                             std::int64_t total, const CopyProgress &progress)
{
    Copier().copyFile(from, to, copied, total, progress);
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
