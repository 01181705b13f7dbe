#include "PackingListMismatch.h"

#include "AssetFile.h"
#include "DCPScan.h"
#include "FileDigest.h"
#include "NumberTexts.h"
#include "PackageFolder.h"

#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace corvella {

namespace {

// The base64 form of a SHA-1 written in hexadecimal, as a packing list would declare it; none for
// a text that is no SHA-1.
std::optional<std::string> base64OfHex(std::string_view hex)
{
    constexpr std::size_t sha1Bytes = 20;
    if (hex.size() != 2 * sha1Bytes)
        return std::nullopt;
    unsigned char bytes[sha1Bytes];
    for (std::size_t i = 0; i < sha1Bytes; ++i) {
        const int high = hexDigitValue(hex[2 * i]);
        const int low = hexDigitValue(hex[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes[i] = static_cast<unsigned char>(high * 16 + low);
    }
    return base64Digest(bytes, sha1Bytes);
}

} // namespace

PackingListUnreadable::PackingListUnreadable(const std::string &name)
    : std::runtime_error("The packing list " + name +
                         " cannot be read, so the package cannot be checked against it.")
{}

std::vector<PackingListMismatch> packingListMismatches(const std::filesystem::path &folder,
                                                       const std::vector<MHLEntry> &entries)
{
    std::vector<PackingListMismatch> mismatches;
    const PackageFolder package(folder);
    const DCPScan scan = scanPackageDocuments(folder, package);
    // What such a list declares cannot be known, so nothing of the package can be vouched for.
    if (!scan.unreadPackingLists.empty())
        throw PackingListUnreadable(scan.unreadPackingLists.front());
    if (scan.pklAssets.empty())
        return mismatches;

    std::unordered_map<std::string_view, const MHLEntry *> byPath;
    byPath.reserve(entries.size());
    for (const MHLEntry &entry : entries)
        byPath.try_emplace(entry.relativePath, &entry);

    std::unordered_set<std::string> told; // a file named by two assets is told of once
    for (const PKLAsset &asset : scan.pklAssets) {
        const AssetFile located = locateAssetFile(asset, scan, package);
        if (located.place != AssetFile::Place::inside)
            continue;
        const std::string path = located.relative.generic_string();
        const auto found = byPath.find(path);
        std::optional<std::string> detail;
        if (found != byPath.end()) {
            const MHLEntry &entry = *found->second;
            detail = sizeMismatchDetail(asset, entry.sizeBytes);
            if (!detail && asset.hash && base64OfHex(entry.sha1Hex) != *asset.hash)
                detail = "HASH MISMATCH";
        } else {
            // The list holds the file under another name than the asset map's (a file system
            // that ignores case or Unicode form found it all the same), or not at all: it is read
            // here, as validation reads it.
            std::error_code notAFile;
            if (!std::filesystem::is_regular_file(located.real, notAFile))
                continue; // a folder or a device: validation's to tell of
            detail = sizeMismatchDetail(
                asset, static_cast<std::int64_t>(std::filesystem::file_size(located.real)));
            if (!detail && asset.hash && sha1Base64(located.real) != *asset.hash)
                detail = "HASH MISMATCH";
        }
        if (detail && told.insert(path).second)
            mismatches.push_back({path, std::move(*detail)});
    }
    return mismatches;
}

} // namespace corvella
