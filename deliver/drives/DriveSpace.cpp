#include "DriveSpace.h"

#include "DriveBackend.h"
#include "Ext2Error.h"
#include "Ext2Manager.h"
#include "ToolOutput.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t KiB = 1024;
constexpr std::int64_t MiB = 1024 * KiB;
constexpr std::int64_t GiB = 1024 * MiB;

// The format gives mke2fs these inodes (-I 128); the plan does not print their size.
constexpr std::int64_t kInodeBytes = 128;
// An ext2/ext3 folder entry: 8 bytes and the name, in steps of 4; a name has at most 255 bytes.
constexpr std::int64_t kLongestExtEntry = 8 + 256;
// mke2fs makes lost+found 16 KiB large, and at least two blocks.
constexpr std::int64_t kLostAndFoundBytes = 16 * KiB;
// The first inode an ext2/ext3 file system gives out; lost+found takes it.
constexpr std::int64_t kFirstFreeInode = 12;

std::int64_t ceilDiv(std::int64_t a, std::int64_t b)
{
    return a <= 0 ? 0 : (a + b - 1) / b;
}

std::int64_t roundUp(std::int64_t a, std::int64_t step)
{
    return ceilDiv(a, step) * step;
}

// The blocks that map `data` blocks of an ext2/ext3 file that has no extents: 12 direct, then a
// single, a double and a triple indirect tree of blocks of `perBlock` addresses.
std::int64_t mappingBlocks(std::int64_t data, std::int64_t perBlock)
{
    std::int64_t left = data - 12;
    if (left <= 0)
        return 0;
    std::int64_t blocks = 1;
    left -= perBlock;
    if (left <= 0)
        return blocks;
    const std::int64_t doubly = std::min(left, perBlock * perBlock);
    blocks += 1 + ceilDiv(doubly, perBlock);
    left -= doubly;
    if (left <= 0)
        return blocks;
    return blocks + 1 + ceilDiv(left, perBlock * perBlock) + ceilDiv(left, perBlock);
}

// The journal mke2fs gives a file system of `blocks` blocks (ext2fs_default_journal_size).
std::int64_t journalBlocks(std::int64_t blocks)
{
    if (blocks < 2048)
        return 0;
    if (blocks < 32768)
        return 1024;
    if (blocks < 256 * 1024)
        return 4096;
    if (blocks < 512 * 1024)
        return 8192;
    if (blocks < 4096 * 1024)
        return 16384;
    if (blocks < 8192 * 1024)
        return 32768;
    if (blocks < 16384 * 1024)
        return 65536;
    if (blocks < 32768 * 1024)
        return 131072;
    return 262144;
}

// A whole number that a line of the plan gives; none when the plan has no such line.
std::optional<std::int64_t> planNumber(const std::string &plan, const std::string &pattern)
{
    std::smatch match;
    if (!std::regex_search(plan, match, std::regex(pattern)))
        return std::nullopt;
    return std::stoll(match[1].str());
}

std::int64_t required(const std::string &plan, const std::string &pattern, const char *what)
{
    if (const auto value = planNumber(plan, pattern))
        return *value;
    throw std::runtime_error(std::string("mke2fs gave no ") + what);
}

// The number of UTF-16 code units of a UTF-8 name (exFAT keeps names in UTF-16); a byte that is
// no part of UTF-8 counts as one.
std::int64_t utf16Units(std::string_view name)
{
    std::int64_t units = 0;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80)
            units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

std::string_view parentOf(std::string_view path)
{
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

std::string_view nameOf(std::string_view path)
{
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A private empty file for mke2fs to plan on, removed when it goes.
class EmptyImage
{
public:
    EmptyImage()
    {
        std::error_code error;
        const fs::path folder = fs::temp_directory_path(error);
        std::string pattern =
            ((error ? fs::path("/tmp") : folder) / "corvella-plan-XXXXXX").string();
        const int descriptor = ::mkstemp(pattern.data());
        if (descriptor < 0)
            throw Ext2Error::formatFailed("cannot make a file to plan the file system on; nothing "
                                          "was changed.");
        ::close(descriptor);
        m_path = pattern;
    }
    ~EmptyImage()
    {
        std::error_code ignored;
        fs::remove(m_path, ignored);
    }
    EmptyImage(const EmptyImage &) = delete;
    EmptyImage &operator=(const EmptyImage &) = delete;

    const fs::path &path() const { return m_path; }

private:
    fs::path m_path;
};

} // namespace

DriveSpace::Need DriveSpace::need(const std::vector<Item> &items) const
{
    Need need;
    // Each folder's entries: the byte lengths (ext) or UTF-16 lengths (exFAT) of its items' names.
    std::unordered_map<std::string_view, std::vector<std::int64_t>> names;
    for (const Item &item : items)
        names[parentOf(item.path)].push_back(
            layout == Layout::ext ? static_cast<std::int64_t>(nameOf(item.path).size())
                                  : utf16Units(nameOf(item.path)));
    const std::int64_t perBlock = unitBytes / 4;
    // A file's blocks are counted in 512-byte units in 32 bits, so no file may pass 2 TiB.
    const std::int64_t mostSectors = std::int64_t(1) << 32;
    for (const Item &item : items) {
        ++need.inodes;
        if (!item.folder) {
            const std::int64_t data = ceilDiv(item.bytes, unitBytes);
            if (layout == Layout::exfat) {
                need.units += data;
                continue;
            }
            const std::int64_t blocks = data + mappingBlocks(data, perBlock);
            if (!need.tooLarge && blocks * (unitBytes / 512) >= mostSectors)
                need.tooLarge = item;
            need.units += blocks;
            continue;
        }
        const auto found = names.find(item.path);
        const std::vector<std::int64_t> none;
        const std::vector<std::int64_t> &entries = found == names.end() ? none : found->second;
        if (layout == Layout::exfat) {
            // A file, a stream and a name entry of 32 bytes for every 15 characters of the name.
            std::int64_t bytes = 0;
            for (const std::int64_t length : entries)
                bytes += 32 * (2 + ceilDiv(length, 15));
            need.units += std::max<std::int64_t>(1, ceilDiv(bytes, unitBytes));
            continue;
        }
        std::int64_t bytes = 24; // "." and ".."
        for (const std::int64_t length : entries)
            bytes += 8 + roundUp(length, 4);
        if (bytes <= unitBytes) {
            need.units += 1;
            continue;
        }
        // A folder of more than one block becomes an indexed one, whose leaf blocks a split may
        // leave half full, under a root block and, for very many leaves, a level of index blocks.
        const std::int64_t leaves = ceilDiv(bytes, (unitBytes - kLongestExtEntry) / 2);
        std::int64_t blocks = leaves + 1;
        if (leaves > (unitBytes - 32) / 8)
            blocks += ceilDiv(leaves, (unitBytes - 8) / 8);
        need.units += blocks + mappingBlocks(blocks, perBlock);
    }
    return need;
}

DriveSpace DriveSpace::fromMke2fsPlan(const std::string &plan, bool journal)
{
    const std::int64_t blockBytes = required(plan, R"(Block size=(\d+))", "block size");
    const std::int64_t blocks =
        required(plan, R"((?:^|\n)\d+ inodes, (\d+) blocks)", "block count");
    const std::int64_t inodes =
        required(plan, R"((?:^|\n)(\d+) inodes, \d+ blocks)", "inode count");
    const std::int64_t reserved =
        required(plan, R"((?:^|\n)(\d+) blocks \(.*\) reserved for the super user)", "reserve");
    const std::int64_t firstData = required(plan, R"(First data block=(\d+))", "first block");
    const std::int64_t groups = required(plan, R"((?:^|\n)(\d+) block groups?)", "group count");
    const std::int64_t perGroup =
        required(plan, R"((?:^|\n)(\d+) blocks per group)", "blocks per group");
    const std::int64_t inodesPerGroup =
        required(plan, R"((?:^|\n)(\d+) inodes per group)", "inodes per group");
    if (blockBytes < 1024 || blocks <= 0 || groups <= 0 || perGroup <= 0)
        throw std::runtime_error("mke2fs gave an unreadable plan");

    // Group 0 and every group that keeps a backup hold a superblock, the group descriptors and
    // the descriptor blocks kept for growing the file system (as many as "Maximum filesystem
    // blocks" has room for beyond today's).
    std::int64_t backups = 0;
    if (const auto at = plan.find("Superblock backups stored on blocks:");
        at != std::string::npos) {
        std::string_view rest(plan);
        rest.remove_prefix(at + std::string_view("Superblock backups stored on blocks:").size());
        // The list runs over indented lines up to the first line that is not one.
        for (std::size_t i = 0; i < rest.size(); ++i) {
            const char c = rest[i];
            if (c == '\n' && (i + 1 >= rest.size() || (rest[i + 1] != '\t' && rest[i + 1] != ' ')))
                break;
            if (c >= '0' && c <= '9' && (i == 0 || rest[i - 1] < '0' || rest[i - 1] > '9'))
                ++backups;
        }
    }
    const std::int64_t descriptorsPerBlock = blockBytes / 32;
    const std::int64_t descriptorBlocks = ceilDiv(groups, descriptorsPerBlock);
    std::int64_t growthBlocks = 0;
    if (const auto most = planNumber(plan, R"(Maximum filesystem blocks=(\d+))"))
        growthBlocks =
            std::max<std::int64_t>(0, *most / (descriptorsPerBlock * perGroup) - descriptorBlocks);
    const std::int64_t inodeTableBlocks = ceilDiv(inodesPerGroup * kInodeBytes, blockBytes);

    std::int64_t used = firstData;
    used += (1 + backups) * (1 + descriptorBlocks + growthBlocks);
    used += groups * (2 + inodeTableBlocks); // block and inode bitmaps, inode table
    // The root folder, lost+found, and the block that maps the growth blocks.
    used += 1 + std::max<std::int64_t>(2, ceilDiv(kLostAndFoundBytes, blockBytes)) +
            (growthBlocks > 0 ? 1 : 0);
    if (journal && plan.find("too small for a journal") == std::string::npos) {
        const std::int64_t journalData = journalBlocks(blocks);
        used += journalData + mappingBlocks(journalData, blockBytes / 4);
    }

    DriveSpace space;
    space.layout = Layout::ext;
    space.unitBytes = blockBytes;
    space.freeUnits = std::max<std::int64_t>(0, blocks - used - reserved);
    space.freeInodes = std::max<std::int64_t>(0, inodes - (kFirstFreeInode - 1));
    return space;
}

DriveSpace DriveSpace::exFAT(std::int64_t diskBytes)
{
#if defined(__APPLE__)
    // diskutil puts a 200 MiB EFI partition before the volume.
    constexpr std::int64_t before = 201 * MiB;
#else
    constexpr std::int64_t before = MiB;
#endif
    // A GUID table keeps its backup in the disk's last 33 sectors (of up to 4 KiB).
    constexpr std::int64_t after = 34 * 4096;
    const std::int64_t volume = (diskBytes - before - after) / 4096 * 4096;
    DriveSpace space;
    space.layout = Layout::exfat;
    space.freeInodes = -1;
    space.unitBytes = volume < 256 * MiB ? 4 * KiB : volume < 32 * GiB ? 32 * KiB : 128 * KiB;
    if (volume <= 0)
        return space;
    const std::int64_t cluster = space.unitBytes;
    // The volume starts on a MiB; its allocation table from the next MiB on, the clusters from
    // the MiB after the table.
    const std::int64_t tableBytes = roundUp(volume / cluster * 4, cluster);
    const std::int64_t heapStart = roundUp(MiB + tableBytes, MiB);
    const std::int64_t clusters = std::max<std::int64_t>(0, (volume - heapStart) / cluster);
    const std::int64_t bitmap = ceilDiv(ceilDiv(clusters, 8), cluster);
    const std::int64_t upcase = ceilDiv(5836, cluster);
    space.freeUnits = std::max<std::int64_t>(0, clusters - bitmap - upcase - 1);
    return space;
}

std::vector<std::string> DriveSpace::mke2fsPlanArguments(const std::string &mkfs, bool journal,
                                                         const std::string &image,
                                                         std::int64_t diskBytes)
{
    std::vector<std::string> arguments{mkfs};
    if (journal)
        arguments.push_back("-j");
    // The size as the device would give it, in KiB (mke2fs rounds down to whole blocks anyway).
    arguments.insert(arguments.end(), {"-n", "-v", "-F", "-I", "128", "-L", "DCP", image,
                                       std::to_string(diskBytes / KiB) + "k"});
    return arguments;
}

DriveSpace DriveSpace::planned(const DiskInfo &disk, DriveFormat format)
{
    // The format erases the whole disk of a chosen partition. Where the whole disk's size cannot
    // be told, the partition's stands: less room, never more.
    std::int64_t diskBytes = disk.sizeBytes;
    if (const std::string whole = Ext2Manager::wholeDisk(disk.bsdName); whole != disk.bsdName)
        if (const std::optional<DiskInfo> info = Ext2Manager::diskInfo(whole))
            diskBytes = std::max(diskBytes, info->sizeBytes);
    if (format == DriveFormat::exfat)
        return exFAT(diskBytes);
    const DriveBackend::Mkfs mkfs = DriveBackend::mkfsFor(format == DriveFormat::ext3);
    const EmptyImage image;
    // In plain English, whatever the user's language, and with the system's own mke2fs.conf, as
    // root's format will have.
    Ext2Manager::Environment environment{{"PATH", "/usr/sbin:/usr/bin:/sbin:/bin"},
                                         {"LC_ALL", "C"}};
#if !defined(__APPLE__)
    // mke2fs fits its blocks to the device's sectors, which an empty file does not have.
    const std::string queue = "/sys/block/" + Ext2Manager::wholeDisk(disk.bsdName) + "/queue/";
    for (const auto &[file, variable] :
         {std::pair{"logical_block_size", "MKE2FS_DEVICE_SECTSIZE"},
          std::pair{"physical_block_size", "MKE2FS_DEVICE_PHYS_SECTSIZE"}}) {
        std::ifstream in(queue + file);
        if (int sector = 0; in >> sector && sector > 0)
            environment[variable] = std::to_string(sector);
    }
#endif
    const ProcessResult result = Ext2Manager::runProcess(
        mke2fsPlanArguments(mkfs.path, mkfs.journal, image.path().string(), diskBytes),
        environment);
    if (result.status != 0)
        throw Ext2Error::formatFailed(
            ToolOutput::trimmed(ToolOutput::withoutDateWarning(result.output)) +
            "; nothing was changed.");
    try {
        return fromMke2fsPlan(result.output, format == DriveFormat::ext3);
    } catch (const std::runtime_error &error) {
        throw Ext2Error::formatFailed(std::string("cannot tell what the drive will hold: ") +
                                      error.what() + "; nothing was changed.");
    }
}
