#pragma once

#include <filesystem>
#include <string>
#include <vector>

// What both platforms' flushes of a copied folder do to its files (DriveFlush.h): find them, open
// them without following links, write them out, and ask whether any page is still in memory.
namespace FlushFiles {

// An open file or folder, closed when it goes.
class Descriptor
{
public:
    explicit Descriptor(int descriptor) : m_descriptor(descriptor) {}
    ~Descriptor();
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return m_descriptor; }

private:
    int m_descriptor;
};

// Read-only, never through a symbolic link. Throws DriveFlushError.
Descriptor open(const std::filesystem::path &path, int extraFlags);
// fsync. Throws DriveFlushError.
void sync(const Descriptor &descriptor, const std::filesystem::path &path);

// Whether any page of the open file is still in memory (mincore). Throws DriveFlushError when
// the file cannot be looked at, Ext2Error::readBackFailed when that cannot be told.
bool hasCachedPages(const Descriptor &descriptor, const std::filesystem::path &path);

// Every regular file and every folder below `folder` (itself first), links not followed.
struct Tree
{
    std::vector<std::filesystem::path> files;
    std::vector<std::filesystem::path> folders;
};
Tree list(const std::filesystem::path &folder);

} // namespace FlushFiles
