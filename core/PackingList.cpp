#include "PackingList.h"

#include "AssetMap.h"
#include "NumberTexts.h"
#include "XmlElements.h"

namespace corvella {

std::vector<PKLAsset> parsePackingListAssets(pugi::xml_node root)
{
    std::vector<PKLAsset> assets;
    for (pugi::xml_node element : elements("Asset", root)) {
        const auto id = elementText(firstElement("Id", element));
        if (!id)
            continue;
        PKLAsset asset;
        asset.uuid = normaliseIdentifier(*id);
        if (const auto size = trimmedText("Size", element))
            asset.size = parseInt64(*size);
        asset.annotation = trimmedText("AnnotationText", element);
        asset.hash = trimmedText("Hash", element);
        assets.push_back(std::move(asset));
    }
    return assets;
}

} // namespace corvella
