#pragma once

#include "AssetRecord.h"
#include "CompositionInfo.h"
#include "ValidationReport.h"

#include <cstdint>
#include <functional>
#include <string>

namespace corvella {

// The engine's eight report callbacks. Any may be left empty; the engine then skips that call.
// All are called synchronously on the thread that runs the validation.
struct ValidationReporter
{
    std::function<void(const std::string &path)> onHeader;
    std::function<void(const CompositionInfo &)> onComposition;
    std::function<void(int count, std::int64_t totalBytes, bool quick)> onIntegrityStart;
    std::function<void(const std::string &file, std::int64_t bytesDone, std::int64_t fileBytes)>
        onProgress;
    std::function<void(const AssetRecord &)> onAsset;
    std::function<void(const std::string &)> onWarn;
    std::function<void(const std::string &)> onError;
    std::function<void(const ValidationReport &)> onSummary;
};

} // namespace corvella
