// What a delivery checks before it writes to the drive, on real folders: each source that could
// not be delivered is refused with its cause, and a package that just fits is let through.

#include "SourceCheck.h"

#include "MediaHashList.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t MiB = 1024 * 1024;

// The stream is a temporary, closed at the end of its statement, so the file has its full size on
// disk when the function returns.
void write(const fs::path &file, std::size_t bytes)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << std::string(bytes, 'x');
}

// An ext2 file system of 4 KiB blocks with `blocks` free and room for 100 files and folders.
DriveSpace extSpace(std::int64_t blocks)
{
    DriveSpace space;
    space.layout = DriveSpace::Layout::ext;
    space.unitBytes = 4096;
    space.freeUnits = blocks;
    // Far more than these packages need, so that blocks alone decide unless a test lowers this
    // number.
    space.freeInodes = 100;
    return space;
}

// Gives the text of the refusal, or an empty string when the check lets the package through. An
// exception of another type is not caught and fails the test.
std::string refusal(const fs::path &source, const DriveSpace &space)
{
    try {
        SourceCheck::check(source, space, "/dev/sdb", "ext2");
    } catch (const SourceCheckError &error) {
        return error.what();
    }
    return {};
}

} // namespace

TEST(SourceCheck, RefusesWhatCouldNotBeDeliveredNamingTheCause)
{
    // Each case builds its package in `make` and states the expected text in `cause`. Both are
    // functions because the paths exist only once the loop has made its scratch folder, and
    // `cause` leaves out the ending that the loop adds.
    struct Case
    {
        const char *name;
        std::function<void(const fs::path &package, const fs::path &outside)> make;
        std::function<std::string(const fs::path &package, const fs::path &outside)> cause;
        // Set for the cases that rest on permission bits, which root passes over.
        bool needsOrdinaryUser = false;
    };
    const std::string cannot = "The source cannot be delivered: ";
    const Case cases[] = {
        {"an empty folder", [](const fs::path &, const fs::path &) {},
         [&](const fs::path &p, const fs::path &) {
             return cannot + p.string() + " holds no file";
         }},
        {"only the lists of an earlier delivery",
         [](const fs::path &p, const fs::path &) {
             // Neither the lists nor a folder without files count as something to deliver, so this
             // package is as empty as the one above.
             write(p / "source.mhl", 10);
             write(p / "destination.mhl", 10);
             fs::create_directories(p / "empty folder");
         },
         [&](const fs::path &p, const fs::path &) {
             return cannot + p.string() + " holds no file";
         }},
        {"a link out of the package",
         [](const fs::path &p, const fs::path &outside) {
             write(p / "reel1.mxf", 10);
             write(outside / "elsewhere.mxf", 10);
             fs::create_directories(p / "sub");
             // The target exists and can be read, so only its place outside the package can be the
             // cause. The link sits in a subfolder to show that the check goes below the top
             // level.
             fs::create_symlink(outside / "elsewhere.mxf", p / "sub" / "escape.mxf");
         },
         [&](const fs::path &p, const fs::path &) {
             return cannot + "Cannot follow link " + (p / "sub" / "escape.mxf").string() +
                    ": it points outside " + p.string();
         }},
        {"a link that leads nowhere",
         [](const fs::path &p, const fs::path &) {
             write(p / "reel1.mxf", 10);
             // A relative target is resolved from the link's own folder, so this one points inside
             // the package at a file that is not there.
             fs::create_symlink("gone.mxf", p / "reel2.mxf");
         },
         [&](const fs::path &p, const fs::path &) {
             return cannot + "Cannot follow link " + (p / "reel2.mxf").string() +
                    ": its target does not exist";
         }},
        {"a pipe",
         [](const fs::path &p, const fs::path &) {
             write(p / "reel1.mxf", 10);
             // Opening a pipe for reading blocks until something writes to it, so the check has to
             // look at the type first or this case would hang.
             ASSERT_EQ(::mkfifo((p / "pipe").c_str(), 0600), 0);
         },
         [&](const fs::path &p, const fs::path &) {
             return cannot + (p / "pipe").string() + " is neither a file nor a folder";
         }},
        {"a folder where the source list goes",
         [](const fs::path &p, const fs::path &) {
             write(p / "reel1.mxf", 10);
             // The name of the list is taken by a folder, which cannot be opened for writing even
             // by root, so this case runs for every user.
             fs::create_directories(p / "source.mhl");
         },
         [&](const fs::path &p, const fs::path &) {
             return cannot + "Cannot write " + (p / "source.mhl").string() + ": Is a directory";
         }},
        {"a file that cannot be read",
         [](const fs::path &p, const fs::path &) {
             write(p / "sub" / "reel1.mxf", 10);
             fs::permissions(p / "sub" / "reel1.mxf", fs::perms::none);
         },
         [&](const fs::path &p, const fs::path &) {
             return cannot + "Cannot open " + (p / "sub" / "reel1.mxf").string() +
                    ": Permission denied";
         },
         true},
        {"a folder that cannot be listed",
         [](const fs::path &p, const fs::path &) {
             write(p / "reel1.mxf", 10);
             fs::create_directories(p / "locked");
             // Without read permission the folder's entries cannot be listed, so what it holds is
             // unknown, and the check refuses the package instead of leaving the folder out.
             fs::permissions(p / "locked", fs::perms::none);
         },
         [&](const fs::path &p, const fs::path &) {
             return cannot + "Cannot list folder " + (p / "locked").string() +
                    ": Permission denied";
         },
         true},
        {"a top level that cannot be written",
         [](const fs::path &p, const fs::path &) {
             write(p / "reel1.mxf", 10);
             // Read and search permission remain, so everything in the package can be examined;
             // only creating the source list fails.
             fs::permissions(p, fs::perms::owner_read | fs::perms::owner_exec);
         },
         [&](const fs::path &p, const fs::path &) {
             return cannot + "Cannot write " + (p / "source.mhl").string() + ": Permission denied";
         },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsOrdinaryUser && ::geteuid() == 0)
            continue; // root reads and writes it all; the deliveries as a user try these
        ScratchFolder scratch("source-check");
        const fs::path package = scratch.path() / "Film_FTR";
        const fs::path outside = scratch.path() / "outside";
        fs::create_directories(package);
        fs::create_directories(outside);
        c.make(package, outside);
        // Names at the top level, sorted because directory_iterator promises no order and the two
        // listings must compare equal.
        const auto entries = [&] {
            std::vector<std::string> names;
            for (const auto &entry : fs::directory_iterator(package))
                names.push_back(entry.path().filename().string());
            std::sort(names.begin(), names.end());
            return names;
        };
        const std::vector<std::string> before = entries();
        // 1000 blocks are about 4 MB for files of 10 bytes, so lack of space can never be the
        // cause reported here.
        EXPECT_EQ(refusal(package, extSpace(1000)),
                  c.cause(package, outside) + "; nothing was changed.");
        EXPECT_EQ(entries(), before); // no list, no file left from trying the place
    }
}

TEST(SourceCheck, APackageFitsWhenItsFilesFoldersAndListsDo)
{
    ScratchFolder scratch("source-check");
    const fs::path package = scratch.path() / "Film_FTR";
    // An ext2 inode points to its first 12 blocks directly. One indirect block maps 1024 more, and
    // the remaining 1524 need a double indirect block with two indirect blocks under it, which
    // gives 1 + 1 + 2.
    write(package / "reel1.mxf", 10 * MiB);     // 2560 blocks, and 1 + 1 + 2 that map them
    write(package / "sub" / "reel2.mxf", 4096); // 1 block
    write(package / "source.mhl", 5 * MiB);     // an earlier list, replaced: not counted
    // The package's folder and "sub" (a block each), the two lists (a block each).
    const std::int64_t blocks = 2560 + 4 + 1 + 2 + 2;
    // The sum is 2569 blocks, or 2569 * 4096 = 10522624 B. Exactly that much must pass, and one
    // block less, 10518528 B, must not. Counting the old 5 MiB list would add over 1280 blocks and
    // break both checks.
    EXPECT_EQ(refusal(package, extSpace(blocks)), "");
    EXPECT_EQ(refusal(package, extSpace(blocks - 1)),
              "The package does not fit the drive: it needs 10522624 B, and /dev/sdb holds "
              "10518528 B once formatted as ext2; nothing was changed.");

    DriveSpace few = extSpace(blocks);
    // The blocks still suffice, so the refusal can come only from the number of inodes.
    few.freeInodes = 5; // the folder, sub, two files and two lists are six
    EXPECT_EQ(refusal(package, few),
              "The package does not fit the drive: its 6 files and folders are more than ext2 on "
              "/dev/sdb can hold (5); nothing was changed.");

    // A file of 2 TiB is more than ext2 can keep in one file, whatever the drive's size.
    fs::resize_file(package / "reel1.mxf", std::uintmax_t(2) << 40);
    // 2^40 free blocks of 4 KiB are 4 PiB, so the drive has ample room and only the limit for a
    // single file can refuse the package.
    EXPECT_EQ(refusal(package, extSpace(std::int64_t(1) << 40)),
              "The package does not fit the drive: " + (package / "reel1.mxf").string() +
                  " is larger than one file on ext2 may be; nothing was changed.");
}
