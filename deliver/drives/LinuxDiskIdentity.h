#pragma once

#include "DiskIdentity.h"
#include "DiskInfo.h"
#include "LinuxBlockDevices.h"

#include <map>
#include <string>
#include <vector>

// A disk's identity on Linux (DiskIdentity): the kernel's disk sequence number, which a disk gets
// anew at every attach (the only fact a loop device has), and the serial, WWN and partition-table
// UUID that lsblk reports where the disk has them.
namespace LinuxDiskIdentity {

// Every whole disk's sequence number now (/sys/block/NAME/diskseq), by kernel name; empty on a
// kernel before 5.15, which has none.
std::map<std::string, std::string> diskSequences(const std::string &sysRoot = "/sys");

// A whole disk's identity from its listing entry and its sequence number ("" for none).
DiskIdentity of(const LinuxBlockDevices::BlockDevice &disk, const std::string &sequence);

// Records in each disk of `disks` the identity of the whole disk that holds it in `devices`.
void record(std::vector<DiskInfo> &disks,
            const std::vector<LinuxBlockDevices::BlockDevice> &devices,
            const std::map<std::string, std::string> &sequences);

// Whether root's shell can compare the value as lsblk prints it in raw mode, unchanged: letters,
// digits, ".", "_", ":" and "-".
bool isPlainValue(const std::string &value);

} // namespace LinuxDiskIdentity
