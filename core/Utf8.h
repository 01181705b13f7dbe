#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace corvella {

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool isValidUtf8(std::string_view bytes);

// The bytes as well-formed UTF-8: each byte that does not begin a well-formed sequence becomes
// U+FFFD, as a text decoder shows it.
std::string replacingInvalidUtf8(std::string_view bytes);

// The same with each such byte replaced by what `replacement` gives for it.
std::string replacingInvalidUtf8(std::string_view bytes,
                                 const std::function<std::string(unsigned char)> &replacement);

} // namespace corvella
