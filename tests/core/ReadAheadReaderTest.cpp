#include "ReadAheadReader.h"

#include "DcpFixtures.h"
#include "FileDigest.h"
#include "MediaHashList.h"
#include "ValidationEngine.h"
#include "ValidationError.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace corvella;
using fixtures::Package;
using fixtures::TempFolder;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

const std::string ioError = "Input/output error";

// A file in memory behind the reader's interface. Read number `failAt` (from 0) throws as a disk
// error would; `shortRead` caps what one read returns.
struct FakeFile
{
    using ShortRead = std::optional<std::pair<int, std::size_t>>; // read number, bytes returned

    explicit FakeFile(std::string content, std::optional<int> failingRead = {},
                      ShortRead cappedRead = {})
        : bytes(std::move(content)), failAt(failingRead), shortRead(cappedRead)
    {}

    std::string bytes;
    std::optional<int> failAt;
    ShortRead shortRead;
    std::size_t offset = 0;
    std::atomic<int> reads{0};
    std::vector<std::size_t> asked; // the size asked for by each read

    ReadAheadReader::Read read()
    {
        return [this](unsigned char *buffer, std::size_t size) {
            const int number = reads++;
            asked.push_back(size);
            if (failAt && number == *failAt)
                throw FileReadError(ioError);
            std::size_t count = std::min(size, bytes.size() - offset);
            if (shortRead && number == shortRead->first)
                count = std::min(count, shortRead->second);
            std::memcpy(buffer, bytes.data() + offset, count);
            offset += count;
            return count;
        };
    }
};

// What a caller sees, chunk by chunk: each chunk's text, then "end" or the error's text.
std::vector<std::string> plainLoopEvents(FakeFile &file, std::size_t chunkSize)
{
    std::vector<std::string> events;
    std::vector<unsigned char> buffer(chunkSize);
    const ReadAheadReader::Read read = file.read();
    try {
        for (std::size_t count; (count = read(buffer.data(), chunkSize)) > 0;)
            events.emplace_back(reinterpret_cast<const char *>(buffer.data()), count);
        events.emplace_back("end");
    } catch (const FileReadError &error) {
        events.push_back(std::string("error ") + error.what());
    }
    return events;
}

std::vector<std::string> readAheadEvents(FakeFile &file, std::size_t chunkSize)
{
    std::vector<std::string> events;
    ReadAheadReader::Buffers buffers(chunkSize);
    ReadAheadReader reader(buffers, file.read());
    try {
        for (std::span<const unsigned char> chunk; !(chunk = reader.next()).empty();) {
            events.emplace_back(reinterpret_cast<const char *>(chunk.data()), chunk.size());
            std::this_thread::sleep_for(std::chrono::milliseconds(1)); // let the thread run ahead
        }
        events.emplace_back("end");
        EXPECT_TRUE(reader.next().empty()) << "the end stays the end";
    } catch (const FileReadError &error) {
        events.push_back(std::string("error ") + error.what());
    }
    return events;
}

int threadCount()
{
    return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                          std::filesystem::directory_iterator()));
}

// The process's thread count once it settles at `expected`, or after a second. A joined thread
// may stay listed for a moment while the kernel reaps it.
int threadCountSettlingAt(int expected)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    int count = threadCount();
    while (count != expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        count = threadCount();
    }
    return count;
}

std::string patterned(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 4093) & 0xFF);
    return bytes;
}

} // namespace

TEST(ReadAheadReader, GivesWhatAPlainLoopOfReadsGives)
{
    const struct
    {
        const char *name;
        std::string bytes;
        std::optional<int> failAt;
        FakeFile::ShortRead shortRead;
        std::vector<std::string> events;
    } cases[] = {
        {"empty", "", {}, {}, {"end"}},
        {"shorter than a chunk", "abc", {}, {}, {"abc", "end"}},
        {"one chunk", "abcd", {}, {}, {"abcd", "end"}},
        {"chunks and a rest", "abcdefghij", {}, {}, {"abcd", "efgh", "ij", "end"}},
        {"short read mid-file", "abcdefghij", {}, {{1, 2}}, {"abcd", "ef", "ghij", "end"}},
        {"short first read", "abcdefghij", {}, {{0, 3}}, {"abc", "defg", "hij", "end"}},
        {"first read fails", "abcdefghij", 0, {}, {"error " + ioError}},
        {"second read fails", "abcdefghij", 1, {}, {"abcd", "error " + ioError}},
        {"third read fails", "abcdefghij", 2, {}, {"abcd", "efgh", "error " + ioError}},
        {"the read at the end fails", "abcdefgh", 2, {}, {"abcd", "efgh", "error " + ioError}},
    };
    for (const auto &c : cases) {
        FakeFile plain{c.bytes, c.failAt, c.shortRead};
        FakeFile ahead{c.bytes, c.failAt, c.shortRead};
        EXPECT_EQ(plainLoopEvents(plain, 4), c.events) << c.name;
        EXPECT_EQ(readAheadEvents(ahead, 4), c.events) << c.name;
        // The same reads, each of one chunk, and none after the end or the error.
        EXPECT_EQ(ahead.asked, plain.asked) << c.name;
        EXPECT_THAT(ahead.asked, ::testing::Each(4u)) << c.name;
    }
}

// A read that fails half-way through a file ends the digest loops as it always has: the progress of
// every chunk before it, then the same error, before anything of the failed chunk is reported.
TEST(ReadAheadReader, AReadErrorReachesTheDigestLoopsAtItsOwnChunk)
{
    const std::string bytes = patterned(3 * hashChunkSize + 5);
    const auto chunk = static_cast<std::int64_t>(hashChunkSize);
    const std::filesystem::path file = "/Volumes/DCP/reel1.mxf";
    const std::vector<std::int64_t> allProgress = {chunk, 2 * chunk, 3 * chunk, 3 * chunk + 5};

    for (int failAt = 0; failAt <= 4; ++failAt) {
        FakeFile forSha1{bytes, failAt};
        std::vector<std::int64_t> progress;
        try {
            sha1Base64(forSha1.read(), [&](std::int64_t done) { progress.push_back(done); });
            ADD_FAILURE() << "no error at read " << failAt;
        } catch (const FileReadError &error) {
            EXPECT_EQ(error.what(), ioError);
        }
        EXPECT_THAT(progress, ElementsAreArray(allProgress.begin(), allProgress.begin() + failAt))
            << failAt;
        EXPECT_EQ(forSha1.reads, failAt + 1) << "no read after the failed one";

        FakeFile forMhl{bytes, failAt};
        try {
            mhlDigests(forMhl.read(), file);
            ADD_FAILURE() << "no error at read " << failAt;
        } catch (const MHLError &error) {
            EXPECT_EQ(error.kind(), MHLError::Kind::read);
            EXPECT_EQ(error.path(), file);
            EXPECT_EQ(error.what(), "Cannot read /Volumes/DCP/reel1.mxf: " + ioError);
        }
        EXPECT_EQ(forMhl.reads, failAt + 1);
    }

    // Without a fault, the same digests as in one go.
    FakeFile whole{bytes};
    std::vector<std::int64_t> progress;
    EXPECT_EQ(sha1Base64(whole.read(), [&](std::int64_t done) { progress.push_back(done); }),
              fixtures::sha1Base64Of(bytes));
    EXPECT_EQ(progress, allProgress);
}

TEST(ReadAheadReader, CancelStopsAtTheNextChunkAndLeavesNoThread)
{
    const int threadsBefore = threadCount();
    FakeFile file{patterned(6 * hashChunkSize)};
    CancelToken cancel;
    std::vector<std::int64_t> progress;
    EXPECT_THROW(sha1Base64(
                     file.read(),
                     [&](std::int64_t done) {
                         progress.push_back(done);
                         if (progress.size() == 2)
                             cancel.cancel();
                     },
                     &cancel),
                 ValidationError);
    const auto chunk = static_cast<std::int64_t>(hashChunkSize);
    EXPECT_THAT(progress, ElementsAre(chunk, 2 * chunk));
    EXPECT_LE(file.reads, 3) << "read at most one chunk ahead";
    EXPECT_EQ(threadCountSettlingAt(threadsBefore), threadsBefore);

    // The same through the engine, on a real file: the cancelled asset is left as it is, and no
    // thread goes on reading the file once the run has returned.
    TempFolder temp;
    Package package(temp.path());
    package.addFile("reel.mxf", patterned(4 * hashChunkSize));
    package.writeDocuments();
    CancelToken engineCancel;
    ValidationReporter reporter;
    std::vector<std::int64_t> engineProgress;
    reporter.onProgress = [&](const std::string &, std::int64_t done, std::int64_t) {
        engineProgress.push_back(done);
        if (done > 0)
            engineCancel.cancel();
    };
    const ValidationReport report = validateDCP(temp.path(), false, &reporter, &engineCancel);
    EXPECT_TRUE(report.cancelled);
    EXPECT_THAT(engineProgress, ElementsAre(0, chunk));
    ASSERT_EQ(report.assets.size(), 1u);
    EXPECT_EQ(report.assets[0].status, AssetStatus::ok);
    EXPECT_EQ(report.assets[0].detail, "");
    EXPECT_EQ(threadCountSettlingAt(threadsBefore), threadsBefore);
}

// A file cut short while it is hashed: the chunks already read count, the rest is what the file
// holds by the time it is read, and the asset fails as a mismatch.
TEST(ReadAheadReader, AFileTruncatedWhileReadEndsTheAssetAsBefore)
{
    TempFolder temp;
    Package package(temp.path());
    const std::string bytes = patterned(4 * hashChunkSize);
    package.addFile("reel.mxf", bytes);
    package.writeDocuments();
    const auto chunk = static_cast<std::int64_t>(hashChunkSize);
    const std::int64_t cut = 2 * chunk + chunk / 2;

    ValidationReporter reporter;
    std::vector<std::int64_t> progress;
    reporter.onProgress = [&](const std::string &, std::int64_t done, std::int64_t size) {
        progress.push_back(done);
        EXPECT_EQ(size, 4 * chunk);
        // Cut beyond the chunk read ahead, so the outcome does not depend on how far it got.
        if (done == chunk)
            std::filesystem::resize_file(temp / "reel.mxf", static_cast<std::uintmax_t>(cut));
    };
    const ValidationReport report = validateDCP(temp.path(), false, &reporter);
    EXPECT_THAT(progress, ElementsAre(0, chunk, 2 * chunk, cut));
    ASSERT_EQ(report.assets.size(), 1u);
    EXPECT_EQ(report.assets[0].status, AssetStatus::hashMismatch);
    EXPECT_EQ(report.assets[0].detail, "HASH MISMATCH");
    EXPECT_EQ(report.assets[0].size, 4 * chunk); // measured before it was read
    EXPECT_EQ(report.bytesHashed, 4 * chunk);
    EXPECT_EQ(report.assetsFailed, 1);
    EXPECT_FALSE(report.valid);
}
