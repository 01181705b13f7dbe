#pragma once

#include "DCPScan.h"
#include "PackageFolder.h"
#include "PackingList.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace corvella {

// Where a packing-list asset's file lies in its package, found the way validation finds it: the
// path the asset maps give its identifier, else its annotation where that names an entry of the
// folder; resolved on its text first (so "a/../b" is the package's "b" whatever "a" links to),
// then through every link, and only ever within the package.
struct AssetFile
{
    enum class Place
    {
        inside,      // a path that leads to something within the package
        conflicting, // the asset maps give its identifier two different paths
        noPath,      // neither the asset maps nor the annotation give a path
        outside,     // the path leaves the package, by its text or through a link
        absent,      // nothing is at the path
    };

    Place place = Place::noPath;
    std::string path;               // as the package gives it; empty for conflicting and noPath
    std::filesystem::path relative; // resolved on its text, for inside and absent
    std::filesystem::path real;     // with every link followed, for inside
};

AssetFile locateAssetFile(const PKLAsset &asset, const DCPScan &scan, const PackageFolder &package);

// Why a file of `size` bytes is not the one the asset declares, in validation's words ("expected
// 1.0 KB, got 2.0 KB"; sizes that print alike are given in bytes; a Size that is no number is
// quoted as written); none when the sizes agree or the asset declares none.
std::optional<std::string> sizeMismatchDetail(const PKLAsset &asset, std::int64_t size);

} // namespace corvella
