#include "ValueTexts.h"

#include <fmt/format.h>

#include <cmath>

namespace corvella {

std::string formatBytes(std::int64_t bytes)
{
    if (bytes < 1024)
        return fmt::format("{} B", bytes);
    static constexpr const char *units[] = {"KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes) / 1024.0;
    std::size_t unit = 0;
    while (value >= 1024.0 && unit + 1 < std::size(units)) {
        value /= 1024.0;
        ++unit;
    }
    // fmt never uses the locale unless asked to, so the point is always ".".
    return fmt::format("{:.1f} {}", value, units[unit]);
}

std::string formatDuration(double seconds)
{
    // Infinite, NaN or out-of-range input (a playlist whose rate rounds to 0) has no meaningful
    // duration; show a dash rather than stop.
    const double rounded = std::round(seconds); // halves away from zero
    if (!std::isfinite(rounded) || rounded >= 9.2e18 || rounded <= -9.2e18)
        return "—";
    const auto s = static_cast<long long>(rounded);
    const long long hours = s / 3600;
    const long long minutes = (s % 3600) / 60;
    const long long secs = s % 60;
    if (s < 3600)
        return fmt::format("{}m {:02}s", minutes, secs);
    return fmt::format("{}h {:02}m {:02}s", hours, minutes, secs);
}

} // namespace corvella
