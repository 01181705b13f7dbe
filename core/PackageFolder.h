#pragma once

#include <filesystem>
#include <string>

namespace corvella {

// A package folder by its real path (every symbolic link resolved), for finding where the paths
// its documents give really lead. A path that stays inside the folder by its text can still leave
// it through a link, to a file or to a folder; such a path is not part of the package.
class PackageFolder
{
public:
    // Where a path leads.
    enum class Place
    {
        inside,  // to the folder itself or something within it
        outside, // through a link, to something beyond the folder
        absent,  // nowhere: nothing is there, or the way cannot be followed
    };

    struct Resolved
    {
        Place place = Place::absent;
        std::filesystem::path real; // the real path, when inside
    };

    // Resolves the folder's own real path once; a folder that cannot be resolved has nothing in
    // it (every path is absent).
    explicit PackageFolder(const std::filesystem::path &folder);

    // Where `relative` leads: a path within the folder without "." or ".." (as pathInsidePackage
    // gives it), resolved from the folder's real path with every link followed.
    Resolved resolve(const std::filesystem::path &relative) const;

    const std::filesystem::path &realPath() const { return m_real; }

private:
    std::filesystem::path m_real; // empty when unknown
};

} // namespace corvella
