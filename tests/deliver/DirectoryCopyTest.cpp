/*
 * Runs the copier against real folders, links, pipes and a device file, then checks what lands on
 * disk, what was reported and how failures read. The fixture gives each test a fresh temporary
 * root holding a source folder and a destination side by side; a test fills them, calls copy() and
 * compares the returned reports with the files left behind. Failures reach the test as CopyError,
 * whose text and path are compared whole. The parameterised suite at the end touches no disk: it
 * feeds byte counts and seconds to the caption function and compares the text.
 */
#include "DirectoryCopy.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// One call of the progress callback, kept by value so that a test can look at it once the copy has
// ended. The copied count runs on across files rather than starting again at each one.
struct Report
{
    std::string name;
    std::int64_t copied;
    std::int64_t total;
    friend bool operator==(const Report &, const Report &) = default;
};

// A file that cannot be opened also reads as an empty string, so comparing with "" does not prove
// that a file exists; tests of empty files must check that separately.
std::string contentOf(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write(const fs::path &path, const std::string &content)
{
    // An ofstream creates the file but not its folders, so these must exist first.
    fs::create_directories(path.parent_path());
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // content is on disk before the next step reads it.
    std::ofstream(path, std::ios::binary) << content;
}

class DirectoryCopyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array, not a
        // pointer to a literal.
        char pattern[] = "/tmp/copy-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
        // Both folders sit under one root, which leaves room beside them for files that are
        // outside the package and are still removed with everything else.
        source = m_root / "Film_FTR";
        destination = m_root / "drive";
        fs::create_directories(source);
        fs::create_directories(destination);
    }
    void TearDown() override
    {
        std::error_code ignored;
        // A test may stop while the destination is read-only, and its content could then not be
        // deleted. The error_code form keeps a failure here from throwing, for instance when the
        // folder is already gone.
        fs::permissions(destination, fs::perms::owner_all, ignored);
        fs::remove_all(m_root);
    }

    std::vector<Report> copy()
    {
        std::vector<Report> reports;
        // The content of source lands directly in destination, without a Film_FTR folder in
        // between. If the copy throws, the reports gathered so far are lost and the exception goes
        // on to the test.
        DirectoryCopy::copyDirectory(
            source, destination,
            [&](const std::string &name, std::int64_t copied, std::int64_t total) {
                reports.push_back({name, copied, total});
            });
        return reports;
    }

    fs::path m_root, source, destination;
};

TEST_F(DirectoryCopyTest, EmptyFolderCopiesNothingAndReportsNothing)
{
    EXPECT_TRUE(copy().empty());
    EXPECT_TRUE(fs::is_empty(destination));
}

TEST_F(DirectoryCopyTest, FilesStreamInChunksWithAReportAfterEach)
{
    // Two full chunks and a rest of 100 bytes make three reports for this file.
    const std::string big(DirectoryCopy::chunkSize * 2 + 100, 'x');
    write(source / "reel1.mxf", big);
    write(source / ".hidden", "h");
    write(source / "empty", "");
    std::vector<Report> reports = copy();
    // The extra byte is the content of .hidden; the file named empty adds nothing.
    const std::int64_t total = static_cast<std::int64_t>(big.size()) + 1;
    // The listing order is the file system's: look at each file's reports.
    std::vector<Report> reel, hidden;
    for (const Report &report : reports) {
        EXPECT_EQ(report.total, total);
        EXPECT_NE(report.name, "empty"); // an empty file makes no report
        (report.name == "reel1.mxf" ? reel : hidden).push_back(report);
    }
    // These must be fatal checks, because reel is indexed below.
    ASSERT_EQ(reel.size(), 3u);
    ASSERT_EQ(hidden.size(), 1u);
    // The difference is compared, not the values, since .hidden may come first: reel[0].copied is
    // then chunkSize + 1 and reel[1].copied 2 * chunkSize + 1, still one chunk apart.
    EXPECT_EQ(reel[1].copied - reel[0].copied, static_cast<std::int64_t>(DirectoryCopy::chunkSize));
    EXPECT_EQ(reports.back().copied, total);
    EXPECT_EQ(contentOf(destination / "reel1.mxf"), big);
    EXPECT_EQ(contentOf(destination / ".hidden"), "h");
    EXPECT_TRUE(fs::exists(destination / "empty"));
    EXPECT_EQ(fs::file_size(destination / "empty"), 0u);
}

TEST_F(DirectoryCopyTest, SubFoldersAreCopiedWholeAndReportedOnce)
{
    write(source / "subs" / "fr.xml", "bonjour");
    write(source / "subs" / "deep" / "de.xml", "hallo");
    write(source / "fonts" / "a.ttf", "font");
    const std::vector<Report> reports = copy();
    // One report for subs and one for fonts; the nested folder deep makes none of its own.
    ASSERT_EQ(reports.size(), 2u);
    for (const Report &report : reports) {
        // The 7 + 5 + 4 bytes inside the folders enter neither number: the total covers loose
        // files at the top, and with none there it is given as 1, not 0.
        EXPECT_EQ(report.copied, 0);
        EXPECT_EQ(report.total, 1);
    }
    EXPECT_EQ(contentOf(destination / "subs" / "fr.xml"), "bonjour");
    EXPECT_EQ(contentOf(destination / "subs" / "deep" / "de.xml"), "hallo");
    EXPECT_EQ(contentOf(destination / "fonts" / "a.ttf"), "font");
}

TEST_F(DirectoryCopyTest, WhatIsAtTheTargetIsReplaced)
{
    write(source / "CPL.xml", "new");
    write(source / "subs" / "a.xml", "a");
    // The old content is longer on purpose: overwriting without truncating would leave its tail
    // behind the new text.
    write(destination / "CPL.xml", "old and longer");
    // A folder is replaced, not merged, so a file that only the target has must disappear.
    write(destination / "subs" / "stale.xml", "stale");
    copy();
    EXPECT_EQ(contentOf(destination / "CPL.xml"), "new");
    EXPECT_FALSE(fs::exists(destination / "subs" / "stale.xml"));
    EXPECT_EQ(contentOf(destination / "subs" / "a.xml"), "a");
}

TEST_F(DirectoryCopyTest, WhatIsInTheWayIsRemovedNeverWrittenThrough)
{
    // The target of the CPL.xml link below. Were the copy to write through that link, this file
    // would end up reading "new".
    write(m_root / "outside.txt", "outside");
    write(source / "CPL.xml", "new");
    write(source / "reel.mxf", "picture");
    write(source / "gone.mxf", "g");
    write(source / "subs" / "a.xml", "a");
    fs::create_symlink(m_root / "outside.txt", destination / "CPL.xml");
    write(destination / "reel.mxf" / "inner.mxf", "a folder where a file goes");
    // A dangling link is the awkward case: fs::exists follows it and answers false, yet the name
    // is taken, and opening it for writing would create the file "nowhere" instead.
    fs::create_symlink("nowhere", destination / "gone.mxf");
    write(destination / "subs", "a file where a folder goes");
    copy();
    // symlink_status looks at the entry itself. A check that follows links would also accept a
    // link to a regular file.
    for (const char *name : {"CPL.xml", "reel.mxf", "gone.mxf"})
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(destination / name))) << name;
    EXPECT_EQ(contentOf(destination / "CPL.xml"), "new");
    EXPECT_EQ(contentOf(destination / "reel.mxf"), "picture");
    EXPECT_EQ(contentOf(destination / "gone.mxf"), "g");
    EXPECT_EQ(contentOf(destination / "subs" / "a.xml"), "a");
    EXPECT_EQ(contentOf(m_root / "outside.txt"), "outside");
}

// A target is cleared before its item is copied, so an item that cannot be copied has cleared it
// too; a link that leads nowhere fails while the total is counted, before anything is touched.
TEST_F(DirectoryCopyTest, AFailingItemHasClearedItsTargetUnlessTheCountFailed)
{
    write(destination / "pipe", "from an earlier copy");
    // The source has no gone.mxf during the first copy, so that run leaves this file alone; it
    // matters for the second.
    write(destination / "gone.mxf", "from an earlier copy");
    ::mkfifo((source / "pipe").c_str(), 0600);
    // A pipe is neither a file nor a folder, and it is refused only once its turn to be copied has
    // come.
    EXPECT_THROW(copy(), CopyError);
    EXPECT_FALSE(fs::exists(fs::symlink_status(destination / "pipe")));

    // Without the pipe, the link made next is the only reason left for the second copy to fail.
    fs::remove(source / "pipe");
    fs::create_symlink("missing.mxf", source / "gone.mxf");
    EXPECT_THROW(copy(), CopyError);
    EXPECT_EQ(contentOf(destination / "gone.mxf"), "from an earlier copy");
}

TEST_F(DirectoryCopyTest, LinksInsideThePackageAreCopiedAsWhatTheyLeadTo)
{
    write(source / "real" / "reel.mxf", "picture");
    write(source / "ASSETMAP", "map");
    // A relative link target is resolved from the folder that holds the link, here source.
    fs::create_symlink("real/reel.mxf", source / "linked.mxf");
    fs::create_directory_symlink("real", source / "linkedFolder");
    // This one climbs out of real but stays within source, so it is still inside the package.
    fs::create_symlink("../ASSETMAP", source / "real" / "map-link");
    const std::vector<Report> reports = copy();
    for (const char *name : {"linked.mxf", "linkedFolder", "real/map-link"})
        EXPECT_FALSE(fs::is_symlink(destination / name)) << name;
    EXPECT_EQ(contentOf(destination / "linked.mxf"), "picture");
    EXPECT_EQ(contentOf(destination / "linkedFolder" / "reel.mxf"), "picture");
    EXPECT_EQ(contentOf(destination / "real" / "map-link"), "map");
    // A linked file counts, and reports under the link's name.
    ASSERT_FALSE(reports.empty());
    // ASSETMAP gives 3 bytes and linked.mxf the 7 of "picture". What lies in real and linkedFolder
    // is not counted.
    EXPECT_EQ(reports.front().total, 3 + 7);
    EXPECT_TRUE(std::any_of(reports.begin(), reports.end(),
                            [](const Report &r) { return r.name == "linked.mxf"; }));
}

TEST_F(DirectoryCopyTest, LinksThatLeaveThePackageOrLeadNowhereFailNamingTheLink)
{
    write(m_root / "outside.mxf", "secret");
    struct Case
    {
        fs::path link;
        fs::path target;
        const char *message;
    };
    // Targets are resolved from the link's own folder: "../../outside.mxf" in source/sub reaches
    // the root, beside the package. The target ".." counts as outside when the link is in source,
    // but as a loop when it is in source/sub, where it leads to source itself.
    const std::vector<Case> cases = {
        {source / "out.mxf", m_root / "outside.mxf", "Link points outside the package"},
        {source / "up", "..", "Link points outside the package"},
        {source / "sub" / "out", "../../outside.mxf", "Link points outside the package"},
        {source / "gone.mxf", "missing.mxf", "Link leads nowhere"},
        {source / "self", ".", "Link leads back into a folder that holds it"},
        {source / "sub" / "loop", "..", "Link leads back into a folder that holds it"},
    };
    for (const Case &c : cases) {
        fs::create_directories(c.link.parent_path());
        fs::create_symlink(c.target, c.link);
        try {
            copy();
            ADD_FAILURE() << c.link << " was copied";
        } catch (const CopyError &error) {
            // The message names the link, not its target, so the entry to mend can be found in the
            // package.
            EXPECT_EQ(error.what(), std::string(c.message) + ": " + c.link.string());
            EXPECT_EQ(error.path(), c.link);
        }
        // This removes the link itself, never what it points to. The next case must find no other
        // bad link, or the wrong message could come first.
        fs::remove(c.link);
        fs::remove_all(destination);
        fs::create_directory(destination);
    }
    EXPECT_FALSE(fs::exists(destination / "out.mxf"));
}

TEST_F(DirectoryCopyTest, ErrorsCarryTheSystemsTextAndThePath)
{
    write(source / "reel.mxf", "data");
    ::mkfifo((source / "pipe").c_str(), 0600);
    try {
        copy();
        ADD_FAILURE() << "a pipe was copied";
    } catch (const CopyError &error) {
        EXPECT_EQ(error.what(), "Not a regular file: " + (source / "pipe").string());
    }
    // The next copy must get past the source and fail at the destination.
    fs::remove(source / "pipe");

    if (::geteuid() != 0) { // root writes into read-only folders
        // Read and execute without write: the folder can be listed and entered, but nothing can be
        // created in it.
        fs::permissions(destination, fs::perms::owner_read | fs::perms::owner_exec);
        try {
            copy();
            ADD_FAILURE() << "copied into a read-only folder";
        } catch (const CopyError &error) {
            EXPECT_EQ(error.what(), "Could not create " + (destination / "reel.mxf").string() +
                                        ": Permission denied");
        }
        fs::permissions(destination, fs::perms::owner_all);
    }
    std::int64_t copied = 0;
    try {
        DirectoryCopy::copyFile(source / "nothing.mxf", destination / "x", copied, 1);
        ADD_FAILURE();
    } catch (const CopyError &error) {
        EXPECT_EQ(error.what(), "Could not open " + (source / "nothing.mxf").string() +
                                    ": No such file or directory");
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    }
    // A missing source folder also surfaces as CopyError, and the callback may be left out.
    EXPECT_THROW(DirectoryCopy::copyDirectory(m_root / "absent", destination), CopyError);
}

TEST_F(DirectoryCopyTest, AFullDriveEndsTheCopyWithTheSystemsText)
{
    // Linux provides this device: it opens like a file and each write fails for lack of space, so
    // the error comes from writing, not from creating.
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    write(source / "reel.mxf", "data");
    std::int64_t copied = 0;
    try {
        DirectoryCopy::copyFile(source / "reel.mxf", "/dev/full", copied, 4);
        ADD_FAILURE();
    } catch (const CopyError &error) {
        EXPECT_EQ(error.what(), std::string("Could not write /dev/full: No space left on device"));
    }
}

struct CaptionCase
{
    std::int64_t copied;
    std::int64_t total;
    double elapsed;
    const char *caption;
};

class CopyCaption : public ::testing::TestWithParam<CaptionCase>
{};

TEST_P(CopyCaption, NameRateAndTimeLeft)
{
    const CaptionCase &c = GetParam();
    EXPECT_EQ(DirectoryCopy::progressCaption("reel1.mxf", c.copied, c.total, c.elapsed), c.caption);
}

// Rates are bytes over seconds, shown in steps of 1024: 200,002 bytes in 2 s are 100,001 B/s, or
// 97.7 KB/s, and 100,000,000 in 100 s are 1,000,000 B/s, or 976.6 KB/s. The time left is the
// missing bytes over that rate: 4,020,000,000 give 4,020 s, or 1h 7m. The last case has nothing
// left to copy and so shows no estimate.
INSTANTIATE_TEST_SUITE_P(
    Cases, CopyCaption,
    ::testing::Values(
        // The first second: the name alone, however fast.
        CaptionCase{500'000'000, 1'000'000'000, 1.0, "reel1.mxf"},
        CaptionCase{500'000'000, 1'000'000'000, 0.5, "reel1.mxf"},
        // 100,000 B/s or less: the name alone.
        CaptionCase{200'000, 1'000'000'000, 2.0, "reel1.mxf"},
        // Just above 100,000 B/s with 1.4 s left: rate, no estimate.
        CaptionCase{200'002, 340'003, 2.0, "reel1.mxf  ·  97.7 KB/s"},
        // 59.5 s left reads 1m 0s; 3,599.6 s left reads 1h 0m.
        CaptionCase{100'000'000, 100'000'000 + 59'500'000, 100.0,
                    "reel1.mxf  ·  976.6 KB/s  ·  ~1m 0s"},
        CaptionCase{100'000'000, 100'000'000 + 3'599'600'000, 100.0,
                    "reel1.mxf  ·  976.6 KB/s  ·  ~1h 0m"},
        CaptionCase{100'000'000, 100'000'000 + 45'000'000, 100.0,
                    "reel1.mxf  ·  976.6 KB/s  ·  ~45s"},
        CaptionCase{100'000'000, 100'000'000 + 125'000'000, 100.0,
                    "reel1.mxf  ·  976.6 KB/s  ·  ~2m 5s"},
        CaptionCase{100'000'000, 100'000'000 + 4'020'000'000, 100.0,
                    "reel1.mxf  ·  976.6 KB/s  ·  ~1h 7m"},
        // 1.5 s left rounds away from zero to 2.
        CaptionCase{100'000'000, 101'500'000, 100.0, "reel1.mxf  ·  976.6 KB/s  ·  ~2s"},
        CaptionCase{3'000'000'000, 3'000'000'000, 10.0, "reel1.mxf  ·  286.1 MB/s"}));

} // namespace
