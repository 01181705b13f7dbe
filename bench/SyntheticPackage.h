#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace bench {

// A package made up for timing: `assetCount` assets of random bytes sharing `totalBytes` (the
// first takes the remainder), named "reel1" + assetSuffix, "reel2" + assetSuffix and so on, with
// an asset map, a packing list giving each one's size and SHA-1, and a one-reel playlist, so that
// a full validation finds every asset verified.
struct SyntheticPackage
{
    std::uint64_t totalBytes = 0;
    int assetCount = 4;
    std::string assetSuffix = ".mxf";
    std::string contentKind = {}; // the playlist has none when empty
    std::uint64_t seed = 20240601;

    // Writes the package into `folder`, made if missing. Throws std::runtime_error.
    void write(const std::filesystem::path &folder) const;
};

} // namespace bench
