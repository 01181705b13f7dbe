#pragma once

#include <pugixml.hpp>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace corvella {

// Asset identifier (normalised) → file path, as an asset map lists them.
using AssetMapTable = std::map<std::string, std::string>;

// One asset of an asset map that names a file.
struct AssetMapEntry
{
    std::string identifier;   // normalised
    std::string path;         // the Path of its first Chunk, trimmed
    bool packingList = false; // its PackingList element reads "true" or "1"
};

// An identifier as the asset map and packing lists are matched on: trimmed, every "urn:uuid:"
// removed (case-sensitive, so "URN:UUID:" stays), then lower-cased with full Unicode case mapping.
std::string normaliseIdentifier(std::string_view identifier);

// Every Asset of an asset map in document order: its first Id, the Path of its first Chunk and
// whether it is a packing list. Assets without an Id or a Path are left out. Element names are
// read without their namespace prefixes ("am:Asset" is an Asset).
std::vector<AssetMapEntry> readAssetMapEntries(pugi::xml_node root);

// The entries of readAssetMapEntries as a table; an identifier seen again replaces the earlier
// path.
AssetMapTable parseAssetMap(pugi::xml_node root);

} // namespace corvella
