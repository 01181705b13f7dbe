/*
 * Gathers into one DCPScan what the XML documents of a package folder declare.
 * scanPackageDocuments() lists the folder, keeps the candidate names that resolve inside the
 * package, and passes each file through readDCPDocumentFile() and readDCPDocument() to readRoot(),
 * which picks the reader by the root element. A second pass, readDeclaredPackingLists(), then
 * follows the packing list paths that the asset maps gave. The passes share packingListFiles,
 * keyed by device and inode, so a list reached by two paths adds its assets once.
 */
#include "DCPScan.h"

#include "CompositionPlaylist.h"
#include "FileDigest.h"
#include "FileNameOrder.h"
#include "PackageFolder.h"
#include "PackagePath.h"
#include "XmlBatchReading.h"
#include "XmlDocument.h"
#include "XmlElements.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>

#include <algorithm>
#include <memory>

namespace corvella {

namespace {

// The empty locale gives the language-neutral mapping ("i" becomes "I", not the dotted Turkish
// capital). When ICU reports an error the text comes back unchanged, so the caller compares the
// name as written.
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

// The same test as the packing list branch of readRoot(), so a root refused here is one that
// readRoot() would not read as a packing list either.
bool isPackingListRoot(pugi::xml_node root)
{
    return unprefixedName(root.name()) == "PackingList";
}

// The assets are parsed into a local vector first, so a parse that throws leaves the scan as it
// was.
void appendPackingList(DCPScan &scan, pugi::xml_node root)
{
    auto assets = parsePackingListAssets(root);
    scan.pklAssets.insert(scan.pklAssets.end(), std::make_move_iterator(assets.begin()),
                          std::make_move_iterator(assets.end()));
}

void mergeAssetMap(DCPScan &scan, pugi::xml_node root)
{
    for (auto &entry : readAssetMapEntries(root)) {
        if (entry.packingList)
            scan.declaredPackingLists.push_back(entry.path);
        // try_emplace leaves an existing entry alone and returns its position, so the old path can
        // still be compared with the new one below.
        auto [at, added] = scan.assetMap.try_emplace(entry.identifier, entry.path);
        if (added)
            continue;
        // Keys are compared, not texts, so two spellings of one path are no conflict. With "a.mxf"
        // stored and "b.mxf" arriving for the same identifier, the identifier is marked and
        // "b.mxf" is kept; a later map that repeats "b.mxf" does not lift the mark.
        if (packagePathKey(at->second) != packagePathKey(entry.path))
            scan.conflictingIdentifiers.insert(entry.identifier);
        at->second = std::move(entry.path);
    }
}

DCPDocumentKind readRoot(DCPScan &scan, pugi::xml_node root, std::string_view fileName)
{
    const std::string_view name = unprefixedName(root.name());
    if (name == "AssetMap") {
        mergeAssetMap(scan, root);
        return DCPDocumentKind::assetMap;
    }
    if (name == "PackingList") {
        appendPackingList(scan, root);
        return DCPDocumentKind::packingList;
    }
    if (localName(root.name()) == "CompositionPlaylist") {
        scan.compositions.push_back(parseCPL(root, fileName));
        return DCPDocumentKind::compositionPlaylist;
    }
    return DCPDocumentKind::other;
}

struct DocumentBytes
{
    std::string bytes;
    FileIdentity identity;
};

// The whole file, when it is a regular file below maxDocumentBytes that can be read.
std::optional<DocumentBytes> readDocumentBytes(const std::filesystem::path &file)
{
    DocumentBytes document;
    std::string &bytes = document.bytes;
    try {
        FileHandle handle = openFileHandle(file);
        struct stat status = {};
        if (::fstat(handle.descriptor(), &status) != 0 || status.st_size >= maxDocumentBytes)
            return std::nullopt;
        // Taken from the open descriptor, so the identity belongs to the file whose bytes are
        // read, even if the path is pointed at another file meanwhile.
        document.identity = {static_cast<std::uint64_t>(status.st_dev),
                             static_cast<std::uint64_t>(status.st_ino)};
        // Read to the end, but never past the limit: the file may have grown since its size was
        // read.
        bytes.resize(static_cast<std::size_t>(status.st_size) + 1);
        // The buffer has one byte more than the reported size: a file of 1000 bytes gets 1001, so
        // the read that finds the end still has room and the buffer need not grow.
        std::size_t used = 0;
        for (;;) {
            // A full buffer means the file grew. It doubles up to the limit (30,000,001 bytes
            // become 50,000,000), and a buffer full at the limit is refused, which matches the
            // size test above.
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
    return document;
}

// The names of the folder's immediate entries, hidden ones included. A listing that fails is an
// empty one.
std::vector<std::string> listEntries(const std::filesystem::path &folder)
{
    std::vector<std::string> names;
    DIR *directory = ::opendir(folder.c_str());
    if (!directory)
        return names;
    // readdir() returns null both at the end and on an error, and only errno tells them apart, so
    // it is cleared before each call.
    errno = 0;
    while (const dirent *entry = ::readdir(directory)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
        errno = 0;
    }
    // Saved before closedir(), which may change errno itself.
    const bool failed = errno != 0;
    ::closedir(directory);
    // A partial listing is dropped whole, so the scan does not take some of the documents for all
    // of them.
    if (failed)
        names.clear();
    return names;
}

// Reads the packing list at a declared path into the scan; true when it was read now or before,
// false when it cannot be read as a packing list (the scan is then unchanged).
bool readDeclaredPackingList(DCPScan &scan, const PackageFolder &package, std::string_view path)
{
    // The path's text is tested first, then resolve() tests where it really leads, links included.
    const auto inside = pathInsidePackage(path);
    if (!inside)
        return false;
    const PackageFolder::Resolved file = package.resolve(*inside);
    if (file.place != PackageFolder::Place::inside)
        return false;
    struct stat status = {};
    if (::stat(file.real.c_str(), &status) != 0)
        return false;
    // Counts as done even for a list passed over as unreadable: its file name is already in
    // unreadPackingLists and would otherwise be reported twice.
    if (scan.packingListFiles.count({static_cast<std::uint64_t>(status.st_dev),
                                     static_cast<std::uint64_t>(status.st_ino)}) != 0)
        return true;
    const auto document = readDocumentBytes(file.real);
    if (!document)
        return false;
    pugi::xml_document tree;
    const pugi::xml_node root =
        parseXmlDocument(tree, document->bytes.data(), document->bytes.size());
    // A declared path may lead to some other document, such as an asset map; without this test it
    // would count as a list with no assets or fail to be reported.
    if (!root || !isPackingListRoot(root))
        return false;
    try {
        appendPackingList(scan, root);
    } catch (const XmlTextLimitExceeded &) {
        return false;
    }
    // Noted only after the assets are in. A file that failed is not noted, so another path to it
    // is tried and reported in its own right.
    scan.packingListFiles.insert(document->identity);
    return true;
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
    // The name is at most 64 bytes here, so its length fits the 32-bit size ICU takes. "aſſetmap"
    // becomes "ASSETMAP" and is accepted.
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
        if (isPackingListRoot(root))
            scan.unreadPackingLists.emplace_back(fileName);
        return std::nullopt;
    }
}

std::optional<DCPDocumentKind> readDCPDocument(DCPScan &scan, const void *data, std::size_t size,
                                               std::string_view fileName)
{
    // The root is only a handle into this document, which therefore has to outlive the read.
    pugi::xml_document document;
    const pugi::xml_node root = parseXmlDocument(document, data, size);
    if (!root)
        return std::nullopt;
    return readDCPDocument(scan, root, fileName);
}

std::optional<DCPDocumentKind> readDCPDocumentFile(DCPScan &scan, const std::filesystem::path &file,
                                                   std::string_view fileName)
{
    const auto document = readDocumentBytes(file);
    if (!document)
        return std::nullopt;
    // A packing list passed over and a malformed file both give no kind; growth of the unread list
    // is what tells them apart.
    const std::size_t unreadBefore = scan.unreadPackingLists.size();
    const auto kind =
        readDCPDocument(scan, document->bytes.data(), document->bytes.size(), fileName);
    // A malformed file is not noted, so if an asset map declares it as a packing list, it is tried
    // again and reported under its declared path.
    if (kind == DCPDocumentKind::packingList || scan.unreadPackingLists.size() != unreadBefore)
        scan.packingListFiles.insert(document->identity);
    return kind;
}

void readDeclaredPackingLists(DCPScan &scan, const PackageFolder &package)
{
    // Holds path keys, so two spellings of one path are handled once, and a failure is reported in
    // the spelling that came first.
    std::set<std::string> done;
    // Copied: reading appends to the scan.
    const std::vector<std::string> declared = scan.declaredPackingLists;
    for (const std::string &path : declared) {
        if (!done.insert(packagePathKey(path)).second)
            continue;
        if (!readDeclaredPackingList(scan, package, path))
            scan.unreadPackingLists.push_back(path);
    }
}

DCPScan scanPackageDocuments(const std::filesystem::path &folder, const PackageFolder &package,
                             const std::function<void(const CompositionInfo &)> &onComposition)
{
    DCPScan scan;
    std::vector<std::string> names = listEntries(folder);
    // readdir() promises no order. Sorting fixes which asset map comes last, and so whose path
    // wins for a repeated identifier.
    sortByFileName(names);
    for (const std::string &name : names) {
        if (!isCandidateDocument(name))
            continue;
        // A document reached through a link that leaves the package is not the package's.
        const auto resolved = package.resolve(name);
        if (resolved.place != PackageFolder::Place::inside)
            continue;
        const auto kind = readDCPDocumentFile(scan, resolved.real, name);
        // readRoot() has just appended this playlist, so it is the last one. The reference is good
        // only during the call, since a later playlist may move the vector's storage.
        if (kind == DCPDocumentKind::compositionPlaylist && onComposition)
            onComposition(scan.compositions.back());
    }
    // Has to follow the loop: only then are all the top-level asset maps merged and the top-level
    // packing lists noted, so that a declared one among them is not added again.
    readDeclaredPackingLists(scan, package);
    return scan;
}

std::string packagePathKey(std::string_view path)
{
    if (const auto inside = pathInsidePackage(path))
        return inside->string();
    return std::string(path);
}

} // namespace corvella
