// Times generateMHL against MD5 alone over the same files and prints one JSON object.
// Usage: mhl_bench [--size BYTES] [FOLDER]
// The list is written into a temporary copy of FOLDER, never into FOLDER itself. Without FOLDER a
// synthetic package (BYTES of random data over a few assets, 2 GB by default) is made in a
// temporary folder. Both are removed afterwards. Every file is read once before timing, so the
// figures are for page-cached data.

#include "MediaHashList.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t chunkSize = 8 * 1024 * 1024;
constexpr std::size_t smallBufferSize = 1024 * 1024; // for work outside the timed runs

class TemporaryFolder
{
public:
    TemporaryFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "mhl_bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a temporary folder");
        m_path = pattern;
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    TemporaryFolder(const TemporaryFolder &) = delete;
    TemporaryFolder &operator=(const TemporaryFolder &) = delete;
    const fs::path &path() const { return m_path; }

private:
    fs::path m_path;
};

// splitmix64: random enough that no digest or file system takes a short cut.
struct Random
{
    std::uint64_t state;
    std::uint64_t next()
    {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
};

void writeRandomFile(const fs::path &file, std::uint64_t size, Random &random)
{
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    std::vector<std::uint64_t> block(smallBufferSize / sizeof(std::uint64_t));
    while (size > 0) {
        for (auto &word : block)
            word = random.next();
        const std::uint64_t count = std::min<std::uint64_t>(size, smallBufferSize);
        out.write(reinterpret_cast<const char *>(block.data()),
                  static_cast<std::streamsize>(count));
        size -= count;
    }
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

// A picture, a sound and a subtitle asset and a playlist, in the proportions of a feature.
void makeSyntheticPackage(const fs::path &folder, std::uint64_t bytes)
{
    Random random{42};
    const std::uint64_t sound = bytes / 5;
    const std::uint64_t subtitle = std::min<std::uint64_t>(bytes / 100, 5'000'000);
    const std::uint64_t playlist = std::min<std::uint64_t>(bytes / 1000, 20'000);
    writeRandomFile(folder / "picture_j2c.mxf", bytes - sound - subtitle - playlist, random);
    writeRandomFile(folder / "sound_pcm.mxf", sound, random);
    writeRandomFile(folder / "subtitles" / "subtitle.xml", subtitle, random);
    writeRandomFile(folder / "CPL_film.xml", playlist, random);
}

std::vector<fs::path> regularFiles(const fs::path &folder)
{
    std::vector<fs::path> files;
    for (const auto &entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && !entry.is_symlink())
            files.push_back(entry.path());
    return files;
}

int openForReading(const fs::path &file)
{
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        throw std::runtime_error("cannot open " + file.string());
    ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
    return descriptor;
}

std::uint64_t readAll(const std::vector<fs::path> &files)
{
    std::vector<char> buffer(smallBufferSize);
    std::uint64_t total = 0;
    for (const fs::path &file : files) {
        const int descriptor = openForReading(file);
        for (ssize_t count; (count = ::read(descriptor, buffer.data(), buffer.size())) > 0;)
            total += static_cast<std::uint64_t>(count);
        ::close(descriptor);
    }
    return total;
}

// The baseline: the same read loop with MD5 alone, into a buffer on huge pages like the digest
// loop's, so that the buffer makes no difference between the two.
double md5Seconds(const std::vector<fs::path> &files)
{
    constexpr std::size_t hugePage = 2 * 1024 * 1024;
    const std::unique_ptr<unsigned char, decltype(&std::free)> buffer(
        static_cast<unsigned char *>(std::aligned_alloc(hugePage, chunkSize)), &std::free);
    if (!buffer)
        throw std::bad_alloc();
    ::madvise(buffer.get(), chunkSize, MADV_HUGEPAGE);
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    const auto start = std::chrono::steady_clock::now();
    for (const fs::path &file : files) {
        EVP_DigestInit_ex(context, EVP_md5(), nullptr);
        const int descriptor = openForReading(file);
        for (ssize_t count; (count = ::read(descriptor, buffer.get(), chunkSize)) > 0;)
            EVP_DigestUpdate(context, buffer.get(), static_cast<std::size_t>(count));
        ::close(descriptor);
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(context, digest, &length);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EVP_MD_CTX_free(context);
    return seconds;
}

long peakResidentBytes()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss * 1024L;
}

} // namespace

int main(int argc, char **argv)
{
    std::uint64_t size = 2'000'000'000;
    std::optional<fs::path> source;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--size" && i + 1 < argc) {
            size = std::stoull(argv[++i]);
        } else if (!argument.empty() && argument[0] != '-' && !source) {
            source = argument;
        } else {
            std::cerr << "usage: mhl_bench [--size BYTES] [FOLDER]\n";
            return 2;
        }
    }

    try {
        TemporaryFolder temporary;
        const fs::path folder = temporary.path() / "package";
        if (source) {
            if (!fs::is_directory(*source))
                throw std::runtime_error("not a folder: " + source->string());
            fs::copy(*source, folder,
                     fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        } else {
            makeSyntheticPackage(folder, size);
        }
        const std::vector<fs::path> files = regularFiles(folder);
        readAll(files); // into the page cache

        const long residentBefore = peakResidentBytes();
        const auto start = std::chrono::steady_clock::now();
        const corvella::GeneratedMHL list = corvella::generateMHL(folder, "source.mhl");
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const long residentGrowth = peakResidentBytes() - residentBefore;

        std::int64_t bytes = 0;
        for (const corvella::MHLEntry &entry : list.entries)
            bytes += entry.sizeBytes;
        const double md5 = md5Seconds(files);

        const auto rate = [&](double s) {
            return s > 0 ? static_cast<double>(bytes) / s / 1e6 : 0.0;
        };
        const nlohmann::json result = {
            {"files", list.entries.size()}, {"bytes", bytes},
            {"seconds", seconds},           {"mhlMBps", rate(seconds)},
            {"md5MBps", rate(md5)},         {"peakMemoryGrowthBytes", residentGrowth},
        };
        std::cout << result.dump(2) << "\n";
    } catch (const std::exception &error) {
        std::cerr << "mhl_bench: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
