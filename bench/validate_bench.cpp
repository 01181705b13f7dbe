// Times a validation run against a plain OpenSSL SHA-1 over the same files and prints one JSON
// object. Usage: validate_bench [--quick] [--size BYTES] [FOLDER]
// Without FOLDER a synthetic package (BYTES of random data over four assets, 2 GB by default, with
// a correct asset map, packing list and playlist) is made in a temporary folder and removed after.

#include "AssetStatus.h"
#include "DCPScan.h"
#include "FileNameOrder.h"
#include "PackagePath.h"
#include "ValidationEngine.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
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
using namespace corvella;

namespace {

constexpr std::size_t bufferSize = 8 * 1024 * 1024;

struct DigestContext
{
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    DigestContext() { EVP_DigestInit_ex(context, EVP_sha1(), nullptr); }
    ~DigestContext() { EVP_MD_CTX_free(context); }
    void update(const void *data, std::size_t size) { EVP_DigestUpdate(context, data, size); }
    std::string base64()
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(context, digest, &length);
        unsigned char text[64];
        const int textLength = EVP_EncodeBlock(text, digest, static_cast<int>(length));
        return std::string(reinterpret_cast<char *>(text), static_cast<std::size_t>(textLength));
    }
};

// xoshiro256**: fast enough that making the package is not the slow part.
struct Random
{
    std::uint64_t s[4];
    explicit Random(std::uint64_t seed)
    {
        for (auto &word : s) {
            seed += 0x9e3779b97f4a7c15ULL;
            std::uint64_t z = seed;
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
            word = z ^ (z >> 31);
        }
    }
    static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    std::uint64_t next()
    {
        const std::uint64_t result = rotl(s[1] * 5, 7) * 9;
        const std::uint64_t t = s[1] << 17;
        s[2] ^= s[0];
        s[3] ^= s[1];
        s[1] ^= s[2];
        s[0] ^= s[3];
        s[2] ^= t;
        s[3] = rotl(s[3], 45);
        return result;
    }
};

void writeText(const fs::path &file, const std::string &text)
{
    std::ofstream out(file, std::ios::binary);
    out << text;
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

// Writes `size` random bytes and returns their base64 SHA-1.
std::string writeRandomFile(const fs::path &file, std::uint64_t size, Random &random)
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot create " + file.string());
    std::vector<std::uint64_t> buffer(bufferSize / sizeof(std::uint64_t));
    DigestContext digest;
    std::uint64_t left = size;
    while (left > 0) {
        for (auto &word : buffer)
            word = random.next();
        const std::size_t chunk =
            static_cast<std::size_t>(std::min<std::uint64_t>(left, bufferSize));
        digest.update(buffer.data(), chunk);
        const char *data = reinterpret_cast<const char *>(buffer.data());
        for (std::size_t done = 0; done < chunk;) {
            const ssize_t n = ::write(fd, data + done, chunk - done);
            if (n <= 0) {
                ::close(fd);
                throw std::runtime_error("cannot write " + file.string());
            }
            done += static_cast<std::size_t>(n);
        }
        left -= chunk;
    }
    // Flushed now, so write-back does not run during the timed reads; the pages stay cached.
    ::fsync(fd);
    ::close(fd);
    return digest.base64();
}

fs::path makeSyntheticPackage(std::uint64_t totalBytes)
{
    std::string pattern = (fs::temp_directory_path() / "validate_bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder");
    const fs::path folder = pattern;
    constexpr int assetCount = 4;
    Random random(20240601);
    std::string map = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<AssetMap "
                      "xmlns=\"http://www.smpte-ra.org/schemas/429-9/2007/AM\"><AssetList>\n";
    std::string pkl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PackingList "
                      "xmlns=\"http://www.smpte-ra.org/schemas/429-8/2007/PKL\"><AssetList>\n";
    for (int i = 0; i < assetCount; ++i) {
        const std::uint64_t size = totalBytes / assetCount + (i == 0 ? totalBytes % assetCount : 0);
        const std::string name = "reel" + std::to_string(i + 1) + ".mxf";
        const std::string id = "00000000-0000-4000-8000-00000000000" + std::to_string(i + 1);
        const std::string hash = writeRandomFile(folder / name, size, random);
        map += "<Asset><Id>urn:uuid:" + id + "</Id><ChunkList><Chunk><Path>" + name +
               "</Path></Chunk></ChunkList></Asset>\n";
        pkl += "<Asset><Id>urn:uuid:" + id + "</Id><AnnotationText>" + name +
               "</AnnotationText><Hash>" + hash + "</Hash><Size>" + std::to_string(size) +
               "</Size></Asset>\n";
    }
    writeText(folder / "ASSETMAP.xml", map + "</AssetList></AssetMap>\n");
    writeText(folder / "PKL.xml", pkl + "</AssetList></PackingList>\n");
    writeText(folder / "CPL.xml",
              "<CompositionPlaylist><ContentTitleText>Bench</ContentTitleText><ContentKind>feature"
              "</ContentKind><ReelList><Reel><MainPicture><EditRate>24 1</EditRate><Duration>2400"
              "</Duration><FrameRate>24 1</FrameRate><ScreenAspectRatio>1998 1080"
              "</ScreenAspectRatio></MainPicture></Reel></ReelList></CompositionPlaylist>\n");
    return folder;
}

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
double plainSha1MBps(const std::vector<fs::path> &files)
{
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[bufferSize]);
    std::uint64_t bytes = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const auto &file : files) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        DigestContext digest;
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
    std::cerr << "usage: validate_bench [--quick] [--size BYTES] [FOLDER]\n";
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    bool quick = false;
    std::uint64_t size = 2'000'000'000;
    std::optional<fs::path> folder;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--quick") {
            quick = true;
        } else if (arg == "--size" && i + 1 < argc) {
            char *end = nullptr;
            size = std::strtoull(argv[++i], &end, 10);
            if (!end || *end != '\0')
                return usage();
        } else if (!arg.empty() && arg[0] == '-') {
            return usage();
        } else if (!folder) {
            folder = arg;
        } else {
            return usage();
        }
    }

    const bool synthetic = !folder;
    try {
        if (synthetic)
            folder = makeSyntheticPackage(size);

        const ValidationReport report = validateDCP(*folder, quick);
        const double opensslMBps = plainSha1MBps(assetFiles(*folder));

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
        // Invalid UTF-8 in a label or title is shown with replacement characters, not refused.
        std::cout << out.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                  << std::endl;
    } catch (const std::exception &error) {
        std::cerr << "validate_bench: " << error.what() << "\n";
        if (synthetic && folder) {
            std::error_code ignored;
            fs::remove_all(*folder, ignored);
        }
        return 1;
    }
    if (synthetic) {
        std::error_code ignored;
        fs::remove_all(*folder, ignored);
    }
    return 0;
}
