#pragma once

#include "AssetStatus.h"
#include "Uuid.h"

#include <cstdint>
#include <optional>
#include <string>

namespace corvella {

// The check result of one packed asset. `id` is fresh for every record made and is never stored.
struct AssetRecord
{
    Uuid id = Uuid::random();
    std::string label;
    AssetStatus status = AssetStatus::ok;
    std::optional<std::int64_t> size;
    std::string detail;
};

} // namespace corvella
