#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvella {

// The file-by-file comparison of a source and a destination hash list.
struct MHLCompareResult
{
    // One difference between the lists. Only the fields of its kind are set: `path` always,
    // `srcSHA1`/`dstSHA1` for hashDiffer, `srcSize`/`dstSize` for sizeDiffer.
    struct Mismatch
    {
        enum class Kind
        {
            missing,    // in the source list, not in the destination list
            extra,      // in the destination list, not in the source list
            hashDiffer, // same size, different SHA-1
            sizeDiffer, // different sizes
        };

        Kind kind = Kind::missing;
        std::string path;
        std::string srcSHA1;
        std::string dstSHA1;
        std::int64_t srcSize = 0;
        std::int64_t dstSize = 0;

        static Mismatch missing(std::string path)
        {
            return {Kind::missing, std::move(path), {}, {}, 0, 0};
        }
        static Mismatch extra(std::string path)
        {
            return {Kind::extra, std::move(path), {}, {}, 0, 0};
        }
        static Mismatch hashDiffer(std::string path, std::string srcSHA1, std::string dstSHA1)
        {
            return {
                Kind::hashDiffer, std::move(path), std::move(srcSHA1), std::move(dstSHA1), 0, 0};
        }
        static Mismatch sizeDiffer(std::string path, std::int64_t srcSize, std::int64_t dstSize)
        {
            return {Kind::sizeDiffer, std::move(path), {}, {}, srcSize, dstSize};
        }

        friend bool operator==(const Mismatch &, const Mismatch &) = default;
    };

    std::vector<Mismatch> mismatches;
    int verified = 0; // files found equal

    // "✓ 12 files verified — source and destination match." or
    // "✗ 2 mismatches found (10 files OK)."
    std::string summary() const;
};

} // namespace corvella
