#pragma once

#include <cstdint>
#include <string>

namespace corvella {

// "512 B", "1.5 KB", "700.0 MB", "1.2 TB": steps of 1024, one decimal, "." whatever the locale.
std::string formatBytes(std::int64_t bytes);

// "1m 05s", or "1h 02m 05s" from one hour on.
std::string formatDuration(double seconds);

} // namespace corvella
