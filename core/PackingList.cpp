#include "PackingList.h"

#include "AssetMap.h"
#include "NumberTexts.h"
#include "XmlBatchReading.h"
#include "XmlElements.h"

#include <algorithm>

namespace corvella {

namespace {

bool isXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

std::vector<PKLAsset> parsePackingListAssets(pugi::xml_node root)
{
    constexpr auto match = NameMatch::unprefixed;
    const auto elementsFound = elements("Asset", root, match);
    // A present Id, Hash or Size declares one even when it is empty or blank: the asset is kept,
    // and an empty hash or size never matches, so a damaged packing list fails rather than
    // skipping the check.
    const auto declared = [&](const char *name) {
        const auto nodes = firstElements(name, elementsFound, match);
        auto texts = elementTexts(nodes, true);
        for (std::size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i] && !texts[i])
                texts[i] = std::string();
        return texts;
    };
    const auto ids = declared("Id");
    const auto sizes = declared("Size");
    const auto annotations = elementTexts(firstElements("AnnotationText", elementsFound, match));
    auto hashes = declared("Hash");
    std::vector<PKLAsset> assets;
    for (std::size_t i = 0; i < elementsFound.size(); ++i) {
        if (!ids[i])
            continue;
        PKLAsset asset;
        asset.uuid = normaliseIdentifier(*ids[i]);
        if (sizes[i]) {
            asset.sizeText = sizes[i];
            asset.size = parseInt64(*sizes[i]);
        }
        asset.annotation = annotations[i];
        if (auto &hash = hashes[i]) {
            hash->erase(std::remove_if(hash->begin(), hash->end(), isXmlSpace), hash->end());
            asset.hash = std::move(hash);
        }
        assets.push_back(std::move(asset));
    }
    return assets;
}

} // namespace corvella
