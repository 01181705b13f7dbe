/*
 * Turns text into numbers, accepting a text only when it is a number from its first character to
 * its last; anything else gives an empty optional, or -1 for a hexadecimal digit. The one state
 * kept between calls is the locale parseDouble uses.
 */
#include "NumberTexts.h"

#include <clocale>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <string>

namespace corvella {

std::optional<std::int64_t> parseInt64(std::string_view text)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    // Accumulate as a negative number so that the minimum value fits.
    constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        // Division truncates toward zero, so this bound is the lowest value that can still take
        // the digit. With value -922337203685477580, digit 8 passes and reaches the minimum
        // exactly; digit 9 gives a bound of -922337203685477579 and is refused.
        if (value < (min + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    // The minimum has no positive counterpart, so "9223372036854775808" without a minus must stop
    // before the negation overflows.
    if (value == min)
        return std::nullopt;
    return -value;
}

namespace {

locale_t cLocale()
{
    // Created on first use and kept for the process; when null, parseDouble falls back to the
    // current locale.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

std::optional<double> parseDouble(std::string_view text)
{
    // strtod skips leading white space and stops at trailing junk; the number must be the whole
    // text.
    if (text.empty() || isSpace(text.front()))
        return std::nullopt;
    const std::string copy(text); // strtod needs a terminated string
    if (copy.size() != std::char_traits<char>::length(copy.c_str()))
        return std::nullopt; // an embedded NUL would end the number early
    char *end = nullptr;
    const locale_t locale = cLocale();
    const double value =
        locale ? strtod_l(copy.c_str(), &end, locale) : std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size())
        return std::nullopt;
    return value;
}

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b)
{
    std::int64_t sum = 0;
    // Only operands of the same sign can overflow, so b's sign tells which end was passed.
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<std::int64_t>::max()
                     : std::numeric_limits<std::int64_t>::min();
    return sum;
}

} // namespace corvella
