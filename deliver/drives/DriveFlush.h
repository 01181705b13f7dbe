#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#if !defined(__APPLE__)
#include "LinuxBlockDevices.h"
#endif

// A copy that could not be pushed out to the drive. what() names the path and the system's
// reason: "Could not flush /media/DCP-sdb/film/reel1.mxf to the drive: Input/output error".
class DriveFlushError : public std::runtime_error
{
public:
    DriveFlushError(const std::filesystem::path &path, const std::string &reason);

    const std::filesystem::path &path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Makes a freshly copied folder's next reading come from the drive instead of from memory.
// Symbolic links are not followed. Blocks; any thread. Throws DriveFlushError when the copy
// cannot be written out, Ext2Error::readBackFailed when what is read next would not come from the
// drive.
//
// On Linux the file system is written out (syncfs; on a file system in user space every file and
// folder below `folder` is flushed first, fsync), then the cached pages of every file are dropped
// (on a file system in user space each file's as soon as it is flushed) and found gone
// (mincore). A file system in user space reads the device through the device's own cache, which
// is dropped too: by this process where it may open the device (root, or the disk group), else in
// one administrator run (Ext2Manager::dropDeviceCache) for `disk`, the drive the copy was made to
// (its kernel name), and then every file's pages are looked at again, since a read in between
// fills them from the device's cache. A kernel file system reads a file's data into the file's own
// pages, so dropping those is enough there.
//
// On macOS every file is written out to the drive's medium (F_FULLFSYNC), its pages invalidated
// and found gone; `disk` is not needed.
void flushToDrive(const std::filesystem::path &folder, const std::string &disk);

// Whether any page of `file` is still in memory (mincore), so that reading it would not all come
// from the drive. Throws DriveFlushError when it cannot be opened, Ext2Error::readBackFailed when
// that cannot be told.
bool hasCachedPages(const std::filesystem::path &file);

#if !defined(__APPLE__)

// This process's view of the mounted file systems, in mounting order (a mount on top of another
// comes after it).
std::vector<LinuxBlockDevices::MountInfo> mountTable();

// The device that holds the file system `path` lies on ("/dev/sdb1"), as the mount table names
// it, or "" when that is not a device (a network or memory file system) or cannot be told.
std::string mountedDevice(const std::filesystem::path &path);

#endif
