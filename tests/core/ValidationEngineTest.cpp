/*
 * Pins what a validation run promises: the order of its reporter calls, the status, size and
 * detail recorded for an asset, and the verdict. Most tests fill a Package in a temporary folder,
 * let it write its asset map and packing list, perhaps spoil or add something, and hand the folder
 * to validateDCP. Recorder turns the callbacks into lines of text so that a whole sequence can be
 * compared, and statusesOf does the same for the returned records. What an asset declares must be
 * edited before writeDocuments, and a written document replaced after it. Some tests call the
 * path, name order and digest functions directly.
 */
#include "DcpFixtures.h"

#include "DCPScan.h"
#include "FileDigest.h"
#include "FileNameOrder.h"
#include "PackagePath.h"
#include "ValidationEngine.h"
#include "ValidationError.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <limits>
#include <string>
#include <vector>

using namespace corvella;
using fixtures::Asset;
using fixtures::Package;
using fixtures::statusesOf;
using fixtures::TempFolder;
using fixtures::writeFile;
using ::testing::ElementsAre;

namespace {

const std::string noPkl = "No PKL (Packing List) found — cannot verify integrity.";

// Every reporter call as one line, in order.
struct Recorder
{
    std::vector<std::string> calls;
    // Copies of the records as they were sent, since the line in calls holds no more than the
    // label.
    std::vector<AssetRecord> assets;
    // The callbacks set below capture this object's address, so a Recorder must stay where it was
    // built for as long as its reporter is used. A test may replace a single callback; the others
    // go on recording.
    ValidationReporter reporter;

    Recorder()
    {
        reporter.onHeader = [this](const std::string &path) {
            calls.push_back("header " + path);
        };
        reporter.onComposition = [this](const CompositionInfo &c) {
            calls.push_back("composition " + c.file);
        };
        // Gives the count of assets, the sum of their declared sizes and the mode. Two assets, of
        // which one declares 4 bytes and the other no size, give "start 2 4 quick" in a quick run.
        reporter.onIntegrityStart = [this](int count, std::int64_t bytes, bool quick) {
            calls.push_back("start " + std::to_string(count) + " " + std::to_string(bytes) +
                            (quick ? " quick" : " full"));
        };
        reporter.onProgress = [this](const std::string &file, std::int64_t done,
                                     std::int64_t size) {
            calls.push_back("progress " + file + " " + std::to_string(done) + "/" +
                            std::to_string(size));
        };
        reporter.onAsset = [this](const AssetRecord &r) {
            calls.push_back("asset " + r.label);
            assets.push_back(r);
        };
        reporter.onWarn = [this](const std::string &text) {
            calls.push_back("warn " + text);
        };
        reporter.onError = [this](const std::string &text) {
            calls.push_back("error " + text);
        };
        reporter.onSummary = [this](const ValidationReport &r) {
            calls.push_back(std::string("summary ") + (r.valid ? "valid" : "invalid"));
        };
    }
};

struct Outcome
{
    AssetStatus status;
    std::string detail;
    std::optional<std::int64_t> size;
};

} // namespace

// A path that is no folder ends the run with the error alone: neither a header nor a summary is
// sent.
TEST(ValidateDCP, PlainFileIsNotADirectory)
{
    TempFolder temp;
    writeFile(temp / "file.xml", "<AssetMap/>");
    Recorder recorder;
    const auto report = validateDCP(temp / "file.xml", false, &recorder.reporter);
    EXPECT_THAT(recorder.calls,
                ElementsAre("error Not a directory: " + (temp / "file.xml").string()));
    EXPECT_FALSE(report.valid);
    EXPECT_EQ(report.dcp, (temp / "file.xml").string());
    EXPECT_EQ(report.mode, "full");

    // The mode is filled in even for a refused path, so a report can be read the same way however
    // the run ended.
    const auto absent = validateDCP(temp / "absent", true, &recorder.reporter);
    EXPECT_FALSE(absent.valid);
    EXPECT_EQ(absent.mode, "quick");
}

TEST(ValidateDCP, EmptyFolderHasNoPackingList)
{
    TempFolder temp;
    Recorder recorder;
    // The slash added here must be gone from both the header and the report, so that one folder
    // has one spelling.
    const auto report = validateDCP(temp.path().string() + "/", false, &recorder.reporter);
    EXPECT_THAT(recorder.calls,
                ElementsAre("header " + temp.path().string(), "error " + noPkl, "summary invalid"));
    EXPECT_FALSE(report.valid);
    EXPECT_FALSE(report.cancelled);
    EXPECT_EQ(report.assetsTotal, 0);
    EXPECT_EQ(report.elapsedSeconds, 0);
    EXPECT_EQ(report.dcp, temp.path().string());
}

// Playlists are read and reported before the missing packing list ends the run, so their details
// survive in a report that is not valid.
TEST(ValidateDCP, PlaylistWithoutPackingList)
{
    TempFolder temp;
    writeFile(temp / "cpl.xml", fixtures::compositionXml("Feature", 48));
    Recorder recorder;
    const auto report = validateDCP(temp.path(), false, &recorder.reporter);
    EXPECT_THAT(recorder.calls, ElementsAre("header " + temp.path().string(), "composition cpl.xml",
                                            "error " + noPkl, "summary invalid"));
    ASSERT_EQ(report.compositions.size(), 1u);
    EXPECT_EQ(report.compositions[0].title, "Feature");
    // The 48 frames given to the fixture come back as 2 seconds, which is 24 frames a second.
    EXPECT_EQ(report.compositions[0].durationSeconds, 2);
}

TEST(ValidateDCP, FullRunReportsInOrderAndVerifies)
{
    TempFolder temp;
    Package package(temp.path());
    // One full chunk and ten bytes more need two reads, so progress is seen three times: 0,
    // hashChunkSize, hashChunkSize + 10. The empty file has nothing to read and shows its opening
    // 0/0 alone.
    const std::string big(hashChunkSize + 10, 'x');
    package.addFile("picture.mxf", big);
    package.addFile("empty.mxf", "");
    package.writeDocuments();
    writeFile(temp / "cpl.xml", fixtures::compositionXml("Feature", 24));

    Recorder recorder;
    const auto report = validateDCP(temp.path(), false, &recorder.reporter);
    const std::string size = std::to_string(big.size());
    EXPECT_THAT(recorder.calls,
                ElementsAre("header " + temp.path().string(), "composition cpl.xml",
                            "start 2 " + size + " full", "progress picture.mxf 0/" + size,
                            "progress picture.mxf " + std::to_string(hashChunkSize) + "/" + size,
                            "progress picture.mxf " + size + "/" + size, "asset picture.mxf",
                            "progress empty.mxf 0/0", "asset empty.mxf", "summary valid"));
    EXPECT_TRUE(report.valid);
    EXPECT_EQ(report.mode, "full");
    EXPECT_EQ(report.assetsTotal, 2);
    EXPECT_EQ(report.assetsFailed, 0);
    EXPECT_EQ(report.bytesHashed, static_cast<std::int64_t>(big.size()));
    EXPECT_GE(report.elapsedSeconds, 0);
    EXPECT_THAT(statusesOf(report),
                ElementsAre("picture.mxf: ok verified", "empty.mxf: ok verified"));
    EXPECT_EQ(report.assets[0].size, static_cast<std::int64_t>(big.size()));
    EXPECT_NE(report.assets[0].id, report.assets[1].id);
    // The records sent are the records returned.
    ASSERT_EQ(recorder.assets.size(), 2u);
    // Identifiers are compared because they differ from asset to asset, as checked above, so a
    // match shows that the same record was both sent and returned.
    EXPECT_EQ(recorder.assets[0].id, report.assets[0].id);
}

TEST(ValidateDCP, ReporterIsOptional)
{
    TempFolder temp;
    Package package(temp.path());
    package.addFile("a.mxf", "abc");
    package.writeDocuments();
    // A reporter with no callback set is a different case from a null one: the pointer is good,
    // but each callback has to be tested before it is called.
    ValidationReporter unset;
    const auto withUnset = validateDCP(temp.path(), false, &unset);
    const auto without = validateDCP(temp.path(), false, nullptr);
    EXPECT_EQ(statusesOf(withUnset), statusesOf(without));
    EXPECT_TRUE(without.valid);
    // With nobody to tell, the result tests false both for a null reporter and for one without
    // onProgress.
    EXPECT_FALSE(forwardHashProgress(nullptr, "a", 1));
    EXPECT_FALSE(forwardHashProgress(&unset, "a", 1));
}

TEST(ValidateDCP, AssetFailuresAndLabels)
{
    TempFolder temp;
    // addFile writes the file and returns its declared asset, so an edit on the returned value
    // changes what the documents claim and leaves the file as it is. addDeclared adds a claim with
    // no file behind it.
    Package package(temp.path());
    package.addFile("ok.mxf", "fine");
    package.addFile("size1.mxf", std::string(2048, 'a')).size = "1024";
    package.addFile("size2.mxf", std::string(200, 'a')).size = "100";
    package.addFile("hex.mxf", "abc").hash = "a9993e364706816aba3e25717850c26c9cd0d89d";
    package.addFile("nohash.mxf", "abc").hash.reset();
    package.addFile("nosize.mxf", "abc").size.reset();
    package.addFile("annotated.mxf", "by annotation").path.reset(); // found through its annotation
    package.addDeclared({"0badc0de-0000", std::nullopt, "Reel 9", "x", "1"}); // no path
    package.addDeclared({"abc", std::nullopt, std::nullopt, "x", "1"});       // short identifier
    package.addDeclared(
        {"deadbeef-1234", "gone/lost.mxf", std::nullopt, "x", "1"}); // label from path
    package.writeDocuments();

    // A label is the annotation if there is one, otherwise the last part of the path, otherwise
    // the start of the identifier. That gives "Reel 9", "lost.mxf" and "abc" for the three assets
    // without a file.
    const auto report = validateDCP(temp.path(), false);
    // Sizes are compared before anything is hashed, so size1.mxf and size2.mxf end at their sizes
    // and add nothing to the bytes hashed. The digest declared for hex.mxf is the right SHA-1 of
    // "abc", but in hexadecimal; the comparison is with base64 text, so it counts as a mismatch.
    // Sizes are shown in steps of 1024, which makes 2048 bytes 2.0 KB.
    EXPECT_THAT(
        statusesOf(report),
        ElementsAre("ok.mxf: ok verified", "size1.mxf: size_mismatch expected 1.0 KB, got 2.0 KB",
                    "size2.mxf: size_mismatch expected 100 B, got 200 B",
                    "hex.mxf: hash_mismatch HASH MISMATCH", "nohash.mxf: skipped no hash in PKL",
                    "nosize.mxf: ok verified", "annotated.mxf: ok verified",
                    "Reel 9: missing no path in ASSETMAP", "abc: missing no path in ASSETMAP",
                    "lost.mxf: missing file missing: gone/lost.mxf"));
    EXPECT_FALSE(report.valid);
    EXPECT_EQ(report.assetsTotal, 10);
    // The seven are the two wrong sizes, the hexadecimal digest, the absent digest, the two assets
    // without a path and the lost file.
    EXPECT_EQ(report.assetsFailed, 7);      // an asset left unhashed in a full run fails it too
    EXPECT_EQ(report.assets[1].size, 2048); // measured size once the file was found
    EXPECT_EQ(report.assets[7].size, 1);    // declared size when it was not
    // Hashed: every digest computed to the end, matching or not.
    EXPECT_EQ(report.bytesHashed, 4 + 3 + 3 + 13);
}

TEST(ValidateDCP, BlankHashOrIdentifierIsDeclaredNotAbsent)
{
    // A Hash or Id element that is empty or holds only white space still declares one (an empty
    // one): the asset is checked and fails rather than being skipped or dropped.
    TempFolder temp;
    Package package(temp.path());
    package.addFile("blank.mxf", "abc").hash = " \n ";
    package.addFile("empty.mxf", "abc").hash = ""; // <Hash></Hash>
    package.writeDocuments();
    // This name sorts after PKL.xml, because a full stop comes before "2", so its two assets are
    // listed last. They have no annotation, no path and a blank identifier, which leaves an empty
    // label.
    writeFile(temp / "PKL2.xml", "<PackingList><AssetList><Asset><Id> </Id>"
                                 "<Size>3</Size></Asset><Asset><Id/></Asset></AssetList>"
                                 "</PackingList>");
    const auto report = validateDCP(temp.path(), false);
    EXPECT_THAT(statusesOf(report),
                ElementsAre("blank.mxf: hash_mismatch HASH MISMATCH",
                            "empty.mxf: hash_mismatch HASH MISMATCH",
                            ": missing no path in ASSETMAP", ": missing no path in ASSETMAP"));
    EXPECT_FALSE(report.valid);
    EXPECT_EQ(report.assetsTotal, 4);
}

TEST(ValidateDCP, PackingListTooNestedToReadFailsTheRun)
{
    // Its assets cannot be listed, so the package cannot be vouched for even when every asset
    // of the other packing list verifies.
    TempFolder temp;
    Package package(temp.path());
    package.addFile("ok.mxf", "fine");
    package.writeDocuments();
    // The text is well formed, with its tags closed in the right order, so depth alone makes it
    // unreadable. Two elements for each of 20,000 rounds put 40,000 levels inside the root.
    std::string nested = "<PackingList>";
    for (int i = 0; i < 20'000; ++i)
        nested += "<Asset><Id>x";
    for (int i = 0; i < 20'000; ++i)
        nested += "</Id></Asset>";
    writeFile(temp / "PKL2.xml", nested + "</PackingList>");
    Recorder recorder;
    const auto report = validateDCP(temp.path(), false, &recorder.reporter);
    // The readable packing list is still checked and its asset verifies, so the verdict cannot be
    // worked out from the asset records alone: an unread packing list counts against it as well.
    EXPECT_THAT(statusesOf(report), ElementsAre("ok.mxf: ok verified"));
    EXPECT_FALSE(report.valid);
    EXPECT_THAT(recorder.calls, ::testing::Contains("error Packing list not read: PKL2.xml"));
    EXPECT_EQ(recorder.calls.back(), "summary invalid");
}

TEST(ValidateDCP, LabelFallsBackToEightCharactersOfTheIdentifier)
{
    TempFolder temp;
    Package package(temp.path());
    package.addDeclared({"ABCDEF0123", std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    // Eight user-perceived characters: "e" with a combining acute counts as one.
    package.addDeclared({"e\xcc\x81\xc3\xa9"
                         "1234567",
                         std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    package.writeDocuments();
    const auto report = validateDCP(temp.path(), true);
    ASSERT_EQ(report.assets.size(), 2u);
    // The identifier is lower-cased as well as cut: ABCDEF0123 becomes abcdef01.
    EXPECT_EQ(report.assets[0].label, "abcdef01");
    // Two accented letters and six digits make eight characters in eleven bytes, so cutting by
    // bytes would give a shorter label. The literal is split because a hexadecimal escape would
    // otherwise swallow the digits that follow it.
    EXPECT_EQ(report.assets[1].label, "e\xcc\x81\xc3\xa9"
                                      "123456");
}

TEST(ValidateDCP, QuickRunChecksSizesOnly)
{
    TempFolder temp;
    Package package(temp.path());
    package.addFile("a.mxf", "aaaa").hash = "wrong";
    package.addFile("b.mxf", "bbbb").size.reset();
    package.writeDocuments();
    Recorder recorder;
    const auto report = validateDCP(temp.path(), true, &recorder.reporter);
    // The wrong digest of a.mxf goes unnoticed because it is never compared, and b.mxf passes the
    // size check although it declares no size to compare with.
    EXPECT_THAT(statusesOf(report), ElementsAre("a.mxf: skipped size ok (hash skipped)",
                                                "b.mxf: skipped size ok (hash skipped)"));
    EXPECT_TRUE(report.valid);
    EXPECT_EQ(report.mode, "quick");
    EXPECT_EQ(report.bytesHashed, 0);
    // Searching backwards from position 0 can match nowhere but at the start, so a result of 0
    // means that the line begins with "progress".
    for (const auto &call : recorder.calls)
        EXPECT_NE(call.rfind("progress", 0), 0u) << call;
    EXPECT_THAT(recorder.calls, ::testing::Contains("start 2 4 quick"));
}

TEST(ValidateDCP, PathsOutsideThePackageAreNeverOpened)
{
    TempFolder temp;
    const auto folder = temp / "dcp";
    // The file exists, and its digest and size are declared correctly below. If the engine
    // followed one of the paths that lead to it, the asset would verify, so nothing but the path
    // check can turn it away.
    writeFile(temp / "outside.mxf", "outside");
    Package package(folder);
    const std::string hash = fixtures::sha1Base64Of("outside");
    package.addDeclared({"0001", "../outside.mxf", std::nullopt, hash, "7"});
    package.addDeclared({"0002", (temp / "outside.mxf").string(), std::nullopt, hash, "7"});
    package.addDeclared({"0003", "sub/../../outside.mxf", std::nullopt, hash, "7"});
    package.addDeclared({"0004", std::nullopt, "../outside.mxf", hash, "7"}); // annotation fallback
    package.addDeclared({"0005", std::nullopt, "/etc/hostname", hash, "7"});
    package.addFile("inside.mxf", "inside").path = "sub/../inside.mxf"; // resolves inside
    package.writeDocuments();

    const auto report = validateDCP(folder, false);
    // The first three have no annotation and are labelled by the last part of their path. The next
    // two have no path: their annotation is tried as one, must pass the same check, and stays
    // whole as the label.
    EXPECT_THAT(
        statusesOf(report),
        ElementsAre("outside.mxf: missing path outside package: ../outside.mxf",
                    "outside.mxf: missing path outside package: " + (temp / "outside.mxf").string(),
                    "outside.mxf: missing path outside package: sub/../../outside.mxf",
                    "../outside.mxf: missing path outside package: ../outside.mxf",
                    "/etc/hostname: missing path outside package: /etc/hostname",
                    "inside.mxf: ok verified"));
    EXPECT_EQ(report.assetsFailed, 5);
    EXPECT_FALSE(report.valid);
    // Six bytes are the content of inside.mxf, the one file read here.
    EXPECT_EQ(report.bytesHashed, 6);
    EXPECT_EQ(report.assets[0].size, 7); // the declared size: nothing was measured
}

TEST(PathInsidePackage, Texts)
{
    const struct
    {
        const char *path;
        // Holds no value when the path must be refused.
        std::optional<std::string> resolved;
    } cases[] = {
        {"video.mxf", "video.mxf"},
        {"./a//b/./c.mxf", "a/b/c.mxf"},
        {"a/../b.mxf", "b.mxf"},
        {"a/b/../../c", "c"},
        {".", "."},
        {"a/..", "."},
        {"..", std::nullopt},
        {"../x", std::nullopt},
        {"a/../../x", std::nullopt},
        {"/abs", std::nullopt},
        {"", std::nullopt},
        {"...", "..."},
        {"..x/y", "..x/y"},
    };
    // Counting depth explains the results. The path a/b/../../c goes to 1, 2, 1, 0 and then names
    // c, so it stays inside; a/../../x goes to 1, 0 and then above the folder, so it is refused. A
    // path that ends at depth 0 is the folder itself, written as a single dot. Two dots climb only
    // when they are the whole part, so "..." and "..x" are ordinary names. Absolute and empty
    // paths are refused.
    for (const auto &c : cases) {
        const auto resolved = pathInsidePackage(c.path);
        // Compared as text because path objects compare part by part, which would let a doubled
        // separator pass as equal.
        EXPECT_EQ(resolved ? std::optional<std::string>(resolved->string()) : std::nullopt,
                  c.resolved)
            << c.path;
    }
}

TEST(Sha1Base64, ReadErrorAfterOpening)
{
    // A regular file whose reads fail once it is open. It lies outside any package, so it is
    // hashed directly; the engine reports such a failure as "read failed: " + this text.
    try {
        // On Linux this file is the memory of the process itself. Opening it works, but offset 0
        // stands for an address that is normally not mapped, so the first read fails.
        sha1Base64("/proc/self/mem");
        ADD_FAILURE() << "reading /proc/self/mem from its start must fail";
    } catch (const FileReadError &error) {
        EXPECT_STREQ(error.what(), "Input/output error");
    }
}

TEST(ValidateDCP, FileThatCannotBeOpenedGivesTheSystemText)
{
    // The super-user can open a file whatever its permissions say, so the failure could not be
    // brought about.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the super-user";
    TempFolder temp;
    Package package(temp.path());
    package.addFile("locked.mxf", "secret");
    package.writeDocuments();
    // Removing a file needs write access to its folder, not to the file, so the temporary folder
    // can still be cleared afterwards.
    std::filesystem::permissions(temp / "locked.mxf", std::filesystem::perms::none);
    const auto report = validateDCP(temp.path(), false);
    // The status missing also covers a file that is there but cannot be opened; the detail tells
    // the two apart.
    EXPECT_THAT(statusesOf(report), ElementsAre("locked.mxf: missing Permission denied"));
    EXPECT_EQ(report.assetsFailed, 1);
}

TEST(ValidateDCP, CancelBeforeTheFirstAsset)
{
    TempFolder temp;
    Package package(temp.path());
    package.addFile("a.mxf", "a");
    package.addFile("b.mxf", "b");
    package.writeDocuments();
    CancelToken cancel;
    cancel.cancel();
    Recorder recorder;
    // The token is already set, yet the documents are still read: the report knows of two assets
    // but holds a record of neither. The run also ends with its summary, as an uncancelled one
    // does.
    const auto report = validateDCP(temp.path(), false, &recorder.reporter, &cancel);
    EXPECT_TRUE(report.cancelled);
    EXPECT_FALSE(report.valid);
    EXPECT_TRUE(report.assets.empty());
    EXPECT_EQ(report.assetsTotal, 2);
    EXPECT_EQ(recorder.calls.back(), "summary invalid");
}

TEST(ValidateDCP, CancelWhileAnAssetIsHashed)
{
    TempFolder temp;
    Package package(temp.path());
    package.addFile("first.mxf", "first");
    package.addFile("second.mxf", std::string(3 * hashChunkSize, 's'));
    package.addFile("third.mxf", "third");
    package.writeDocuments();

    CancelToken cancel;
    Recorder recorder;
    std::vector<std::int64_t> secondProgress;
    // Replaces the recorder's own callback, so calls holds no progress lines in this test.
    recorder.reporter.onProgress = [&](const std::string &file, std::int64_t done, std::int64_t) {
        if (file != "second.mxf")
            return;
        secondProgress.push_back(done);
        // The first report for a file has done at 0 and comes before any of it is hashed.
        // Cancelling on that one would stop the asset before its first chunk, hence the test for
        // more than 0.
        if (done > 0)
            cancel.cancel(); // after the first chunk
    };
    const auto report = validateDCP(temp.path(), false, &recorder.reporter, &cancel);
    EXPECT_THAT(secondProgress, ElementsAre(0, static_cast<std::int64_t>(
                                                   hashChunkSize))); // stopped at the next read
    ASSERT_EQ(report.assets.size(), 2u);
    // An interrupted asset keeps the status ok with an empty detail, and a finished one has
    // "verified". Code that reads the records of a cancelled run must therefore not take ok alone
    // as proof of a matching digest.
    EXPECT_EQ(report.assets[1].status, AssetStatus::ok);
    EXPECT_EQ(report.assets[1].detail, "");
    EXPECT_EQ(report.assets[1].size, static_cast<std::int64_t>(3 * hashChunkSize));
    EXPECT_EQ(recorder.assets.size(), 2u); // the interrupted record is still sent
    EXPECT_TRUE(report.cancelled);
    EXPECT_FALSE(report.valid);
    EXPECT_EQ(report.assetsTotal, 3);
    EXPECT_EQ(report.assetsFailed, 0);
    // Five bytes are those of first.mxf. The chunk hashed from second.mxf is left out, because an
    // asset counts once its digest is complete.
    EXPECT_EQ(report.bytesHashed, 5);
    EXPECT_EQ(recorder.calls.back(), "summary invalid");
}

TEST(ValidateDCP, DocumentsAtTheSizeLimitAreNotRead)
{
    // The limit itself is already too large: a document one byte below it is read, one of exactly
    // that size is not.
    const std::pair<std::int64_t, bool> cases[] = {{maxDocumentBytes - 1, true},
                                                   {maxDocumentBytes, false}};
    for (const auto &[size, read] : cases) {
        TempFolder temp;
        Package package(temp.path());
        package.addFile("a.mxf", "a");
        package.writeDocuments();
        // Pad the packing list to the size with white space after the root.
        std::string pkl = fixtures::packingListXml(package.assets());
        // White space after the root is allowed in XML, so both documents say the same thing and
        // differ in nothing but length. The fill works because the packing list is far shorter
        // than the limit.
        pkl.resize(static_cast<std::size_t>(size), ' ');
        writeFile(temp / "PKL.xml", pkl);
        const auto report = validateDCP(temp.path(), false);
        EXPECT_EQ(report.valid, read) << size;
        // An unread packing list adds no assets to the total, and without a packing list the run
        // cannot be valid.
        EXPECT_EQ(report.assetsTotal, read ? 1 : 0) << size;
    }
}

TEST(ValidateDCP, CandidateNamesAndBadDocuments)
{
    TempFolder temp;
    fixtures::Asset asset{"0001", "a.mxf", std::nullopt, fixtures::sha1Base64Of("a"), "1"};
    writeFile(temp / "a.mxf", "a");
    // The asset map comes only from a lower-case name without extension, the packing list from an
    // upper-case extension; the others must be passed over without a message.
    writeFile(temp / "assetmap", fixtures::assetMapXml({asset}));
    // Gives the asset's identifier a file that does not exist, so that reading this map could
    // spoil the result.
    writeFile(temp / "ASSETMAP.txt", fixtures::assetMapXml({{"0001", "wrong.mxf"}}));
    writeFile(temp / "pkl.XML", fixtures::packingListXml({asset}));
    // The length is passed because the text holds null characters; without it the string would end
    // before its first byte.
    writeFile(temp / "._pkl.xml", std::string("\0\x05\x16\x07\0\x02\0\0Mac OS X", 16));
    // The root is never closed. Had the part before the break been used, asset 0002 would appear
    // among the statuses; 0003 does the same job in the document with two roots.
    writeFile(temp / "broken.xml", "<PackingList><Asset><Id>0002</Id></Asset>");
    writeFile(temp / "two-roots.xml", fixtures::packingListXml({{"0003"}}) + "<PackingList/>");
    writeFile(temp / "empty.xml", "");
    writeFile(temp / "VOLINDEX", "<VolumeIndex><Index>1</Index></VolumeIndex>");
    std::filesystem::create_directories(temp / "folder.xml");
    // Opening a pipe for reading waits until somebody opens it for writing, which nobody does
    // here, so the scan has to pass it over without an ordinary open.
    ASSERT_EQ(::mkfifo((temp / "pipe.xml").c_str(), 0644), 0); // must not block the scan

    Recorder recorder;
    const auto report = validateDCP(temp.path(), false, &recorder.reporter);
    EXPECT_THAT(statusesOf(report), ElementsAre("a.mxf: ok verified"));
    EXPECT_TRUE(report.valid);
    // A result of 0 would mean that a line begins with "error". The broken documents here are
    // passed over silently, unlike the packing list nested too deep, which is reported and fails
    // the run.
    for (const auto &call : recorder.calls)
        EXPECT_NE(call.rfind("error", 0), 0u) << call;
}

TEST(ValidateDCP, RepeatedAssetsAndMergedAssetMaps)
{
    TempFolder temp;
    Package package(temp.path());
    package.addFile("a.mxf", "a");
    package.addFile("b.mxf", "b").path.reset();
    package.writeDocuments();
    // A second packing list repeats the asset; a later asset map adds a path for b and names a's
    // file again in other words.
    std::filesystem::copy_file(temp / "PKL.xml", temp / "PKL2.xml");
    writeFile(temp / "ZZ_ASSETMAP.xml", fixtures::assetMapXml({{package.assets()[0].id, "./a.mxf"},
                                                               {package.assets()[1].id, "b.mxf"}}));
    const auto report = validateDCP(temp.path(), false);
    // Assets are not merged across packing lists: two lists with the same two assets make four
    // records, and each is checked in its turn.
    EXPECT_EQ(report.assetsTotal, 4);
    EXPECT_THAT(statusesOf(report), ElementsAre("a.mxf: ok verified", "b.mxf: ok verified",
                                                "a.mxf: ok verified", "b.mxf: ok verified"));
    EXPECT_TRUE(report.valid);
}

TEST(ValidateDCP, SizesPastSixtyFourBits)
{
    TempFolder temp;
    Package package(temp.path());
    package.addFile("huge.mxf", "tiny").size = "99999999999999999999"; // not a 64-bit integer
    package.addFile("max1.mxf", "x").size = "9223372036854775807";
    package.addFile("max2.mxf", "y").size = "9223372036854775807";
    package.writeDocuments();
    Recorder recorder;
    const auto report = validateDCP(temp.path(), false, &recorder.reporter);
    // The two largest sizes together would overflow 64 bits, so the sum stops at the highest value
    // instead of wrapping to a negative one. The size that is not a 64-bit integer does not
    // prevent a total.
    EXPECT_THAT(recorder.calls, ::testing::Contains("start 3 9223372036854775807 full"));
    // A declared size that is no 64-bit number can match no file and is shown as it was written.
    // The other two are one byte short of 2 to the power of 63; divided by 2 to the power of 40
    // for a TB, that rounds to 8388608.0.
    EXPECT_THAT(statusesOf(report),
                ElementsAre("huge.mxf: size_mismatch expected 99999999999999999999, got 4 B",
                            "max1.mxf: size_mismatch expected 8388608.0 TB, got 1 B",
                            "max2.mxf: size_mismatch expected 8388608.0 TB, got 1 B"));
    EXPECT_FALSE(report.valid);
}

TEST(ValidateDCP, UnicodeNamesAndFileOrder)
{
    TempFolder temp;
    Package package(temp.path());
    package.addFile("Bild \xe6\x98\xa0\xe7\x94\xbb \xc3\xa9.mxf", "picture");
    package.writeDocuments();
    // A decomposed "é" sorts as its precomposed twin would: after "f" by code point.
    writeFile(temp / "cpl_f.xml", fixtures::compositionXml("F", 24));
    // The name is stored as "e" followed by a combining accent. Compared byte by byte it would
    // come before cpl_f.xml, since "e" is below "f".
    writeFile(temp / "cpl_e\xcc\x81.xml", fixtures::compositionXml("E", 24));
    writeFile(temp / "CPL_Z.xml", fixtures::compositionXml("Z", 24));
    const auto report = validateDCP(temp.path(), false);
    EXPECT_TRUE(report.valid);
    EXPECT_THAT(statusesOf(report),
                ElementsAre("Bild \xe6\x98\xa0\xe7\x94\xbb \xc3\xa9.mxf: ok verified"));
    std::vector<std::string> files;
    for (const auto &c : report.compositions)
        files.push_back(c.file);
    // Capitals come first because their code points are lower. The last name is reported in the
    // decomposed spelling that it has on disk: composing it serves the comparison and does not
    // change the result.
    EXPECT_THAT(files, ElementsAre("CPL_Z.xml", "cpl_f.xml", "cpl_e\xcc\x81.xml"));
}

TEST(SortByFileName, CodePointOrderWithCanonicalEquivalence)
{
    // The last two letters of the unsorted list's wider range tell code points from UTF-16 units:
    // U+1F3AC starts with the unit D83C, which is below FF21, so a comparison by units would swap
    // them.
    std::vector<std::string> names{"assetmap.xml", "\xc3\xa9", "CPL_a.xml",    "z",
                                   "e\xcc\x81",    "ASSETMAP", "\xef\xbc\xa1", "\xf0\x9f\x8e\xac",
                                   "._x.xml"};
    sortByFileName(names);
    // Canonically equal names keep their order; U+FF21 before U+1F3AC by code point.
    EXPECT_THAT(names, ElementsAre("._x.xml", "ASSETMAP", "CPL_a.xml", "assetmap.xml", "z",
                                   "\xc3\xa9", "e\xcc\x81", "\xef\xbc\xa1", "\xf0\x9f\x8e\xac"));
}

TEST(Sha1Base64, DigestsProgressAndErrors)
{
    TempFolder temp;
    writeFile(temp / "empty", "");
    writeFile(temp / "two-chunks", std::string(hashChunkSize + 3, 'q'));
    // The SHA-1 of no bytes at all is a fixed value, here in base64, so an empty file is a valid
    // input and not an error.
    EXPECT_EQ(sha1Base64(temp / "empty"), "2jmj7l5rSw0yVb/vlWAYkK/YBwk=");

    std::vector<std::int64_t> progress;
    const auto digest =
        sha1Base64(temp / "two-chunks", [&](std::int64_t done) { progress.push_back(done); });
    EXPECT_EQ(digest, fixtures::sha1Base64Of(std::string(hashChunkSize + 3, 'q')));
    // The first report comes after a chunk has been hashed. The opening 0 seen in the engine's
    // runs is not sent by this function.
    EXPECT_THAT(progress, ElementsAre(static_cast<std::int64_t>(hashChunkSize),
                                      static_cast<std::int64_t>(hashChunkSize + 3)));

    CancelToken cancel;
    cancel.cancel();
    try {
        // The file is empty, so the token has to be looked at even when there is no data to hash.
        sha1Base64(temp / "empty", {}, &cancel);
        ADD_FAILURE() << "a set token must stop the digest";
    } catch (const ValidationError &error) {
        EXPECT_EQ(error.kind(), ValidationError::Kind::cancelled);
    }
    try {
        // Failing to open has its own error type, apart from a read that fails later, so a caller
        // can tell the two cases apart.
        sha1Base64(temp / "absent");
        ADD_FAILURE() << "an absent file cannot be hashed";
    } catch (const FileOpenError &error) {
        EXPECT_STREQ(error.what(), "No such file or directory");
    }
}

TEST(ValidateDCP, NeverThrowsAndNeverVouchesAfterAFault)
{
    TempFolder temp;
    Package package(temp.path());
    package.addFile("a.mxf", "a");
    package.writeDocuments();
    Recorder recorder;
    // Stands in for a view that fails while it is being told of an asset. The package itself has
    // no fault, so an invalid verdict can come from nothing but the exception.
    recorder.reporter.onAsset = [](const AssetRecord &) {
        throw std::runtime_error("view gone");
    };
    // Declared outside the macro, whose statement has a scope of its own, so that the report can
    // be examined afterwards.
    ValidationReport report;
    EXPECT_NO_THROW(report = validateDCP(temp.path(), false, &recorder.reporter));
    EXPECT_FALSE(report.valid);
    // Guards the index below: size() is unsigned, so subtracting 2 from a smaller count would wrap
    // to a huge number.
    ASSERT_GE(recorder.calls.size(), 2u);
    // Even a stopped run closes in order, with the error first and the summary last, so a listener
    // that waits for the summary is not left hanging.
    EXPECT_EQ(recorder.calls[recorder.calls.size() - 2], "error Validation stopped: view gone");
    EXPECT_EQ(recorder.calls.back(), "summary invalid");
}
