// Feeds arbitrary bytes to the DCP document reading: parsed as one document and read by the
// engine's root dispatch (asset map, packing list, playlist), then every reader run on the root
// whatever its name, and the engine's label, path and file-name rules run on what was read.
// Broken invariants abort: a document read twice marks no identifier conflicting that one reading
// did not, a declared size is the number its text reads as, a declared hash holds no white space,
// and a path inside the package names the same file with "./" before it.

#include "AssetLabel.h"
#include "AssetMap.h"
#include "CompositionPlaylist.h"
#include "DCPScan.h"
#include "FileNameOrder.h"
#include "NumberTexts.h"
#include "PackagePath.h"
#include "PackingList.h"
#include "ValueTexts.h"
#include "XmlBatchReading.h"
#include "XmlDocument.h"
#include "XmlElements.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace corvella;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    DCPScan scan;
    readDCPDocument(scan, data, size, "fuzz.xml");
    const auto conflictsOnce = scan.conflictingIdentifiers;
    readDCPDocument(scan, data, size, "fuzz.xml");
    if (scan.conflictingIdentifiers != conflictsOnce)
        std::abort();

    pugi::xml_document document;
    if (const pugi::xml_node root = parseXmlDocument(document, data, size))
        try {
            const AssetMapTable map = parseAssetMap(root);
            for (const auto &entry : readAssetMapEntries(root))
                packagePathKey(entry.path);
            const auto assets = parsePackingListAssets(root);
            const CompositionInfo info = parseCPL(root, "fuzz.xml");
            if (info.durationSeconds)
                formatDuration(*info.durationSeconds);
            for (const auto &asset : assets) {
                assetLabel(asset, map);
                if (asset.annotation)
                    pathInsidePackage(*asset.annotation);
                if (asset.size) {
                    formatBytes(*asset.size);
                    if (!asset.sizeText || parseInt64(*asset.sizeText) != asset.size)
                        std::abort();
                }
                if (asset.hash && asset.hash->find_first_of(" \t\r\n") != std::string::npos)
                    std::abort();
            }
            std::vector<std::string> names;
            for (const auto &[id, path] : map) {
                if (packagePathKey(path) != packagePathKey("./" + path) && pathInsidePackage(path))
                    std::abort();
                names.push_back(path);
                names.push_back(id);
            }
            for (const auto &name : names)
                isCandidateDocument(name);
            sortByFileName(names);
            trimmedText("Id", root);
            elements("Asset", root, NameMatch::unprefixed);
        } catch (const XmlTextLimitExceeded &) {
            // Texts that nesting repeats past the document's size: the engine passes such a
            // document over.
        }

    // The raw bytes as a file name, as a folder listing could give them.
    const std::string name(reinterpret_cast<const char *>(data), size < 256 ? size : 256);
    isCandidateDocument(name);
    std::vector<std::string> names{name, std::string(name.rbegin(), name.rend()), name};
    sortByFileName(names);
    return 0;
}
