#include "PackingList.h"

#include "AssetMap.h"
#include "NumberTexts.h"
#include "XmlBatchReading.h"
#include "XmlElements.h"

namespace corvella {

std::vector<PKLAsset> parsePackingListAssets(pugi::xml_node root)
{
    const auto elementsFound = elements("Asset", root);
    // A present Id or Hash declares one even when it is empty or blank: the asset is kept, and an
    // empty hash never matches, so a damaged packing list fails rather than skipping the check.
    const auto declared = [&](const char *name) {
        const auto nodes = firstElements(name, elementsFound);
        auto texts = elementTexts(nodes, true);
        for (std::size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i] && !texts[i])
                texts[i] = std::string();
        return texts;
    };
    const auto ids = declared("Id");
    const auto sizes = elementTexts(firstElements("Size", elementsFound));
    const auto annotations = elementTexts(firstElements("AnnotationText", elementsFound));
    const auto hashes = declared("Hash");
    std::vector<PKLAsset> assets;
    for (std::size_t i = 0; i < elementsFound.size(); ++i) {
        if (!ids[i])
            continue;
        PKLAsset asset;
        asset.uuid = normaliseIdentifier(*ids[i]);
        if (sizes[i])
            asset.size = parseInt64(*sizes[i]);
        asset.annotation = annotations[i];
        asset.hash = hashes[i];
        assets.push_back(std::move(asset));
    }
    return assets;
}

} // namespace corvella
