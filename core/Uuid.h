#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace corvella {

// A random (version 4) UUID.
class Uuid
{
public:
    Uuid() = default; // the nil UUID
    static Uuid random();

    // Lower-case 8-4-4-4-12 text.
    std::string toString() const;
    bool isNil() const;

    const std::array<std::uint8_t, 16> &bytes() const { return m_bytes; }
    friend bool operator==(const Uuid &, const Uuid &) = default;

private:
    std::array<std::uint8_t, 16> m_bytes{};
};

} // namespace corvella
