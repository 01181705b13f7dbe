#include "LinuxBlockDevices.h"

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

#include <sys/stat.h>
#include <sys/types.h>
#if defined(__linux__)
#include <sys/sysmacros.h>
#endif

namespace fs = std::filesystem;
using nlohmann::json;

namespace LinuxBlockDevices {

namespace {

std::string text(const json &entry, const char *key)
{
    const auto found = entry.find(key);
    if (found == entry.end() || !found->is_string())
        return {};
    return found->get<std::string>();
}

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

std::int64_t number(const json &entry, const char *key)
{
    const auto found = entry.find(key);
    if (found == entry.end())
        return 0;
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
        if (error == std::errc() && stop == digits.data() + digits.size())
            return value;
    }
    return 0;
}

std::optional<BlockDevice> readDevice(const json &entry)
{
    if (!entry.is_object())
        return std::nullopt;
    BlockDevice device;
    device.name = text(entry, "kname");
    if (device.name.empty())
        device.name = text(entry, "name");
    device.type = text(entry, "type");
    if (device.name.empty() || device.type.empty())
        return std::nullopt;
    device.size = std::max<std::int64_t>(0, number(entry, "size"));
    device.tran = text(entry, "tran");
    device.hotplug = flag(entry, "hotplug");
    if (const auto points = entry.find("mountpoints");
        points != entry.end() && points->is_array()) {
        for (const json &point : *points)
            if (point.is_string() && !point.get<std::string>().empty())
                device.mountpoints.push_back(point.get<std::string>());
    } else if (std::string point = text(entry, "mountpoint"); !point.empty()) {
        device.mountpoints.push_back(point);
    }
    device.label = text(entry, "label");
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

std::string lowerCase(std::string value)
{
    std::transform(value.begin(), value.end(), value.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return value;
}

bool startsWith(const std::string &value, std::string_view prefix)
{
    return value.compare(0, prefix.size(), prefix) == 0;
}

// Whether the device or anything built on it is part of the running system.
bool holdsSystem(const BlockDevice &device, const SystemFacts &facts)
{
    if (!device.majMin.empty() && facts.systemDevices.count(device.majMin) != 0)
        return true;
    for (const std::string &point : device.mountpoints)
        if (isSystemMountPoint(point))
            return true;
    for (const BlockDevice &child : device.children)
        if (holdsSystem(child, facts))
            return true;
    return false;
}

} // namespace

DiskInfo describe(const BlockDevice &device, const std::optional<Probe> &probed,
                  const std::map<std::string, Mount> &mounts)
{
    DiskInfo disk;
    disk.bsdName = device.name;
    disk.volumeName = device.label;
    if (disk.volumeName.empty() && probed)
        disk.volumeName = probed->label;
    for (const std::string &point : device.mountpoints)
        if (point != "[SWAP]") {
            disk.mountPoint = point;
            break;
        }
    if (disk.mountPoint.empty())
        if (const auto found = mounts.find("/dev/" + device.name); found != mounts.end())
            disk.mountPoint = found->second.target;
    disk.sizeBytes = device.size;
    return disk;
}

std::optional<std::vector<BlockDevice>> parseLsblk(std::string_view output)
{
    const json document = json::parse(output, nullptr, /*allow_exceptions=*/false);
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

Probe parseBlkidUdev(std::string_view output)
{
    // Lines of KEY=value.
    const auto hexDigit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    const auto unescaped = [&hexDigit](std::string_view value) {
        std::string bytes;
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (value[i] == '\\' && i + 3 < value.size() && value[i + 1] == 'x') {
                const int high = hexDigit(value[i + 2]), low = hexDigit(value[i + 3]);
                if (high >= 0 && low >= 0) {
                    bytes += static_cast<char>(high * 16 + low);
                    i += 3;
                    continue;
                }
            }
            bytes += value[i];
        }
        return corvella::replacingInvalidUtf8(bytes);
    };
    Probe probe;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string_view::npos)
            end = output.size();
        const std::string_view line = output.substr(start, end - start);
        start = end + 1;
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

bool isSystemMountPoint(const std::string &mountPoint)
{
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
    while (point.size() > 1 && point.back() == '/')
        point.pop_back();
    return std::find(places.begin(), places.end(), point) != places.end();
}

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
    std::string type = lowerCase(parttype);
    // MBR types come as "0x5" from lsblk and "0x05" from some blkid versions.
    if (startsWith(type, "0x"))
        while (type.size() > 3 && type[2] == '0')
            type.erase(2, 1);
    return std::find(types.begin(), types.end(), type) != types.end();
}

bool isOfferedWholeDisk(const BlockDevice &disk, const SystemFacts &facts)
{
    if (disk.size <= 0 || !isPlainDeviceName(disk.name))
        return false;
    if (holdsSystem(disk, facts))
        return false;
    if (disk.type == "loop")
        return facts.testDisks.count(disk.name) != 0;
    if (disk.type != "disk")
        return false;
    for (const char *prefix : {"ram", "zram", "loop", "dm-", "md", "nbd"})
        if (startsWith(disk.name, prefix))
            return false;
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
        const bool lacking = device.fstype.empty() || (isPartition && device.parttype.empty());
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
            hasPartitions = true;
            const std::optional<Probe> found = probed(child, true);
            const std::string &type =
                child.parttype.empty() && found ? found->parttype : child.parttype;
            if (isNeverOfferedPartitionType(type) || child.size <= 0 ||
                !isPlainDeviceName(child.name))
                continue;
            disks.push_back(describe(child, found, mounts));
        }
        if (!hasPartitions)
            disks.push_back(describe(disk, probed(disk, false), mounts));
    }
    return disks;
}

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

std::string wholeDiskFromSys(const std::string &name, const std::string &sysRoot)
{
    if (!isPlainDeviceName(name))
        return name;
    std::error_code error;
    const fs::path entry = fs::path(sysRoot) / "class" / "block" / name;
    if (!fs::exists(entry / "partition", error))
        return name;
    // class/block/sdb1 links to .../block/sdb/sdb1: the folder above is the disk.
    const fs::path device = fs::canonical(entry, error);
    if (error)
        return name;
    const std::string parent = device.parent_path().filename().string();
    return isPlainDeviceName(parent) ? parent : name;
}

std::string partitionName(const std::string &disk, int number)
{
    const bool endsInDigit = !disk.empty() && std::isdigit(static_cast<unsigned char>(disk.back()));
    return disk + (endsInDigit ? "p" : "") + std::to_string(number);
}

std::vector<std::string> parseTestDisks(std::string_view value)
{
    std::vector<std::string> names;
    std::size_t start = 0;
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
        if (item.size() <= prefix.size() || item.substr(0, prefix.size()) != prefix)
            continue;
        const std::string_view digits = item.substr(prefix.size());
        if (std::all_of(digits.begin(), digits.end(),
                        [](unsigned char c) { return std::isdigit(c) != 0; }))
            names.push_back("loop" + std::string(digits));
    }
    return names;
}

namespace {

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

std::map<std::string, Mount> parseFindmntSources(std::string_view output)
{
    std::map<std::string, Mount> targets;
    const json document = json::parse(output, nullptr, false);
    if (document.is_object())
        if (const auto list = document.find("filesystems"); list != document.end())
            collectSources(*list, targets);
    return targets;
}

std::optional<std::string> parseFindmntTarget(std::string_view output)
{
    const json document = json::parse(output, nullptr, false);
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

std::string firstLine(const fs::path &file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

} // namespace

std::string deviceNumber(dev_t device)
{
    return std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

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
        std::string field;
        while (fields >> field && field != "-") {
        }
        std::string type, source;
        if (field != "-" || !(fields >> type >> source))
            continue;
        mounts.push_back({majMin, unescapedMountField(target), unescapedMountField(type),
                          unescapedMountField(source)});
    }
    return mounts;
}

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
        if (!disks.insert(disk).second)
            return;
        const fs::path entry = fs::path(sysRoot) / "class" / "block" / disk;
        std::error_code error;
        for (fs::directory_iterator slave(entry / "slaves", error), end; !error && slave != end;
             slave.increment(error))
            collect(slave->path().filename().string(), depth + 1);
        std::string backing = firstLine(entry / "loop" / "backing_file");
        if (!backing.empty() && fileDevice)
            if (const std::optional<std::string> holder = fileDevice(backing))
                if (const std::optional<std::string> holderName = deviceNamed(*holder, sysRoot))
                    collect(*holderName, depth + 1);
    };
    collect(name, 0);
    return disks;
}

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

std::optional<std::string> fileDevice(const std::string &path, const std::string &mountInfoPath)
{
    std::string file = path;
    // A FUSE file system served from an image file: that file's device, and so on.
    for (int depth = 0; depth < 8; ++depth) {
        struct stat info
        {};
        if (::stat(file.c_str(), &info) != 0)
            return std::nullopt;
        if (major(info.st_dev) != 0)
            return deviceNumber(info.st_dev);
        std::ifstream in(mountInfoPath);
        const std::string table((std::istreambuf_iterator<char>(in)), {});
        const std::string own = deviceNumber(info.st_dev);
        std::optional<std::string> source;
        for (const MountInfo &mount : parseMountInfo(table))
            if (mount.majMin == own && !mount.source.empty() && mount.source.front() == '/') {
                source = mount.source;
                break;
            }
        if (!source)
            return std::nullopt;
        struct stat served
        {};
        if (::stat(source->c_str(), &served) != 0)
            return std::nullopt;
        if (S_ISBLK(served.st_mode))
            return deviceNumber(served.st_rdev);
        if (!S_ISREG(served.st_mode))
            return std::nullopt;
        file = *source;
    }
    return std::nullopt;
}

std::set<std::string> disksHolding(const std::string &path)
{
    const std::optional<std::string> holder = fileDevice(path);
    if (!holder)
        return {};
    const std::optional<std::string> name = deviceNamed(*holder);
    if (!name)
        return {};
    return withPartitions(
        disksBelow(*name, [](const std::string &file) { return fileDevice(file); }));
}

} // namespace LinuxBlockDevices
