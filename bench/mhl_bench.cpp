// Times generateMHL against MD5 alone over the same files and prints one JSON object.
// Usage: mhl_bench [--cold] [--size BYTES] [FOLDER]
// The list is written into a temporary copy of FOLDER, never into FOLDER itself. Without FOLDER a
// synthetic package (BYTES of random data over a few assets, 2 GB by default) is made in a
// temporary folder. Both are removed afterwards. Every file is read once before timing, so the
// figures are for page-cached data; with --cold the files' cached pages are dropped before each
// timed read instead, and the rates of a plain read of the files done the same way
// ("coldReadMBps") and of MD5 and SHA-1 over memory ("md5MemoryMBps", "sha1MemoryMBps") are
// printed too.

#include "BenchArguments.h"
#include "ColdCache.h"
#include "Digest.h"
#include "FileReading.h"
#include "MediaHashList.h"
#include "PeakMemory.h"
#include "RandomFile.h"
#include "TemporaryFolder.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A picture, a sound and a subtitle asset and a playlist, in the proportions of a feature.
void makeSyntheticPackage(const fs::path &folder, std::uint64_t bytes)
{
    fs::create_directories(folder / "subtitles");
    bench::Random random{42};
    const std::uint64_t sound = bytes / 5;
    const std::uint64_t subtitle = std::min<std::uint64_t>(bytes / 100, 5'000'000);
    const std::uint64_t playlist = std::min<std::uint64_t>(bytes / 1000, 20'000);
    bench::writeRandomFile(folder / "picture_j2c.mxf", bytes - sound - subtitle - playlist, random);
    bench::writeRandomFile(folder / "sound_pcm.mxf", sound, random);
    bench::writeRandomFile(folder / "subtitles" / "subtitle.xml", subtitle, random);
    bench::writeRandomFile(folder / "CPL_film.xml", playlist, random);
}

int usage()
{
    std::cerr << "usage: mhl_bench [--cold] [--size BYTES] [FOLDER]\n";
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    const std::optional<bench::BenchArguments> arguments =
        bench::parseBenchArguments(argc, argv, {"--cold"});
    if (!arguments)
        return usage();
    const std::uint64_t size = arguments->size;
    const bool cold = arguments->has("--cold");
    const std::optional<fs::path> source = arguments->folder;

    try {
        bench::TemporaryFolder temporary("mhl_bench");
        const fs::path folder = temporary.path() / "package";
        if (source) {
            if (!fs::is_directory(*source))
                throw std::runtime_error("not a folder: " + source->string());
            fs::copy(*source, folder,
                     fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        } else {
            makeSyntheticPackage(folder, size);
        }
        const std::vector<fs::path> files = bench::regularFiles(folder);
        if (cold)
            bench::dropCachedPages(files);
        else
            bench::readAll(files); // into the page cache

        const bench::PeakMemory memory;
        const auto start = std::chrono::steady_clock::now();
        const corvella::GeneratedMHL list = corvella::generateMHL(folder, "source.mhl");
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const std::int64_t memoryGrowth = memory.growthBytes();

        std::int64_t bytes = 0;
        for (const corvella::MHLEntry &entry : list.entries)
            bytes += entry.sizeBytes;
        if (cold)
            bench::dropCachedPages(files);
        const double md5 = bench::md5Seconds(files);

        const auto rate = [&](double s) {
            return s > 0 ? static_cast<double>(bytes) / s / 1e6 : 0.0;
        };
        nlohmann::ordered_json result = {
            {"files", list.entries.size()},
            {"bytes", bytes},
            {"seconds", seconds},
            {"mhlMBps", rate(seconds)},
            {"md5MBps", rate(md5)},
            {"peakMemoryGrowthBytes", memoryGrowth},
            {"cold", cold},
        };
        if (cold) {
            result["coldReadMBps"] = bench::sequentialReadMBps(files, true);
            result["md5MemoryMBps"] = bench::digestMemoryMBps(EVP_md5());
            result["sha1MemoryMBps"] = bench::digestMemoryMBps(EVP_sha1());
        }
        std::cout << result.dump(2) << "\n";
    } catch (const std::exception &error) {
        std::cerr << "mhl_bench: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
