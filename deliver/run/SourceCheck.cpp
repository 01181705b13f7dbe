#include "SourceCheck.h"

#include "SystemErrorText.h"

#include "MediaHashList.h"
#include "ValueTexts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;
using corvella::MHLEntry;

namespace {

constexpr auto kNothingChanged = "; nothing was changed.";

[[noreturn]] void refuse(const std::string &cause)
{
    throw SourceCheckError("The source cannot be delivered: " + cause + kNothingChanged);
}

[[noreturn]] void refuseFit(const std::string &cause)
{
    throw SourceCheckError("The package does not fit the drive: " + cause + kNothingChanged);
}

// Two sizes as the user reads them, in bytes where they would print alike.
std::pair<std::string, std::string> sizeTexts(std::int64_t a, std::int64_t b)
{
    std::string first = corvella::formatBytes(a);
    std::string second = corvella::formatBytes(b);
    if (first == second) {
        first = std::to_string(a) + " B";
        second = std::to_string(b) + " B";
    }
    return {first, second};
}

// Opened as the hash list and the copy will open it, without blocking (a pipe cannot hang the
// check); its size as it is now.
std::int64_t openedSize(const fs::path &file)
{
    int descriptor = -1;
    do {
        descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
        refuse("Cannot open " + file.string() + ": " + corvella::systemErrorText(errno));
    struct stat status
    {};
    const bool known = ::fstat(descriptor, &status) == 0;
    const int error = errno;
    ::close(descriptor);
    if (!known)
        refuse("Cannot read " + file.string() + ": " + corvella::systemErrorText(error));
    if (!S_ISREG(status.st_mode))
        refuse(file.string() + " is neither a file nor a folder");
    return static_cast<std::int64_t>(status.st_size);
}

// The bytes of a hash list of these entries, as it will be written (its digests are all of one
// length, so stand-ins give the size).
std::int64_t listBytes(std::vector<MHLEntry> entries)
{
    for (MHLEntry &entry : entries) {
        entry.md5Hex.assign(32, '0');
        entry.sha1Hex.assign(40, '0');
    }
    return static_cast<std::int64_t>(corvella::mhlDocument(entries).size());
}

// Whether the source list can be written where the source checksum writes it: a file made and
// removed again beside it, as the list's own temporary one will be, and room for the list.
void checkListPlace(const fs::path &source, std::int64_t bytes)
{
    const fs::path list = source / SourceCheck::sourceListName;
    const auto cannotWrite = [&](const std::string &reason) {
        refuse("Cannot write " + list.string() + ": " + reason);
    };
    struct stat status
    {};
    if (::lstat(list.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        cannotWrite(corvella::systemErrorText(EISDIR));

    std::random_device random;
    for (int attempt = 0;; ++attempt) {
        const fs::path probe = source / (".source.mhl.check-" + std::to_string(random()));
        const int descriptor =
            ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (descriptor >= 0) {
            ::close(descriptor);
            ::unlink(probe.c_str());
            break;
        }
        if (errno != EEXIST || attempt >= 16)
            cannotWrite(corvella::systemErrorText(errno));
    }

    struct statvfs room
    {};
    if (::statvfs(source.c_str(), &room) == 0) {
        const auto free =
            static_cast<std::int64_t>(room.f_bavail) * static_cast<std::int64_t>(room.f_frsize);
        // A block more for the folder's entry.
        if (free < bytes + static_cast<std::int64_t>(room.f_frsize))
            cannotWrite(corvella::systemErrorText(ENOSPC));
    }
}

} // namespace

void SourceCheck::check(const fs::path &source, const DriveSpace &space, const std::string &drive,
                        const std::string &formatName)
{
    corvella::MHLListing listing;
    try {
        // The listing the source checksum will make, with its rules for links.
        listing = corvella::listMHLFiles(source, sourceListName);
    } catch (const corvella::MHLError &error) {
        refuse(error.what());
    }
    if (!listing.unreadable.empty())
        refuse("Cannot read " + listing.unreadable.front().first.string() + ": " +
               listing.unreadable.front().second);
    if (!listing.special.empty())
        refuse(listing.special.front().string() + " is neither a file nor a folder");

    // What the delivery writes below the drive's top: the package's folder, its folders and files,
    // the source list copied with them and the destination list beside it.
    const std::string top = source.filename().string();
    std::vector<DriveSpace::Item> items{{top, 0, true}};
    std::vector<MHLEntry> entries;
    entries.reserve(listing.files.size() + 1);
    std::size_t delivered = 0;
    for (const std::string &folder : listing.folders)
        items.push_back({top + "/" + folder, 0, true});
    for (const corvella::MHLListedFile &file : listing.files) {
        const std::int64_t size = openedSize(file.path);
        // The list of an earlier delivery is copied too, but left out of the comparison: it is no
        // file to deliver.
        if (file.relativePath != destinationListName)
            ++delivered;
        items.push_back({top + "/" + file.relativePath, size, false});
        entries.push_back({file.relativePath, size, {}, {}});
    }
    if (delivered == 0)
        refuse(source.string() + " holds no file");

    const std::int64_t sourceList = listBytes(entries);
    checkListPlace(source, sourceList);
    items.push_back({top + "/" + sourceListName, sourceList, false});
    entries.push_back({sourceListName, sourceList, {}, {}});
    items.push_back({top + "/" + destinationListName, listBytes(std::move(entries)), false});

    const DriveSpace::Need need = space.need(items);
    if (need.tooLarge)
        refuseFit((source / fs::path(need.tooLarge->path).lexically_relative(top)).string() +
                  " is larger than one file on " + formatName + " may be");
    if (space.freeInodes >= 0 && need.inodes > space.freeInodes)
        refuseFit("its " + std::to_string(need.inodes) + " files and folders are more than " +
                  formatName + " on " + drive + " can hold (" + std::to_string(space.freeInodes) +
                  ")");
    if (need.units > space.freeUnits) {
        const auto [needed, held] = sizeTexts(need.units * space.unitBytes, space.freeBytes());
        refuseFit("it needs " + needed + ", and " + drive + " holds " + held +
                  " once formatted as " + formatName);
    }
}
