#pragma once

#include <cstdint>
#include <string>

namespace corvella {

// One file of a media hash list.
struct MHLEntry
{
    std::string relativePath; // "/"-separated, relative to the listed folder
    std::int64_t sizeBytes = 0;
    std::string md5Hex;  // 32 lower-case hexadecimal digits
    std::string sha1Hex; // 40 lower-case hexadecimal digits

    friend bool operator==(const MHLEntry &, const MHLEntry &) = default;
};

} // namespace corvella
