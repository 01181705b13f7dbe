/*
 * Makes random version 4 identifiers and writes them as text. The sixteen bytes come from OpenSSL,
 * or from a per-thread generator when that fails, and two of them then have their version and
 * variant bits fixed.
 */
#include "Uuid.h"

#include <openssl/rand.h>

#include <random>

namespace corvella {

Uuid Uuid::random()
{
    Uuid uuid;
    if (RAND_bytes(uuid.m_bytes.data(), static_cast<int>(uuid.m_bytes.size())) != 1) {
        // The system's generator failing is rare; identifiers need only be unique, not secret.
        thread_local std::mt19937_64 fallback{std::random_device{}()};
        for (auto &b : uuid.m_bytes)
            b = static_cast<std::uint8_t>(fallback());
    }
    // The high four bits hold the version, so A7 becomes 47.
    uuid.m_bytes[6] = static_cast<std::uint8_t>((uuid.m_bytes[6] & 0x0F) | 0x40);
    // The top two bits become 10, so this byte's first hex digit is 8, 9, a or b.
    uuid.m_bytes[8] = static_cast<std::uint8_t>((uuid.m_bytes[8] & 0x3F) | 0x80);
    return uuid;
}

std::string Uuid::toString() const
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < m_bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text.push_back('-');
        text.push_back(digits[m_bytes[i] >> 4]);
        text.push_back(digits[m_bytes[i] & 0x0F]);
    }
    return text;
}

bool Uuid::isNil() const
{
    for (auto b : m_bytes)
        if (b != 0)
            return false;
    return true;
}

} // namespace corvella
