/*
 * Checks how MacDisks and PropertyList turn the property lists that diskutil prints into the disks
 * a user may be offered. A listing gives the disk names, a lookup callback gives what is known of
 * each one, and the result is compared as whole DiskInfo values. The lookups answer from a fixed
 * table of recorded and hand-made texts. The later tests pin down the rules underneath: mount
 * points, whole-disk names, contents that are never offered, and what the parser refuses.
 */
#include "MacDisks.h"
#include "PropertyList.h"
#include "Recorded.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Wraps the given keys in the header and the top dictionary, so a case states only what matters to
// it. An empty body gives a readable list with an empty dictionary, which is a different case from
// text that is no property list.
std::string infoPlist(const std::string &body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD "
           "PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\"><dict>" +
           body + "</dict></plist>";
}

// `diskutil info` of each device of the recorded listing.
std::optional<DiskInfo> recordedInfo(const std::string &name)
{
    // Built at the first call and kept, so the recorded file is read once for all lookups. The
    // hand-made entries each lack something: disk5 has no name, disk12s2 has size 0 and disk12s10
    // has no size.
    static const std::map<std::string, std::string> infos = {
        {"disk4s2", recorded("diskutil-info-disk4s2.plist")},
        {"disk5", infoPlist("<key>TotalSize</key><integer>1000204886016</integer>")},
        {"disk12s1", infoPlist("<key>VolumeName</key><string>BOOT</string>"
                               "<key>TotalSize</key><integer>104857600</integer>")},
        {"disk12s2", infoPlist("<key>TotalSize</key><integer>0</integer>")},
        {"disk12s10", infoPlist("<key>VolumeName</key><string>DATA</string>")},
    };
    // A name outside the table gives no info, just as an entry that diskInfo refuses does.
    const auto found = infos.find(name);
    return found == infos.end() ? std::nullopt : MacDisks::diskInfo(name, found->second);
}

TEST(MacDisks, ListsUsablePartitionsOrTheWholeDisk)
{
    // Notes every lookup in order, also those whose disk is refused afterwards. That tells a
    // partition passed over for its content, which is never asked about, from one turned down for
    // its size, such as disk12s2.
    std::vector<std::string> asked;
    const std::vector<DiskInfo> disks =
        MacDisks::listedDisks(recorded("diskutil-list-external.plist"), [&](const std::string &n) {
            asked.push_back(n);
            return recordedInfo(n);
        });
    // disk4: EFI passed over; disk5: no partition map; disk6: only never-offered kinds and not
    // the disk in their place; disk12: a partition without Content is offered, one of size 0 and
    // one without TotalSize are not, free space is passed over.
    EXPECT_EQ(asked,
              (std::vector<std::string>{"disk4s2", "disk5", "disk12s1", "disk12s2", "disk12s10"}));
    // Fatal, because the lines below index three elements.
    ASSERT_EQ(disks.size(), 3u);
    EXPECT_EQ(disks[0], (DiskInfo{"disk4s2", "FILM", "/Volumes/FILM", 1999995129856}));
    // A missing name or mount point becomes an empty text and does not keep the disk from being
    // offered; a missing size does.
    EXPECT_EQ(disks[1], (DiskInfo{"disk5", "", "", 1000204886016}));
    EXPECT_EQ(disks[2], (DiskInfo{"disk12s1", "BOOT", "", 104857600}));
}

TEST(MacDisks, BrokenListingsGiveNothing)
{
    // ADD_FAILURE marks the test as failed but lets it run on, and it can be used in a lambda that
    // returns a value, where an ASSERT macro cannot.
    const auto never = [](const std::string &) -> std::optional<DiskInfo> {
        ADD_FAILURE() << "no disk should be looked up";
        return std::nullopt;
    };
    // Each text breaks at another level: nothing at all, no XML, the key missing, a string where
    // the array belongs, strings where the disks' dictionaries belong, an array at the top, and a
    // text that ends early.
    for (const std::string &text :
         {std::string(), std::string("not a plist"), infoPlist(""),
          infoPlist("<key>AllDisksAndPartitions</key><string>x</string>"),
          infoPlist("<key>AllDisksAndPartitions</key><array><string>disk4</string></array>"),
          std::string("<plist><array/></plist>"), std::string("<plist><dict><key>A</key>")})
        EXPECT_TRUE(MacDisks::listedDisks(text, never).empty()) << text;
    // Half a listing gives no disks and no lookups, rather than the entries that stand before the
    // cut.
    const std::string full = recorded("diskutil-list-external.plist");
    EXPECT_TRUE(MacDisks::listedDisks(full.substr(0, full.size() / 2), never).empty());
}

TEST(MacDisks, InfoAndMountPoints)
{
    const std::string info = recorded("diskutil-info-disk4s2.plist");
    EXPECT_EQ(MacDisks::mountPoint(info), "/Volumes/FILM");
    // An empty mount point means not mounted, so the result holds no value instead of an empty
    // path.
    EXPECT_FALSE(MacDisks::mountPoint(infoPlist("<key>MountPoint</key><string></string>")));
    EXPECT_FALSE(MacDisks::mountPoint(infoPlist("<key>MountPoint</key><integer>1</integer>")));
    // The size has to be an integer element: a real is refused even when it is a whole number, and
    // so is a negative integer.
    EXPECT_FALSE(MacDisks::diskInfo("disk4", infoPlist("<key>TotalSize</key><real>5.0</real>")));
    EXPECT_FALSE(
        MacDisks::diskInfo("disk4", infoPlist("<key>TotalSize</key><integer>-1</integer>")));
    EXPECT_FALSE(MacDisks::diskInfo("disk4", "<plist><array/></plist>"));

    const std::string list = recorded("diskutil-list-external.plist");
    // Nothing is filtered here: disk4s1 is returned although the offered disks leave it out.
    EXPECT_EQ(MacDisks::partitionsOf(list, "disk4"),
              (std::vector<std::string>{"disk4s1", "disk4s2"}));
    EXPECT_FALSE(MacDisks::partitionsOf(list, "disk5")); // no Partitions array
    // The name must match entirely; disk44 merely begins like disk4.
    EXPECT_FALSE(MacDisks::partitionsOf(list, "disk44"));
    // Includes disk6, which has nothing to offer.
    EXPECT_EQ(MacDisks::wholeDisks(list),
              (std::vector<std::string>{"disk4", "disk5", "disk6", "disk12"}));
}

// Which disks hold a source folder: the disk of the device it is mounted from, and for an APFS
// volume the disks of its container's physical stores.
TEST(MacDisks, WhatAVolumeLiesOn)
{
    EXPECT_EQ(MacDisks::holders(recorded("diskutil-info-disk4s2.plist")).parentWholeDisk, "disk4");
    // An APFS volume's parent is the container's own disk, disk7, while the data lies on disk4s2
    // and disk5s2. The stores come back as partition names, not reduced to whole disks.
    const MacDisks::Holders apfs = MacDisks::holders(
        infoPlist("<key>ParentWholeDisk</key><string>disk7</string>"
                  "<key>APFSPhysicalStores</key><array>"
                  "<dict><key>APFSPhysicalStore</key><string>disk4s2</string></dict>"
                  "<dict><key>APFSPhysicalStore</key><string>disk5s2</string></dict>"
                  "</array>"));
    EXPECT_EQ(apfs.parentWholeDisk, "disk7");
    EXPECT_EQ(apfs.physicalStores, (std::vector<std::string>{"disk4s2", "disk5s2"}));
    // Unreadable info leaves both fields empty.
    const MacDisks::Holders nothing = MacDisks::holders("not a plist");
    EXPECT_FALSE(nothing.parentWholeDisk);
    EXPECT_TRUE(nothing.physicalStores.empty());

    // Only "/dev/" followed by a plain device name counts. An automounter map, a FUSE source, an
    // empty name, a space, a path that climbs out of /dev and a network share are all refused.
    EXPECT_EQ(MacDisks::mountedDevice("/dev/disk4s2"), "disk4s2");
    for (const char *from : {"map auto_home", "fuse-ext2@macfuse0", "/dev/", "/dev/disk4 x",
                             "/dev/../disk0", "//server/share"})
        EXPECT_FALSE(MacDisks::mountedDevice(from)) << from;
}

TEST(MacDisks, WholeDiskRule)
{
    // One trailing "s" with digits after it is cut off, and only once: disk4s2s3 becomes disk4s2.
    // Without digits, as in disk4s, nothing is cut, and the "s" inside "disk" does not count
    // because a "k" follows it.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"disk4s2", "disk4"}, {"disk10s1", "disk10"}, {"disk12s10", "disk12"},
        {"disk4", "disk4"},   {"disk4s", "disk4s"},   {"disk4s2s3", "disk4s2"}};
    for (const auto &[name, whole] : cases)
        EXPECT_EQ(MacDisks::wholeDisk(name), whole) << name;
}

TEST(MacDisks, NeverOfferedContentIsExact)
{
    // The comparison is of the whole text and minds case: "EFI" is refused but "efi" is not, and
    // "Apple_APFS" passes although two refused kinds begin with it.
    for (const char *content : {"EFI", "Apple_Boot", "Apple_Recovery", "Apple_APFS_ISC",
                                "Apple_APFS_Recovery", "Apple_Free", "free"})
        EXPECT_TRUE(MacDisks::isNeverOfferedContent(content)) << content;
    for (const char *content : {"", "efi", "Free", "Apple_APFS", "Linux", "Microsoft Basic Data"})
        EXPECT_FALSE(MacDisks::isNeverOfferedContent(content)) << content;
}

TEST(PropertyList, ReadsWhatDiskutilWrites)
{
    const auto top = PropertyList::parse(recorded("diskutil-info-disk4s2.plist"));
    // Fatal, because the result is dereferenced from here on.
    ASSERT_TRUE(top);
    EXPECT_EQ(top->type(), PropertyList::Type::dictionary);
    EXPECT_EQ(top->text("DeviceNode"), "/dev/disk4s2");
    EXPECT_EQ(top->integer("TotalSize"), 1999995129856);
    EXPECT_FALSE(top->integer("VolumeSize")); // a real number is no integer
    EXPECT_FALSE(top->text("Ejectable"));     // nor is a boolean a text
    EXPECT_FALSE(top->value("Nothing"));
    // Escapes and a large number.
    const auto escaped =
        PropertyList::parse("<plist><dict><key>VolumeName</key><string>A &amp; B &lt;1&gt;</string>"
                            "<key>N</key><integer>9223372036854775807</integer>"
                            "<key>Big</key><integer>9223372036854775808</integer></dict></plist>");
    ASSERT_TRUE(escaped);
    EXPECT_EQ(escaped->text("VolumeName"), "A & B <1>");
    // The largest signed 64-bit number is still read; one more gives no value instead of wrapping
    // round or being cut to the maximum.
    EXPECT_EQ(escaped->integer("N"), INT64_MAX);
    EXPECT_FALSE(escaped->integer("Big"));
}

TEST(PropertyList, RefusesWhatIsNoPropertyList)
{
    // In turn: no plist around the value, a plist without a value, a key without a value, elements
    // left open, and JSON.
    for (const char *text : {"", "<dict/>", "<plist/>", "<plist><dict><key>a</key></dict></plist>",
                             "<plist><dict>", "{\"json\": 1}"})
        EXPECT_FALSE(PropertyList::parse(text)) << text;
    // The 200 arrays are properly closed, so it is the depth of the nesting that is refused and
    // not the form. The exact limit is not fixed here, only that 200 lies beyond it.
    std::string deep = "<plist>";
    for (int i = 0; i < 200; ++i)
        deep += "<array>";
    for (int i = 0; i < 200; ++i)
        deep += "</array>";
    EXPECT_FALSE(PropertyList::parse(deep + "</plist>"));
}

} // namespace
