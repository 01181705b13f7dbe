/*
 * Carries one playlist's parsed values; an empty optional means no usable value was found.
 */
#pragma once

#include <optional>
#include <string>

namespace corvella {

// What one composition playlist declares.
struct CompositionInfo
{
    std::optional<std::string> title;
    std::optional<std::string> contentKind;
    std::optional<double> frameRate;
    std::optional<std::string> aspectRatio;
    bool encrypted = false;
    // Total frames over rate: 240 at 24 give 10.
    std::optional<double> durationSeconds;
    std::string file;
};

} // namespace corvella
