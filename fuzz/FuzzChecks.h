#pragma once

#include <unicode/utf8.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

// What the fuzz targets assert of what they read back.
namespace FuzzChecks {

inline void check(bool condition)
{
    if (!condition)
        std::abort();
}

inline bool isUtf8(std::string_view text)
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

} // namespace FuzzChecks
