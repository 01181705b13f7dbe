// libFuzzer target for lsblk's JSON listing: any bytes are refused or read, never a crash; what
// the listing offers is a device of the listing, and what is shown of it is UTF-8.

#include "FuzzChecks.h"
#include "LinuxBlockDevices.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace LinuxBlockDevices;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto devices = parseLsblk(std::string_view(reinterpret_cast<const char *>(data), size));
    if (!devices)
        return 0;
    SystemFacts facts;
    facts.testDisks = {"loop0", "loop1"};
    const Probe probed{"LABEL", "ext2", "0x83"};
    for (const DiskInfo &disk : offeredDisks(*devices, facts, [&](const std::string &) {
             return std::optional<Probe>(probed);
         })) {
        const BlockDevice *device = find(*devices, disk.bsdName);
        FuzzChecks::check(device != nullptr);
        FuzzChecks::check(disk.sizeBytes == device->size && disk.sizeBytes > 0);
        FuzzChecks::check(FuzzChecks::isUtf8(disk.displayName()));
    }
    return 0;
}
