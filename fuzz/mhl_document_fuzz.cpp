// libFuzzer target for reading a hash-list document back: any bytes are either refused with
// MHLFormatError or read, and what is read is written and read again unchanged.

#include "FuzzChecks.h"
#include "MediaHashList.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::vector<corvella::MHLEntry> entries;
    try {
        entries =
            corvella::readMHLDocument(std::string_view(reinterpret_cast<const char *>(data), size));
    } catch (const corvella::MHLFormatError &) {
        return 0;
    }
    for (const corvella::MHLEntry &entry : entries)
        if (!FuzzChecks::isUtf8(entry.relativePath))
            return 0; // written as U+FFFD, so not the same when read again
    if (corvella::readMHLDocument(corvella::mhlDocument(entries)) != entries)
        std::abort();
    return 0;
}
