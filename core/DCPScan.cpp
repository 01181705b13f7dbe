#include "DCPScan.h"

#include "CompositionPlaylist.h"
#include "FileDigest.h"
#include "XmlBatchReading.h"
#include "XmlDocument.h"
#include "XmlElements.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>

#include <sys/stat.h>

#include <algorithm>
#include <memory>

namespace corvella {

namespace {

std::string uppercased(std::string_view text)
{
    std::string upper;
    icu::StringByteSink<std::string> sink(&upper);
    UErrorCode status = U_ZERO_ERROR;
    icu::CaseMap::utf8ToUpper("", 0,
                              icu::StringPiece(text.data(), static_cast<int32_t>(text.size())),
                              sink, nullptr, status);
    if (U_FAILURE(status))
        return std::string(text);
    return upper;
}

bool isAsciiCaseInsensitiveXml(std::string_view extension)
{
    if (extension.size() != 3)
        return false;
    auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return lower(extension[0]) == 'x' && lower(extension[1]) == 'm' && lower(extension[2]) == 'l';
}

DCPDocumentKind readRoot(DCPScan &scan, pugi::xml_node root, std::string_view fileName)
{
    const std::string_view name = localName(root.name());
    if (name == "AssetMap") {
        for (auto &[identifier, path] : parseAssetMap(root))
            scan.assetMap[identifier] = std::move(path);
        return DCPDocumentKind::assetMap;
    }
    if (name == "PackingList") {
        auto assets = parsePackingListAssets(root);
        scan.pklAssets.insert(scan.pklAssets.end(), std::make_move_iterator(assets.begin()),
                              std::make_move_iterator(assets.end()));
        return DCPDocumentKind::packingList;
    }
    if (name == "CompositionPlaylist") {
        scan.compositions.push_back(parseCPL(root, fileName));
        return DCPDocumentKind::compositionPlaylist;
    }
    return DCPDocumentKind::other;
}

} // namespace

bool isCandidateDocument(std::string_view fileName)
{
    // No other character lower-cases to "x", "m" or "l", so an ASCII comparison is the full one.
    const auto dot = fileName.rfind('.');
    if (dot != std::string_view::npos && isAsciiCaseInsensitiveXml(fileName.substr(dot + 1)))
        return true;
    // Upper-casing does map other characters onto these letters ("ſ" to "S", "ı" to "I").
    if (fileName.size() > 64)
        return false;
    const std::string upper = uppercased(fileName);
    return upper == "ASSETMAP" || upper == "VOLINDEX";
}

std::optional<DCPDocumentKind> readDCPDocument(DCPScan &scan, pugi::xml_node root,
                                               std::string_view fileName)
{
    try {
        return readRoot(scan, root, fileName);
    } catch (const XmlTextLimitExceeded &) {
        // Each reader finishes before the scan is changed.
        if (localName(root.name()) == "PackingList")
            scan.unreadPackingLists.emplace_back(fileName);
        return std::nullopt;
    }
}

std::optional<DCPDocumentKind> readDCPDocument(DCPScan &scan, const void *data, std::size_t size,
                                               std::string_view fileName)
{
    pugi::xml_document document;
    const pugi::xml_node root = parseXmlDocument(document, data, size);
    if (!root)
        return std::nullopt;
    return readDCPDocument(scan, root, fileName);
}

std::optional<DCPDocumentKind> readDCPDocumentFile(DCPScan &scan, const std::filesystem::path &file,
                                                   std::string_view fileName)
{
    std::string bytes;
    try {
        FileHandle handle = openFileHandle(file);
        struct stat status = {};
        if (::fstat(handle.descriptor(), &status) != 0 || status.st_size >= maxDocumentBytes)
            return std::nullopt;
        // Read to the end, but never past the limit: the file may have grown since its size was
        // read.
        bytes.resize(static_cast<std::size_t>(status.st_size) + 1);
        std::size_t used = 0;
        for (;;) {
            if (used == bytes.size()) {
                if (bytes.size() >= static_cast<std::size_t>(maxDocumentBytes))
                    return std::nullopt;
                bytes.resize(
                    std::min(bytes.size() * 2, static_cast<std::size_t>(maxDocumentBytes)));
            }
            const std::size_t count = handle.read(bytes.data() + used, bytes.size() - used);
            if (count == 0)
                break;
            used += count;
        }
        bytes.resize(used);
    } catch (const FileOpenError &) {
        return std::nullopt;
    } catch (const FileReadError &) {
        return std::nullopt;
    }
    return readDCPDocument(scan, bytes.data(), bytes.size(), fileName);
}

} // namespace corvella
