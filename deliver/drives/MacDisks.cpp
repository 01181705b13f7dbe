/*
 * Turns the property lists that diskutil prints into disks, partitions, mount points and identity
 * facts, and builds the argument vectors and shell lines for the macOS drive tools. Nothing here
 * runs a tool: the caller hands in recorded output, and listedDisks gets each device's details
 * through a callback. Output that does not parse gives an empty or absent result, while a device
 * name that is not plain makes the command builders throw. The facts gathered by identity go to
 * stillTheDisk, which writes them as shell tests to run before a write.
 */
#include "MacDisks.h"

#include "MountUsers.h"

#include "PropertyList.h"
#include "ShellText.h"
#include "ToolOutput.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <stdexcept>
#include <string_view>

namespace MacDisks {

namespace {

// Throws rather than returning an empty name, so a command line is either built with a plain name
// or not built at all. The result refers to the argument itself and lives no longer than it.
const std::string &device(const std::string &name)
{
    if (!isPlainDeviceName(name))
        throw std::invalid_argument("not a device name: " + name);
    return name;
}

// A listing's top-level dictionary, which holds everything the disk entries point into.
std::optional<PropertyList> listing(const std::string &listOutput)
{
    std::optional<PropertyList> top = PropertyList::parse(listOutput);
    if (!top || top->type() != PropertyList::Type::dictionary)
        return std::nullopt;
    return top;
}

// None means the list could not be read or lacks the array; an empty vector means it was read and
// holds no disks.
std::optional<std::vector<const PropertyList *>> allDisks(const std::optional<PropertyList> &top)
{
    if (!top)
        return std::nullopt;
    return top->dictionaries("AllDisksAndPartitions");
}

// A disk without the array and one with an empty array look the same here. partitionsOf needs the
// difference and reads the array itself.
std::vector<const PropertyList *> partitions(const PropertyList &disk)
{
    return disk.dictionaries("Partitions").value_or(std::vector<const PropertyList *>{});
}

// Starts with " && " because it is appended to the mkfs command and may run only after that has
// succeeded. Inode 2 is the root folder of an ext2 file system; -R takes one request, hence one
// debugfs run for the owner and one for the group.
std::string debugfsSteps(const std::string &debugfs, const std::string &raw, unsigned uid,
                         unsigned gid)
{
    return " && " + debugfs + " -w -R 'set_inode_field <2> i_uid " + std::to_string(uid) + "' " +
           raw + " && " + debugfs + " -w -R 'set_inode_field <2> i_gid " + std::to_string(gid) +
           "' " + raw;
}

} // namespace

bool isNeverOfferedContent(const std::string &content)
{
    static const std::array<const char *, 7> contents = {
        "EFI",        "Apple_Boot", "Apple_Recovery", "Apple_APFS_ISC", "Apple_APFS_Recovery",
        "Apple_Free", "free"};
    return std::find(contents.begin(), contents.end(), content) != contents.end();
}

std::string wholeDisk(const std::string &bsdName)
{
    // For disk4s2, `digits` goes from 7 to 6, the character before is the "s", and the first 5
    // characters are kept: disk4.
    std::size_t digits = bsdName.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(bsdName[digits - 1])))
        --digits;
    // The test for 0 must come before the index: a name made only of digits has no character in
    // front of them.
    if (digits == bsdName.size() || digits == 0 || bsdName[digits - 1] != 's')
        return bsdName;
    return bsdName.substr(0, digits - 1);
}

std::vector<DiskInfo>
listedDisks(const std::string &listOutput,
            const std::function<std::optional<DiskInfo>(const std::string &)> &diskInfo)
{
    std::vector<DiskInfo> disks;
    // Has to outlive the loop, since the entries are pointers into it.
    const std::optional<PropertyList> top = listing(listOutput);
    const auto entries = allDisks(top);
    if (!entries)
        return disks;
    const auto add = [&](const std::string &name) {
        // A device that cannot be described is left out; the others are still listed.
        if (std::optional<DiskInfo> found = diskInfo(name))
            disks.push_back(std::move(*found));
    };
    for (const PropertyList *disk : *entries) {
        const std::optional<std::string> name = disk->text("DeviceIdentifier");
        if (!name)
            continue;
        const std::vector<const PropertyList *> parts = partitions(*disk);
        for (const PropertyList *part : parts) {
            const std::optional<std::string> partName = part->text("DeviceIdentifier");
            if (partName && !isNeverOfferedContent(part->text("Content").value_or("")))
                add(*partName);
        }
        // Looks at the partitions the disk has, not at those that were added: a disk with nothing
        // but an EFI partition gives no entry, instead of being offered as if it had no
        // partitions.
        if (parts.empty())
            add(*name);
    }
    return disks;
}

// Entries without an identifier are skipped. Unreadable output gives an empty list, the same as
// output without disks.
std::vector<std::string> wholeDisks(const std::string &listOutput)
{
    std::vector<std::string> names;
    const std::optional<PropertyList> top = listing(listOutput);
    if (const auto entries = allDisks(top))
        for (const PropertyList *disk : *entries)
            if (std::optional<std::string> name = disk->text("DeviceIdentifier"))
                names.push_back(*name);
    return names;
}

std::optional<std::vector<std::string>> partitionsOf(const std::string &listOutput,
                                                     const std::string &disk)
{
    const std::optional<PropertyList> top = listing(listOutput);
    const auto entries = allDisks(top);
    if (!entries)
        return std::nullopt;
    const auto entry = std::find_if(entries->begin(), entries->end(), [&](const PropertyList *d) {
        // A missing identifier is an empty optional, which equals no name, so such an entry is
        // passed over.
        return d->text("DeviceIdentifier") == disk;
    });
    if (entry == entries->end())
        return std::nullopt;
    // An empty array gives an empty list of names, a missing one gives none, so the caller can
    // tell "no partitions" from "not known".
    const auto parts = (*entry)->dictionaries("Partitions");
    if (!parts)
        return std::nullopt;
    std::vector<std::string> names;
    for (const PropertyList *part : *parts)
        if (std::optional<std::string> name = part->text("DeviceIdentifier"))
            names.push_back(*name);
    return names;
}

std::optional<DiskInfo> diskInfo(const std::string &bsdName, const std::string &infoOutput)
{
    const std::optional<PropertyList> top = PropertyList::parse(infoOutput);
    if (!top || top->type() != PropertyList::Type::dictionary)
        return std::nullopt;
    // The size is the one fact that must be there. A volume without a name or a mount point is
    // still described, with empty texts.
    const std::optional<std::int64_t> size = top->integer("TotalSize");
    if (!size || *size <= 0)
        return std::nullopt;
    return DiskInfo{bsdName, top->text("VolumeName").value_or(""),
                    top->text("MountPoint").value_or(""), *size};
}

std::optional<std::string> mountPoint(const std::string &infoOutput)
{
    const std::optional<PropertyList> top = PropertyList::parse(infoOutput);
    if (!top || top->type() != PropertyList::Type::dictionary)
        return std::nullopt;
    std::optional<std::string> point = top->text("MountPoint");
    if (!point || point->empty())
        return std::nullopt;
    return point;
}

// Unreadable output gives the same result as a device that reports no holders: no parent and no
// stores.
Holders holders(const std::string &infoOutput)
{
    Holders found;
    const std::optional<PropertyList> top = PropertyList::parse(infoOutput);
    if (!top || top->type() != PropertyList::Type::dictionary)
        return found;
    found.parentWholeDisk = top->text("ParentWholeDisk");
    if (const auto stores = top->dictionaries("APFSPhysicalStores"))
        for (const PropertyList *store : *stores)
            if (std::optional<std::string> name = store->text("APFSPhysicalStore"))
                found.physicalStores.push_back(*name);
    return found;
}

DiskIdentity identity(const std::string &wholeDiskInfo,
                      const std::vector<std::pair<std::string, std::string>> &partitionInfos)
{
    DiskIdentity found;
    if (const std::optional<PropertyList> disk = PropertyList::parse(wholeDiskInfo)) {
        for (const char *key :
             {"IORegistryEntryName", "MediaName", "DeviceTreePath", "BusProtocol"})
            found.add(key, disk->text(key).value_or(""));
        // Marked as belonging to the content, unlike the four keys above, which describe the
        // hardware and its connection.
        found.add("DiskUUID", disk->text("DiskUUID").value_or(""), /*ofContent=*/true);
    }
    // These facts carry their partition's name, so that stillTheDisk asks that partition for the
    // value and not the whole disk.
    for (const auto &[name, info] : partitionInfos)
        if (const std::optional<PropertyList> partition = PropertyList::parse(info))
            for (const char *key : {"DiskUUID", "VolumeUUID"})
                found.add(key, partition->text(key).value_or(""), /*ofContent=*/true, name);
    return found;
}

// The values are read when the shell runs the line, not when it is built. For disk4 with size 1000
// the first test compares what diskutil then gives as TotalSize with 1000; if diskutil or xmllint
// fails, the text is empty and that test does not hold.
std::string stillTheDisk(const std::string &disk, std::int64_t size, const DiskIdentity &identity,
                         const std::string &refusal)
{
    // The value that follows the key in the top dictionary of diskutil's property list.
    const auto now = [](const std::string &name, const std::string &key) {
        // The outer double quotes keep a value that is empty or has spaces as one word of the
        // test. The XPath takes the element right after the key, whatever its type, so integers
        // and strings are read alike.
        return "\"$(diskutil info -plist /dev/" + device(name) +
               " | xmllint --xpath \"string(/plist/dict/key[.='" + key +
               "']/following-sibling::*[1])\" - 2>/dev/null)\"";
    };
    std::vector<std::string> tests;
    if (size > 0) // 0: diskutil did not give it
        tests.push_back("[ " + now(disk, "TotalSize") + " = " + std::to_string(size) + " ]");
    for (const DiskIdentity::Fact &fact : identity.facts) {
        // The key is placed inside the XPath text without shell quoting, so only letters and
        // digits may get there. A fact with any other key adds no test.
        const bool plainKey = std::all_of(fact.name.begin(), fact.name.end(),
                                          [](unsigned char c) { return std::isalnum(c) != 0; });
        if (plainKey)
            tests.push_back("[ " + now(fact.device.empty() ? disk : fact.device, fact.name) +
                            " = " + shellQuoted(fact.value) + " ]");
    }
    return refuseUnless(tests, refusal);
}

// "/dev/disk4s2" loses its first 5 characters. A source such as "map auto_home" has no such prefix
// and gives none, as does a name after "/dev/" that is not plain.
std::optional<std::string> mountedDevice(const std::string &mountedFrom)
{
    constexpr std::string_view prefix = "/dev/";
    if (mountedFrom.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    std::string name = mountedFrom.substr(prefix.size());
    if (!isPlainDeviceName(name))
        return std::nullopt;
    return name;
}

std::string mountFolder(const std::string &disk)
{
    return "/Volumes/DCP-" + device(disk);
}

std::string formatExt(const std::string &disk, const std::string &mkfsPath, bool journal,
                      const std::optional<std::string> &debugfsPath, const std::string &label,
                      unsigned uid, unsigned gid)
{
    // device() checks the name here, before `disk` is used directly below. The "r" picks the raw
    // device, /dev/rdisk4 for disk4, which goes around the buffer cache.
    const std::string raw = "/dev/r" + device(disk);
    // The unmount comes first, and && keeps mkfs from running on a disk that could not be
    // unmounted. -F lets mkfs take a whole disk without asking, and -j adds the journal that makes
    // it ext3.
    std::string command = "diskutil unmountDisk force /dev/" + disk + " && " + mkfsPath + " " +
                          (journal ? "-j " : "") + "-F -I 128 -L " + shellQuoted(label) + " " + raw;
    if (debugfsPath)
        command += debugfsSteps(*debugfsPath, raw, uid, gid);
    return command;
}

std::string formatExFAT(const std::string &disk, const std::string &label)
{
    // eraseDisk unmounts, partitions and formats in one go, so no unmount step precedes it as in
    // formatExt.
    return "diskutil eraseDisk ExFAT " + shellQuoted(label) + " /dev/" + device(disk);
}

std::string mountExt(const std::string &disk, const std::string &fuseExt2Path, unsigned uid,
                     unsigned gid)
{
    // mountFolder checks the name, which covers the direct uses of `disk` below.
    const std::string folder = shellQuoted(mountFolder(disk));
    // The ";" lets the line go on when the unmount fails; from mkdir on, each step needs the one
    // before. chown has to follow the mount, with a second between them, to reach the root folder
    // of the mounted volume and not the folder underneath it.
    return "diskutil unmountDisk force /dev/" + disk + " 2>/dev/null; mkdir -p " + folder + " && " +
           fuseExt2Path + " /dev/" + disk + " " + folder + " -o rw+ && sleep 1 && chown " +
           std::to_string(uid) + ":" + std::to_string(gid) + " " + folder;
}

std::vector<std::string> listExternal()
{
    // These two words leave out internal disks, disk images and the synthesized disks of APFS
    // containers.
    return {"diskutil", "list", "-plist", "external", "physical"};
}

std::vector<std::string> list(const std::string &disk)
{
    return {"diskutil", "list", "-plist", "/dev/" + device(disk)};
}

std::vector<std::string> info(const std::string &name)
{
    return {"diskutil", "info", "-plist", "/dev/" + device(name)};
}

std::vector<std::string> mountDisk(const std::string &disk)
{
    return {"diskutil", "mountDisk", "/dev/" + device(disk)};
}

std::vector<std::string> unmount(const std::string &path)
{
    // The path is one element of an argument vector, so spaces in it need no quoting.
    return {"diskutil", "unmount", path};
}

Ext2Error unmountFailure(const std::string &path, const ProcessResult &result)
{
    const std::vector<MountUsers::Program> dissenters = MountUsers::fromDiskutil(result.output);
    // "busy" without a named program still counts as in use; the description is then empty.
    if (!dissenters.empty() || result.output.find("busy") != std::string::npos)
        return Ext2Error::stillInUse(path, MountUsers::describe(dissenters));
    // With no output there are no words to pass on, so the status is named: "diskutil ended with
    // status 1."
    const std::string reason = ToolOutput::trimmed(result.output);
    return Ext2Error::notEjected(path, reason.empty() ? "diskutil ended with status " +
                                                            std::to_string(result.status) + "."
                                                      : reason);
}

} // namespace MacDisks
