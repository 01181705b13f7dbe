// libFuzzer target for lsblk's JSON listing: any bytes are refused or read, never a crash; what
// the listing offers is a device of the listing (by name and size), and what is shown of it is
// UTF-8.

#include "FuzzChecks.h"
#include "LinuxBlockDevices.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace LinuxBlockDevices;

namespace {

// Names may repeat in what is read, so any device of the name will do.
bool listed(const std::vector<BlockDevice> &devices, const DiskInfo &disk)
{
    for (const BlockDevice &device : devices)
        if ((device.name == disk.bsdName && device.size == disk.sizeBytes) ||
            listed(device.children, disk))
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto devices = parseLsblk(std::string_view(reinterpret_cast<const char *>(data), size));
    if (!devices)
        return 0;
    SystemFacts facts;
    facts.testDisks = {"loop0", "loop1"};
    const Probe probed{"LABEL", "ext2", "0x83"};
    for (const DiskInfo &disk : offeredDisks(
             *devices, facts, [&](const std::string &) { return std::optional<Probe>(probed); })) {
        FuzzChecks::check(disk.sizeBytes > 0 && listed(*devices, disk));
        FuzzChecks::check(FuzzChecks::isUtf8(disk.displayName()));
    }
    return 0;
}
