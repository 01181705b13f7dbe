#include "AssetMap.h"

#include "XmlBatchReading.h"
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

std::vector<AssetMapEntry> readAssetMapEntries(pugi::xml_node root)
{
    // Each asset's first Id and the first Path of its first Chunk, looked up for all at once.
    constexpr auto match = NameMatch::unprefixed;
    const auto assets = elements("Asset", root, match);
    // A blank Id still names an (empty) identifier, as in a packing list; a blank Path names no
    // file and leaves the asset out.
    const auto ids = elementTexts(firstElements("Id", assets, match), true);
    const auto paths =
        elementTexts(firstElements("Path", firstElements("Chunk", assets, match), match));
    const auto packingLists = elementTexts(firstElements("PackingList", assets, match));
    std::vector<AssetMapEntry> entries;
    for (std::size_t i = 0; i < assets.size(); ++i) {
        if (!ids[i] || !paths[i])
            continue;
        // The two texts that mean true to an XML Schema boolean.
        const bool packingList = packingLists[i] == "true" || packingLists[i] == "1";
        entries.push_back({normaliseIdentifier(*ids[i]), *paths[i], packingList});
    }
    return entries;
}

AssetMapTable parseAssetMap(pugi::xml_node root)
{
    AssetMapTable table;
    for (auto &entry : readAssetMapEntries(root))
        table[std::move(entry.identifier)] = std::move(entry.path);
    return table;
}

} // namespace corvella
