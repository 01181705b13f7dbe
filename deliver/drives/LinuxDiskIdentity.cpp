/*
 * Gathers the facts that tell one attached disk from another and stores them in the listing's
 * DiskInfo entries. The kernel's sequence numbers are read from /sys in one pass; record then
 * finds the top-level device above each entry and combines that device's lsblk values with its
 * number. An entry with no such device keeps the identity it had.
 */
#include "LinuxDiskIdentity.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace LinuxDiskIdentity {

std::map<std::string, std::string> diskSequences(const std::string &sysRoot)
{
    std::map<std::string, std::string> sequences;
    std::error_code error;
    for (fs::directory_iterator entry(fs::path(sysRoot) / "block", error), end;
         !error && entry != end; entry.increment(error)) {
        // A missing or unreadable diskseq leaves no entry for the disk, and record then passes ""
        // for it.
        std::ifstream in(entry->path() / "diskseq");
        std::string sequence;
        if (in >> sequence && isPlainValue(sequence))
            sequences[entry->path().filename().string()] = sequence;
    }
    return sequences;
}

DiskIdentity of(const LinuxBlockDevices::BlockDevice &disk, const std::string &sequence)
{
    DiskIdentity identity;
    identity.add("diskseq", sequence);
    identity.add("SERIAL", disk.serial);
    identity.add("WWN", disk.wwn);
    identity.add("PTUUID", disk.ptuuid, /*ofContent=*/true);
    return identity;
}

void record(std::vector<DiskInfo> &disks,
            const std::vector<LinuxBlockDevices::BlockDevice> &devices,
            const std::map<std::string, std::string> &sequences)
{
    for (DiskInfo &disk : disks) {
        // An entry may be a partition: sdb1 is found among sdb's children and gets sdb's identity.
        const auto holder =
            std::find_if(devices.begin(), devices.end(), [&disk](const auto &device) {
                return device.name == disk.bsdName ||
                       LinuxBlockDevices::find(device.children, disk.bsdName) != nullptr;
            });
        if (holder == devices.end())
            continue;
        const auto sequence = sequences.find(holder->name);
        disk.identity = of(*holder, sequence == sequences.end() ? "" : sequence->second);
    }
}

bool isPlainValue(const std::string &value)
{
    // The unsigned char matters: std::isalnum is undefined for the negative values a plain char
    // can hold.
    return !value.empty() && std::all_of(value.begin(), value.end(), [](unsigned char c) {
        return std::isalnum(c) != 0 || c == '.' || c == '_' || c == ':' || c == '-';
    });
}

} // namespace LinuxDiskIdentity
