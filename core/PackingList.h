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
    std::optional<std::string> hash;     // declared base64 SHA-1, without white space
    std::optional<std::int64_t> size;    // declared bytes, when sizeText reads as a number
    std::optional<std::string> sizeText; // the Size element's text whenever there is one
};

// Every Asset of a packing list, in document order. An asset without an Id element, or whose Id
// holds no text at all, is left out (a blank Id is kept, as an empty identifier); a blank Hash is
// an empty declared hash, and white space inside a Hash (which base64 allows) is dropped. A Size is
// read as a signed 64-bit decimal integer once trimmed (a leading "+" allowed); a Size element that
// holds anything else, or nothing, keeps its text in sizeText with no size, so that it can never
// pass for a match. Element names are read without their namespace prefixes.
std::vector<PKLAsset> parsePackingListAssets(pugi::xml_node root);

} // namespace corvella
