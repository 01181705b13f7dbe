#pragma once

#include "DirectoryCopy.h"
#include "DiskInfo.h"
#include "DriveFormat.h"
#include "DriveSpace.h"
#include "Ext2DepsStatus.h"

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

// The drive tools and the copy as one delivery calls them, each blocking its thread. The
// application uses system(); a test may put its own step around a real one (a password prompt
// that is dismissed, a byte changed on the drive after the copy).
struct DriveOperations
{
    // May throw (a listing tool that does not answer: ListingTimeout); what() says why.
    std::function<std::vector<DiskInfo>()> listExternalDisks;
    // The devices of the disks that hold the source folder (Ext2Manager::disksHolding).
    std::function<std::set<std::string>(const std::filesystem::path &source)> disksHoldingSource;
    // Erases the disk the user picked (still listed as picked, and not one that holds the source)
    // and makes the format's file system; returns the whole disk it erased, as it checked it (a
    // chosen partition is gone by then).
    std::function<DiskInfo(const DiskInfo &disk, DriveFormat format, const std::string &label,
                           const std::filesystem::path &source)>
        format;
    // What the format's file system would leave for a delivery on the disk, found before anything
    // is written (DriveSpace::planned).
    std::function<DriveSpace(const DiskInfo &disk, DriveFormat format)> driveSpace;
    // Mounts the whole disk that the format returned; returns the mount folder.
    std::function<std::string(const DiskInfo &formatted, DriveFormat format)> mount;
    // Ejects the volume at a mount folder; throws Ext2Error when it stays mounted.
    std::function<void(const std::string &mountPath)> unmount;
    std::function<void(const std::filesystem::path &from, const std::filesystem::path &to,
                       const CopyProgress &progress)>
        copyDirectory;
    std::function<Ext2DepsStatus()> checkDependencies;
    // Whether an exFAT drive can be made here (macOS has the tools built in; elsewhere it needs
    // exfatprogs).
    std::function<bool()> exFATToolsPresent;

    static DriveOperations system();
};
