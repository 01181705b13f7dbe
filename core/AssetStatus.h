#pragma once

#include <optional>
#include <string_view>

namespace corvella {

// Outcome of one asset's check.
enum class AssetStatus
{
    ok,
    missing,
    sizeMismatch,
    hashMismatch,
    skipped
};

// The word the report JSON stores for a status.
constexpr std::string_view assetStatusWord(AssetStatus status)
{
    switch (status) {
    case AssetStatus::ok:
        return "ok";
    case AssetStatus::missing:
        return "missing";
    case AssetStatus::sizeMismatch:
        return "size_mismatch";
    case AssetStatus::hashMismatch:
        return "hash_mismatch";
    case AssetStatus::skipped:
        return "skipped";
    }
    return "ok";
}

// missing, size and hash mismatches fail a package; ok and skipped do not.
constexpr bool countsAsFailed(AssetStatus status)
{
    return status == AssetStatus::missing || status == AssetStatus::sizeMismatch ||
           status == AssetStatus::hashMismatch;
}

// Whether a record fails its run. A full run vouches only for what it verified, so there a skipped
// asset (one without a declared hash) fails the package too; a quick run skips every hash.
constexpr bool countsAsFailed(AssetStatus status, bool quickRun)
{
    return countsAsFailed(status) || (!quickRun && status == AssetStatus::skipped);
}

} // namespace corvella
