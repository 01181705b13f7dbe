#include "PackingList.h"

#include "AssetMap.h"
#include "NumberTexts.h"
#include "XmlBatchReading.h"
#include "XmlElements.h"

namespace corvella {

std::vector<PKLAsset> parsePackingListAssets(pugi::xml_node root)
{
    const auto elementsFound = elements("Asset", root);
    // A blank Id or Hash still declares one: the asset is kept, and a blank hash never matches.
    const auto ids = elementTexts(firstElements("Id", elementsFound), true);
    const auto sizes = elementTexts(firstElements("Size", elementsFound));
    const auto annotations = elementTexts(firstElements("AnnotationText", elementsFound));
    const auto hashes = elementTexts(firstElements("Hash", elementsFound), true);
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
