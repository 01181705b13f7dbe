#include "Throttle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

struct Report
{
    double at; // clock reading when the report comes
    bool passes;
};

} // namespace

TEST(Throttle, LetsThroughAtMostOneReportPerTenthOfASecond)
{
    // Times are seconds after the reference date; the last one let through is what counts.
    const std::vector<Report> reports = {
        {1000.000, true},                    // the first report of a run always passes
        {1000.050, false},                   // 50 ms later
        {1000.099, false}, {1000.100, true}, // 100 ms after the last one let through
        {1000.150, false}, {1000.250, true}, // 150 ms after 1000.100
        {1000.349, false},                   // 99 ms after 1000.250
        {1005.000, true},
    };
    double now = 0;
    Throttle throttle([&now] { return now; });
    EXPECT_EQ(throttle.lastFired(), 0.0);
    for (const Report &report : reports) {
        now = report.at;
        EXPECT_EQ(throttle.pass(), report.passes) << "at " << report.at;
    }
    EXPECT_EQ(throttle.lastFired(), 1005.0);
}

TEST(Throttle, DropsReportsWhoseTimeCannotBeCompared)
{
    double now = std::numeric_limits<double>::quiet_NaN();
    Throttle throttle([&now] { return now; });
    EXPECT_FALSE(throttle.pass());
    now = 50;
    EXPECT_TRUE(throttle.pass());
}

TEST(Throttle, SystemClockCountsFromTheReferenceDate)
{
    // 2001-01-01 lies more than 20 years back; a clock counting from 1970 would read over 1.5e9.
    const double now = Throttle::systemClock()();
    EXPECT_GT(now, 20.0 * 365 * 86400);
    EXPECT_LT(now, 1.5e9);
}
