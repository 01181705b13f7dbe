// Times the delivery's directory copy against `cp -r` of the same package and prints one JSON
// object: {"bytes", "files", "copyMBps", "cpMBps", "cold"}, and "coldReadMBps" with --cold.
// Usage: copy_bench [--cold] [--size BYTES] [--files N] [DEST]
// A synthetic package (BYTES of random data over N assets, 2 GB over 4 by default) is made in a
// temporary folder and read once, so the source comes from the page cache; with --cold its cached
// pages are dropped before each copy instead, and the rate of a plain read of its files done the
// same way is printed too. Each copy goes into a new folder inside DEST (default: a temporary
// folder) and is timed until the destination's file system has been synced, so the figure is what
// reached the drive; each way runs twice and the faster run counts. Everything made is removed
// afterwards.

#include "BenchArguments.h"
#include "ColdCache.h"
#include "DirectoryCopy.h"
#include "Ext2Manager.h"
#include "SyntheticPackage.h"
#include "TemporaryFolder.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> regularFiles(const fs::path &folder)
{
    std::vector<fs::path> files;
    for (const auto &entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    return files;
}

std::uint64_t totalSize(const std::vector<fs::path> &files)
{
    std::uint64_t total = 0;
    for (const fs::path &file : files)
        total += fs::file_size(file);
    return total;
}

void syncFileSystemOf(const fs::path &folder)
{
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        throw std::runtime_error("cannot open " + folder.string());
    ::syncfs(descriptor);
    ::close(descriptor);
}

// Seconds from the start of `copy` until the destination's file system holds the result.
double timed(const fs::path &destination, const std::function<void()> &copy)
{
    syncFileSystemOf(destination);
    const auto start = std::chrono::steady_clock::now();
    copy();
    syncFileSystemOf(destination);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void removeAndSync(const fs::path &path, const fs::path &destination)
{
    fs::remove_all(path);
    syncFileSystemOf(destination);
}

int usage()
{
    std::cerr << "usage: copy_bench [--cold] [--size BYTES] [--files N] [DEST]\n";
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    const std::optional<bench::BenchArguments> arguments =
        bench::parseBenchArguments(argc, argv, {"--cold", "--files"});
    if (!arguments)
        return usage();
    const std::uint64_t size = arguments->size;
    const bool cold = arguments->has("--cold");
    std::optional<fs::path> destination = arguments->folder;

    try {
        bench::TemporaryFolder sourceFolder("copy_bench-source");
        std::optional<bench::TemporaryFolder> defaultDestination;
        if (!destination) {
            defaultDestination.emplace("copy_bench-destination");
            destination = defaultDestination->path();
        }
        if (!fs::is_directory(*destination))
            throw std::runtime_error("not a folder: " + destination->string());
        std::string pattern = (*destination / "copy_bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a folder in " + destination->string());
        const fs::path work = pattern;

        const fs::path package = sourceFolder.path() / "BENCH_FTR_F_EN-XX_51_2K_20240601_SMPTE_OV";
        bench::SyntheticPackage synthetic{.totalBytes = size};
        if (arguments->files > 0)
            synthetic.assetCount = arguments->files;
        synthetic.write(package);
        const std::vector<fs::path> files = regularFiles(package);
        const std::uint64_t bytes = totalSize(files);
        // Before each copy: the source from the disk, or all of it from the page cache.
        const auto prepareSource = [&] {
            if (cold)
                bench::dropCachedPages(files);
            else
                bench::sequentialReadMBps(files, false);
        };

        double copySeconds = 0, cpSeconds = 0;
        for (int round = 0; round < 2; ++round) {
            const fs::path ours = work / "copy";
            fs::create_directory(ours);
            prepareSource();
            const double a = timed(work, [&] { DirectoryCopy::copyDirectory(package, ours); });
            removeAndSync(ours, work);

            const fs::path theirs = work / "cp";
            prepareSource();
            const double b = timed(work, [&] {
                const ProcessResult copied =
                    Ext2Manager::runProcess({"cp", "-r", package.string(), theirs.string()});
                if (copied.status != 0)
                    throw std::runtime_error("cp failed: " + copied.output);
            });
            removeAndSync(theirs, work);
            copySeconds = round == 0 ? a : std::min(copySeconds, a);
            cpSeconds = round == 0 ? b : std::min(cpSeconds, b);
        }
        fs::remove_all(work);

        const auto rate = [bytes](double seconds) {
            return seconds > 0 ? static_cast<double>(bytes) / seconds / 1e6 : 0.0;
        };
        nlohmann::ordered_json result = {{"bytes", bytes},
                                         {"files", files.size()},
                                         {"copyMBps", rate(copySeconds)},
                                         {"cpMBps", rate(cpSeconds)},
                                         {"cold", cold}};
        if (cold)
            result["coldReadMBps"] = bench::sequentialReadMBps(files, true);
        std::cout << result.dump(2) << "\n";
    } catch (const std::exception &error) {
        std::cerr << "copy_bench: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
