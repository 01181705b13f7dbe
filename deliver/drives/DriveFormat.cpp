/*
 * Turns a drive format into its text and back; the way back compares with rawValue(), so the two
 * directions cannot disagree.
 */
#include "DriveFormat.h"

std::string DriveFormat::rawValue() const
{
    switch (m_value) {
    case ext2:
        return "ext2";
    case ext3:
        return "ext3";
    case exfat:
        return "exFAT";
    }
    // Reached only by a value outside the enum, which gives empty text.
    return {};
}

std::optional<DriveFormat> DriveFormat::fromRawValue(std::string_view text)
{
    for (DriveFormat format : allCases())
        if (format.rawValue() == text)
            return format;
    return std::nullopt;
}
