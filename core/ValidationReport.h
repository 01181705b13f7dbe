/*
 * Plain data that a validation run fills step by step, starting out as not valid.
 */
#pragma once

#include "AssetRecord.h"
#include "CompositionInfo.h"

#include <cstdint>
#include <string>
#include <vector>

namespace corvella {

// The result of one validation run.
struct ValidationReport
{
    std::string dcp;
    bool valid = false;
    bool cancelled = false;
    std::vector<CompositionInfo> compositions;
    // Holds fewer records than assetsTotal when a run is cancelled before its last asset.
    std::vector<AssetRecord> assets;
    int assetsTotal = 0;
    int assetsFailed = 0;
    std::int64_t bytesHashed = 0;
    double elapsedSeconds = 0;
    std::string mode;
};

} // namespace corvella
