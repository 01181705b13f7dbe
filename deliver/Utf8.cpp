/*
 * Checks in one forward pass that bytes are well-formed UTF-8, stopping at the first fault. The
 * lead byte sets the sequence's length and the range of its second byte; empty input is valid.
 */
#include "Utf8.h"

#include <cstddef>

bool isValidUtf8(std::string_view bytes)
{
    const auto byteAt = [&bytes](std::size_t index) {
        return static_cast<unsigned char>(bytes[index]);
    };
    std::size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char lead = byteAt(i);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
        // C0 and C1 could only begin overlong forms, so they fall through to the refusal, as do
        // stray continuation bytes and leads from F5 up.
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
            return false;
        }
        // Must come before the reads below, which would otherwise run past the end: E2 82 alone
        // needs three bytes and is refused here.
        if (i + length > bytes.size())
            return false;
        // ED A0 80 would encode the surrogate U+D800; `high` is 9F after ED, so A0 fails.
        if (byteAt(i + 1) < low || byteAt(i + 1) > high)
            return false;
        for (std::size_t k = 2; k < length; ++k)
            if ((byteAt(i + k) & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return true;
}
