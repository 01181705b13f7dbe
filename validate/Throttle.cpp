#include "Throttle.h"

#include <chrono>

namespace {
// 2001-01-01 00:00:00 UTC in Unix seconds.
constexpr double kReferenceDateUnixSeconds = 978307200.0;
} // namespace

Throttle::Throttle(Clock clock) : m_clock(clock ? std::move(clock) : systemClock()) {}

bool Throttle::pass()
{
    const double now = m_clock();
    // Written so that a NaN on either side (times that cannot be compared) drops the report.
    if (!(now - m_lastFired >= kMinInterval))
        return false;
    m_lastFired = now;
    return true;
}

Throttle::Clock Throttle::systemClock()
{
    return [] {
        const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
        return std::chrono::duration<double>(sinceEpoch).count() - kReferenceDateUnixSeconds;
    };
}
