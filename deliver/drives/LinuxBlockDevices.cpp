/*
 * Turns the text that lsblk, blkid and findmnt print, and the entries of /sys and /proc, into two
 * answers: which disks or partitions may be offered, and which disks the data below a path lies
 * on. For the first, parseLsblk builds a device tree and offeredDisks filters it, asking the
 * caller's probe for types lsblk left out. For the second, disksHolding runs one SourceLookup,
 * which goes from folders to mounts to block devices and back to folders until nothing new turns
 * up, then adds the partitions. The parsers only read text handed to them, and output they cannot
 * read gives an empty or absent result, not an exception.
 */
#include "LinuxBlockDevices.h"

#include "NumberTexts.h"
#include "Utf8.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#if defined(__linux__)
#include <sys/sysmacros.h>
#endif

namespace fs = std::filesystem;
using nlohmann::json;

namespace LinuxBlockDevices {

namespace {

// util-linux writes bytes that are not UTF-8 (a Latin-1 label or mount point) raw into its JSON
// strings, which a JSON reader refuses whole. Each such byte is read as a NUL and its two hex
// digits instead (no C program's string holds a NUL), and text() puts the byte back, so a path
// stays the bytes it is.
json parseToolJson(std::string_view output)
{
    const std::string readable = corvella::replacingInvalidUtf8(output, [](unsigned char byte) {
        static const char digits[] = "0123456789abcdef";
        return std::string("\\u0000") + digits[byte >> 4] + digits[byte & 15];
    });
    // With exceptions off, malformed output gives a discarded value. Its is_object() is false, so
    // the callers' shape test also catches a failed parse.
    return json::parse(readable, nullptr, /*allow_exceptions=*/false);
}

// A string of parseToolJson's, as the tool wrote it.
std::string bytesOf(const json &string)
{
    // The value must be a string, since get_ref throws on any other type. Both callers test
    // is_string() first.
    const std::string &value = string.get_ref<const std::string &>();
    if (value.find('\0') == std::string::npos)
        return value;
    std::string bytes;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // NUL, 'e', '9' gives 14 * 16 + 9 = 233, the byte 0xE9 again. A NUL without two hex digits
        // behind it is copied as it stands.
        if (value[i] == '\0' && i + 2 < value.size() &&
            corvella::hexDigitValue(value[i + 1]) >= 0 &&
            corvella::hexDigitValue(value[i + 2]) >= 0) {
            bytes += static_cast<char>(corvella::hexDigitValue(value[i + 1]) * 16 +
                                       corvella::hexDigitValue(value[i + 2]));
            // Skips the two digits; the loop's own step skips the NUL.
            i += 2;
        } else {
            bytes += value[i];
        }
    }
    return bytes;
}

// A missing key, a null and a value of another type all read as empty, so callers need a single
// test for "not known". lsblk writes null for a column it cannot fill.
std::string text(const json &entry, const char *key)
{
    const auto found = entry.find(key);
    if (found == entry.end() || !found->is_string())
        return {};
    return bytesOf(*found);
}

// util-linux releases differ in how they print a flag: true, "1" or 1. The three forms are
// accepted here, and anything else counts as not set.
bool flag(const json &entry, const char *key)
{
    const auto found = entry.find(key);
    if (found == entry.end())
        return false;
    if (found->is_boolean())
        return found->get<bool>();
    if (found->is_string())
        return found->get<std::string>() == "1";
    if (found->is_number_integer())
        return found->get<std::int64_t>() != 0;
    return false;
}

// Reads a count given as a JSON number or as a string of digits. Zero stands for missing,
// unreadable and too large alike, and isOfferedWholeDisk refuses a size of zero.
std::int64_t number(const json &entry, const char *key)
{
    const auto found = entry.find(key);
    if (found == entry.end())
        return 0;
    // Has to come before the is_number_integer test, which is true for unsigned values as well. A
    // value above INT64_MAX would turn negative in the cast, so it reads as 0.
    if (found->is_number_unsigned()) {
        const auto value = found->get<std::uint64_t>();
        return value > static_cast<std::uint64_t>(INT64_MAX) ? 0 : static_cast<std::int64_t>(value);
    }
    if (found->is_number_integer())
        return found->get<std::int64_t>();
    if (found->is_string()) {
        const std::string digits = found->get<std::string>();
        std::int64_t value = 0;
        const auto [stop, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // The whole string has to be digits: "512" gives 512, while "512M" stops early and falls
        // through to 0.
        if (error == std::errc() && stop == digits.data() + digits.size())
            return value;
    }
    return 0;
}

// Builds one device and, by recursion, everything stacked on it. An entry without a name or a type
// is dropped together with its children, while a dropped child leaves its parent in place.
std::optional<BlockDevice> readDevice(const json &entry)
{
    if (!entry.is_object())
        return std::nullopt;
    BlockDevice device;
    // The kernel name comes first because /sys and the "/dev/" lookup in describe use it. For a
    // mapped volume "kname" is like dm-0, while "name" is the mapper's own name.
    device.name = text(entry, "kname");
    if (device.name.empty())
        device.name = text(entry, "name");
    device.type = text(entry, "type");
    if (device.name.empty() || device.type.empty())
        return std::nullopt;
    device.size = std::max<std::int64_t>(0, number(entry, "size"));
    device.tran = text(entry, "tran");
    device.hotplug = flag(entry, "hotplug");
    // Newer lsblk lists every mount point in an array, which can hold nulls for an unmounted
    // device; older ones give a single "mountpoint". The single one is read only when there is no
    // array.
    if (const auto points = entry.find("mountpoints");
        points != entry.end() && points->is_array()) {
        for (const json &point : *points)
            if (point.is_string() && !point.get_ref<const std::string &>().empty())
                device.mountpoints.push_back(bytesOf(point));
    } else if (std::string point = text(entry, "mountpoint"); !point.empty()) {
        device.mountpoints.push_back(point);
    }
    device.label = corvella::replacingInvalidUtf8(text(entry, "label")); // shown, never a path
    device.fstype = text(entry, "fstype");
    device.parttype = text(entry, "parttype");
    device.majMin = text(entry, "maj:min");
    device.serial = text(entry, "serial");
    device.wwn = text(entry, "wwn");
    device.ptuuid = text(entry, "ptuuid");
    if (const auto children = entry.find("children");
        children != entry.end() && children->is_array()) {
        for (const json &child : *children)
            if (std::optional<BlockDevice> read = readDevice(child))
                device.children.push_back(std::move(*read));
    }
    return device;
}

// The parameter is unsigned char because std::tolower is undefined for negative values, which a
// plain char above 127 can be.
std::string lowerCase(std::string value)
{
    std::transform(value.begin(), value.end(), value.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return value;
}

// A value shorter than the prefix compares unequal, so it needs no length test of its own.
bool startsWith(const std::string &value, std::string_view prefix)
{
    return value.compare(0, prefix.size(), prefix) == 0;
}

// Whether the device or anything built on it is part of the running system.
bool holdsSystem(const BlockDevice &device, const SystemFacts &facts)
{
    // systemDevices is keyed by "major:minor", such as "8:2". A device whose number lsblk did not
    // give can still be recognised by its mount points below.
    if (!device.majMin.empty() && facts.systemDevices.count(device.majMin) != 0)
        return true;
    for (const std::string &point : device.mountpoints)
        if (isSystemMountPoint(point))
            return true;
    // The search goes through all levels: a disk whose partition holds an encrypted volume mounted
    // at "/" is a system disk too.
    for (const BlockDevice &child : device.children)
        if (holdsSystem(child, facts))
            return true;
    return false;
}

} // namespace

// Gathers what is shown of one device from three sources, in order of preference: lsblk's own
// fields, then blkid's label, then findmnt's mounts. The label and mount point stay empty when no
// source knows them.
DiskInfo describe(const BlockDevice &device, const std::optional<Probe> &probed,
                  const std::map<std::string, Mount> &mounts)
{
    DiskInfo disk;
    disk.bsdName = device.name;
    disk.volumeName = device.label;
    if (disk.volumeName.empty() && probed)
        disk.volumeName = probed->label;
    // Takes the first real folder. "[SWAP]" is lsblk's mark for active swap, not a path.
    for (const std::string &point : device.mountpoints)
        if (point != "[SWAP]") {
            disk.mountPoint = point;
            break;
        }
    // Reached when lsblk named no folder. The key must equal the source findmnt printed, for
    // example "/dev/sdb1".
    if (disk.mountPoint.empty())
        if (const auto found = mounts.find("/dev/" + device.name); found != mounts.end())
            disk.mountPoint = found->second.target;
    disk.sizeBytes = device.size;
    return disk;
}

// Tells two cases apart: nullopt means the output was not lsblk's JSON, an empty list means it was
// but named no usable device.
std::optional<std::vector<BlockDevice>> parseLsblk(std::string_view output)
{
    const json document = parseToolJson(output);
    if (!document.is_object())
        return std::nullopt;
    const auto list = document.find("blockdevices");
    if (list == document.end() || !list->is_array())
        return std::nullopt;
    std::vector<BlockDevice> devices;
    for (const json &entry : *list)
        if (std::optional<BlockDevice> device = readDevice(entry))
            devices.push_back(std::move(*device));
    return devices;
}

// Reads the few keys needed from blkid's udev-style output and skips the rest, so a key that is
// absent leaves its field as Probe sets it. Should a key come twice, the later line wins.
Probe parseBlkidUdev(std::string_view output)
{
    // Lines of KEY=value.
    const auto unescaped = [](std::string_view value) {
        // Undoes udev's \xNN escapes: in "MY\x20DISK" the digits 2 and 0 give 2 * 16 + 0 = 32, a
        // space. A backslash that does not start a full escape is kept.
        std::string bytes;
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (value[i] == '\\' && i + 3 < value.size() && value[i + 1] == 'x') {
                const int high = corvella::hexDigitValue(value[i + 2]),
                          low = corvella::hexDigitValue(value[i + 3]);
                if (high >= 0 && low >= 0) {
                    bytes += static_cast<char>(high * 16 + low);
                    i += 3;
                    continue;
                }
            }
            bytes += value[i];
        }
        // Invalid bytes can be judged only after all escapes are undone, because one UTF-8
        // character may be spread over several of them: \xc3\xa9 is a single letter.
        return corvella::replacingInvalidUtf8(bytes);
    };
    Probe probe;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        // The last line counts even without a newline at its end.
        if (end == std::string_view::npos)
            end = output.size();
        const std::string_view line = output.substr(start, end - start);
        start = end + 1;
        // Splits at the first '=', so a value may itself contain more of them.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view key = line.substr(0, equals);
        const std::string_view value = line.substr(equals + 1);
        if (key == "ID_FS_LABEL_ENC")
            probe.label = unescaped(value);
        else if (key == "ID_FS_TYPE")
            probe.fstype = value;
        else if (key == "ID_PART_ENTRY_TYPE")
            probe.parttype = value;
    }
    return probe;
}

// Compares whole paths, not prefixes: "/home" is a system place, "/home/user/stick" is not.
bool isSystemMountPoint(const std::string &mountPoint)
{
    // Besides the usual system folders, this lists places where live systems mount the medium they
    // were started from, so the disk a live session runs on is not offered.
    static const std::array<const char *, 14> places = {"/",
                                                        "/boot",
                                                        "/boot/efi",
                                                        "/efi",
                                                        "/home",
                                                        "/usr",
                                                        "/var",
                                                        "[SWAP]",
                                                        "/cdrom",
                                                        "/run/live/medium",
                                                        "/lib/live/mount/medium",
                                                        "/run/initramfs/live",
                                                        "/run/archiso/bootmnt",
                                                        "/run/initramfs/isoscan"};
    std::string point = mountPoint;
    // "/boot/" becomes "/boot". The size test keeps "/" itself from being trimmed to nothing.
    while (point.size() > 1 && point.back() == '/')
        point.pop_back();
    return std::find(places.begin(), places.end(), point) != places.end();
}

// Matches GPT type GUIDs and MBR type bytes alike, whatever their case: "0xEF" is found as "0xef",
// and "0x05" is shortened to "0x5". An empty or unknown type is not in the list, so it does not
// rule a partition out.
bool isNeverOfferedPartitionType(const std::string &parttype)
{
    static const std::array<const char *, 14> types = {
        "c12a7328-f81f-11d2-ba4b-00a0c93ec93b", // EFI system
        "21686148-6449-6e6f-744e-656564454649", // BIOS boot
        "e3c9e316-0b5c-4db8-817d-f92df00215ae", // Microsoft reserved
        "426f6f74-0000-11aa-aa11-00306543ecac", // Apple boot
        "5265636f-7665-11aa-aa11-00306543ecac", // Apple recovery
        "52637672-7900-11aa-aa11-00306543ecac", // Apple APFS recovery
        "69646961-6700-11aa-aa11-00306543ecac", // Apple APFS pre-boot (ISC)
        "0657fd6d-a4ab-43c4-84e5-0933c84b4f4f", // Linux swap
        "0xef",                                 // EFI system (MBR)
        "0x82",                                 // Linux swap (MBR)
        "0xab",                                 // Apple boot (MBR)
        "0x5",                                  // extended (MBR)
        "0xf",                                  // extended, LBA (MBR)
        "0x85",                                 // Linux extended (MBR)
    };
    // Lower case comes first because both the "0x" prefix and the table are written that way.
    std::string type = lowerCase(parttype);
    // MBR types come as "0x5" from lsblk and "0x05" from some blkid versions.
    if (startsWith(type, "0x"))
        while (type.size() > 3 && type[2] == '0')
            type.erase(2, 1);
    return std::find(types.begin(), types.end(), type) != types.end();
}

// A disk has to pass each test in turn. Being part of the running system is tested before the
// loop-device exception, so naming a loop device as a test disk does not get it past that rule.
bool isOfferedWholeDisk(const BlockDevice &disk, const SystemFacts &facts)
{
    // A card reader's empty slot shows up as a disk of size 0. The name test matters because names
    // are later put into /dev and /sys paths.
    if (disk.size <= 0 || !isPlainDeviceName(disk.name))
        return false;
    if (holdsSystem(disk, facts))
        return false;
    // Loop devices are ordinary image mounts on many systems, so one is offered only when
    // testDisks names it.
    if (disk.type == "loop")
        return facts.testDisks.count(disk.name) != 0;
    if (disk.type != "disk")
        return false;
    // Some virtual devices, zram among them, are also reported with the type "disk", so the type
    // test alone would let them through.
    for (const char *prefix : {"ram", "zram", "loop", "dm-", "md", "nbd"})
        if (startsWith(disk.name, prefix))
            return false;
    // Either an external transport or the hotplug flag is enough. An internal SATA or NVMe disk
    // normally has neither, while a card slot may report no listed transport and still be hotplug.
    const std::string transport = lowerCase(disk.tran);
    return transport == "usb" || transport == "ieee1394" || transport == "sbp" ||
           transport == "thunderbolt" || disk.hotplug;
}

std::vector<DiskInfo>
offeredDisks(const std::vector<BlockDevice> &devices, const SystemFacts &facts,
             const std::function<std::optional<Probe>(const std::string &name)> &probe,
             const std::map<std::string, Mount> &mounts)
{
    // Without udev lsblk knows no file-system or partition type; blkid reads them then.
    const auto probed = [&probe](const BlockDevice &device, bool isPartition) {
        // A whole disk has no partition type of its own, so only a missing file system makes it
        // worth a probe; a partition is probed when either one is missing.
        const bool lacking = device.fstype.empty() || (isPartition && device.parttype.empty());
        // An empty probe function is allowed and means nothing more can be learned.
        return lacking && probe ? probe(device.name) : std::nullopt;
    };
    std::vector<DiskInfo> disks;
    for (const BlockDevice &disk : devices) {
        if (!isOfferedWholeDisk(disk, facts))
            continue;
        bool hasPartitions = false;
        for (const BlockDevice &child : disk.children) {
            if (child.type != "part")
                continue;
            // Set before the partition is judged. A disk whose partitions are all refused is
            // therefore not offered as a whole either, which would put those partitions at stake.
            hasPartitions = true;
            const std::optional<Probe> found = probed(child, true);
            // lsblk's type wins, and blkid's is used only where lsblk gave none.
            const std::string &type =
                child.parttype.empty() && found ? found->parttype : child.parttype;
            if (isNeverOfferedPartitionType(type) || child.size <= 0 ||
                !isPlainDeviceName(child.name))
                continue;
            disks.push_back(describe(child, found, mounts));
        }
        // A stick formatted without a partition table holds its file system directly, so the disk
        // itself is the entry.
        if (!hasPartitions)
            disks.push_back(describe(disk, probed(disk, false), mounts));
    }
    return disks;
}

// Searches depth first and returns a pointer into the caller's list, valid only while that list is
// unchanged. A device listed below several parents is found at the first one. Null means the name
// is not there.
const BlockDevice *find(const std::vector<BlockDevice> &devices, const std::string &name)
{
    for (const BlockDevice &device : devices) {
        if (device.name == name)
            return &device;
        if (const BlockDevice *found = find(device.children, name))
            return found;
    }
    return nullptr;
}

// Gives the disk for a partition name and returns any other name unchanged, including when /sys
// cannot be read. A result equal to the input therefore does not prove that the input is a whole
// disk.
std::string wholeDiskFromSys(const std::string &name, const std::string &sysRoot)
{
    if (!isPlainDeviceName(name))
        return name;
    std::error_code error;
    const fs::path entry = fs::path(sysRoot) / "class" / "block" / name;
    // The kernel puts a "partition" attribute only in the folder of a partition. Cutting digits
    // off the name would not do: nvme0n1 ends in a digit and is a whole disk.
    if (!fs::exists(entry / "partition", error))
        return name;
    // class/block/sdb1 links to .../block/sdb/sdb1: the folder above is the disk.
    const fs::path device = fs::canonical(entry, error);
    if (error)
        return name;
    const std::string parent = device.parent_path().filename().string();
    return isPlainDeviceName(parent) ? parent : name;
}

// A disk name ending in a digit needs a "p" to keep the numbers apart: "sdb" and 1 give "sdb1",
// "nvme0n1" and 2 give "nvme0n1p2".
std::string partitionName(const std::string &disk, int number)
{
    const bool endsInDigit = !disk.empty() && std::isdigit(static_cast<unsigned char>(disk.back()));
    return disk + (endsInDigit ? "p" : "") + std::to_string(number);
}

// Reads a comma-separated list and keeps only whole loop devices: "/dev/loop7, /dev/sdb" gives
// just "loop7". Other items are dropped without an error.
std::vector<std::string> parseTestDisks(std::string_view value)
{
    std::vector<std::string> names;
    std::size_t start = 0;
    // With start equal to the size there is one last empty item, which the length test below
    // drops. After it start is past the size and the loop ends.
    while (start <= value.size()) {
        std::size_t end = value.find(',', start);
        if (end == std::string_view::npos)
            end = value.size();
        std::string_view item = value.substr(start, end - start);
        start = end + 1;
        while (!item.empty() && std::isspace(static_cast<unsigned char>(item.front())))
            item.remove_prefix(1);
        while (!item.empty() && std::isspace(static_cast<unsigned char>(item.back())))
            item.remove_suffix(1);
        constexpr std::string_view prefix = "/dev/loop";
        // The item must be longer than the prefix. A bare "/dev/loop" would otherwise pass the
        // digit test, since all_of is true for an empty range.
        if (item.size() <= prefix.size() || item.substr(0, prefix.size()) != prefix)
            continue;
        const std::string_view digits = item.substr(prefix.size());
        // Keeps out partitions and the control node: "/dev/loop0p1" and "/dev/loop-control" both
        // hold something other than digits.
        if (std::all_of(digits.begin(), digits.end(),
                        [](unsigned char c) { return std::isdigit(c) != 0; }))
            names.push_back("loop" + std::string(digits));
    }
    return names;
}

namespace {

// Flattens findmnt's tree of mounts into one map, a parent before its children. An entry without a
// source or target is left out, but its children are still read.
void collectSources(const json &list, std::map<std::string, Mount> &targets)
{
    if (!list.is_array())
        return;
    for (const json &entry : list) {
        if (!entry.is_object())
            continue;
        const std::string source = text(entry, "source"), target = text(entry, "target");
        if (!source.empty() && !target.empty())
            targets.emplace(source, Mount{target, text(entry, "fstype")}); // the first one stays
        if (const auto children = entry.find("children"); children != entry.end())
            collectSources(*children, targets);
    }
}

} // namespace

// Maps each mount source to where it is mounted first. Unreadable output gives an empty map, the
// same as no mounts.
std::map<std::string, Mount> parseFindmntSources(std::string_view output)
{
    std::map<std::string, Mount> targets;
    const json document = parseToolJson(output);
    if (document.is_object())
        if (const auto list = document.find("filesystems"); list != document.end())
            collectSources(*list, targets);
    return targets;
}

// Returns the first non-empty target of the top-level list; nested mounts are not looked at.
// Unreadable output and a missing target both give nullopt.
std::optional<std::string> parseFindmntTarget(std::string_view output)
{
    const json document = parseToolJson(output);
    if (!document.is_object())
        return std::nullopt;
    const auto list = document.find("filesystems");
    if (list == document.end() || !list->is_array())
        return std::nullopt;
    for (const json &entry : *list)
        if (entry.is_object())
            if (std::string target = text(entry, "target"); !target.empty())
                return target;
    return std::nullopt;
}

namespace {

// The kernel writes blanks and backslashes in its mount table as three octal digits: \040 is 0 *
// 64 + 4 * 8 + 0 = 32, a space. The result is not scanned again, so a backslash that came from
// \134 cannot start another escape.
std::string unescapedMountField(const std::string &field)
{
    const auto octal = [](char c) {
        return c >= '0' && c <= '7';
    };
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && octal(field[i + 1]) &&
            octal(field[i + 2]) && octal(field[i + 3])) {
            text += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                      (field[i + 3] - '0'));
            i += 3;
            continue;
        }
        text += field[i];
    }
    return text;
}

// A file that is missing or unreadable gives an empty string, which disksBelow takes to mean "no
// backing file".
std::string firstLine(const fs::path &file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

} // namespace

// The "8:17" form, as used in the mount table and as entry names in /sys/dev/block.
std::string deviceNumber(dev_t device)
{
    return std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

// Lines that lack a required field are skipped and the rest are still read. Fields are split at
// blanks before their escapes are undone, otherwise a folder name with a space would break into
// two fields.
std::vector<MountInfo> parseMountInfo(std::string_view text)
{
    std::vector<MountInfo> mounts;
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        // id parent major:minor root mount-point options [optional fields] - type source options
        std::istringstream fields(line);
        std::string id, parent, majMin, root, target;
        if (!(fields >> id >> parent >> majMin >> root >> target))
            continue;
        // Swallows the mount options and however many optional fields follow, up to the lone "-".
        // If the line ends first, field still holds its last word, which is how the test below
        // notices the missing separator.
        std::string field;
        while (fields >> field && field != "-") {
        }
        std::string type, source, options;
        if (field != "-" || !(fields >> type >> source))
            continue;
        // Options may be missing; the string then stays empty and no super options are recorded.
        fields >> options;
        MountInfo mount;
        mount.majMin = majMin;
        mount.root = unescapedMountField(root);
        mount.target = unescapedMountField(target);
        mount.fstype = unescapedMountField(type);
        mount.source = unescapedMountField(source);
        std::from_chars(id.data(), id.data() + id.size(), mount.id);
        // Split before the escapes are undone: a comma inside a value is written as \054.
        std::size_t start = 0;
        // "rw,lowerdir=/a,upperdir=/b" gives three entries. Empty pieces between commas are left
        // out.
        while (start < options.size()) {
            std::size_t comma = options.find(',', start);
            if (comma == std::string::npos)
                comma = options.size();
            if (comma > start)
                mount.superOptions.push_back(
                    unescapedMountField(options.substr(start, comma - start)));
            start = comma + 1;
        }
        mounts.push_back(std::move(mount));
    }
    return mounts;
}

// Lists the folders an overlay is built from, in the order of its options. It expects options
// whose octal escapes are already undone, as parseMountInfo delivers them, because overlay's own
// backslash escapes appear only then.
std::vector<std::string> overlayLayers(const std::vector<std::string> &superOptions)
{
    std::vector<std::string> layers;
    for (const std::string &option : superOptions) {
        const std::size_t equals = option.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = option.substr(0, equals), value = option.substr(equals + 1);
        if (key == "lowerdir") {
            std::string layer;
            for (std::size_t i = 0; i < value.size(); ++i) {
                // A backslash takes the next character literally, so the colon it protects does
                // not split: "/a\:b:/c" gives "/a:b" and "/c".
                if (value[i] == '\\' && i + 1 < value.size()) {
                    layer += value[++i];
                } else if (value[i] == ':') {
                    // Two colons in a row, which overlay uses ahead of data-only layers, would
                    // otherwise add an empty folder name.
                    if (!layer.empty())
                        layers.push_back(layer);
                    layer.clear();
                } else {
                    layer += value[i];
                }
            }
            if (!layer.empty())
                layers.push_back(layer);
        } else if ((key == "lowerdir+" || key == "datadir+" || key == "upperdir" ||
                    key == "workdir") &&
                   !value.empty()) {
            // These options name one folder each, so a colon in the value is part of the path and
            // not a separator.
            layers.push_back(value);
        }
    }
    return layers;
}

// Finds the btrfs file system that has the device as a member and returns all its members, the
// device itself included. The set is empty when the device belongs to none, or when /sys lists no
// btrfs at all.
std::set<std::string> btrfsDevices(const std::string &name, const std::string &sysRoot)
{
    if (!isPlainDeviceName(name))
        return {};
    std::error_code error;
    for (fs::directory_iterator filesystem(fs::path(sysRoot) / "fs" / "btrfs", error), end;
         !error && filesystem != end; filesystem.increment(error)) {
        const fs::path devices = filesystem->path() / "devices";
        std::error_code missing;
        // Also passes over entries such as "features", which are not file systems and have no
        // devices folder.
        if (!fs::exists(devices / name, missing))
            continue;
        std::set<std::string> members;
        for (fs::directory_iterator member(devices, missing); !missing && member != end;
             member.increment(missing))
            if (const std::string memberName = member->path().filename().string();
                isPlainDeviceName(memberName))
                members.insert(memberName);
        // A device is a member of one file system, so the first match ends the search.
        return members;
    }
    return {};
}

// Takes the number from a line such as "fuse_connection: 42" in a descriptor's fdinfo. Kernels
// that do not write this line give nullopt, which means unknown, not that nothing is served.
std::optional<unsigned> fuseConnection(std::string_view fdinfo)
{
    constexpr std::string_view key = "fuse_connection:";
    std::size_t start = 0;
    while (start < fdinfo.size()) {
        std::size_t end = fdinfo.find('\n', start);
        if (end == std::string_view::npos)
            end = fdinfo.size();
        std::string_view line = fdinfo.substr(start, end - start);
        start = end + 1;
        if (line.substr(0, key.size()) != key)
            continue;
        line.remove_prefix(key.size());
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        unsigned value = 0;
        const auto [stop, failed] = std::from_chars(line.data(), line.data() + line.size(), value);
        // Characters after the number are ignored. A line without a number is passed over and the
        // search goes on.
        if (failed == std::errc() && stop != line.data())
            return value;
    }
    return std::nullopt;
}

// Whether a relative source, whose starting folder is unknown, could mean the absolute path. Only
// the trailing names are compared: "../disks/a.img" may name "/srv/disks/a.img" but not
// "/srv/a.img". A yes is thus a possibility, not a proof.
bool mayName(const std::string &relative, const std::string &absolute)
{
    const fs::path given = fs::path(relative).lexically_normal();
    if (given.is_absolute())
        return given == fs::path(absolute).lexically_normal();
    std::vector<std::string> wanted;
    for (const fs::path &part : given)
        if (part != "." && part != ".." && !part.empty())
            wanted.push_back(part.string());
    // An empty source, "." or ".." leaves no name to compare and would otherwise match every path.
    if (wanted.empty())
        return false;
    std::vector<std::string> have;
    for (const fs::path &part : fs::path(absolute).lexically_normal())
        have.push_back(part.string());
    // The size test comes first because the three-iterator std::equal reads as many parts from
    // have as wanted holds. The root "/" counts as a part of have, hence the strict comparison.
    return have.size() > wanted.size() && std::equal(wanted.rbegin(), wanted.rend(), have.rbegin());
}

// "8:17" leads through the link in /sys/dev/block to a folder such as .../sdb/sdb1, whose last
// part is the kernel name. Numbers with no block device behind them have no entry there and give
// nullopt.
std::optional<std::string> deviceNamed(const std::string &majMin, const std::string &sysRoot)
{
    std::error_code error;
    const fs::path device = fs::canonical(fs::path(sysRoot) / "dev" / "block" / majMin, error);
    if (error)
        return std::nullopt;
    std::string name = device.filename().string();
    if (!isPlainDeviceName(name))
        return std::nullopt;
    return name;
}

// Follows a device down to what it is built on. A mapped volume dm-0 on sda2 gives both dm-0 and
// sda, as each layer is kept and partitions are turned into their disks. FileDevice supplies the
// "major:minor" a file lies on; without it, backing files are not followed.
std::set<std::string> disksBelow(const std::string &name, const FileDevice &fileDevice,
                                 const std::string &sysRoot)
{
    std::set<std::string> disks;
    // Stacks are shallow; the bound only ends a loop device whose image lies on itself.
    const std::function<void(const std::string &, int)> collect = [&](const std::string &device,
                                                                      int depth) {
        if (depth > 16 || !isPlainDeviceName(device))
            return;
        const std::string disk = wholeDiskFromSys(device, sysRoot);
        // A disk reached by two routes, such as two partitions below one array, is followed only
        // once.
        if (!disks.insert(disk).second)
            return;
        const fs::path entry = fs::path(sysRoot) / "class" / "block" / disk;
        std::error_code error;
        for (fs::directory_iterator slave(entry / "slaves", error), end; !error && slave != end;
             slave.increment(error))
            collect(slave->path().filename().string(), depth + 1);
        // Only a loop device in use has this attribute; for other devices the line is empty.
        std::string backing = firstLine(entry / "loop" / "backing_file");
        if (!backing.empty() && fileDevice)
            if (const std::optional<std::string> holder = fileDevice(backing))
                if (const std::optional<std::string> holderName = deviceNamed(*holder, sysRoot))
                    collect(*holderName, depth + 1);
    };
    collect(name, 0);
    return disks;
}

// Keeps the given names and adds their partitions, so "sdb" becomes "sdb", "sdb1", "sdb2". A
// caller can then look up a disk or a partition in the same set.
std::set<std::string> withPartitions(const std::set<std::string> &disks, const std::string &sysRoot)
{
    std::set<std::string> devices = disks;
    for (const std::string &disk : disks) {
        if (!isPlainDeviceName(disk))
            continue;
        // A disk's partitions are the folders in its /sys entry that say they are one.
        std::error_code error;
        const fs::path entry = fs::path(sysRoot) / "class" / "block" / disk;
        for (fs::directory_iterator child(entry, error), end; !error && child != end;
             child.increment(error)) {
            std::error_code missing;
            const std::string name = child->path().filename().string();
            if (fs::exists(child->path() / "partition", missing) && isPlainDeviceName(name))
                devices.insert(name);
        }
    }
    return devices;
}

namespace {

// What statx says of a file, with the number of the mount it lies in where the kernel tells it.
struct FileStatus
{
    mode_t mode = 0;
    dev_t device = 0;
    ino_t inode = 0;
    dev_t represented = 0; // of a device node
    // Stays empty in the plain stat branch and on kernels that do not report it; mountOf then
    // compares folder names.
    std::optional<std::uint64_t> mountId;
};

// With followLink false a symbolic link is described itself, which is how walk recognises one.
// Every failure, from a missing file to a denied one, gives nullopt.
std::optional<FileStatus> statusOf(const std::string &path, bool followLink)
{
#if defined(__linux__) && defined(STATX_MNT_ID)
    struct statx info
    {};
    if (::statx(AT_FDCWD, path.c_str(), followLink ? 0 : AT_SYMLINK_NOFOLLOW,
                STATX_TYPE | STATX_INO | STATX_MNT_ID, &info) != 0)
        return std::nullopt;
    FileStatus status;
    status.mode = info.stx_mode;
    status.device = makedev(info.stx_dev_major, info.stx_dev_minor);
    status.inode = info.stx_ino;
    status.represented = makedev(info.stx_rdev_major, info.stx_rdev_minor);
    // statx succeeds even where the kernel does not know a requested field. The returned mask is
    // what tells whether this number was filled in.
    if ((info.stx_mask & STATX_MNT_ID) != 0)
        status.mountId = info.stx_mnt_id;
    return status;
#else
    struct stat info
    {};
    if ((followLink ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0)
        return std::nullopt;
    FileStatus status;
    status.mode = info.st_mode;
    status.device = info.st_dev;
    status.inode = info.st_ino;
    status.represented = info.st_rdev;
    return status;
#endif
}

// Reads to the end of the stream instead of asking for the size first, since files in /proc report
// a size of 0. An unreadable file gives an empty string.
std::string wholeFile(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Compares path parts, not text, so "/data/ab" is not within "/data/a". A folder is within itself.
// Both paths should be resolved already, because ".." is not interpreted.
bool isWithin(const fs::path &path, const fs::path &folder)
{
    const auto [stop, ignored] =
        std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return stop == folder.end();
}

// File systems of the kernel's own that hold no disk's data, and are not walked into.
bool isKernelView(const std::string &fstype)
{
    // tmpfs and overlay are absent on purpose of the walk: links and mounts below them can still
    // lead to a disk.
    static const std::set<std::string> kinds = {
        "proc",    "sysfs",   "devtmpfs",   "devpts",      "cgroup",   "cgroup2",
        "debugfs", "tracefs", "securityfs", "bpf",         "pstore",   "configfs",
        "fusectl", "mqueue",  "hugetlbfs",  "binfmt_misc", "efivarfs", "autofs"};
    return kinds.count(fstype) != 0;
}

// A program that serves a FUSE file system, as /proc shows it to this user.
struct FuseProgram
{
    std::set<unsigned> connections; // what its /dev/fuse descriptors serve, where the kernel says
    // False while no descriptor has told its connection. programFiles treats such a program as a
    // possible server when nobody is known to serve the mount.
    bool connectionsKnown = false;
    std::vector<std::string> files; // what its other descriptors and its folder lead to
};

// Looks through the descriptors of the processes in /proc for an open /dev/fuse. Processes whose
// descriptors this user may not list yield nothing and are left out, so the result can be
// incomplete.
std::vector<FuseProgram> fusePrograms()
{
    std::vector<FuseProgram> programs;
    std::error_code error;
    for (fs::directory_iterator process("/proc", error), end; !error && process != end;
         process.increment(error)) {
        const std::string pid = process->path().filename().string();
        if (pid.empty() || !std::all_of(pid.begin(), pid.end(), ::isdigit))
            continue;
        FuseProgram program;
        bool servesFuse = false;
        std::error_code unreadable;
        for (fs::directory_iterator fd(process->path() / "fd", unreadable);
             !unreadable && fd != end; fd.increment(unreadable)) {
            std::error_code gone;
            const std::string target = fs::read_symlink(fd->path(), gone).string();
            // Sockets and pipes have targets such as "socket:[123]", which name no file. A
            // descriptor closed in the meantime is skipped as well.
            if (gone || target.empty() || target.front() != '/')
                continue;
            if (target != "/dev/fuse") {
                program.files.push_back(target);
                continue;
            }
            servesFuse = true;
            if (const std::optional<unsigned> connection =
                    fuseConnection(wholeFile(process->path() / "fdinfo" / fd->path().filename()))) {
                program.connections.insert(*connection);
                program.connectionsKnown = true;
            }
        }
        // The files were gathered before it was clear whether the program serves FUSE at all; for
        // the others they are thrown away here.
        if (!servesFuse)
            continue;
        std::error_code noFolder;
        // A program given a relative source may hold nothing open but the folder it runs in, so
        // that folder counts as one of its files.
        if (const fs::path folder = fs::read_symlink(process->path() / "cwd", noFolder); !noFolder)
            program.files.push_back(folder.string());
        programs.push_back(std::move(program));
    }
    return programs;
}

// Finds the disks that hold a package's data: every file system its files and folders lie on,
// and what each of those keeps its data on in turn. Follows each mount, device and folder once,
// so a stack that comes back to itself ends.
class SourceLookup
{
public:
    // Reads the mount table once. The map and the sets built on it keep pointers into m_table, so
    // the table must not change afterwards, and mounts made later are not seen.
    SourceLookup()
    {
        std::ifstream in("/proc/self/mountinfo");
        m_table = parseMountInfo(std::string(std::istreambuf_iterator<char>(in), {}));
        for (const MountInfo &mount : m_table)
            m_byId.emplace(mount.id, &mount);
    }

    // Everything below the folder (the folder too): the file system of each file and folder,
    // mounts inside walked into; a link leading inside counts as what it leads to, one leading
    // out with the file system of its target alone.
    void walk(const std::string &folder, int depth)
    {
        std::error_code error;
        // Resolved once, because isWithin compares this root with link targets that are resolved
        // too. A folder that does not exist ends the walk without adding a disk.
        const fs::path root = fs::canonical(folder, error);
        if (error || depth > kDeepest)
            return;
        const std::optional<FileStatus> top = statusOf(root, true);
        if (!top)
            return;
        // A list of folders still to read instead of recursion, so a deep folder tree does not use
        // up the call stack. The depth stays the same for the whole walk: it counts layers of
        // storage, not folders.
        std::vector<fs::path> pending;
        // Each file's file system is looked at, but only folders are queued. Marking a folder by
        // device and inode comes last in the condition, so kernel file systems are not marked, and
        // a folder reached again through a link or bind mount is not read twice.
        const auto visit = [&](const fs::path &path, const FileStatus &status) {
            const MountInfo *mount = lies(path, status, depth);
            if (S_ISDIR(status.mode) && (!mount || !isKernelView(mount->fstype)) &&
                m_walked.insert({status.device, status.inode}).second)
                pending.push_back(path);
        };
        visit(root, *top);
        while (!pending.empty()) {
            const fs::path current = std::move(pending.back());
            pending.pop_back();
            std::error_code unreadable;
            for (fs::directory_iterator entry(current, unreadable), end;
                 !unreadable && entry != end; entry.increment(unreadable)) {
                const fs::path path = entry->path();
                // Asks about the entry itself; following the link here would hide that it is one.
                const std::optional<FileStatus> own = statusOf(path, false);
                if (!own)
                    continue;
                if (!S_ISLNK(own->mode)) {
                    visit(path, *own);
                    continue;
                }
                std::error_code dangling;
                // Resolves the whole chain of links. A dangling link or one that runs in a circle
                // gives an error and is skipped, as it leads to no data.
                const fs::path target = fs::canonical(path, dangling);
                const std::optional<FileStatus> led =
                    dangling ? std::nullopt : statusOf(target, true);
                if (!led)
                    continue;
                if (isWithin(target, root))
                    visit(target, *led);
                else
                    lies(target, *led, depth);
            }
        }
    }

    // The whole disks found so far.
    const std::set<std::string> &disks() const { return m_disks; }

private:
    // Passed on and raised at each step from file to mount to device to backing file. The sets of
    // things already followed normally end the search long before.
    static constexpr int kDeepest = 16; // stacks are shallow; this only ends a pathological one

    // Follows the file system that `path` lies on (where it is first met: what a FUSE program
    // serves is looked for at the same place below its source); returns its mount where the
    // table has it.
    const MountInfo *lies(const fs::path &path, const FileStatus &status, int depth)
    {
        const MountInfo *mount = mountOf(path, status);
        // Marked before it is followed, so a mount whose source leads back to it stops here on the
        // second visit.
        if (mount && m_followed.insert(mount).second)
            follow(*mount, path, depth + 1);
        // A file whose own device is a block device keeps its data there, whatever the table says.
        if (major(status.device) != 0 && m_numbers.insert(status.device).second)
            if (const std::optional<std::string> name = deviceNamed(deviceNumber(status.device)))
                blockDevice(*name, depth + 1);
        return mount;
    }

    // The mount a file lies in: by the number statx gives, else the longest mount folder holding
    // it (the one on top where several share it).
    const MountInfo *mountOf(const fs::path &path, const FileStatus &status)
    {
        // The number from statx is exact even where mounts cover each other. A mount made after
        // the table was read is not found by it, and the search by folder takes over.
        if (status.mountId)
            if (const auto found = m_byId.find(*status.mountId); found != m_byId.end())
                return found->second;
        if (const auto known = m_byDevice.find(status.device); known != m_byDevice.end())
            return known->second;
        std::error_code error;
        const std::string real = fs::canonical(path, error).native();
        if (error)
            return nullptr;
        const MountInfo *best = nullptr;
        // For "/media/usb/a" both "/" and "/media/usb" hold the path and the longer one wins. On
        // equal length ">=" takes the later line, since mounts made on top come later in the
        // table.
        for (const MountInfo &mount : m_table) {
            const std::string &m = mount.target;
            // The character after the mount folder must be a slash; otherwise "/media/usb" would
            // also claim "/media/usb2/a".
            const bool holds = real == m || m == "/" ||
                               (real.size() > m.size() && real.compare(0, m.size(), m) == 0 &&
                                real[m.size()] == '/');
            if (holds && (!best || m.size() >= best->target.size()))
                best = &mount;
        }
        // Remembers the answer for real block devices only, which spares the other files on the
        // same device the path resolution and the scan.
        if (!status.mountId && major(status.device) != 0)
            m_byDevice.emplace(status.device, best);
        return best;
    }

    // What a mounted file system keeps its data on; `path` lies in it.
    void follow(const MountInfo &mount, const fs::path &path, int depth)
    {
        if (depth > kDeepest)
            return;
        // Major 0 marks file systems without a block device of their own number, such as overlay,
        // tmpfs or btrfs. Those are followed through their source, layers or program below.
        if (mount.majMin.rfind("0:", 0) != 0)
            if (const std::optional<std::string> name = deviceNamed(mount.majMin))
                blockDevice(*name, depth);
        // Where `path` is inside the file system mounted here.
        fs::path below = fs::path(mount.root).relative_path();
        std::error_code error;
        // With the mount's root "/sub", its folder "/mnt" and the path "/mnt/x/y", inside is "x/y"
        // and below becomes "sub/x/y".
        const fs::path inside = fs::canonical(path, error).lexically_relative(mount.target);
        // "." means the path is the mount folder itself, and ".." that it does not lie under it.
        // In both cases below stays at the mount's root.
        if (!error && !inside.empty() && inside != "." && *inside.begin() != "..")
            below /= inside;
        bool sourceFound = false;
        // Only an absolute source can be looked up directly. A word such as "tmpfs" or a relative
        // name depends on where the program was started.
        if (!mount.source.empty() && mount.source.front() == '/')
            sourceFound = holding(mount.source, below, depth);
        // An overlay shows each layer folder's own file system (never a mount inside one).
        if (mount.fstype == "overlay")
            for (const std::string &layer : overlayLayers(mount.superOptions))
                if (!layer.empty() && layer.front() == '/')
                    if (const std::optional<FileStatus> status = statusOf(layer, true))
                        lies(layer, *status, depth);
        const bool fuse = mount.fstype == "fuse" || mount.fstype == "fuseblk" ||
                          mount.fstype.rfind("fuse.", 0) == 0;
        // Searching the programs is the last resort, used when the source in the table led to
        // nothing that exists.
        if (fuse && !sourceFound)
            programFiles(mount, below, depth);
    }

    // What holds the data of a file that a file system serves: a device node is its device; a
    // folder (what bindfs serves) is walked from the place `below` it that was met; any other file
    // (an image) lies on its own file system. False when there is nothing at `path`.
    bool holding(const std::string &path, const fs::path &below, int depth)
    {
        const std::optional<FileStatus> status = statusOf(path, true);
        if (!status)
            return false;
        // The number wanted is the one the node stands for. The node's own device is merely the
        // file system that /dev lies on.
        if (S_ISBLK(status->mode)) {
            if (const std::optional<std::string> name =
                    deviceNamed(deviceNumber(status->represented)))
                blockDevice(*name, depth);
        } else if (S_ISDIR(status->mode)) {
            // For a source "/data" and a place "x/y", only "/data/x/y" is walked, not all of
            // "/data". When that place does not exist, the source folder's own file system is
            // followed instead.
            const fs::path place = fs::path(path) / below;
            std::error_code missing;
            if (fs::exists(place, missing))
                walk(place.string(), depth + 1);
            else
                lies(path, *status, depth);
        } else {
            lies(path, *status, depth);
        }
        return true;
    }

    // A FUSE file system whose source the table names by a relative path (or not at all): the
    // files its program holds open that the source can name, or, where the kernel says which
    // program serves it and none can be named so, the file systems of every file it holds.
    void programFiles(const MountInfo &mount, const fs::path &below, int depth)
    {
        // A FUSE mount's minor number is the number of its connection: "0:52" is connection 52,
        // the same number fdinfo gives for the serving descriptor.
        unsigned minorNumber = 0;
        const std::size_t colon = mount.majMin.find(':');
        if (colon == std::string::npos ||
            std::from_chars(mount.majMin.data() + colon + 1,
                            mount.majMin.data() + mount.majMin.size(), minorNumber)
                    .ec != std::errc())
            return;
        // Reading all of /proc is slow, so it waits until a mount needs it and is then kept for
        // the rest of the lookup.
        if (!m_programs)
            m_programs = fusePrograms();
        std::vector<const FuseProgram *> serving;
        for (const FuseProgram &program : *m_programs)
            if (program.connections.count(minorNumber) != 0)
                serving.push_back(&program);
        const bool known = !serving.empty();
        if (!known) // the kernel says nothing: any program that does not say may be the one
            for (const FuseProgram &program : *m_programs)
                if (!program.connectionsKnown)
                    serving.push_back(&program);
        for (const FuseProgram *program : serving) {
            bool named = false;
            // holding stands before "|| named" so that it runs for each matching file; the other
            // way round, the first success would skip the rest.
            for (const std::string &file : program->files)
                if (mayName(mount.source, file))
                    named = holding(file, below, depth) || named;
            // The fallback to all open files is for a program known to serve this mount. For a
            // mere candidate it would bring in the disks of unrelated programs.
            if (named || !known)
                continue;
            for (const std::string &file : program->files)
                if (const std::optional<FileStatus> status = statusOf(file, true))
                    lies(file, *status, depth);
        }
    }

    // A block device: the disks below it, each device of a btrfs file system it is one of, and
    // for a loop device what holds its backing file.
    void blockDevice(const std::string &name, int depth)
    {
        // Inserting the name first is what ends the recursion: btrfsDevices returns the device
        // itself among the members, and each member leads back to the others.
        if (depth > kDeepest || !m_devices.insert(name).second)
            return;
        for (const std::string &member : btrfsDevices(name))
            blockDevice(member, depth + 1);
        // A backing file's holders are followed here, through every rule; disksBelow is left
        // nothing to follow itself.
        const FileDevice backing = [this, depth](const std::string &file) {
            // Follows the backing file with this class's own rules for mounts, overlays and FUSE,
            // and adds what it finds to m_disks. Returning nothing then keeps disksBelow from
            // following the same file by its simpler rule.
            holding(file, {}, depth + 1);
            return std::optional<std::string>();
        };
        for (const std::string &disk : disksBelow(name, backing))
            m_disks.insert(disk);
    }

    // Filled by the constructor and left alone from then on, as the pointers in m_byId, m_byDevice
    // and m_followed refer to its elements.
    std::vector<MountInfo> m_table;
    std::map<std::uint64_t, const MountInfo *> m_byId;
    std::map<dev_t, const MountInfo *> m_byDevice; // where statx gives no mount number
    // Empty until programFiles first asks, which is different from a finished search that found no
    // programs.
    std::optional<std::vector<FuseProgram>> m_programs;
    std::set<const MountInfo *> m_followed;
    // Device numbers of files already turned into block devices. Kept apart from m_followed
    // because a file's own number counts even where its mount is not in the table.
    std::set<dev_t> m_numbers;
    // Inode numbers are unique only within one device, hence the pair. The set is shared by nested
    // walks.
    std::set<std::pair<dev_t, ino_t>> m_walked;
    std::set<std::string> m_devices; // block devices followed
    std::set<std::string> m_disks;
};

} // namespace

// The names of all disks found and their partitions, without "/dev/". A path that cannot be
// resolved gives an empty set, which a caller cannot tell from data that lies on no disk. Each
// call reads the mount table afresh.
std::set<std::string> disksHolding(const std::string &path)
{
    SourceLookup lookup;
    lookup.walk(path, 0);
    return withPartitions(lookup.disks());
}

} // namespace LinuxBlockDevices
