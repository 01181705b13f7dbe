#pragma once

#include "AssetMap.h"
#include "CompositionInfo.h"
#include "PackingList.h"

#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvella {

// A document of this many bytes or more is never parsed.
inline constexpr std::int64_t maxDocumentBytes = 50'000'000;

class PackageFolder;

// A file as the system knows it whatever the path it was reached by: its device and inode.
using FileIdentity = std::pair<std::uint64_t, std::uint64_t>;

// What the documents of one package folder declare, gathered in the order they were read.
struct DCPScan
{
    AssetMapTable assetMap; // merged over every asset map; a later path replaces an earlier one
    // Identifiers that the asset maps give two different paths (within one asset map or across
    // them): which file is meant cannot be told, so such an asset is never checked.
    std::set<std::string> conflictingIdentifiers;
    // The paths the asset maps give for their packing lists, in the order read (repeats kept).
    std::vector<std::string> declaredPackingLists;
    std::vector<PKLAsset> pklAssets; // every packing list, in file order; duplicates kept
    std::vector<CompositionInfo> compositions;
    // Packing lists whose assets could not be listed: the file names of those passed over because
    // their texts could not be read (see readDCPDocument), and the declared paths that
    // readDeclaredPackingLists could not read. The run cannot pass.
    std::vector<std::string> unreadPackingLists;
    // The files read as packing lists (or passed over as unreadable ones), so none is read twice.
    std::set<FileIdentity> packingListFiles;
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
// a volume index among them, adds nothing. Asset maps and packing lists are known by their names
// without a namespace prefix ("am:AssetMap" is one), playlists by their local name. An asset map
// path for an identifier that already has a different path marks it conflicting. None, with the
// scan unchanged, for a document whose matching elements nest so deeply inside one another that
// their texts pass its size many times over (XmlTextLimitExceeded): it is passed over like one that
// does not parse, except that a packing list's file name is added to unreadPackingLists.
std::optional<DCPDocumentKind> readDCPDocument(DCPScan &scan, pugi::xml_node root,
                                               std::string_view fileName);

// Parses the bytes as a document and reads it as above; none when they are not a well-formed
// document. The parsed tree is released before this returns.
std::optional<DCPDocumentKind> readDCPDocument(DCPScan &scan, const void *data, std::size_t size,
                                               std::string_view fileName);

// Reads a candidate document file of the folder into the scan, noting it in packingListFiles when
// it is a packing list. A file that is not a regular file, cannot be read, reaches
// maxDocumentBytes or is not well-formed is passed over (none).
std::optional<DCPDocumentKind> readDCPDocumentFile(DCPScan &scan, const std::filesystem::path &file,
                                                   std::string_view fileName);

// Reads every packing list that the asset maps declare and the scan has not read yet from the path
// they give, wherever it lies in the package and whatever its name. A declared path that leaves
// the package (by its text or through a link), names no regular file, or a file that is too large,
// not well-formed or not a packing list, is added to unreadPackingLists as written; each path is
// read or reported once.
void readDeclaredPackingLists(DCPScan &scan, const PackageFolder &package);

// Reads a package folder's documents as validation does: each candidate entry of its top level
// (hidden ones included; a listing that fails is an empty one) in file-name order (sortByFileName),
// passed over when a link takes it out of the package, then every packing list its asset maps
// declare elsewhere (readDeclaredPackingLists). Tells `onComposition`, when given, of each
// playlist as it is read.
DCPScan
scanPackageDocuments(const std::filesystem::path &folder, const PackageFolder &package,
                     const std::function<void(const CompositionInfo &)> &onComposition = {});

// The path as the package means it, for telling whether two path texts name the same file:
// pathInsidePackage's resolved path, or the text itself for one that leaves the package (a
// resolved path never starts with "/" or holds "..", so the two kinds never meet).
std::string packagePathKey(std::string_view path);

} // namespace corvella
