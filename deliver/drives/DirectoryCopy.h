#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>

// A copy that could not go on: what was being done, to which path, and the system's reason.
// what() reads, for example, "Could not write /media/DCP-sdb/film/reel1.mxf: No space left on
// device".
class CopyError : public std::runtime_error
{
public:
    CopyError(const std::string &action, std::filesystem::path path, std::error_code code);
    // A failure the system does not describe (a link that leaves the package, a special file).
    CopyError(const std::string &message, std::filesystem::path path);

    const std::filesystem::path &path() const { return m_path; }
    const std::error_code &code() const { return m_code; }

private:
    std::filesystem::path m_path;
    std::error_code m_code;
};

// Called on the copying thread: the item being copied, the bytes copied so far and the total.
using CopyProgress =
    std::function<void(const std::string &name, std::int64_t copied, std::int64_t total)>;

// The copy step of a delivery: a package folder into a new folder on the drive. Plain files at the
// top level are streamed in 4 MiB chunks with a report after each; sub-folders are walked the
// same way and reported once when done. A symbolic link is never copied as a link: one that
// resolves inside the package is copied as what it points at, under the link's name; one that
// dangles or leaves the package fails the copy. Holds no state; blocks; any thread.
class DirectoryCopy
{
public:
    DirectoryCopy() = delete;

    static constexpr std::size_t chunkSize = 4 * 1024 * 1024;

    // Copies every item at the top level of `from` into `to` (which must exist) under the same
    // name, replacing what is there. Throws CopyError on the first failure.
    static void copyDirectory(const std::filesystem::path &from, const std::filesystem::path &to,
                              const CopyProgress &progress = {});

    // Streams one file into `to` (created or truncated), adding each chunk to `copied` and
    // reporting after it. Throws CopyError on the first failure.
    static void copyFile(const std::filesystem::path &from, const std::filesystem::path &to,
                         std::int64_t &copied, std::int64_t total,
                         const CopyProgress &progress = {});

    // The caption of one report, `elapsedSeconds` after the copy began: the name, then the rate
    // once it passes 100,000 B/s ("12.3 MB/s"), then the time left from 2 s on ("~2m 5s"), joined
    // by "  ·  ".
    static std::string progressCaption(const std::string &name, std::int64_t copied,
                                       std::int64_t total, double elapsedSeconds);
};
