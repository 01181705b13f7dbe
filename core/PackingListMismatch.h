#pragma once

#include "MHLEntry.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvella {

// A file of a package that is not what the package's packing lists declare for it.
struct PackingListMismatch
{
    std::string relativePath; // as a hash list of the package names it
    std::string detail; // in validation's words: "expected 1.0 KB, got 2.0 KB", "HASH MISMATCH"
};

// A packing list that the package's asset maps declare, or that lies in it, and that cannot be
// read. what(): "The packing list PKL.xml cannot be read, so the package cannot be checked
// against it."
class PackingListUnreadable : public std::runtime_error
{
public:
    explicit PackingListUnreadable(const std::string &name);
};

// Checks the files that a hash list of the package folder found against what the package's
// packing lists declare, by validation's rules: the same documents read, the same path for each
// asset, then its size and its base64 SHA-1 compared, taken from the hash list. An asset's file
// that the list does not hold under the asset's path (a file system that ignores case found it
// under another name) is read itself. One mismatch for each differing file, in the packing lists'
// order. Files the packing lists do not name, and assets whose file is not there, lies outside
// the package or is named twice, are not looked at: telling of those is validation's work.
// Throws PackingListUnreadable for a packing list that cannot be read, and FileOpenError or
// FileReadError for an asset's file that cannot be.
std::vector<PackingListMismatch> packingListMismatches(const std::filesystem::path &folder,
                                                       const std::vector<MHLEntry> &entries);

} // namespace corvella
