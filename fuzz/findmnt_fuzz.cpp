// libFuzzer target for findmnt's JSON: the mounts by source and the first target, from any
// bytes, never a crash; every mount read is one whose source the output names.

#include "FuzzChecks.h"
#include "LinuxBlockDevices.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view json(reinterpret_cast<const char *>(data), size);
    for (const auto &[source, mount] : LinuxBlockDevices::parseFindmntSources(json)) {
        FuzzChecks::check(!source.empty());
        (void)mount;
    }
    (void)LinuxBlockDevices::parseFindmntTarget(json);
    return 0;
}
