#pragma once

#include "CancelToken.h"
#include "ValidationReport.h"
#include "ValidationReporter.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace corvella {

// Checks a DCP folder against its own packing lists: reads its asset maps, packing lists and
// composition playlists, then checks every declared asset in order (a path for it inside the
// package, the file present, its size, and in a full run its base64 SHA-1). Reports through
// `reporter` as it goes (either may be null) and polls `cancel` before each asset and each read.
// Synchronous; never throws: every problem becomes a reporter message or an asset status.
ValidationReport validateDCP(const std::filesystem::path &folder, bool quick,
                             const ValidationReporter *reporter = nullptr,
                             CancelToken *cancel = nullptr);

// The progress callback for hashing one asset: forwards the bytes read so far to the reporter's
// onProgress with the asset's label and measured size. Empty without a reporter or onProgress.
std::function<void(std::int64_t bytesRead)> forwardHashProgress(const ValidationReporter *reporter,
                                                                const std::string &label,
                                                                std::int64_t fileBytes);

} // namespace corvella
