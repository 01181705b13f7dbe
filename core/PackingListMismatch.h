#pragma once

#include "MHLEntry.h"

#include <filesystem>
#include <string>
#include <vector>

namespace corvella {

// A file of a package that is not what the package's packing lists declare for it.
struct PackingListMismatch
{
    std::string relativePath; // as a hash list of the package names it
    std::string detail; // in validation's words: "expected 1.0 KB, got 2.0 KB", "HASH MISMATCH"
};

// Checks the files that a hash list of the package folder found against what the package's
// packing lists declare, by validation's rules: the same documents read, the same path for each
// asset, then its size and its base64 SHA-1 compared (taken from the hash list: no file is read
// again). One mismatch for each differing file, in the packing lists' order. Files the packing
// lists do not name, and assets whose file the list does not hold (not there, outside the
// package, conflicting, not a file), are not looked at: telling of those is validation's work.
std::vector<PackingListMismatch> packingListMismatches(const std::filesystem::path &folder,
                                                       const std::vector<MHLEntry> &entries);

} // namespace corvella
