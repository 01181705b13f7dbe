#pragma once

// Small packages written into temporary folders for the engine's tests.

#include "AssetStatus.h"
#include "ValidationReport.h"

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace fixtures {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder
{
public:
    TempFolder()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "corvella-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::system_error(errno, std::generic_category(), "mkdtemp");
        m_path = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        // Restore permissions a test took away, so the folder can be removed.
        for (auto it = std::filesystem::recursive_directory_iterator(m_path, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    const std::filesystem::path &path() const { return m_path; }
    std::filesystem::path operator/(const std::string &name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

inline void writeFile(const std::filesystem::path &file, const std::string &bytes)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

// The base64 SHA-1 of the bytes, computed in one go (independently of the engine's loop).
inline std::string sha1Base64Of(const std::string &bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha1(), nullptr);
    unsigned char text[64];
    const int textLength = EVP_EncodeBlock(text, digest, static_cast<int>(length));
    return std::string(reinterpret_cast<const char *>(text), static_cast<std::size_t>(textLength));
}

// One asset as a fixture writes it into the asset map and the packing list. Absent optionals
// leave the element out.
struct Asset
{
    std::string id;
    std::optional<std::string> path = {};       // asset map entry
    std::optional<std::string> annotation = {}; // packing list AnnotationText
    std::optional<std::string> hash = {};
    std::optional<std::string> size = {};
};

// With a prefix ("am"), every element is written with it, bound to the namespace.
inline std::string assetMapXml(const std::vector<Asset> &assets,
                               const std::vector<std::string> &packingLists = {},
                               const std::string &prefix = "")
{
    const std::string p = prefix.empty() ? "" : prefix + ":";
    const std::string xmlns = prefix.empty() ? "xmlns" : "xmlns:" + prefix;
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + p + "AssetMap " + xmlns +
                      "=\"http://www.smpte-ra.org/schemas/429-9/2007/AM\">\n  <" + p +
                      "AssetList>\n";
    const auto entry = [&](const std::string &id, const std::string &path, bool packingList) {
        xml += "    <" + p + "Asset><" + p + "Id>urn:uuid:" + id + "</" + p + "Id>";
        if (packingList)
            xml += "<" + p + "PackingList>true</" + p + "PackingList>";
        xml += "<" + p + "ChunkList><" + p + "Chunk><" + p + "Path>" + path + "</" + p + "Path></" +
               p + "Chunk></" + p + "ChunkList></" + p + "Asset>\n";
    };
    for (std::size_t i = 0; i < packingLists.size(); ++i)
        entry(std::to_string(i) + "-0000-4000-8000-0000000000ff", packingLists[i], true);
    for (const auto &a : assets)
        if (a.path)
            entry(a.id, *a.path, false);
    return xml + "  </" + p + "AssetList>\n</" + p + "AssetMap>\n";
}

// With a prefix ("pkl"), every element is written with it, bound to the namespace.
inline std::string packingListXml(const std::vector<Asset> &assets, const std::string &prefix = "")
{
    const std::string p = prefix.empty() ? "" : prefix + ":";
    const std::string xmlns = prefix.empty() ? "xmlns" : "xmlns:" + prefix;
    const auto element = [&](const std::string &name, const std::string &text) {
        return "<" + p + name + ">" + text + "</" + p + name + ">";
    };
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + p + "PackingList " + xmlns +
                      "=\"http://www.smpte-ra.org/schemas/429-8/2007/PKL\">\n  " +
                      element("Id", "urn:uuid:00000000-0000-4000-8000-000000000001") + "\n  <" + p +
                      "AssetList>\n";
    for (const auto &a : assets) {
        xml += "    <" + p + "Asset>" + element("Id", "urn:uuid:" + a.id);
        if (a.annotation)
            xml += element("AnnotationText", *a.annotation);
        if (a.hash)
            xml += element("Hash", *a.hash);
        if (a.size)
            xml += element("Size", *a.size);
        xml += "</" + p + "Asset>\n";
    }
    return xml + "  </" + p + "AssetList>\n</" + p + "PackingList>\n";
}

// A one-reel playlist at 24 frames per second.
inline std::string compositionXml(const std::string &title, int frames)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<CompositionPlaylist xmlns=\"http://www.smpte-ra.org/schemas/429-7/2006/CPL\">"
           "<ContentTitleText>" +
           title +
           "</ContentTitleText><ContentKind>feature</ContentKind><ReelList><Reel><AssetList>"
           "<MainPicture><EditRate>24 1</EditRate><Duration>" +
           std::to_string(frames) +
           "</Duration><FrameRate>24 1</FrameRate><ScreenAspectRatio>1998 1080</ScreenAspectRatio>"
           "</MainPicture></AssetList></Reel></ReelList></CompositionPlaylist>\n";
}

// A package of asset files with a correct asset map and packing list: each file's asset map path
// is its name, its annotation its name, its size and hash the true ones.
class Package
{
public:
    explicit Package(const std::filesystem::path &folder) : m_folder(folder) {}

    // Writes the asset file and declares it correctly; returns the declaration to adjust.
    Asset &addFile(const std::string &name, const std::string &bytes)
    {
        writeFile(m_folder / name, bytes);
        char id[37];
        std::snprintf(id, sizeof id, "%08zx-0000-4000-8000-000000000000", m_assets.size() + 0xa0);
        m_assets.push_back({id, name, name, sha1Base64Of(bytes), std::to_string(bytes.size())});
        return m_assets.back();
    }
    Asset &addDeclared(Asset asset)
    {
        m_assets.push_back(std::move(asset));
        return m_assets.back();
    }
    // Writes ASSETMAP.xml and PKL.xml for the declarations made so far.
    void writeDocuments() const
    {
        writeFile(m_folder / "ASSETMAP.xml", assetMapXml(m_assets));
        writeFile(m_folder / "PKL.xml", packingListXml(m_assets));
    }
    // Writes the packing list at `pklPath` and an ASSETMAP.xml that declares it there, as
    // packages are made.
    void writeDeclaredDocuments(const std::string &pklPath = "PKL.xml",
                                const std::string &prefix = "") const
    {
        writeFile(m_folder / "ASSETMAP.xml", assetMapXml(m_assets, {pklPath}, prefix));
        writeFile(m_folder / pklPath, packingListXml(m_assets, prefix));
    }
    std::vector<Asset> &assets() { return m_assets; }

private:
    std::filesystem::path m_folder;
    std::vector<Asset> m_assets;
};

// Each record of a report as "label: status detail", in order.
inline std::vector<std::string> statusesOf(const corvella::ValidationReport &report)
{
    std::vector<std::string> lines;
    for (const auto &a : report.assets)
        lines.push_back(a.label + ": " + std::string(corvella::assetStatusWord(a.status)) + " " +
                        a.detail);
    return lines;
}

} // namespace fixtures
