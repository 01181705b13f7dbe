/*
 * Checks the small value types of a delivery on their own, without a view model, drive or tool:
 * step numbers and titles, format names, the starting state table, disk names and equality, and
 * error texts. Strings are compared exactly, because they are shown to the user or, like the
 * format's raw value, looked up again by their spelling.
 */
#include "DeliverStep.h"
#include "DeliverStepState.h"
#include "DiskInfo.h"
#include "DriveFormat.h"
#include "Ext2Error.h"

#include <gtest/gtest.h>

#include <unordered_set>

TEST(DeliverStep, TitlesInOrderOnlyTheFormatStepNamesTheFormat)
{
    const std::vector<std::string> titles = {"1. Select Source DCP",
                                             "2. Select Destination Drive",
                                             "3. Format Drive as EXT2",
                                             "4. Checksum Source",
                                             "5. Copy DCP",
                                             "6. Checksum Destination",
                                             "7. Verify"};
    ASSERT_EQ(DeliverStep::allCases().size(), titles.size());
    // The raw value is the zero-based position in allCases(), while the number in the title counts
    // from one: raw value 2 is "3. Format Drive".
    for (std::size_t i = 0; i < titles.size(); ++i) {
        const DeliverStep step = DeliverStep::allCases()[i];
        EXPECT_EQ(step.rawValue(), static_cast<int>(i));
        EXPECT_EQ(step.title(DriveFormat::ext2), titles[i]);
    }
    // The title shows the format in capitals, so exFAT appears as EXFAT, although that spelling is
    // not accepted as a raw value.
    EXPECT_EQ(DeliverStep(DeliverStep::format).title(DriveFormat::ext3), "3. Format Drive as EXT3");
    EXPECT_EQ(DeliverStep(DeliverStep::format).title(DriveFormat::exfat),
              "3. Format Drive as EXFAT");
    for (DriveFormat format : DriveFormat::allCases())
        EXPECT_EQ(DeliverStep(DeliverStep::copy).title(format), "5. Copy DCP");
}

TEST(DeliverStep, FromRawValue)
{
    for (int raw = 0; raw <= 6; ++raw)
        EXPECT_EQ(DeliverStep::fromRawValue(raw)->rawValue(), raw);
    EXPECT_FALSE(DeliverStep::fromRawValue(7));
    EXPECT_FALSE(DeliverStep::fromRawValue(-1));
    EXPECT_EQ(*DeliverStep::fromRawValue(6), DeliverStep::verify);
}

TEST(DriveFormat, RawValuesMatchExactly)
{
    EXPECT_EQ(DriveFormat(DriveFormat::ext2).rawValue(), "ext2");
    EXPECT_EQ(DriveFormat(DriveFormat::ext3).id(), "ext3");
    EXPECT_EQ(DriveFormat(DriveFormat::exfat).rawValue(), "exFAT");
    EXPECT_EQ(DriveFormat::fromRawValue("exFAT"), DriveFormat::exfat);
    EXPECT_EQ(DriveFormat::fromRawValue("ext3"), DriveFormat::ext3);
    // The lookup is exact: other letter case, a trailing space, an empty text and an unknown
    // format all give no value.
    for (const char *other : {"exfat", "EXFAT", "ext4", "", "ext2 "})
        EXPECT_FALSE(DriveFormat::fromRawValue(other)) << other;
    const auto cases = DriveFormat::allCases();
    // The set relies on the hash and equality of DriveFormat; three entries show that no two
    // formats are taken for the same.
    const std::unordered_set<DriveFormat> formats(cases.begin(), cases.end());
    EXPECT_EQ(formats.size(), 3u);
}

TEST(DeliverStepState, InitialTableHoldsEveryStepPending)
{
    // The lookup with at() throws when a step is missing, so the table has to hold an entry for
    // each step, not just seven entries.
    const DeliverStepStates states = initialStepStates();
    ASSERT_EQ(states.size(), 7u);
    for (DeliverStep step : DeliverStep::allCases())
        EXPECT_EQ(states.at(step).kind(), DeliverStepState::Kind::pending);
    const DeliverStepState failed = DeliverStepState::failed("Format failed: busy");
    EXPECT_EQ(failed.kind(), DeliverStepState::Kind::failed);
    EXPECT_EQ(failed.failureText(), "Format failed: busy");
    EXPECT_EQ(DeliverStepState::done().failureText(), "");
}

TEST(DiskInfo, DisplayNameAndIdentity)
{
    // With an empty volume name the device name stands in. Sizes go by powers of 1024:
    // 2000398934016 / 1024^4 is 1.82, shown as 1.8 TB.
    EXPECT_EQ((DiskInfo{"disk4", "", "", 1048576}).displayName(), "disk4  (1.0 MB)");
    EXPECT_EQ((DiskInfo{"sdb1", "FILM", "/media/FILM", 2000398934016}).displayName(),
              "FILM  (1.8 TB)");
    EXPECT_EQ((DiskInfo{"sdb", " ", "", 512}).displayName(), "   (512 B)"); // a space is a name

    // Equality covers the mount point and the size, while id() stays the same when a drive is
    // unmounted. Code that follows a disk across listings must choose between the two on purpose.
    const DiskInfo mounted{"sdb1", "FILM", "/media/FILM", 1000};
    DiskInfo unmounted = mounted;
    unmounted.mountPoint.clear();
    EXPECT_NE(mounted, unmounted);
    EXPECT_EQ(mounted.id(), unmounted.id());
    EXPECT_EQ(mounted, (DiskInfo{"sdb1", "FILM", "/media/FILM", 1000}));
    EXPECT_NE(mounted, (DiskInfo{"sdb1", "FILM", "/media/FILM", 1001}));
    std::unordered_set<DiskInfo> set{mounted, unmounted, mounted};
    EXPECT_EQ(set.size(), 2u);
}

TEST(Ext2Error, Descriptions)
{
    // The missing tools are joined with commas in the order given.
    EXPECT_EQ(Ext2Error::dependencyMissing({"e2fsprogs (mkfs.ext2/ext3)", "macFUSE", "fuse-ext2"})
                  .description(),
              "Missing tools: e2fsprogs (mkfs.ext2/ext3), macFUSE, fuse-ext2. Set them up via "
              "Tools → Check Dependencies…");
    EXPECT_EQ(Ext2Error::formatFailed("no such disk").description(), "Format failed: no such disk");
    // An empty detail leaves the prefix with its trailing space.
    EXPECT_EQ(Ext2Error::formatFailed("").description(), "Format failed: ");
    EXPECT_EQ(Ext2Error::mountFailed("Cancelled").description(), "Mount failed: Cancelled");
    EXPECT_STREQ(Ext2Error::privilegesDenied().what(), "Administrator privileges were denied.");
    EXPECT_EQ(Ext2Error::mountFailed("x").kind(), Ext2Error::Kind::mountFailed);
}
