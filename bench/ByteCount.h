#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace bench {

// A count of bytes as given on the command line: decimal digits only, no sign or suffix. Nothing
// when the text is anything else or does not fit.
inline std::optional<std::uint64_t> parseByteCount(std::string_view text)
{
    std::uint64_t value = 0;
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

} // namespace bench
