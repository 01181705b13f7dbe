#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace bench {

// splitmix64: random enough that no digest or file system takes a short cut, fast enough that
// making a package is not the slow part.
struct Random
{
    std::uint64_t state;
    std::uint64_t next()
    {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
};

// Writes `size` random bytes to `file` (its folder must exist) and returns their SHA-1 in base64.
// The data is flushed to disk before returning, so write-back does not run during timed reads;
// its pages stay cached. Throws std::runtime_error.
std::string writeRandomFile(const std::filesystem::path &file, std::uint64_t size, Random &random);

} // namespace bench
