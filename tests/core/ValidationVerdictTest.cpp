// Small packages made to fool the engine into a wrong "valid", and sound ones that must stay valid,
// each run in full and quick mode.

#include "DcpFixtures.h"

#include "ValidationEngine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

using namespace corvella;
using fixtures::Asset;
using fixtures::Package;
using fixtures::sha1Base64Of;
using fixtures::statusesOf;
using fixtures::writeFile;
using ::testing::ElementsAreArray;

namespace fs = std::filesystem;

namespace {

// Expected word for word as the second error when the only packing list can't be read. The
// comparison is by equality, so the dash and the final stop must match the engine's text.
const std::string noPkl = "No PKL (Packing List) found — cannot verify integrity.";

// What one run must end with.
struct Expected
{
    // Not derivable from `failed`: a packing list that can't be read makes this false while no
    // asset has failed.
    bool valid;
    // Compared in order as well as content, so each list follows the order in which the report
    // gives its assets.
    std::vector<std::string> assets; // statusesOf the report
    int failed;                      // assetsFailed
};

// One row of the table. `build` runs once, and the full run and then the quick run both see the
// folder it left. A row fills the members by position, so their order here must match the rows in
// cases().
struct Case
{
    const char *name;
    // Writes the package into `dcp`; `outside` is a folder beside it.
    std::function<void(const fs::path &dcp, const fs::path &outside)> build;
    Expected full;
    Expected quick;
    // Left out, it stays empty, and the row then demands that neither run reports an error.
    std::vector<std::string> errors = {}; // the onError texts of either run
};

// The outcome of an asset that passes a quick run. It says nothing of the hash, so an asset
// declared without one gets it too.
const char *const quickOk = "skipped size ok (hash skipped)";

// Builds the same form as the literal lines: line("a.mxf", quickOk) gives "a.mxf: skipped size ok
// (hash skipped)".
std::string line(const std::string &label, const std::string &outcome)
{
    return label + ": " + outcome;
}

// a.mxf declared correctly in PKL.xml, and b.mxf, whose declaration in a second packing list at
// `second` has the wrong size so that it fails every run once read. The asset map declares both
// packing lists. `secondXml` replaces the second list's text when given.
void withSecondPackingList(const fs::path &dcp, const std::string &second,
                           const std::string &prefix = "",
                           const std::optional<std::string> &secondXml = std::nullopt)
{
    writeFile(dcp / "a.mxf", "a");
    writeFile(dcp / "b.mxf", "b");
    // Both hashes are right, so b.mxf can fail only by its size: 99 declared, 1 byte on disk.
    // Quick runs check sizes too, which makes the failure show in both modes.
    const Asset a{"00a0", "a.mxf", "a.mxf", sha1Base64Of("a"), "1"};
    const Asset b{"00b0", "b.mxf", "b.mxf", sha1Base64Of("b"), "99"};
    // `second` serves as the declared path and as the place to write, both relative to the
    // package. "../PKL_2.xml" therefore lands in the folder above `dcp`.
    writeFile(dcp / "ASSETMAP.xml", fixtures::assetMapXml({a, b}, {"PKL.xml", second}));
    writeFile(dcp / "PKL.xml", fixtures::packingListXml({a}));
    // The optional itself is tested and not its text, so an empty string would also replace the
    // list.
    writeFile(dcp / second, secondXml ? *secondXml : fixtures::packingListXml({b}, prefix));
}

// The b.mxf line can come only from the second list, so its presence proves that the list was
// read.
const Expected secondReadFull{
    false, {"a.mxf: ok verified", "b.mxf: size_mismatch expected 99 B, got 1 B"}, 1};
const Expected secondReadQuick{
    false, {line("a.mxf", quickOk), "b.mxf: size_mismatch expected 99 B, got 1 B"}, 1};
// With the second list unread, b.mxf is never named and a.mxf passes. Only the unread list makes
// the verdict false, hence 0 failed assets.
const Expected secondUnreadFull{false, {"a.mxf: ok verified"}, 0};
const Expected secondUnreadQuick{false, {line("a.mxf", quickOk)}, 0};

// The identifier Package gives its first file.
const std::string firstId = "000000a0-0000-4000-8000-000000000000";

// One sound asset, a.mxf, declared in a declared PKL.xml.
void soundPackage(const fs::path &dcp)
{
    Package package(dcp);
    package.addFile("a.mxf", "a");
    package.writeDeclaredDocuments();
}

const Expected soundFull{true, {"a.mxf: ok verified"}, 0};
const Expected soundQuick{true, {line("a.mxf", quickOk)}, 0};

// Outcomes that quick and full runs share.
const Expected notFiles{false,
                        {"folder: missing Is a directory", "pipe: missing Not a regular file",
                         "package: missing Is a directory",
                         "package again: missing Is a directory"},
                        4};
// 31649 and 31648 bytes both round to 30.9 KB, so that message must fall back to plain bytes. 1024
// and 2048 already differ as 1.0 KB and 2.0 KB and stay rounded.
const Expected sizesApart{false,
                          {"a.mxf: size_mismatch expected 31649 B, got 31648 B",
                           "b.mxf: size_mismatch expected 1.0 KB, got 2.0 KB"},
                          2};

// Takes the lines by value, so `badSizeLines` is unchanged and can serve both the full and the
// quick expectation.
std::vector<std::string> withLast(std::vector<std::string> lines, const std::string &last)
{
    lines.push_back(last);
    return lines;
}

// The builders run after this function has returned. Those that use `outsideHash` or `badSizes`
// must therefore capture by copy; a reference would dangle.
std::vector<Case> cases()
{
    // Matches the 7 bytes "outside" that the link rows put beyond the package. With hash and size
    // both right, nothing but the location can fail those assets.
    const std::string outsideHash = sha1Base64Of("outside");
    // Size texts that are no number (a fraction, an exponent, hex, past 64 bits, trailing text,
    // nothing, a digit of another script), each declared for a 3-byte file.
    const std::vector<std::string> badSizes{
        "0x3", "+99999999999999999999", "3abc", "3.0", "3e0", "", "3 3", "\xd9\xa3"};
    // The message repeats the declared text as it stands, so the empty size at index 5 gives
    // "s5.mxf: size_mismatch expected , got 3 B". Several texts start with 3, the true size, and
    // would pass if reading stopped at the first odd character.
    std::vector<std::string> badSizeLines;
    for (std::size_t i = 0; i < badSizes.size(); ++i)
        badSizeLines.push_back("s" + std::to_string(i) + ".mxf: size_mismatch expected " +
                               badSizes[i] + ", got 3 B");
    return {
        // Links out of the package.
        {"link to a file outside",
         [=](const fs::path &dcp, const fs::path &outside) {
             writeFile(outside / "movie.mxf", "outside");
             Package package(dcp);
             package.addFile("ok.mxf", "fine");
             package.addDeclared({"0001", "linked.mxf", std::nullopt, outsideHash, "7"});
             package.writeDeclaredDocuments();
             fs::create_symlink(outside / "movie.mxf", dcp / "linked.mxf");
         },
         {false,
          {"ok.mxf: ok verified", "linked.mxf: missing path outside package: linked.mxf"},
          1},
         {false,
          {line("ok.mxf", quickOk), "linked.mxf: missing path outside package: linked.mxf"},
          1}},
        {"path through a linked folder",
         [=](const fs::path &dcp, const fs::path &outside) {
             // Here the last part of the path is an ordinary file and the link is the folder above
             // it. A test of the final name alone would not notice it.
             writeFile(outside / "reels" / "movie.mxf", "outside");
             Package package(dcp);
             package.addDeclared({"0001", "reels/movie.mxf", std::nullopt, outsideHash, "7"});
             package.writeDeclaredDocuments();
             // A relative target is resolved from the folder that holds the link, so this leads
             // from `dcp` to its sibling `outside`.
             fs::create_directory_symlink("../outside/reels", dcp / "reels");
         },
         {false, {"movie.mxf: missing path outside package: reels/movie.mxf"}, 1},
         {false, {"movie.mxf: missing path outside package: reels/movie.mxf"}, 1}},
        {"annotation naming a link outside",
         [=](const fs::path &dcp, const fs::path &outside) {
             writeFile(outside / "movie.mxf", "outside");
             // The asset has no path in the asset map, only an annotation. The file is then looked
             // for by that name, which must meet the same limit as a mapped path.
             Package package(dcp);
             package.addDeclared({"0001", std::nullopt, "linked.mxf", outsideHash, "7"});
             package.writeDeclaredDocuments();
             fs::create_symlink(outside / "movie.mxf", dcp / "linked.mxf");
         },
         {false, {"linked.mxf: missing path outside package: linked.mxf"}, 1},
         {false, {"linked.mxf: missing path outside package: linked.mxf"}, 1}},
        {"links that stay inside",
         [](const fs::path &dcp, const fs::path &) {
             // Changing `path` after addFile leaves the label alone, so the report still says
             // reels/picture.mxf while the file is reached through alias.mxf.
             Package package(dcp);
             package.addFile("reels/picture.mxf", "picture").path = "alias.mxf";
             package.addFile("reels/sound.mxf", "sound").path = "view/sound.mxf";
             package.addFile("reels/text.mxf", "text").path = "absolute.mxf";
             package.writeDeclaredDocuments();
             fs::create_symlink("reels/picture.mxf", dcp / "alias.mxf");
             fs::create_directory_symlink("reels", dcp / "view");
             // The target is given by the package's own path and not relative to the link. What
             // counts is where it ends, which is inside.
             fs::create_symlink(dcp / "reels" / "text.mxf", dcp / "absolute.mxf");
         },
         {true,
          {"reels/picture.mxf: ok verified", "reels/sound.mxf: ok verified",
           "reels/text.mxf: ok verified"},
          0},
         {true,
          {line("reels/picture.mxf", quickOk), line("reels/sound.mxf", quickOk),
           line("reels/text.mxf", quickOk)},
          0}},
        {"documents linked from outside are not read",
         [=](const fs::path &dcp, const fs::path &outside) {
             soundPackage(dcp);
             // Read, they would add a failing asset and move a.mxf to a missing file.
             writeFile(outside / "extra.xml",
                       fixtures::packingListXml({{"00e0", std::nullopt, "a.mxf", "x", "1"}}));
             writeFile(outside / "assetmap", fixtures::assetMapXml({{firstId, "gone.mxf"}}));
             // No asset map declares this list, so passing over it is silent and the row expects
             // no error. The next row links a declared list, and there the same refusal must be
             // reported.
             fs::create_symlink(outside / "extra.xml", dcp / "ZZ_PKL.xml");
             fs::create_symlink("../outside/assetmap", dcp / "ZZ_ASSETMAP.xml");
         },
         soundFull, soundQuick},
        {"declared packing list linked from outside",
         [](const fs::path &dcp, const fs::path &outside) {
             soundPackage(dcp);
             // The move has to come first, since a link can't be created under a name still in
             // use. The list keeps its text and name; only its real place changes.
             fs::rename(dcp / "PKL.xml", outside / "PKL.xml");
             fs::create_symlink(outside / "PKL.xml", dcp / "PKL.xml");
         },
         {false, {}, 0},
         {false, {}, 0},
         {"Packing list not read: PKL.xml", noPkl}},

        // Packing lists that the asset map declares.
        {"declared packing list missing",
         [](const fs::path &dcp, const fs::path &) {
             withSecondPackingList(dcp, "PKL_2.xml");
             // Removed after the helper has written everything, so the asset map still declares
             // the list.
             fs::remove(dcp / "PKL_2.xml");
         },
         secondUnreadFull,
         secondUnreadQuick,
         {"Packing list not read: PKL_2.xml"}},
        {"declared packing list malformed",
         [](const fs::path &dcp, const fs::path &) {
             // The elements are never closed, so the text is not well-formed XML and no asset can
             // be taken from it.
             withSecondPackingList(dcp, "PKL_2.xml", "", "<PackingList><AssetList><Asset>");
         },
         secondUnreadFull,
         secondUnreadQuick,
         {"Packing list not read: PKL_2.xml"}},
        {"declared packing list outside the package",
         [](const fs::path &dcp, const fs::path &) { withSecondPackingList(dcp, "../PKL_2.xml"); },
         secondUnreadFull,
         secondUnreadQuick,
         {"Packing list not read: ../PKL_2.xml"}},
        {"declared packing list that is a playlist",
         [](const fs::path &dcp, const fs::path &) {
             // Well-formed XML that exists where declared, but with another root element. Being
             // readable is not enough to count as a packing list.
             withSecondPackingList(dcp, "reel2.xml", "",
                                   "<CompositionPlaylist><ReelList/></CompositionPlaylist>");
         },
         secondUnreadFull,
         secondUnreadQuick,
         {"Packing list not read: reel2.xml"}},
        {"declared packing list in a sub-folder",
         [](const fs::path &dcp, const fs::path &) {
             // b.mxf stays in the package root, so its path must be taken from there and not from
             // the folder of the list that names it.
             withSecondPackingList(dcp, "reels/PKL_2.xml");
         },
         secondReadFull, secondReadQuick},
        {"declared packing list without .xml",
         [](const fs::path &dcp, const fs::path &) { withSecondPackingList(dcp, "PKL_2"); },
         secondReadFull, secondReadQuick},
        {"declared packing list with prefixed names",
         [](const fs::path &dcp, const fs::path &) {
             // Only the second list is prefixed, so one run has to read both styles.
             withSecondPackingList(dcp, "PKL_2.xml", "pkl");
         },
         secondReadFull, secondReadQuick},
        {"declared packing list read once however it is reached",
         [](const fs::path &dcp, const fs::path &) {
             soundPackage(dcp);
             // Three more spellings of the list that ASSETMAP.xml already declares. The folder
             // `sub` does not exist, so the second needs its ".." folded as text, while the third
             // needs the link `here` followed. Counting any of them as a new list would report
             // a.mxf twice.
             writeFile(dcp / "ASSETMAP",
                       fixtures::assetMapXml({}, {"PKL.xml", "./sub/../PKL.xml", "here/PKL.xml"}));
             fs::create_directory_symlink(".", dcp / "here");
         },
         soundFull, soundQuick},

        // One identifier, two paths.
        {"identifier mapped to two paths in one asset map",
         [](const fs::path &dcp, const fs::path &) {
             Package package(dcp);
             package.addFile("a.mxf", "a");
             package.addFile("b.mxf", "b");
             package.writeDeclaredDocuments();
             // A copy, so the extra entry goes into the rewritten asset map and not into the
             // package's own list.
             auto entries = package.assets();
             // The first identifier now has a.mxf and b.mxf. b.mxf in turn has two identifiers,
             // which is no conflict, so it still passes.
             entries.push_back({entries[0].id, "b.mxf"});
             writeFile(dcp / "ASSETMAP.xml", fixtures::assetMapXml(entries, {"PKL.xml"}));
         },
         {false, {"a.mxf: missing conflicting paths in ASSETMAP", "b.mxf: ok verified"}, 1},
         {false, {"a.mxf: missing conflicting paths in ASSETMAP", line("b.mxf", quickOk)}, 1}},
        {"ASSETMAP and ASSETMAP.xml disagree",
         [](const fs::path &dcp, const fs::path &) {
             Package package(dcp);
             package.addFile("a.mxf", "a");
             package.addFile("b.mxf", "b");
             package.writeDeclaredDocuments();
             // ASSETMAP.xml keeps a.mxf for this identifier. Neither map wins over the other: the
             // asset fails, though both paths exist.
             writeFile(dcp / "ASSETMAP",
                       fixtures::assetMapXml({{package.assets()[0].id, "b.mxf"}}));
         },
         {false, {"a.mxf: missing conflicting paths in ASSETMAP", "b.mxf: ok verified"}, 1},
         {false, {"a.mxf: missing conflicting paths in ASSETMAP", line("b.mxf", quickOk)}, 1}},
        {"the same path twice",
         [](const fs::path &dcp, const fs::path &) {
             soundPackage(dcp);
             // With the entry in ASSETMAP.xml the identifier is mapped three times, but "./a.mxf"
             // and "a.mxf" name one path, so nothing conflicts.
             writeFile(dcp / "ASSETMAP",
                       fixtures::assetMapXml({{firstId, "./a.mxf"}, {firstId, "a.mxf"}}));
         },
         soundFull, soundQuick},

        // No hash, no proof.
        {"asset without a hash",
         [](const fs::path &dcp, const fs::path &) {
             // The one row whose verdict depends on the mode: a full run can't prove a.mxf without
             // a hash, while a quick run checks only sizes and stays valid.
             Package package(dcp);
             package.addFile("a.mxf", "a").hash.reset();
             package.addFile("b.mxf", "b");
             package.writeDeclaredDocuments();
         },
         {false, {"a.mxf: skipped no hash in PKL", "b.mxf: ok verified"}, 1},
         {true, {line("a.mxf", quickOk), line("b.mxf", quickOk)}, 0}},

        // Sizes that are no number, and ones that XML Schema reads as one.
        {"unreadable sizes",
         [=](const fs::path &dcp, const fs::path &) {
             Package package(dcp);
             // These eight files, s0.mxf to s7.mxf, are the 8 failures. plus.mxf, added last,
             // passes because white space around the number and a leading plus are allowed: "
             // \n+3\t" reads as 3.
             for (std::size_t i = 0; i < badSizes.size(); ++i)
                 package.addFile("s" + std::to_string(i) + ".mxf", "abc").size = badSizes[i];
             package.addFile("plus.mxf", "abc").size = " \n+3\t";
             package.writeDeclaredDocuments();
         },
         {false, withLast(badSizeLines, "plus.mxf: ok verified"), 8},
         {false, withLast(badSizeLines, line("plus.mxf", quickOk)), 8}},

        // What is not a file, in a quick run as in a full one.
        {"folder, pipe and the package itself in an asset's place",
         [](const fs::path &dcp, const fs::path &) {
             Package package(dcp);
             // Declared without a size, so no size mismatch can reject the folder first. The paths
             // "." and "folder.mxf/.." both lead to the package folder itself.
             fs::create_directories(dcp / "folder.mxf");
             package.addDeclared({"0001", "folder.mxf", "folder", "x", std::nullopt});
             // Opening a pipe for reading blocks until something writes to it, so a run must
             // refuse it before opening or this test would hang. A failed assertion leaves only
             // this builder, and the runs still follow.
             ASSERT_EQ(::mkfifo((dcp / "pipe.mxf").c_str(), 0644), 0);
             package.addDeclared({"0002", "pipe.mxf", "pipe", "x", "0"});
             package.addDeclared({"0003", ".", "package", "x", std::nullopt});
             package.addDeclared({"0004", "folder.mxf/..", "package again", "x", std::nullopt});
             package.writeDeclaredDocuments();
         },
         notFiles, notFiles},

        // Legal XML that must read as it is meant.
        {"prefixed asset map and packing list",
         [](const fs::path &dcp, const fs::path &) {
             Package package(dcp);
             package.addFile("a.mxf", "a");
             package.writeDeclaredDocuments("PKL.xml", "am");
         },
         soundFull, soundQuick},
        {"hash with white space inside",
         [](const fs::path &dcp, const fs::path &) {
             Package package(dcp);
             auto &asset = package.addFile("a.mxf", "a");
             // A SHA-1 in Base64 has 28 characters, split here as 12, 4 and 12 by a line break
             // with indentation and by a space. The white space must be dropped before comparing.
             asset.hash = asset.hash->substr(0, 12) + "\n    " + asset.hash->substr(12, 4) + " " +
                          asset.hash->substr(16);
             package.writeDeclaredDocuments();
         },
         soundFull, soundQuick},

        // Sizes that print alike.
        {"size mismatch of one byte",
         [](const fs::path &dcp, const fs::path &) {
             Package package(dcp);
             package.addFile("a.mxf", std::string(31648, 'a')).size = "31649";
             package.addFile("b.mxf", std::string(2048, 'b')).size = "1024";
             package.writeDeclaredDocuments();
         },
         sizesApart, sizesApart},
    };
}

// Runs the package and collects what the reporter heard as errors.
ValidationReport run(const fs::path &dcp, bool quick, std::vector<std::string> &errors)
{
    ValidationReporter reporter;
    // Capturing by reference is enough because the reporter lives only until the run returns, and
    // `errors` belongs to the caller.
    reporter.onError = [&errors](const std::string &text) {
        errors.push_back(text);
    };
    return validateDCP(dcp, quick, &reporter);
}

} // namespace

TEST(ValidationVerdict, PackagesEndAsTheirContentsDeserve)
{
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so links and lists written above `dcp` can't reach the next
        // one.
        fixtures::TempFolder temp;
        const fs::path dcp = temp / "dcp";
        const fs::path outside = temp / "outside";
        fs::create_directories(dcp);
        // Made for every case, even those that ignore it, so that "../outside" can be linked to
        // from the package.
        fs::create_directories(outside);
        c.build(dcp, outside);
        for (const bool quick : {false, true}) {
            SCOPED_TRACE(quick ? "quick" : "full");
            const Expected &expected = quick ? c.quick : c.full;
            // Fresh for each run, so the quick run has to report its errors itself and does not
            // inherit those of the full run.
            std::vector<std::string> errors;
            const ValidationReport report = run(dcp, quick, errors);
            EXPECT_EQ(report.valid, expected.valid);
            EXPECT_THAT(statusesOf(report), ElementsAreArray(expected.assets));
            EXPECT_EQ(report.assetsFailed, expected.failed);
            EXPECT_THAT(errors, ElementsAreArray(c.errors));
        }
    }
}

// Kept out of the table because making the device can be refused, and then only this test is
// skipped.
TEST(ValidationVerdict, DeviceInAnAssetsPlace)
{
    fixtures::TempFolder temp;
    // The same device as /dev/null, made inside the package.
    if (::mknod((temp / "null.mxf").c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0)
        GTEST_SKIP() << "making a device node needs the super-user";
    // Reading this device gives no bytes, which is just what the declared size 0 and the hash of
    // an empty text describe. Only the check of the file's kind can reject it.
    Package package(temp.path());
    package.addDeclared({"0001", "null.mxf", std::nullopt, sha1Base64Of(""), "0"});
    package.writeDeclaredDocuments();
    for (const bool quick : {false, true}) {
        const auto report = validateDCP(temp.path(), quick);
        EXPECT_FALSE(report.valid);
        EXPECT_THAT(statusesOf(report), ElementsAreArray({"null.mxf: missing Not a regular file"}));
    }
}
