// libFuzzer target for `blkid -o udev`: any bytes are read, never a crash, and the label comes
// back as UTF-8 (bytes that are not become U+FFFD).

#include "FuzzChecks.h"
#include "LinuxBlockDevices.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const LinuxBlockDevices::Probe probe = LinuxBlockDevices::parseBlkidUdev(
        std::string_view(reinterpret_cast<const char *>(data), size));
    FuzzChecks::check(FuzzChecks::isUtf8(probe.label));
    return 0;
}
