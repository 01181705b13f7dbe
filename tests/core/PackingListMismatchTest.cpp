// Files checked against their packing lists from a hash list's digests: the same verdicts as a
// full validation of the same folder, on small packages and on the real samples.

#include "DcpFixtures.h"

#include "MediaHashList.h"
#include "PackingListMismatch.h"
#include "ValidationEngine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace corvella;
using fixtures::Package;
using fixtures::TempFolder;
using fixtures::writeFile;

namespace {

const std::filesystem::path samples = std::filesystem::path(CORVELLA_TESTDATA_DIR) / "dcp";

std::vector<std::string> linesOf(const std::vector<PackingListMismatch> &mismatches)
{
    std::vector<std::string> lines;
    for (const PackingListMismatch &m : mismatches)
        lines.push_back(m.relativePath + ": " + m.detail);
    return lines;
}

// What the hash list of the folder finds differing from the packing lists.
std::vector<std::string> mismatchesOf(const std::filesystem::path &folder)
{
    const GeneratedMHL list = generateMHL(folder, "source.mhl");
    std::filesystem::remove(list.location);
    return linesOf(packingListMismatches(folder, list.entries));
}

} // namespace

TEST(PackingListMismatch, FindsWhatAFullValidationFinds)
{
    TempFolder folder;
    Package package(folder.path());
    package.addFile("reel1.mxf", std::string(5000, 'a'));
    package.addFile("reel2.mxf", std::string(5000, 'b'));
    package.addFile("reel3.mxf", std::string(5000, 'c'));
    package.addFile("sub/reel4.mxf", "sound");
    package.addFile("reel5.mxf", "no hash").hash.reset();
    package.addFile("reel6.mxf", "hexadecimal").hash = "0123456789abcdef0123456789abcdef01234567";
    package.addFile("reel7.mxf", "size").size = "four";
    package.addFile("reel8.mxf", "gone");
    package.addDeclared({"000000ff-0000-4000-8000-000000000000", "../outside.mxf", {}, "x", "1"});
    package.writeDeclaredDocuments();
    // After the package was made: a byte flipped, a file cut short, one changed in a folder, one
    // removed, one added that no packing list names.
    writeFile(folder / "reel2.mxf", std::string(2500, 'b') + "B" + std::string(2499, 'b'));
    writeFile(folder / "reel3.mxf", std::string(3000, 'c'));
    writeFile(folder / "sub/reel4.mxf", "SOUND");
    std::filesystem::remove(folder / "reel8.mxf");
    writeFile(folder / "notes.txt", "not in the package");

    const std::vector<std::string> found = mismatchesOf(folder.path());
    EXPECT_EQ(found, (std::vector<std::string>{
                         "reel2.mxf: HASH MISMATCH",
                         "reel3.mxf: expected 4.9 KB, got 2.9 KB",
                         "sub/reel4.mxf: HASH MISMATCH",
                         "reel6.mxf: HASH MISMATCH",
                         "reel7.mxf: expected four, got 4 B",
                     }));

    // Exactly the assets a full validation finds differing in size or digest.
    const ValidationReport report = validateDCP(folder.path(), false);
    std::vector<std::string> validated;
    for (const AssetRecord &asset : report.assets)
        if (asset.status == AssetStatus::sizeMismatch || asset.status == AssetStatus::hashMismatch)
            validated.push_back(asset.label + ": " + asset.detail);
    EXPECT_EQ(found, validated); // each asset's label is its path here
}

TEST(PackingListMismatch, PathsAreTheHashListsWhicheverWayThePackageWritesThem)
{
    TempFolder folder;
    Package package(folder.path());
    package.addFile("Reels/reel1.mxf", "picture").path = "./Reels//reel1.mxf";
    package.addFile("reel2.mxf", "sound").path = "Reels/../reel2.mxf";
    package.writeDeclaredDocuments("Lists/PKL.xml");
    writeFile(folder / "Reels/reel1.mxf", "PICTURE");
    writeFile(folder / "reel2.mxf", "SOUND");
    EXPECT_EQ(mismatchesOf(folder.path()), (std::vector<std::string>{
                                               "Reels/reel1.mxf: HASH MISMATCH",
                                               "reel2.mxf: HASH MISMATCH",
                                           }));
}

TEST(PackingListMismatch, NothingWithoutPackingListsAndNothingInTheRealSamples)
{
    TempFolder folder;
    writeFile(folder / "reel1.mxf", "picture");
    writeFile(folder / "ASSETMAP.xml", "<AssetMap/>");
    EXPECT_TRUE(mismatchesOf(folder.path()).empty());

    for (const char *name : {"smpte_dcp_test1", "interop_dcp_test3"}) {
        SCOPED_TRACE(name);
        TempFolder copy;
        const std::filesystem::path package = copy / name;
        std::filesystem::copy(samples / name, package);
        for (const auto &entry : std::filesystem::directory_iterator(package))
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add);
        std::filesystem::permissions(package, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
        EXPECT_TRUE(mismatchesOf(package).empty());

        // The largest file, one byte flipped in its middle.
        std::filesystem::path largest;
        for (const auto &entry : std::filesystem::directory_iterator(package))
            if (largest.empty() || entry.file_size() > std::filesystem::file_size(largest))
                largest = entry.path();
        std::fstream file(largest, std::ios::in | std::ios::out | std::ios::binary);
        const auto middle = static_cast<std::streamoff>(std::filesystem::file_size(largest) / 2);
        file.seekg(middle);
        const char byte = static_cast<char>(file.get() ^ 0x01);
        file.seekp(middle);
        file.put(byte);
        file.close();
        EXPECT_EQ(mismatchesOf(package),
                  std::vector<std::string>{largest.filename().string() + ": HASH MISMATCH"});
    }
}

// A file system that ignores case (exFAT, vfat) finds REEL1.MXF as the asset map writes it while
// the hash list, which lists the folder, names it reel1.mxf: the file is read itself, so a byte
// changed in it is still found.
TEST(PackingListMismatch, AFileTheListHoldsUnderAnotherNameIsReadItself)
{
    TempFolder folder;
    Package package(folder.path());
    package.addFile("reel1.mxf", std::string(5000, 'a'));
    package.addFile("reel2.mxf", std::string(5000, 'b'));
    package.writeDeclaredDocuments();
    writeFile(folder / "reel1.mxf", std::string(2500, 'a') + "A" + std::string(2499, 'a'));
    writeFile(folder / "reel2.mxf", std::string(3000, 'b'));

    GeneratedMHL list = generateMHL(folder.path(), "source.mhl");
    for (MHLEntry &entry : list.entries)
        if (entry.relativePath == "reel1.mxf" || entry.relativePath == "reel2.mxf")
            entry.relativePath = "REEL" + entry.relativePath.substr(4, 1) + ".MXF";
    EXPECT_EQ(linesOf(packingListMismatches(folder.path(), list.entries)),
              (std::vector<std::string>{"reel1.mxf: HASH MISMATCH",
                                        "reel2.mxf: expected 4.9 KB, got 2.9 KB"}));
}

// A packing list that can no longer be read vouches for nothing: the check refuses the package, as
// validation fails it.
TEST(PackingListMismatch, APackingListThatCannotBeReadIsRefused)
{
    TempFolder folder;
    Package package(folder.path());
    package.addFile("reel1.mxf", "picture");
    package.writeDeclaredDocuments("Lists/PKL.xml");
    writeFile(folder / "Lists/PKL.xml", "<PackingList xmlns=\"http://www.smpte-ra.org/");
    const GeneratedMHL list = generateMHL(folder.path(), "source.mhl");
    try {
        packingListMismatches(folder.path(), list.entries);
        ADD_FAILURE() << "the package was vouched for";
    } catch (const PackingListUnreadable &error) {
        EXPECT_EQ(std::string(error.what()), "The packing list Lists/PKL.xml cannot be read, so "
                                             "the package cannot be checked against it.");
    }
    EXPECT_FALSE(validateDCP(folder.path(), false).valid);
}
