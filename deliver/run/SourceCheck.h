#pragma once

#include "DriveSpace.h"

#include <filesystem>
#include <stdexcept>
#include <string>

// A source that cannot be delivered, found before anything was written to the drive. what() names
// the cause and ends "; nothing was changed.".
class SourceCheckError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// What a delivery checks before its first write to the drive, so that a source it could not
// deliver is found while the drive is as it was: the folder can be read throughout (every folder
// listed, every file opened, nothing but files and folders in it), holds at least one file, has no
// link that dangles or leads out of it (by the hash list's own listing), its top level can take the
// source hash list, and the package with both hash lists fits the file system the format will
// make. No file's content is read. Blocks; any thread.
class SourceCheck
{
public:
    SourceCheck() = delete;

    // Throws SourceCheckError. `drive` names the drive in the texts ("/dev/sdb"), `formatName` the
    // file system ("ext2").
    static void check(const std::filesystem::path &source, const DriveSpace &space,
                      const std::string &drive, const std::string &formatName);

    // The hash lists a delivery writes: the source's, in the source folder and copied with it,
    // and the destination's beside it.
    static constexpr const char *sourceListName = "source.mhl";
    static constexpr const char *destinationListName = "destination.mhl";
};
