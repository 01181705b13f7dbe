/*
 * Builds a package folder of random asset files with an asset map, a packing list and a playlist
 * around them. One loop writes each asset and adds its entries to the two lists, which are held as
 * text and saved once all assets exist. The playlist is fixed text apart from the content kind.
 */
#include "SyntheticPackage.h"

#include "RandomFile.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace bench {

namespace {

void writeText(const fs::path &file, const std::string &text)
{
    std::ofstream out(file, std::ios::binary);
    out << text;
    // Closing flushes the buffered text, so a failure that shows only then is still caught by the
    // test below.
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

} // namespace

void SyntheticPackage::write(const fs::path &folder) const
{
    // This also keeps the divisions by the count below from dividing by zero.
    if (assetCount < 1)
        throw std::runtime_error("a package needs at least one asset");
    fs::create_directories(folder);
    // One generator runs through all the assets, so their contents differ, while the same seed and
    // sizes give the same bytes again.
    Random random{seed};
    const auto count = static_cast<std::uint64_t>(assetCount);
    std::string map = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<AssetMap "
                      "xmlns=\"http://www.smpte-ra.org/schemas/429-9/2007/AM\"><AssetList>\n";
    std::string pkl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PackingList "
                      "xmlns=\"http://www.smpte-ra.org/schemas/429-8/2007/PKL\"><AssetList>\n";
    for (int i = 0; i < assetCount; ++i) {
        // The first asset takes the remainder, so the sizes add up to the total: 10 bytes over 3
        // assets give 4, 3 and 3.
        const std::uint64_t size = totalBytes / count + (i == 0 ? totalBytes % count : 0);
        char id[40];
        std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", i + 1);
        const std::string name = "reel" + std::to_string(i + 1) + assetSuffix;
        // The packing list entry needs this hash, so the asset is written before its entry is
        // made.
        const std::string hash = writeRandomFile(folder / name, size, random);
        map += std::string("<Asset><Id>urn:uuid:") + id + "</Id><ChunkList><Chunk><Path>" + name +
               "</Path></Chunk></ChunkList></Asset>\n";
        pkl += std::string("<Asset><Id>urn:uuid:") + id + "</Id><AnnotationText>" + name +
               "</AnnotationText><Hash>" + hash + "</Hash><Size>" + std::to_string(size) +
               "</Size></Asset>\n";
    }
    writeText(folder / "ASSETMAP.xml", map + "</AssetList></AssetMap>\n");
    writeText(folder / "PKL.xml", pkl + "</AssetList></PackingList>\n");
    // An empty kind leaves the element out altogether instead of writing an empty one.
    const std::string kind =
        contentKind.empty() ? "" : "<ContentKind>" + contentKind + "</ContentKind>";
    writeText(folder / "CPL.xml",
              "<CompositionPlaylist><ContentTitleText>Bench</ContentTitleText>" + kind +
                  "<ReelList><Reel><MainPicture><EditRate>24 1</EditRate><Duration>2400"
                  "</Duration><FrameRate>24 1</FrameRate><ScreenAspectRatio>1998 1080"
                  "</ScreenAspectRatio></MainPicture></Reel></ReelList></CompositionPlaylist>\n");
}

} // namespace bench
