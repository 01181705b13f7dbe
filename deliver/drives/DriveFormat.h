#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The file system a delivery drive is given. The raw values are the texts shown to the user.
class DriveFormat
{
public:
    enum Value
    {
        ext2,
        ext3,
        exfat
    };

    constexpr DriveFormat(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    // "ext2", "ext3" or "exFAT".
    std::string rawValue() const;
    std::string id() const { return rawValue(); }

    // An exact, case-sensitive match of a raw value; anything else gives none.
    static std::optional<DriveFormat> fromRawValue(std::string_view text);

    static constexpr std::array<DriveFormat, 3> allCases() { return {ext2, ext3, exfat}; }

private:
    Value m_value;
};

template <> struct std::hash<DriveFormat>
{
    std::size_t operator()(DriveFormat format) const noexcept
    {
        return std::hash<int>()(static_cast<int>(DriveFormat::Value(format)));
    }
};
