#pragma once

#include "AssetMap.h"
#include "CompositionInfo.h"
#include "PackingList.h"

#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvella {

// A document of this many bytes or more is never parsed.
inline constexpr std::int64_t maxDocumentBytes = 50'000'000;

// What the documents of one package folder declare, gathered in the order they were read.
struct DCPScan
{
    AssetMapTable assetMap; // merged over every asset map; a later path replaces an earlier one
    std::vector<PKLAsset> pklAssets; // every packing list, in file order; duplicates kept
    std::vector<CompositionInfo> compositions;
    // File names of packing lists passed over because their texts could not be read (see
    // readDCPDocument): the assets they declare were never listed, so the run cannot pass.
    std::vector<std::string> unreadPackingLists;
};

// How one document was read.
enum class DCPDocumentKind
{
    assetMap,
    packingList,
    compositionPlaylist,
    other
};

// Whether a folder entry may be one of the package's documents: an "xml" extension in any case,
// or the whole name upper-cased (full Unicode case mapping) being "ASSETMAP" or "VOLINDEX".
bool isCandidateDocument(std::string_view fileName);

// Reads one parsed document into the scan by its root's local name: an asset map's paths, a
// packing list's assets, or a composition playlist (appended to the compositions). Any other root,
// a volume index among them, adds nothing. None, with the scan unchanged, for a document whose
// matching elements nest so deeply inside one another that their texts pass its size many times
// over (XmlTextLimitExceeded): it is passed over like one that does not parse, except that a
// packing list's file name is added to unreadPackingLists.
std::optional<DCPDocumentKind> readDCPDocument(DCPScan &scan, pugi::xml_node root,
                                               std::string_view fileName);

// Parses the bytes as a document and reads it as above; none when they are not a well-formed
// document. The parsed tree is released before this returns.
std::optional<DCPDocumentKind> readDCPDocument(DCPScan &scan, const void *data, std::size_t size,
                                               std::string_view fileName);

// Reads a candidate document file of the folder into the scan. A file that is not a regular file,
// cannot be read, reaches maxDocumentBytes or is not well-formed is passed over (none).
std::optional<DCPDocumentKind> readDCPDocumentFile(DCPScan &scan, const std::filesystem::path &file,
                                                   std::string_view fileName);

} // namespace corvella
