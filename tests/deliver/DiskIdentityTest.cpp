// What tells a chosen disk from another that the system names the same and that has the same
// size: recorded from the listing, shown again at the last guard (and, for root, in the command
// line itself).

#include "DiskIdentity.h"
#include "DriveBackend.h"
#include "LinuxDiskIdentity.h"
#include "MacDisks.h"
#include "Recorded.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using Fact = DiskIdentity::Fact;

namespace {

// A fact is a name, a value, the partition it was read from (empty for the disk itself) and a flag
// for what belongs to the disk's content, such as a partition table's UUID, which formatting
// replaces.
DiskIdentity identityOf(std::vector<Fact> facts)
{
    DiskIdentity identity;
    identity.facts = std::move(facts);
    return identity;
}

TEST(DiskIdentity, WhatWasRecordedMustStillBeShown)
{
    // Two facts about the disk itself and one about its content, so that each kind can change or
    // go missing in the cases below.
    const DiskIdentity recorded =
        identityOf({{"diskseq", "41"}, {"SERIAL", "A1"}, {"PTUUID", "6e2f91a0", "", true}});
    struct Case
    {
        const char *name;
        DiskIdentity now;
        bool shown;
    };
    // The comparison runs one way: each recorded fact must be found again with the same value,
    // while facts that are new now are ignored. So an added WWN passes, but a diskseq of 44 where
    // 41 was recorded does not, and neither does a missing PTUUID.
    const Case cases[] = {
        {"the same", recorded, true},
        {"more facts now",
         identityOf({{"diskseq", "41"},
                     {"SERIAL", "A1"},
                     {"WWN", "0x5"},
                     {"PTUUID", "6e2f91a0", "", true}}),
         true},
        {"attached again",
         identityOf({{"diskseq", "44"}, {"SERIAL", "A1"}, {"PTUUID", "6e2f91a0", "", true}}),
         false},
        {"another serial",
         identityOf({{"diskseq", "41"}, {"SERIAL", "A2"}, {"PTUUID", "6e2f91a0", "", true}}),
         false},
        {"a fact gone", identityOf({{"diskseq", "41"}, {"SERIAL", "A1"}}), false},
        {"nothing known now", {}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(recorded.isShownBy(c.now), c.shown) << c.name;
    // Nothing recorded: the name and the size are all there is to compare.
    EXPECT_TRUE(DiskIdentity{}.isShownBy(recorded));
    // A format writes a new partition table; the rest stays.
    EXPECT_EQ(recorded.withoutContent(), identityOf({{"diskseq", "41"}, {"SERIAL", "A1"}}));
    // An empty value is not recorded. Otherwise a disk without a serial would carry a fact that
    // has to be matched later.
    DiskIdentity added;
    added.add("SERIAL", "");
    EXPECT_TRUE(added.isEmpty());
}

// Two drives of one model and size: the USB disk with a serial and a partition, the other one
// with only its partition table's UUID, and a named loop device, which has nothing but its number.
const char *const twoLikeDrives = R"({"blockdevices": [
  {"name": "sdb", "kname": "sdb", "type": "disk", "size": 1000204886016, "tran": "usb",
   "hotplug": true, "mountpoints": [null], "maj:min": "8:16", "serial": "57584531",
   "wwn": "0x50014ee2b5e2c1a3", "ptuuid": "9f3c2d1e-8b7a-4c6d-9e0f-1a2b3c4d5e6f",
   "children": [
     {"name": "sdb1", "kname": "sdb1", "type": "part", "size": 1000202043392, "tran": null,
      "hotplug": true, "mountpoints": [null], "fstype": "exfat", "parttype": "0x7",
      "maj:min": "8:17", "serial": null, "wwn": null, "ptuuid": "9f3c2d1e-8b7a-4c6d-9e0f-1a2b3c4d5e6f"}]},
  {"name": "sdc", "kname": "sdc", "type": "disk", "size": 1000204886016, "tran": "usb",
   "hotplug": true, "mountpoints": [null], "fstype": "ext2", "maj:min": "8:32", "serial": null,
   "wwn": null, "ptuuid": "6e2f91a0"},
  {"name": "loop3", "kname": "loop3", "type": "loop", "size": 536870912, "tran": null,
   "hotplug": false, "mountpoints": [null], "fstype": "ext2", "maj:min": "7:3"}
]})";

TEST(LinuxDiskIdentity, EachOfferedDiskCarriesItsWholeDisksIdentity)
{
    const std::optional<std::vector<LinuxBlockDevices::BlockDevice>> devices =
        LinuxBlockDevices::parseLsblk(twoLikeDrives);
    ASSERT_TRUE(devices);
    LinuxBlockDevices::SystemFacts facts;
    // loop3 is the third of the disks expected below, next to sdb1 and sdc.
    facts.testDisks = {"loop3"};
    std::vector<DiskInfo> disks = LinuxBlockDevices::offeredDisks(*devices, facts);
    ASSERT_EQ(disks.size(), 3u);
    // Fills in the identity of each listed disk in place. The sequence numbers are keyed by whole
    // disk, so sdb1 has to find its number under sdb.
    LinuxDiskIdentity::record(disks, *devices, {{"sdb", "41"}, {"sdc", "42"}, {"loop3", "7"}});

    // The offered entry is the partition, whose own serial and wwn are null in the listing; the
    // values expected here can only come from its parent sdb.
    EXPECT_EQ(disks[0].bsdName, "sdb1");
    EXPECT_EQ(disks[0].identity,
              identityOf({{"diskseq", "41"},
                          {"SERIAL", "57584531"},
                          {"WWN", "0x50014ee2b5e2c1a3"},
                          {"PTUUID", "9f3c2d1e-8b7a-4c6d-9e0f-1a2b3c4d5e6f", "", true}}));
    // The null serial and wwn of sdc leave no facts behind, so the number and the partition
    // table's UUID are all it has.
    EXPECT_EQ(disks[1].identity, identityOf({{"diskseq", "42"}, {"PTUUID", "6e2f91a0", "", true}}));
    EXPECT_EQ(disks[2].identity, identityOf({{"diskseq", "7"}}));
    // Equal in name, size and everything shown, but another disk: not equal.
    DiskInfo again = disks[1];
    // Only the sequence number differs, 45 for 42, which shows that comparing two DiskInfo values
    // takes the identity into account.
    again.identity = identityOf({{"diskseq", "45"}, {"PTUUID", "6e2f91a0", "", true}});
    EXPECT_NE(again, disks[1]);
}

TEST(LinuxDiskIdentity, SequenceNumbersOfEveryDisk)
{
    // The process id keeps test runs at the same time out of each other's folder.
    const fs::path sys = fs::temp_directory_path() / ("sys-" + std::to_string(::getpid()));
    // An empty string stands for a disk folder without a diskseq file. The value of odd checks the
    // parsing: reading stops at white space, so "4 2" gives "4", and the line end is dropped from
    // the others.
    for (const auto &[disk, sequence] : std::vector<std::pair<std::string, std::string>>{
             {"sdb", "41\n"}, {"loop3", "7\n"}, {"sdz", ""}, {"odd", "4 2\n"}}) {
        fs::create_directories(sys / "block" / disk);
        if (!sequence.empty())
            std::ofstream(sys / "block" / disk / "diskseq") << sequence;
    }
    // sdz: a kernel before 5.15 knows none.
    EXPECT_EQ(LinuxDiskIdentity::diskSequences(sys.string()),
              (std::map<std::string, std::string>{{"loop3", "7"}, {"odd", "4"}, {"sdb", "41"}}));
    // A tree without a block folder gives an empty map rather than an error.
    EXPECT_TRUE(LinuxDiskIdentity::diskSequences((sys / "none").string()).empty());
    fs::remove_all(sys);
}

// The last guard compares the chosen disk, as it was listed, with the disks listed now.
TEST(DiskIdentity, TheLastGuardRefusesAnotherDriveUnderTheChosenName)
{
    DiskInfo chosen{"sdb1", "FILM", "", 1000202043392};
    chosen.identity = identityOf({{"diskseq", "41"}, {"SERIAL", "57584531"}});
    // Turns the guard's outcome into text: an empty string means the disk was accepted. The chosen
    // disk is captured by reference, so the change to its identity further down applies to later
    // calls. The function passed last builds the error, which is where "Format failed" comes from.
    const auto refusal = [&chosen](const std::vector<DiskInfo> &offered) -> std::string {
        try {
            DriveBackend::requireStillChosen(offered, chosen, &Ext2Error::formatFailed);
            return "";
        } catch (const Ext2Error &error) {
            return error.description();
        }
    };
    const std::string refused =
        "Format failed: /dev/sdb1 is no longer the drive that was chosen; nothing was changed.";
    DiskInfo now = chosen;
    now.mountPoint = "/media/FILM"; // mounted since: the same drive
    EXPECT_EQ(refusal({now}), "");
    now.identity = identityOf({{"diskseq", "44"}, {"SERIAL", "57584531"}});
    EXPECT_EQ(refusal({now}), refused) << "the same drive plugged in again is another attach";
    // The sequence number matches and the serial is off by its last digit; one differing fact is
    // enough to refuse.
    now.identity = identityOf({{"diskseq", "41"}, {"SERIAL", "57584532"}});
    EXPECT_EQ(refusal({now}), refused);
    // Starts again from the chosen disk, so that the size is the only difference.
    now = chosen;
    now.sizeBytes += 512;
    EXPECT_EQ(refusal({now}), refused);
    // The chosen disk is not listed at all, which is refused with the same words.
    EXPECT_EQ(refusal({}), refused);
    // Chosen where nothing told disks apart: the name and the size are compared.
    chosen.identity = {};
    // With no recorded facts there is nothing to contradict, so the number 44 is accepted as long
    // as name and size agree.
    now = chosen;
    now.identity = identityOf({{"diskseq", "44"}});
    EXPECT_EQ(refusal({now}), "");

    // The mount after a format compares what the format left.
    DiskInfo formatted{"sdb", "", "", 1000204886016};
    formatted.identity = identityOf({{"diskseq", "41"}});
    // The format has written a partition table, so a PTUUID shows up that the formatted disk's
    // record lacks. It is an additional fact and does not count against the disk, while a changed
    // diskseq, as in the next call, does.
    EXPECT_NO_THROW(DriveBackend::requireStillFormatted(
        formatted, 1000204886016, identityOf({{"diskseq", "41"}, {"PTUUID", "x", "", true}})));
    try {
        DriveBackend::requireStillFormatted(formatted, 1000204886016,
                                            identityOf({{"diskseq", "42"}}));
        ADD_FAILURE() << "another drive was taken for the formatted one";
    } catch (const Ext2Error &error) {
        EXPECT_EQ(error.description(), "Mount failed: /dev/sdb is no longer the drive that was "
                                       "formatted; it was not mounted.");
    }
}

// Wraps the given keys in the smallest property list around them, so that a test spells out only
// what it is about.
std::string infoPlist(const std::string &body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + body +
           "</dict></plist>";
}

// On macOS the identity is what diskutil reports of the disk and its partitions.
TEST(MacDisks, IdentityOfAWholeDiskAndItsPartitions)
{
    // TotalSize is among the keys but yields no fact in the identity expected below; the size is
    // handed to stillTheDisk as an argument of its own.
    const std::string whole =
        infoPlist("<key>BusProtocol</key><string>USB</string>"
                  "<key>DeviceTreePath</key><string>IODeviceTree:/PCI0@0/XHC1@14</string>"
                  "<key>IORegistryEntryName</key><string>Samsung Portable SSD T5 Media</string>"
                  "<key>MediaName</key><string>Portable SSD T5</string>"
                  "<key>TotalSize</key><integer>2000398934016</integer>");
    const DiskIdentity identity = MacDisks::identity(
        whole, {{"disk4s1", infoPlist("<key>DiskUUID</key><string>A1B2</string>")},
                {"disk4s2", recorded("diskutil-info-disk4s2.plist")}});
    // Facts of the whole disk have no partition name and are not content. The UUIDs of the
    // partitions carry the name of their partition and are marked as content, because a format
    // replaces them.
    EXPECT_EQ(identity, identityOf({{"IORegistryEntryName", "Samsung Portable SSD T5 Media"},
                                    {"MediaName", "Portable SSD T5"},
                                    {"DeviceTreePath", "IODeviceTree:/PCI0@0/XHC1@14"},
                                    {"BusProtocol", "USB"},
                                    {"DiskUUID", "A1B2", "disk4s1", true},
                                    {"VolumeUUID", "5C8A07F4-2E9D-3D1F-8B47-1E0E0A8F7A6B",
                                     "disk4s2", true}}));
    // Text that cannot be parsed gives an empty identity, not an error, and so does an empty
    // partition reply.
    EXPECT_TRUE(MacDisks::identity("not a plist", {{"disk4s1", ""}}).isEmpty());

    // Builds the shell text that reads one value afresh: diskutil prints the property list, and
    // the XPath picks the element right after the wanted key. The outer quotes keep the result a
    // single word, so an empty answer fails the comparison instead of breaking the test's syntax.
    const auto read = [](const std::string &device, const std::string &key) {
        return "\"$(diskutil info -plist /dev/" + device +
               " | xmllint --xpath \"string(/plist/dict/key[.='" + key +
               "']/following-sibling::*[1])\" - 2>/dev/null)\"";
    };
    // The command compares the size first, then each fact on the device it came from, here disk4s2
    // for the VolumeUUID. On a mismatch it prints the message and ends in false, so the whole
    // group fails and a command joined to it with && does not run. A quote inside a value closes
    // the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    EXPECT_EQ(MacDisks::stillTheDisk(
                  "disk4", 2000398934016,
                  identityOf({{"MediaName", "it's T5"}, {"VolumeUUID", "5C8A", "disk4s2", true}}),
                  "/dev/disk4 is no longer the drive that was chosen; nothing "
                  "was changed."),
              "{ [ " + read("disk4", "TotalSize") + " = 2000398934016 ] && [ " +
                  read("disk4", "MediaName") + " = 'it'\\''s T5' ] && [ " +
                  read("disk4s2", "VolumeUUID") +
                  " = '5C8A' ] || { echo '/dev/disk4 is no longer the drive that was chosen; "
                  "nothing was changed.'; false; }; }");
    // With size 0 and no facts there is nothing to compare. The result is then a command that
    // succeeds, which can still be joined to others, and the message is not used.
    EXPECT_EQ(MacDisks::stillTheDisk("disk4", 0, {}, "never"), "true");
}

} // namespace
