/*
 * Exercises the hash list code against real files: tests build a tree in a TempFolder, run
 * generateMHL over it, and check the entries, the list on disk and what else remains in the
 * folder. Expected digests come from fixed values or from a single OpenSSL call, so they do not
 * depend on the chunked reading they check. The document tests turn entries into text and parse
 * them back, and the comparison tests feed hand-made or generated entries to compareMHL. The
 * progress callback doubles as a hook: tests use it to cancel a run or change a file while
 * generateMHL is working.
 */
#include "MediaHashList.h"

#include "DcpFixtures.h"
#include "FileDigest.h"
#include "ValidationError.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <fstream>
#include <functional>
#include <pwd.h>
#include <random>
#include <regex>
#include <sstream>
#include <tuple>
#include <unistd.h>

namespace corvella {
// Readable failure messages.
void PrintTo(const MHLEntry &entry, std::ostream *out)
{
    *out << entry.relativePath << " " << entry.sizeBytes << " " << entry.md5Hex << " "
         << entry.sha1Hex;
}
// GoogleTest finds PrintTo by argument-dependent lookup, so the overloads must sit in the
// namespace of the types they print. The kind goes out as its number.
void PrintTo(const MHLCompareResult::Mismatch &mismatch, std::ostream *out)
{
    *out << static_cast<int>(mismatch.kind) << " " << mismatch.path << " " << mismatch.srcSHA1
         << "/" << mismatch.dstSHA1 << " " << mismatch.srcSize << "/" << mismatch.dstSize;
}
} // namespace corvella

namespace fs = std::filesystem;
using corvella::compareMHL;
using corvella::generateMHL;
using corvella::MHLCompareResult;
using corvella::MHLEntry;
using corvella::MHLError;
using corvella::MHLFormatError;
using fixtures::TempFolder;
using fixtures::writeFile;
using Mismatch = MHLCompareResult::Mismatch;
using testing::ElementsAre;

namespace {

// Reads in binary so that the bytes arrive unchanged. A file that cannot be opened gives an empty
// string, which still fails a comparison with "old".
std::string readText(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Splits at line feeds and drops them: "a\nb\n" gives "a" and "b", and start ends at 4, the size
// of the text. Text after the last line feed is not returned but reported as a failure, so a list
// cut off in its last line is noticed.
std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "the last line ends with a line feed";
    return lines;
}

// Hashes the bytes in one call, as a reference for digests that generateMHL builds up over several
// reads. The hex form comes from the library's own hexString, so both sides share the same letter
// case.
std::string digestHex(const EVP_MD *type, const std::string &bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, type, nullptr);
    return corvella::hexString(digest, length);
}

std::vector<std::string> pathsOf(const std::vector<MHLEntry> &entries)
{
    std::vector<std::string> paths;
    for (const MHLEntry &entry : entries)
        paths.push_back(entry.relativePath);
    return paths;
}

// Lists one level only, hidden names included, which shows whether a run left an extra file beside
// the list. The directory iterator has no defined order, so the names are sorted before they are
// compared.
std::vector<fs::path> folderEntries(const fs::path &folder)
{
    std::vector<fs::path> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

std::string repeated(const std::string &text, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

// Builds entries for the comparison tests, where digests are just strings to compare and short
// marks such as "s1" will do. The MD5 is the same unless given, so it plays no part by accident.
MHLEntry entry(std::string path, std::int64_t size, std::string sha1,
               std::string md5 = std::string(32, '0'))
{
    return {std::move(path), size, std::move(md5), std::move(sha1)};
}

} // namespace

// The names are chosen so that a wrong sort shows. Paths compare as whole strings: "a-b" comes
// before "a/b" because '-' (0x2D) is below '/' (0x2F), while a sort by path components would put
// folder "a" first.
TEST(GenerateMHL, ListsTheWholeTreeInCodePointOrderWithoutItsOwnList)
{
    TempFolder folder;
    writeFile(folder / "b.mxf", "abc");
    writeFile(folder / "A.mxf", "");
    writeFile(folder / ".hidden", "h");
    writeFile(folder / "a-b", "1");
    writeFile(folder / "a/b", "2");
    writeFile(folder / "\xC3\xA9.mxf", "3"); // é sorts after every ASCII name
    writeFile(folder / "sub/deeper/d.xml", "4");
    writeFile(folder / "sub/source.mhl", "not the list itself"); // same name, deeper: hashed
    writeFile(folder / "other.mhl", "5");
    writeFile(folder / "source.mhl", "an earlier list");
    // A folder without files gives no entry, yet it must still be there after the run.
    fs::create_directory(folder / "empty");

    std::vector<std::tuple<std::string, int, int>> progress;
    const auto result = generateMHL(folder.path(), "source.mhl",
                                    [&](const std::string &path, int index, int count) {
                                        progress.emplace_back(path, index, count);
                                    });

    EXPECT_THAT(pathsOf(result.entries),
                ElementsAre(".hidden", "A.mxf", "a-b", "a/b", "b.mxf", "other.mhl",
                            "sub/deeper/d.xml", "sub/source.mhl", "\xC3\xA9.mxf"));
    ASSERT_EQ(progress.size(), result.entries.size());
    // Progress comes once per file, in list order, with an index from 0 and the final count from
    // the first call on. The files must therefore all be listed before the first one is reported.
    for (std::size_t i = 0; i < progress.size(); ++i)
        EXPECT_EQ(progress[i], std::make_tuple(result.entries[i].relativePath, static_cast<int>(i),
                                               static_cast<int>(result.entries.size())));

    // Entry 4 is b.mxf, whose content "abc" is the usual test input for both digests. Entry 1 is
    // the empty A.mxf: a file of no bytes is still listed, with the digest of empty input.
    const MHLEntry &abc = result.entries[4];
    EXPECT_EQ(abc.sizeBytes, 3);
    EXPECT_EQ(abc.md5Hex, "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(abc.sha1Hex, "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(result.entries[1].sizeBytes, 0);
    EXPECT_EQ(result.entries[1].md5Hex, "d41d8cd98f00b204e9800998ecf8427e");

    // The earlier list was replaced by this one, and nothing else was left behind.
    EXPECT_EQ(result.location, folder / "source.mhl");
    // Parsing the written file must give back the entries returned in memory, so the list on disk
    // and the result cannot drift apart.
    EXPECT_EQ(corvella::readMHLDocument(readText(result.location)), result.entries);
    EXPECT_THAT(folderEntries(folder.path()),
                ElementsAre(".hidden", "A.mxf", "a", "a-b", "b.mxf", "empty", "other.mhl",
                            "source.mhl", "sub", "\xC3\xA9.mxf"));
}

// The delivery copy writes a link inside the package as what it points to, so the list hashes it
// the same way: every byte that reaches the drive is compared.
TEST(GenerateMHL, LinksInsideTheFolderCountAsTheirTargetsUnderTheLinksPath)
{
    TempFolder folder;
    writeFile(folder / "reel.mxf", "picture");
    writeFile(folder / "sub/deeper/d.xml", "4");
    fs::create_symlink("reel.mxf", folder / "linked.mxf");                   // relative
    fs::create_symlink(folder / "sub/deeper/d.xml", folder / "sub/abs.xml"); // absolute
    // A linked folder is walked like a real one, so d.xml appears a second time as
    // "linked-dir/d.xml". A relative target is resolved from the folder that holds the link.
    fs::create_directory_symlink("sub/deeper", folder / "linked-dir");
    fs::create_symlink("linked.mxf", folder / "chain.mxf"); // a link to a link
    // This link dangles, which would be an error under another name. It passes because the list's
    // own name is left out before links are followed.
    fs::create_symlink("elsewhere", folder / "source.mhl"); // the list's own place: replaced

    const auto result = generateMHL(folder.path(), "source.mhl");
    EXPECT_THAT(pathsOf(result.entries),
                ElementsAre("chain.mxf", "linked-dir/d.xml", "linked.mxf", "reel.mxf",
                            "sub/abs.xml", "sub/deeper/d.xml"));
    const auto &reel = result.entries[3];
    // Entries 0 and 2 are chain.mxf and linked.mxf, and both end at reel.mxf, entry 3. Below,
    // entries 1 and 4 both reach d.xml, entry 5.
    for (const std::size_t linked : {0u, 2u}) {
        EXPECT_EQ(result.entries[linked].sizeBytes, reel.sizeBytes);
        EXPECT_EQ(result.entries[linked].sha1Hex, reel.sha1Hex);
    }
    EXPECT_EQ(result.entries[1].sha1Hex, result.entries[5].sha1Hex);
    EXPECT_EQ(result.entries[4].sha1Hex, result.entries[5].sha1Hex);
    // The link itself gives way to a regular file; the list is not written through it to the
    // link's target.
    EXPECT_FALSE(fs::is_symlink(folder / "source.mhl"));
}

TEST(GenerateMHL, ALinkThatDanglesLeavesTheFolderOrLoopsFailsNamingIt)
{
    TempFolder outside;
    writeFile(outside / "secret.mxf", "not part of the package");
    struct Case
    {
        const char *name;
        std::string target;
        bool directory;
        const char *reason;
    };
    // Targets are resolved from folder/a, where the link lives. "../../" therefore climbs to the
    // parent of the temporary folder, where the outside folder is its sibling, and ".." is the
    // root that contains "a", so following it would never end.
    const std::vector<Case> cases = {
        {"dangling.mxf", "missing.mxf", false, "its target does not exist"},
        {"escaping.mxf", (outside / "secret.mxf").string(), false, "it points outside"},
        {"escaping-dir", "../../" + outside.path().filename().string(), true, "it points outside"},
        {"up", "..", true, "it leads back into a folder it is in"},
        {"self-loop", "self-loop", false, "Too many levels of symbolic links"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh folder holding one bad link, so the reported path can only be
        // that link.
        TempFolder folder;
        writeFile(folder / "a/reel.mxf", "picture");
        writeFile(folder / "source.mhl", "old");
        const fs::path link = folder / "a" / c.name;
        if (c.directory)
            fs::create_directory_symlink(c.target, link);
        else
            fs::create_symlink(c.target, link);
        try {
            generateMHL(folder.path(), "source.mhl");
            // FAIL returns from the test at once, so the remaining cases are not run after this
            // failure.
            FAIL() << "no link error";
        } catch (const MHLError &error) {
            EXPECT_EQ(error.kind(), MHLError::Kind::link);
            EXPECT_EQ(error.path(), link);
            EXPECT_THAT(error.what(), testing::StartsWith("Cannot follow link " + link.string()));
            EXPECT_THAT(error.what(), testing::HasSubstr(c.reason));
        }
        // A link error must come before the list is written, so the earlier list keeps its
        // content.
        EXPECT_EQ(readText(folder / "source.mhl"), "old");
    }
}

TEST(GenerateMHL, DigestsFilesLongerThanOneChunk)
{
    TempFolder folder;
    // Two full chunks and a short third one cover both the step from chunk to chunk and the
    // partial read at the end.
    std::string bytes(2 * corvella::hashChunkSize + 12345, '\0');
    // Varied bytes make a lost, repeated or swapped chunk change the digest, which a file of zeros
    // could hide for a swap. The fixed seed gives the same file on each run.
    std::mt19937 random(7);
    for (char &byte : bytes)
        byte = static_cast<char>(random());
    writeFile(folder / "picture.mxf", bytes);
    writeFile(folder / "small.xml", bytes.substr(0, 1000));

    const auto result = generateMHL(folder.path(), "destination.mhl");
    ASSERT_EQ(result.entries.size(), 2u);
    EXPECT_EQ(result.entries[0],
              (MHLEntry{"picture.mxf", static_cast<std::int64_t>(bytes.size()),
                        digestHex(EVP_md5(), bytes), digestHex(EVP_sha1(), bytes)}));
    EXPECT_EQ(result.entries[1].sha1Hex, digestHex(EVP_sha1(), bytes.substr(0, 1000)));

    // Hashing the file on its own must agree with the entry made during a full run, and the bytes
    // read must equal the listed size.
    const auto digests = corvella::mhlDigests(folder / "picture.mxf");
    EXPECT_EQ(digests.md5Hex, result.entries[0].md5Hex);
    EXPECT_EQ(digests.sha1Hex, result.entries[0].sha1Hex);
    EXPECT_EQ(digests.bytesRead, result.entries[0].sizeBytes);
}

TEST(GenerateMHL, EmptyFolderGivesTheHeaderOnly)
{
    TempFolder folder;
    const auto result = generateMHL(folder.path(), "source.mhl");
    EXPECT_TRUE(result.entries.empty());
    // The 12 lines are the XML declaration, the opening hashlist tag, ten lines of creatorinfo
    // with its tags counted in, less one, plus the closing hashlist tag: 2 + 9 + 1.
    EXPECT_EQ(linesOf(readText(result.location)).size(), 12u);
    // Two empty lists count as a match with zero files, not as a failure.
    EXPECT_EQ(compareMHL({}, {}).summary(), "✓ 0 files verified — source and destination match.");
}

TEST(GenerateMHL, CancelStopsBeforeAnythingIsWritten)
{
    TempFolder folder;
    writeFile(folder / "a.mxf", std::string(3 * corvella::hashChunkSize, 'a'));
    writeFile(folder / "b.mxf", "b");
    writeFile(folder / "source.mhl", "old");

    corvella::CancelToken cancelled;
    cancelled.cancel();
    // The token is set before the call, so the run must stop without reporting success; the empty
    // braces stand for no progress callback. Hashing a single file obeys the same token.
    EXPECT_THROW(generateMHL(folder.path(), "source.mhl", {}, &cancelled),
                 corvella::ValidationError);
    EXPECT_THROW(corvella::mhlDigests(folder / "a.mxf", &cancelled), corvella::ValidationError);

    // Set while the run is under way: the read that comes next stops it.
    corvella::CancelToken token;
    // Index 1 is b.mxf, so this cancels a run that has already reported a.mxf. The callback and
    // the run share the token, which must outlive the call.
    try {
        generateMHL(
            folder.path(), "source.mhl",
            [&](const std::string &, int index, int) {
                if (index == 1)
                    token.cancel();
            },
            &token);
        FAIL() << "not cancelled";
    } catch (const corvella::ValidationError &error) {
        EXPECT_EQ(error.kind(), corvella::ValidationError::Kind::cancelled);
    }
    EXPECT_EQ(readText(folder / "source.mhl"), "old");
    // No partial or temporary file may stay behind after a cancelled run.
    EXPECT_THAT(folderEntries(folder.path()), ElementsAre("a.mxf", "b.mxf", "source.mhl"));
}

TEST(GenerateMHL, FailuresReachTheCallerAndLeaveTheOldListAlone)
{
    TempFolder folder;
    writeFile(folder / "a.mxf", "a");
    writeFile(folder / "b.mxf", "b");
    writeFile(folder / "source.mhl", "old");

    // A file that vanishes after the listing cannot be opened.
    try {
        // The callback for a.mxf removes b.mxf, whose name is already in the listing. The run must
        // then fail rather than leave the file out of the list.
        generateMHL(folder.path(), "source.mhl", [&](const std::string &, int index, int) {
            if (index == 0)
                fs::remove(folder / "b.mxf");
        });
        FAIL() << "no open error";
    } catch (const MHLError &error) {
        EXPECT_EQ(error.kind(), MHLError::Kind::open);
        EXPECT_EQ(error.path(), folder / "b.mxf");
        EXPECT_THAT(error.what(), testing::HasSubstr("No such file or directory"));
    }
    EXPECT_EQ(readText(folder / "source.mhl"), "old");

    // The list's name is taken by a folder: everything is hashed, then the write fails.
    TempFolder blocked;
    writeFile(blocked / "a.mxf", "a");
    fs::create_directory(blocked / "source.mhl");
    try {
        generateMHL(blocked.path(), "source.mhl");
        FAIL() << "no write error";
    } catch (const MHLError &error) {
        EXPECT_EQ(error.kind(), MHLError::Kind::write);
        EXPECT_EQ(error.path(), blocked / "source.mhl");
    }
    // A failed write must clean up after itself and leave the folder that holds the name in place.
    EXPECT_THAT(folderEntries(blocked.path()), ElementsAre("a.mxf", "source.mhl"));
    EXPECT_TRUE(fs::is_directory(blocked / "source.mhl"));

    try {
        generateMHL(folder / "no-such-folder", "source.mhl");
        FAIL() << "no listing error";
    } catch (const MHLError &error) {
        EXPECT_EQ(error.kind(), MHLError::Kind::list);
    }
    // Called directly, mhlDigests reports a missing file and a folder with the same exception type
    // as a full run does.
    EXPECT_THROW(corvella::mhlDigests(folder / "missing.mxf"), MHLError);
    EXPECT_THROW(corvella::mhlDigests(folder.path()), MHLError);
}

// The files after the one being hashed are opened before their turn; one changed in between is
// read as it is when its turn comes, as if it had been opened only then.
TEST(GenerateMHL, AFileChangedAfterTheListingIsReadAsItIsAtItsTurn)
{
    struct Case
    {
        const char *name;
        std::function<void(const fs::path &folder)> change; // made while file 1 is reported
        std::string error; // what generateMHL throws for f5.mxf, or "" for a list
    };
    // In each case the path still has to be resolved at its turn: a handle opened earlier would go
    // on giving the old bytes even after the file was removed or renamed over.
    const std::vector<Case> cases = {
        {"replaced",
         [](const fs::path &folder) {
             // Writing under another name and renaming puts a different file at the path, instead
             // of changing the one that may already be open. The new text has 8 bytes like the
             // old, so the digest is what tells them apart.
             writeFile(folder / "new", "a new f5");
             fs::rename(folder / "new", folder / "f5.mxf");
         },
         ""},
        {"removed", [](const fs::path &folder) { fs::remove(folder / "f5.mxf"); },
         "No such file or directory"},
        {"replaced by a link",
         [](const fs::path &folder) {
             // The target lies inside the folder, so a link present at listing time would be
             // followed. One that appears later is refused, with the system's text for ELOOP,
             // which open gives for a link under O_NOFOLLOW.
             fs::remove(folder / "f5.mxf");
             fs::create_symlink("f1.mxf", folder / "f5.mxf");
         },
         "Too many levels of symbolic links"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        // The files f0.mxf to f9.mxf hold eight copies of their digit, and the digit is also the
        // index in the list. The change made at file 1 thus comes four turns before f5.mxf.
        for (char digit = '0'; digit <= '9'; ++digit)
            writeFile(folder / (std::string("f") + digit + ".mxf"), std::string(8, digit));
        const auto changeAtFileOne = [&](const std::string &, int index, int) {
            if (index == 1)
                c.change(folder.path());
        };
        if (c.error.empty()) {
            const corvella::GeneratedMHL list =
                generateMHL(folder.path(), "source.mhl", changeAtFileOne);
            ASSERT_EQ(list.entries.size(), 10u);
            EXPECT_EQ(list.entries[5].relativePath, "f5.mxf");
            EXPECT_EQ(list.entries[5].sizeBytes, 8);
            EXPECT_EQ(list.entries[5].sha1Hex, digestHex(EVP_sha1(), "a new f5"));
            continue;
        }
        try {
            generateMHL(folder.path(), "source.mhl", changeAtFileOne);
            // ADD_FAILURE records the failure without leaving the test, so the checks below and
            // the remaining cases still run.
            ADD_FAILURE() << "f5.mxf was hashed";
        } catch (const MHLError &error) {
            EXPECT_EQ(error.kind(), MHLError::Kind::open);
            EXPECT_EQ(error.path(), folder / "f5.mxf");
            EXPECT_THAT(error.what(), testing::HasSubstr(c.error));
        }
        // There was no list before the run, so a failed one must not create it.
        EXPECT_FALSE(fs::exists(folder / "source.mhl"));
    }
}

TEST(MHLDocument, LinesInOrderWithEscapedPaths)
{
    const std::vector<MHLEntry> entries = {
        {"A&B<1>.mxf", 42, std::string(32, 'a'), std::string(40, 'b')},
        {"sub/x.xml", 0, std::string(32, 'c'), std::string(40, 'd')},
    };
    const std::vector<std::string> lines = linesOf(corvella::mhlDocument(entries));
    // Twelve lines frame the list and each entry adds seven, so two entries give 26. The check is
    // an assertion because fixed indexes into lines follow.
    ASSERT_EQ(lines.size(), 12u + 7u * entries.size());

    const std::regex date(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)");
    std::smatch start;
    // The start date cannot be known in advance, so its form is checked and its value captured for
    // the hashdate lines, which must repeat it.
    ASSERT_TRUE(std::regex_match(
        lines[8], start,
        std::regex(R"(    <startdate>(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)</startdate>)")));
    EXPECT_TRUE(std::regex_match(
        lines[9], std::regex(R"(    <finishdate>)" +
                             std::string(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)") + "</finishdate>")));
    const std::string hashDate = start[1];

    const passwd *account = ::getpwuid(::geteuid());
    // The buffer starts as zeros and its last byte is held back, so the name is terminated even if
    // gethostname cuts it short.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    const std::vector<std::string> expected = {
        R"(<?xml version="1.0" encoding="UTF-8"?>)",
        R"(<hashlist version="1.1">)",
        "  <creatorinfo>",
        "    <name>Corvella Delivery</name>",
        "    <application>Corvella Delivery 1.0</application>",
        "    <username>" + std::string(account->pw_name) + "</username>",
        "    <hostname>" + std::string(host) + "</hostname>",
        "    <tool>Corvella Delivery/1.0</tool>",
        lines[8],
        lines[9],
        "  </creatorinfo>",
        "  <hash>",
        "    <file>A&amp;B&lt;1>.mxf</file>",
        "    <size>42</size>",
        "    <md5>" + std::string(32, 'a') + "</md5>",
        "    <sha1>" + std::string(40, 'b') + "</sha1>",
        "    <hashdate>" + hashDate + "</hashdate>",
        "  </hash>",
        "  <hash>",
        "    <file>sub/x.xml</file>",
        "    <size>0</size>",
        "    <md5>" + std::string(32, 'c') + "</md5>",
        "    <sha1>" + std::string(40, 'd') + "</sha1>",
        "    <hashdate>" + hashDate + "</hashdate>",
        "  </hash>",
        "</hashlist>",
    };
    EXPECT_EQ(lines, expected);
}

TEST(MHLDocument, OddFileNamesReadBackUnchanged)
{
    std::vector<MHLEntry> entries;
    // Each name holds something XML treats specially. "]]>" may not stand in plain text, a parser
    // turns a bare carriage return into a line feed, and control characters such as 0x01 are not
    // allowed in XML 1.0 at all. "&amp;" must come back as those five characters, not as "&".
    for (const std::string name :
         {"A&B<1>.mxf", "x]]>y", " ", "tab\there", "line\nfeed", "carriage\rreturn",
          "\x01\x1f control", "\xC3\xBCn\xC3\xAF/\xE6\x97\xA5\xE6\x9C\xAC.mxf", "&amp;",
          "\"quoted\" 'name'"})
        entries.push_back({name, 1, std::string(32, '1'), std::string(40, '2')});
    EXPECT_EQ(corvella::readMHLDocument(corvella::mhlDocument(entries)), entries);

    // Not UTF-8: the document stays readable, with a replacement character in the name.
    const auto read = corvella::readMHLDocument(
        corvella::mhlDocument({{"bad\xFF.mxf", 1, std::string(32, '1'), std::string(40, '2')}}));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].relativePath, "bad\xEF\xBF\xBD.mxf");
}

TEST(ReadMHLDocument, RefusesWhatIsNotAWholeList)
{
    // Wraps the inner elements in a well-formed list, so that a refusal comes from the entry and
    // not from the XML around it.
    const auto hash = [](const std::string &inner) {
        return "<hashlist version=\"1.1\"><hash>" + inner + "</hash></hashlist>";
    };
    const std::string md5 = "<md5>" + std::string(32, 'a') + "</md5>";
    const std::string sha1 = "<sha1>" + std::string(40, 'b') + "</sha1>";
    for (const std::string &document : {
             // The documents run from broken XML and a wrong root to entries with a missing, empty
             // or malformed field. The UTF-16 sample needs its length of 6 given, or the string
             // would end at its first zero byte. The twenty-digit size is well formed but exceeds
             // the 64-bit range.
             std::string(),
             std::string("not xml at all"),
             std::string("<hashlist><hash>"),
             std::string("<other/>"),
             std::string("\xFF\xFE<\0h\0", 6),
             hash("<size>1</size>" + md5 + sha1),
             hash("<file></file><size>1</size>" + md5 + sha1),
             hash("<file>a</file>" + md5 + sha1),
             hash("<file>a</file><size>-1</size>" + md5 + sha1),
             hash("<file>a</file><size>1e3</size>" + md5 + sha1),
             hash("<file>a</file><size>99999999999999999999</size>" + md5 + sha1),
             hash("<file>a</file><size>1</size><md5>abc</md5>" + sha1),
             hash("<file>a</file><size>1</size>" + md5 + "<sha1>" + std::string(40, 'g') +
                  "</sha1>"),
             hash("<file>a</file><size>1</size>" + md5),
             // Deep nesting is read without recursion.
             hash("<file>" + repeated("<a>", 200000) + "x" + repeated("</a>", 200000) +
                  "</file><size>1</size>" + md5 + sha1),
         })
        EXPECT_THROW(corvella::readMHLDocument(document), MHLFormatError) << document;

    // These are the limits of what is accepted: blanks around the size, the largest signed 64-bit
    // value, and upper-case digests, which come back in lower case so that they compare equal to
    // generated ones.
    const auto entries = corvella::readMHLDocument(
        hash("<file>a</file><size> 9223372036854775807 </size><md5>" + std::string(32, 'A') +
             "</md5><sha1>" + std::string(40, 'F') + "</sha1>"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0], (MHLEntry{"a", INT64_MAX, std::string(32, 'a'), std::string(40, 'f')}));
    // A list without entries is valid, even without a version attribute, and gives an empty result
    // instead of an exception.
    EXPECT_TRUE(corvella::readMHLDocument("<hashlist/>").empty());
}

TEST(CompareMHL, EachKindOfMismatchAndTheVerifiedCount)
{
    const std::vector<MHLEntry> source = {
        entry("same", 10, "s1"),    entry("md5-only-differs", 10, "s2", std::string(32, '1')),
        entry("gone", 5, "s3"),     entry("resized", 10, "s4"),
        entry("changed", 10, "s5"),
    };
    // The order differs from the source, so entries must be matched by path and not by position.
    const std::vector<MHLEntry> destination = {
        entry("new", 1, "n1"),      entry("changed", 10, "d5"),
        entry("resized", 11, "d4"), entry("md5-only-differs", 10, "s2", std::string(32, '2')),
        entry("same", 10, "s1"),
    };
    const MHLCompareResult result = compareMHL(source, destination);
    // The two are "same" and "md5-only-differs": size and SHA-1 decide, and a different MD5 alone
    // is no mismatch.
    EXPECT_EQ(result.verified, 2);
    // A path gives one mismatch at most, and size comes first: "resized" differs in SHA-1 too but
    // is reported by size. Mismatches follow the source order, with paths found only in the
    // destination at the end.
    EXPECT_THAT(result.mismatches,
                ElementsAre(Mismatch::missing("gone"), Mismatch::sizeDiffer("resized", 10, 11),
                            Mismatch::hashDiffer("changed", "s5", "d5"), Mismatch::extra("new")));
    EXPECT_EQ(result.summary(), "✗ 4 mismatches found (2 files OK).");
}

TEST(CompareMHL, SummaryTexts)
{
    const struct
    {
        std::size_t mismatches;
        int verified;
        const char *text;
    } cases[] = {
        {0, 12, "✓ 12 files verified — source and destination match."},
        {1, 4, "✗ 1 mismatch found (4 files OK)."},
        {2, 0, "✗ 2 mismatches found (0 files OK)."},
    };
    for (const auto &c : cases) {
        MHLCompareResult result;
        // The summary depends on the number of mismatches, so copies of one are enough. One takes
        // the singular "mismatch", and two the plural.
        result.mismatches.assign(c.mismatches, Mismatch::missing("x"));
        result.verified = c.verified;
        EXPECT_EQ(result.summary(), c.text);
    }
}

TEST(CompareMHL, RepeatedPathsCountOnce)
{
    const std::vector<MHLEntry> source = {entry("a", 1, "x"), entry("a", 1, "y"),
                                          entry("b", 1, "z")};
    const std::vector<MHLEntry> destination = {entry("a", 1, "x"), entry("a", 2, "q"),
                                               entry("c", 1, "w"), entry("c", 1, "w")};
    // The first entry for a path counts on both sides: "a" is compared as 1/x with 1/x and is
    // verified. Using the later ones would compare 1/y with 2/q and report a size mismatch. The
    // repeated "c" is likewise reported once.
    const MHLCompareResult result = compareMHL(source, destination);
    EXPECT_EQ(result.verified, 1);
    EXPECT_THAT(result.mismatches, ElementsAre(Mismatch::missing("b"), Mismatch::extra("c")));
}

TEST(CompareMHL, GeneratedListsOfACopyMatchAndAChangeIsFound)
{
    TempFolder source;
    writeFile(source / "picture.mxf", std::string(100000, 'p'));
    writeFile(source / "sub/sound.mxf", "sound");
    TempFolder copy;
    // The copy is made before either list exists, so neither folder holds the other's list as an
    // extra file.
    fs::copy(source.path(), copy.path(), fs::copy_options::recursive);

    const auto sourceList = generateMHL(source.path(), "source.mhl");
    EXPECT_EQ(compareMHL(sourceList.entries, generateMHL(copy.path(), "destination.mhl").entries)
                  .summary(),
              "✓ 2 files verified — source and destination match.");

    // The new content has the same five bytes in length, so the change can be found by digest
    // alone.
    writeFile(copy / "sub/sound.mxf", "SOUND"); // a file in a sub-folder differs
    // This second run replaces the destination.mhl of the first and leaves it out of the hashing,
    // so it does not turn up as an extra file.
    const MHLCompareResult result =
        compareMHL(sourceList.entries, generateMHL(copy.path(), "destination.mhl").entries);
    EXPECT_EQ(result.verified, 1);
    EXPECT_THAT(result.mismatches,
                ElementsAre(Mismatch::hashDiffer("sub/sound.mxf", sourceList.entries[1].sha1Hex,
                                                 digestHex(EVP_sha1(), "SOUND"))));
}
