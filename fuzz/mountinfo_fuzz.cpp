// libFuzzer target for /proc/self/mountinfo: any bytes, never a crash, and no more mounts than
// the text has lines; an overlay's layers are read from any options.

#include "FuzzChecks.h"
#include "LinuxBlockDevices.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    const auto mounts = LinuxBlockDevices::parseMountInfo(text);
    FuzzChecks::check(mounts.size() <= lines);
    for (const LinuxBlockDevices::MountInfo &mount : mounts)
        for (const std::string &layer : LinuxBlockDevices::overlayLayers(mount.superOptions))
            FuzzChecks::check(!layer.empty());
    return 0;
}
