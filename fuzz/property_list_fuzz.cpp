// libFuzzer target for diskutil's property lists: any bytes are refused or read, never a crash,
// through the parser and every reading the macOS drive tools make of `diskutil list` and
// `diskutil info`; a disk offered by the listing has a size.

#include "FuzzChecks.h"
#include "MacDisks.h"
#include "PropertyList.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    if (!PropertyList::parse(text))
        return 0;
    const std::vector<DiskInfo> listed = MacDisks::listedDisks(
        text, [&text](const std::string &name) { return MacDisks::diskInfo(name, text); });
    for (const DiskInfo &disk : listed)
        FuzzChecks::check(disk.sizeBytes > 0);
    for (const std::string &disk : MacDisks::wholeDisks(text))
        (void)MacDisks::partitionsOf(text, disk);
    (void)MacDisks::mountPoint(text);
    (void)MacDisks::holders(text);
    return 0;
}
