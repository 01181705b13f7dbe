/*
 * Checks and repairs UTF-8 by stepping through the bytes one sequence at a time. Both the check
 * and the replacement rest on a helper that gives the length of the well-formed sequence at an
 * index, or 0. The check stops at the first 0, while the replacement substitutes that single byte
 * and tries again at the next one.
 */
#include "Utf8.h"

#include <cstddef>

namespace corvella {

namespace {

// The length of the well-formed sequence that begins at `i`; 0 when none does.
std::size_t sequenceLength(std::string_view bytes, std::size_t i)
{
    const auto byteAt = [&bytes](std::size_t index) {
        return static_cast<unsigned char>(bytes[index]);
    };
    const unsigned char lead = byteAt(i);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    // C0 and C1 are left out because they could only begin overlong forms of ASCII characters.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // overlong
        if (lead == 0xED)
            high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90; // overlong
        if (lead == 0xF4)
            high = 0x8F; // past U+10FFFF
    } else {
        return 0;
    }
    // A sequence cut off by the end of the input is refused here, before the reads below could
    // pass that end.
    if (i + length > bytes.size())
        return 0;
    if (byteAt(i + 1) < low || byteAt(i + 1) > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k)
        if ((byteAt(i + k) & 0xC0) != 0x80)
            return 0;
    return length;
}

} // namespace

bool isValidUtf8(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = sequenceLength(bytes, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::string replacingInvalidUtf8(std::string_view bytes)
{
    return replacingInvalidUtf8(bytes, [](unsigned char) { return std::string("\xEF\xBF\xBD"); });
}

std::string replacingInvalidUtf8(std::string_view bytes,
                                 const std::function<std::string(unsigned char)> &replacement)
{
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = sequenceLength(bytes, i);
        if (length == 0) {
            text += replacement(static_cast<unsigned char>(bytes[i]));
            // Only one byte is skipped, so a valid character after a broken lead survives: E2 41
            // gives one replacement and then "A".
            ++i;
        } else {
            text.append(bytes.substr(i, length));
            i += length;
        }
    }
    return text;
}

} // namespace corvella
