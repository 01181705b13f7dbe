// Interfaces first: these bodies are filled in by the following commits.
#include "DirectoryCopy.h"
#include "Ext2Manager.h"

ProcessResult Ext2Manager::runProcess(const std::vector<std::string> &,
                                      const std::optional<Environment> &)
{
    // Nothing is started and the arguments are not read: every call gives empty text and -1.
    return {"", -1};
}
ProcessResult Ext2Manager::runPrivileged(const std::string &)
{
    return {"Administrator privileges denied or unavailable.", 126};
}
ProcessResult Ext2Manager::runPrivileged(const std::string &, const PrivilegeRoute &)
{
    // The same pair as the overload without a route, so the route given makes no difference to the
    // caller.
    return {"Administrator privileges denied or unavailable.", 126};
}
PrivilegeRoute PrivilegeRoute::system()
{
    return {};
}
std::vector<DiskInfo> Ext2Manager::listExternalDisks()
{
    // An empty list, not an exception, so a caller's loop over the disks simply does not run.
    return {};
}
std::optional<DiskInfo> Ext2Manager::diskInfo(const std::string &)
{
    return std::nullopt;
}
std::optional<std::string> Ext2Manager::mountPoint(const std::string &)
{
    return std::nullopt;
}
std::optional<std::string> Ext2Manager::findMountPoint(const std::string &)
{
    return std::nullopt;
}
std::string Ext2Manager::wholeDisk(const std::string &name)
{
    // The name comes back as given, an empty one included.
    return name;
}
void Ext2Manager::formatExt2(const std::string &, const std::string &)
{
    // Throws before anything is touched, so no disk is changed. The format functions all raise
    // formatFailed and the mount functions mountFailed, which lets a handler tell the two
    // operations apart.
    throw Ext2Error::formatFailed("not available yet");
}
void Ext2Manager::formatExt3(const std::string &, const std::string &)
{
    throw Ext2Error::formatFailed("not available yet");
}
void Ext2Manager::formatExFAT(const std::string &, const std::string &)
{
    throw Ext2Error::formatFailed("not available yet");
}
void Ext2Manager::formatExt2(const DiskInfo &, const std::string &)
{
    throw Ext2Error::formatFailed("not available yet");
}
void Ext2Manager::formatExt3(const DiskInfo &, const std::string &)
{
    throw Ext2Error::formatFailed("not available yet");
}
void Ext2Manager::formatExFAT(const DiskInfo &, const std::string &)
{
    throw Ext2Error::formatFailed("not available yet");
}
std::string Ext2Manager::mountExt(const std::string &)
{
    throw Ext2Error::mountFailed("not available yet");
}
std::string Ext2Manager::mountExt(const std::string &, ExtDriver)
{
    throw Ext2Error::mountFailed("not available yet");
}
std::string Ext2Manager::mountExFAT(const std::string &)
{
    throw Ext2Error::mountFailed("not available yet");
}
void Ext2Manager::unmount(const std::string &) {}

// The base class is initialised before the members, so the message reads `path` while it is still
// whole; only then is it moved into m_path. Building the message from `path` after that move would
// lose the name.
CopyError::CopyError(const std::string &action, std::filesystem::path path, std::error_code code)
    : std::runtime_error(action + " " + path.string() + ": " + code.message()),
      m_path(std::move(path)), m_code(code)
{}
// Takes no error code, so m_code is left to its default initialisation and the message ends with
// the path.
CopyError::CopyError(const std::string &message, std::filesystem::path path)
    : std::runtime_error(message + ": " + path.string()), m_path(std::move(path))
{}
void DirectoryCopy::copyDirectory(const std::filesystem::path &, const std::filesystem::path &,
                                  const CopyProgress &)
{}
// `copied` keeps the value the caller passed in, and the progress callback is not called.
void DirectoryCopy::copyFile(const std::filesystem::path &, const std::filesystem::path &,
                             std::int64_t &, std::int64_t, const CopyProgress &)
{}
std::string DirectoryCopy::progressCaption(const std::string &name, std::int64_t, std::int64_t,
                                           double)
{
    // The caption is the bare name, whatever the byte counts and elapsed time.
    return name;
}
