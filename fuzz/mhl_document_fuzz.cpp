// libFuzzer target for reading a hash-list document back: any bytes are either refused with
// MHLFormatError or read, and what is read is written and read again unchanged.

#include "MediaHashList.h"

#include <unicode/utf8.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

bool isUtf8(std::string_view text)
{
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t index = 0; index < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, index, length, c);
        if (c < 0)
            return false;
    }
    return true;
}

} // namespace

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
        if (!isUtf8(entry.relativePath))
            return 0; // written as U+FFFD, so not the same when read again
    if (corvella::readMHLDocument(corvella::mhlDocument(entries)) != entries)
        std::abort();
    return 0;
}
