// Times a validation run against a plain OpenSSL SHA-1 over the same files and prints one JSON
// object. Usage: validate_bench [--quick] [--cold] [--size BYTES] [FOLDER]
// Without FOLDER a synthetic package (BYTES of random data over four assets, 2 GB by default, with
// a correct asset map, packing list and playlist) is made in a temporary folder and removed after.
// With --cold the cached pages of the asset files are dropped before each timed read, and the
// rates of a plain read of the files done the same way ("coldReadMBps") and of SHA-1 over memory
// ("sha1MemoryMBps") are printed too.

#include "AssetStatus.h"
#include "BenchArguments.h"
#include "ColdCache.h"
#include "DCPScan.h"
#include "Digest.h"
#include "FileNameOrder.h"
#include "PackagePath.h"
#include "PeakMemory.h"
#include "SyntheticPackage.h"
#include "TemporaryFolder.h"
#include "ValidationEngine.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace corvella;

namespace {

constexpr std::size_t bufferSize = 8 * 1024 * 1024;

// The asset files of the package as its documents name them (inside the folder, present).
std::vector<fs::path> assetFiles(const fs::path &folder)
{
    DCPScan scan;
    std::vector<std::string> names;
    std::error_code error;
    for (const auto &entry : fs::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    sortByFileName(names);
    for (const auto &name : names)
        if (isCandidateDocument(name))
            readDCPDocumentFile(scan, folder / name, name);
    std::vector<fs::path> files;
    for (const auto &asset : scan.pklAssets) {
        std::optional<std::string> path;
        if (auto mapped = scan.assetMap.find(asset.uuid); mapped != scan.assetMap.end())
            path = mapped->second;
        else
            path = asset.annotation;
        if (!path)
            continue;
        if (const auto inside = pathInsidePackage(*path);
            inside && fs::is_regular_file(folder / *inside))
            files.push_back(folder / *inside);
    }
    return files;
}

// A plain read-and-digest loop over the files: the rate the engine is measured against.
double plainSha1MBps(const std::vector<fs::path> &files, bool cold)
{
    if (cold)
        bench::dropCachedPages(files);
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[bufferSize]);
    std::uint64_t bytes = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const auto &file : files) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        bench::Digest digest;
        for (;;) {
            const ssize_t n = ::read(fd, buffer.get(), bufferSize);
            if (n <= 0)
                break;
            digest.update(buffer.get(), static_cast<std::size_t>(n));
            bytes += static_cast<std::uint64_t>(n);
        }
        ::close(fd);
        digest.base64();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return seconds > 0 ? static_cast<double>(bytes) / seconds / 1e6 : 0;
}

template <typename T> nlohmann::ordered_json orNull(const std::optional<T> &value)
{
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

int usage()
{
    std::cerr << "usage: validate_bench [--quick] [--cold] [--size BYTES] [FOLDER]\n";
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    const std::optional<bench::BenchArguments> arguments =
        bench::parseBenchArguments(argc, argv, {"--quick", "--cold"});
    if (!arguments)
        return usage();
    const bool quick = arguments->has("--quick");
    const bool cold = arguments->has("--cold");
    const std::uint64_t size = arguments->size;
    std::optional<fs::path> folder = arguments->folder;

    try {
        std::optional<bench::TemporaryFolder> temporary;
        if (!folder) {
            temporary.emplace("validate_bench");
            bench::SyntheticPackage{.totalBytes = size, .assetCount = 4, .contentKind = "feature"}
                .write(temporary->path());
            folder = temporary->path();
        }

        const std::vector<fs::path> files = assetFiles(*folder);
        if (cold)
            bench::dropCachedPages(files);
        const bench::PeakMemory memory;
        const ValidationReport report = validateDCP(*folder, quick);
        const std::int64_t memoryGrowth = memory.growthBytes();
        const double opensslMBps = plainSha1MBps(files, cold);

        nlohmann::ordered_json out;
        out["valid"] = report.valid;
        out["cancelled"] = report.cancelled;
        out["mode"] = report.mode;
        out["compositions"] = nlohmann::ordered_json::array();
        for (const auto &c : report.compositions)
            out["compositions"].push_back({{"title", orNull(c.title)},
                                           {"contentKind", orNull(c.contentKind)},
                                           {"frameRate", orNull(c.frameRate)},
                                           {"aspectRatio", orNull(c.aspectRatio)},
                                           {"encrypted", c.encrypted},
                                           {"durationSeconds", orNull(c.durationSeconds)},
                                           {"file", c.file}});
        out["assets"] = nlohmann::ordered_json::array();
        for (const auto &a : report.assets)
            out["assets"].push_back({{"label", a.label},
                                     {"status", std::string(assetStatusWord(a.status))},
                                     {"size", orNull(a.size)},
                                     {"detail", a.detail}});
        out["assetsTotal"] = report.assetsTotal;
        out["assetsFailed"] = report.assetsFailed;
        out["bytesHashed"] = report.bytesHashed;
        out["elapsedSeconds"] = report.elapsedSeconds;
        out["hashMBps"] = report.elapsedSeconds > 0 ? static_cast<double>(report.bytesHashed) /
                                                          report.elapsedSeconds / 1e6
                                                    : 0.0;
        out["opensslSha1MBps"] = opensslMBps;
        if (cold) {
            out["coldReadMBps"] = bench::sequentialReadMBps(files, true);
            out["sha1MemoryMBps"] = bench::digestMemoryMBps(EVP_sha1());
        }
        out["cold"] = cold;
        out["peakMemoryGrowthBytes"] = memoryGrowth;
        // Invalid UTF-8 in a label or title is shown with replacement characters, not refused.
        std::cout << out.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                  << std::endl;
    } catch (const std::exception &error) {
        std::cerr << "validate_bench: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
