#pragma once

#include <functional>

// Thins the engine's per-file hashing progress to at most one report every 0.1 s, per run and
// whatever file a report belongs to. Used on the engine's thread only, so it takes no lock.
class Throttle
{
public:
    // Seconds since 2001-01-01 00:00:00 UTC.
    using Clock = std::function<double()>;

    static constexpr double kMinInterval = 0.1;

    explicit Throttle(Clock clock = systemClock());

    // True when this report may go through (and marks it as the last one let through); false when
    // less than kMinInterval passed since the last one let through. The first report always passes.
    bool pass();

    double lastFired() const { return m_lastFired; }

    static Clock systemClock();

private:
    Clock m_clock;
    double m_lastFired = 0;
};
