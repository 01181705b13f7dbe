#include "FileWriting.h"

#include "Uuid.h"

#include <fmt/format.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvella {

namespace {

constexpr int kMostLinksFollowed = 40; // as the kernel's own limit

// The file a path leads to through links of its last component (the folders on the way need no
// resolving: the rename goes through them). Sets `error` when a link cannot be read or the chain
// does not end.
std::filesystem::path followLinks(const std::filesystem::path &path, int &error)
{
    std::filesystem::path target = path;
    for (int followed = 0; followed <= kMostLinksFollowed; ++followed) {
        struct stat info
        {};
        if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return target;
        std::vector<char> text(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
        const ssize_t length = ::readlink(target.c_str(), text.data(), text.size());
        if (length < 0) {
            error = errno;
            return target;
        }
        const std::filesystem::path leadsTo(
            std::string(text.data(), static_cast<std::size_t>(length)));
        target = leadsTo.is_absolute() ? leadsTo : target.parent_path() / leadsTo;
    }
    error = ELOOP;
    return target;
}

bool writeAll(int fd, const std::string &content, int &error)
{
    const char *data = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

std::string writeFileAtomically(const std::filesystem::path &to, const std::string &content)
{
    const auto fail = [&](const std::string &why) {
        return fmt::format("Could not write {}: {}", to.string(), why);
    };
    const auto failWith = [&](int error) {
        return fail(std::system_category().message(error));
    };
    if (to.filename().empty())
        return failWith(EISDIR);

    int error = 0;
    const std::filesystem::path target = followLinks(to, error);
    if (error != 0)
        return failWith(error);

    struct stat old
    {};
    const bool replacing = ::lstat(target.c_str(), &old) == 0;
    if (!replacing && errno != ENOENT)
        return failWith(errno);
    if (replacing && S_ISDIR(old.st_mode))
        return failWith(EISDIR);
    // Read-only as its owner set it (root may write anyway, but is not to), or as the file system
    // or the permissions make it for this user.
    if (replacing && ((old.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0))
        return fail("the file is read-only");

    std::filesystem::path dir = target.parent_path();
    if (dir.empty())
        dir = ".";

    // A short name of its own: one made from the target's would pass the file system's limit
    // for names the target itself still fits.
    std::filesystem::path temp;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temp = dir / fmt::format(".export-{}.tmp", Uuid::random().toString().substr(0, 8));
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return failWith(errno);
    }
    if (fd < 0)
        return failWith(EEXIST);

    // Made as any new file of this user is (the umask applied); private while it is written, so
    // the contents of a private file are never readable by others on the way.
    struct stat made
    {};
    mode_t finalMode = 0644;
    if (::fstat(fd, &made) == 0)
        finalMode = made.st_mode & 07777;
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0)
        error = errno;
    if (error == 0)
        writeAll(fd, content, error);
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (error == 0 && replacing) {
        // Owner and group first (a change of owner may clear mode bits), each only where this
        // user may set it: root keeps another user's file theirs, anyone may keep a group they
        // belong to.
        if (::fchown(fd, old.st_uid, old.st_gid) != 0 &&
            ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
            // Not a group of this user's: the new file keeps the user's own.
        }
        finalMode = old.st_mode & 07777;
    }
    if (error == 0 && ::fchmod(fd, finalMode) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temp.c_str());
        return failWith(error);
    }
    return {};
}

} // namespace corvella
