#include "AssetFile.h"

#include "PackagePath.h"
#include "ValueTexts.h"

namespace corvella {

AssetFile locateAssetFile(const PKLAsset &asset, const DCPScan &scan, const PackageFolder &package)
{
    AssetFile file;
    // An identifier the asset maps send to two files: which one a server plays cannot be told.
    if (scan.conflictingIdentifiers.count(asset.uuid) != 0) {
        file.place = AssetFile::Place::conflicting;
        return file;
    }
    // The path the package gives: the asset map's, else the annotation when it names an entry
    // of the folder. An annotation that points outside the folder is never looked up there.
    if (const auto mapped = scan.assetMap.find(asset.uuid); mapped != scan.assetMap.end()) {
        file.path = mapped->second;
    } else if (asset.annotation) {
        const auto inside = pathInsidePackage(*asset.annotation);
        if (!inside || package.resolve(*inside).place != PackageFolder::Place::absent)
            file.path = *asset.annotation;
        else
            return file;
    } else {
        return file;
    }
    const auto inside = pathInsidePackage(file.path);
    if (!inside) {
        file.place = AssetFile::Place::outside;
        return file;
    }
    file.relative = *inside;
    PackageFolder::Resolved resolved = package.resolve(*inside);
    switch (resolved.place) {
    case PackageFolder::Place::inside:
        file.place = AssetFile::Place::inside;
        file.real = std::move(resolved.real);
        break;
    case PackageFolder::Place::outside:
        file.place = AssetFile::Place::outside;
        break;
    case PackageFolder::Place::absent:
        file.place = AssetFile::Place::absent;
        break;
    }
    return file;
}

std::optional<std::string> sizeMismatchDetail(const PKLAsset &asset, std::int64_t size)
{
    // A Size that is there but is no number cannot vouch for any length.
    if (asset.sizeText && !asset.size)
        return "expected " + *asset.sizeText + ", got " + formatBytes(size);
    if (!asset.size || *asset.size == size)
        return std::nullopt;
    std::string expected = formatBytes(*asset.size);
    std::string got = formatBytes(size);
    if (expected == got) {
        expected = std::to_string(*asset.size) + " B";
        got = std::to_string(size) + " B";
    }
    return "expected " + expected + ", got " + got;
}

} // namespace corvella
