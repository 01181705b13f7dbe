#pragma once

#include <pugixml.hpp>

#include <map>
#include <string>
#include <string_view>

namespace corvella {

// Asset identifier (normalised) → file path, as an asset map lists them.
using AssetMapTable = std::map<std::string, std::string>;

// An identifier as the asset map and packing lists are matched on: trimmed, every "urn:uuid:"
// removed (case-sensitive, so "URN:UUID:" stays), then lower-cased with full Unicode case mapping.
std::string normaliseIdentifier(std::string_view identifier);

// Reads every Asset of an asset map: its first Id and the Path of its first Chunk. Assets without
// either are left out; an identifier seen again replaces the earlier path.
AssetMapTable parseAssetMap(pugi::xml_node root);

} // namespace corvella
