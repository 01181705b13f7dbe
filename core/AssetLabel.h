#pragma once

#include "AssetMap.h"
#include "PackingList.h"

#include <string>

namespace corvella {

// The name an asset is shown by: its annotation when it has one; else the last path component
// of its asset map path; else the first 8 user-perceived characters of its identifier (the whole
// identifier when shorter).
std::string assetLabel(const PKLAsset &asset, const AssetMapTable &assetMap);

} // namespace corvella
