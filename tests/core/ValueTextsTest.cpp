/*
 * Pins the exact texts that formatBytes and formatDuration return, from tables of input and
 * expected text; a failing row prints its input. Infinite, NaN and huge durations need only give
 * some text.
 */
#include "ValueTexts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using corvella::formatBytes;
using corvella::formatDuration;

TEST(FormatBytes, UnitsAndRounding)
{
    // The 64-bit first factor keeps the product, 2^40, from overflowing int. The largest int64,
    // 2^63 - 1, then reads as 2^63 / 2^40 = 8388608.0 TB.
    const std::int64_t tb = 1024LL * 1024 * 1024 * 1024;
    const struct {
        std::int64_t bytes;
        const char *text;
    } cases[] = {
        {0, "0 B"},
        {-5, "-5 B"},
        {512, "512 B"},
        {1023, "1023 B"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {1048575, "1024.0 KB"}, // unit chosen before rounding
        {1048576, "1.0 MB"},
        {700LL * 1024 * 1024, "700.0 MB"},
        {tb * 1024, "1024.0 TB"}, // TB is the largest unit
        {std::numeric_limits<std::int64_t>::max(), "8388608.0 TB"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(formatBytes(c.bytes), c.text) << c.bytes;
}

TEST(FormatDuration, MinutesHoursAndSigns)
{
    // Seconds are rounded before they are split, so 3599.5 becomes 3600 and shows an hour. The
    // sign goes into each non-zero part: -65 gives -1m and -5s.
    const struct {
        double seconds;
        const char *text;
    } cases[] = {
        {0, "0m 00s"},         {59.49, "0m 59s"},       {59.5, "1m 00s"},
        {65, "1m 05s"},        {3599.4, "59m 59s"},     {3599.5, "1h 00m 00s"},
        {3725, "1h 02m 05s"},  {90061, "25h 01m 01s"},  {-65, "-1m -5s"},
        {-0.5, "0m -1s"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(formatDuration(c.seconds), c.text) << c.seconds;
}

TEST(FormatDuration, NonFiniteInputDoesNotStop)
{
    for (double v : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                     std::nan(""), 1e300})
        EXPECT_FALSE(formatDuration(v).empty());
}
