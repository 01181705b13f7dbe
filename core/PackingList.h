#pragma once

#include <pugixml.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvella {

// One asset as a packing list declares it.
struct PKLAsset
{
    std::string uuid; // normalised identifier
    std::optional<std::string> annotation;
    std::optional<std::string> hash;  // declared base64 SHA-1
    std::optional<std::int64_t> size; // declared bytes
};

// Every Asset of a packing list, in document order. An asset without an Id element, or whose Id
// holds no text at all, is left out (a blank Id is kept, as an empty identifier); a blank Hash is
// an empty declared hash. A Size that is not a signed 64-bit decimal integer counts as no size.
std::vector<PKLAsset> parsePackingListAssets(pugi::xml_node root);

} // namespace corvella
