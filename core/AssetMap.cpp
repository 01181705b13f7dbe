#include "AssetMap.h"

#include "XmlElements.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>

namespace corvella {

namespace {

std::string removeEvery(std::string_view text, std::string_view piece)
{
    std::string result;
    result.reserve(text.size());
    std::size_t from = 0;
    for (auto at = text.find(piece); at != std::string_view::npos; at = text.find(piece, from)) {
        result.append(text.substr(from, at - from));
        from = at + piece.size();
    }
    result.append(text.substr(from));
    return result;
}

std::string lowercased(std::string_view text)
{
    // ICU copies ill-formed UTF-8 through unchanged, so no two distinct byte strings are merged.
    std::string lower;
    icu::StringByteSink<std::string> sink(&lower);
    UErrorCode status = U_ZERO_ERROR;
    icu::CaseMap::utf8ToLower("", 0,
                              icu::StringPiece(text.data(), static_cast<int32_t>(text.size())),
                              sink, nullptr, status);
    if (U_FAILURE(status))
        return std::string(text);
    return lower;
}

} // namespace

std::string normaliseIdentifier(std::string_view identifier)
{
    return lowercased(removeEvery(trimWhitespace(identifier), "urn:uuid:"));
}

AssetMapTable parseAssetMap(pugi::xml_node root)
{
    AssetMapTable table;
    for (pugi::xml_node asset : elements("Asset", root)) {
        const auto id = elementText(firstElement("Id", asset));
        if (!id)
            continue;
        const auto path = trimmedText("Path", firstElement("Chunk", asset));
        if (!path)
            continue;
        table[normaliseIdentifier(*id)] = *path;
    }
    return table;
}

} // namespace corvella
