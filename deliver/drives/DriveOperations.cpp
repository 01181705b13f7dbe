/*
 * Binds each step of a delivery to the real drive tools through lambdas that capture nothing and
 * share no state. What one step learns reaches the next only through the caller: the DiskInfo that
 * format returns goes to mount, and the folder that mount returns goes to unmount.
 */
#include "DriveOperations.h"

#include "Ext2Manager.h"

DriveOperations DriveOperations::system()
{
    // A std::function left unset throws std::bad_function_call when called, so a member added to
    // the struct needs its entry here.
    DriveOperations operations;
    operations.listExternalDisks = [] {
        return Ext2Manager::listExternalDisks();
    };
    operations.disksHoldingSource = [](const std::filesystem::path &source) {
        return Ext2Manager::disksHolding(source.string());
    };
    operations.format = [](const DiskInfo &disk, DriveFormat driveFormat, const std::string &label,
                           const std::filesystem::path &source) {
        switch (driveFormat) {
        case DriveFormat::ext2:
            return Ext2Manager::formatExt2(disk, label, source.string());
        case DriveFormat::ext3:
            return Ext2Manager::formatExt3(disk, label, source.string());
        case DriveFormat::exfat:
            return Ext2Manager::formatExFAT(disk, label, source.string());
        }
        // A value outside the enum falls through the switch to here and throws before a format
        // tool is called.
        throw Ext2Error::formatFailed("unknown drive format; nothing was changed.");
    };
    operations.driveSpace = [](const DiskInfo &disk, DriveFormat driveFormat) {
        return DriveSpace::planned(disk, driveFormat);
    };
    operations.mount = [](const DiskInfo &formatted, DriveFormat driveFormat) {
        // ext2 and ext3 share one mount call; a format added later would take it too unless this
        // test changes.
        return driveFormat == DriveFormat::exfat ? Ext2Manager::mountExFAT(formatted)
                                                 : Ext2Manager::mountExt(formatted);
    };
    operations.unmount = [](const std::string &mountPath) {
        Ext2Manager::unmount(mountPath);
    };
    operations.copyDirectory = [](const std::filesystem::path &from,
                                  const std::filesystem::path &to, const CopyProgress &progress) {
        DirectoryCopy::copyDirectory(from, to, progress);
    };
    operations.checkDependencies = [] {
        return Ext2Manager::checkDependencies();
    };
    operations.exFATToolsPresent = [] {
#if defined(__APPLE__)
        return true;
#else
        // exfatprogs' formatter (or exfat-utils'), where Debian-family systems put it.
        return Ext2Manager::mkfsExFATPath().has_value();
#endif
    };
    return operations;
}
