#pragma once

#include "CompositionInfo.h"

#include <pugixml.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace corvella {

// An edit or frame rate such as "24 1", "24000 1001", "30000/1001" or "25": two numbers give
// their quotient (unless the second is 0), otherwise the first number counts; none without one.
std::optional<double> parseRate(const std::optional<std::string> &text);

// A screen aspect ratio such as "1998 1080" or "1.85" in the "1.85:1" form; a text that holds no
// number comes back unchanged.
std::optional<std::string> formatAspectRatio(const std::optional<std::string> &text);

// What a composition playlist declares: title, kind, the first readable picture rate (rounded),
// aspect ratio, whether any picture or sound track is encrypted, and the duration of all reels.
CompositionInfo parseCPL(pugi::xml_node root, std::string_view fileName);

} // namespace corvella
