#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace corvella {

// A signed 64-bit decimal integer written in full: an optional "+" or "-", then ASCII digits only.
// No white space; a value past the 64-bit range gives none.
std::optional<std::int64_t> parseInt64(std::string_view text);

// A floating-point number written in full, as C's strtod reads it in the "C" locale (decimal or
// hexadecimal, "inf", "nan", exponents; overflow gives an infinity). No white space.
std::optional<double> parseDouble(std::string_view text);

// The value of one hexadecimal digit (either case); -1 for any other character.
int hexDigitValue(char c);

// a + b, held at the ends of the 64-bit range instead of wrapping.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b);

} // namespace corvella
