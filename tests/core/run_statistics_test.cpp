// Statistics arithmetic: wrapping differences, rounding of seconds, the RAM interval mean.
#include "session/run_statistics.h"
#include "qstring_printer.h"

#include <gtest/gtest.h>

namespace {

// The subtraction is taken modulo 2^32, so a counter that passed its top still gives the elapsed
// amount. 0xFFFFFFFB is 5 short of the wrap, and 5 more follow it, hence 10.
TEST(RunStatistics, DifferencesWrapAroundTheCounter)
{
    EXPECT_EQ(counterDifference(13345, 1000), 12345u);
    EXPECT_EQ(counterDifference(5, 0xFFFFFFFBu), 10u);
    EXPECT_EQ(scanIntervalText(counterDifference(13345, 1000)), "123.45");
    // 0xFFFFFF9C lies 100 below the wrap, so the difference is 200, shown divided by 100 as 2.00.
    EXPECT_EQ(scanIntervalText(counterDifference(100, 0xFFFFFF9Cu)), "2.00");
}

TEST(RunStatistics, WholeSecondsRoundHalvesToEven)
{
    // The tie 2500 goes down to 2 and 3500 up to 4; 4294967295 is the largest uint32_t, where
    // adding 500 before dividing would wrap.
    const std::pair<uint32_t, const char *> cases[] = {
        {0, "0"}, {499, "0"}, {500, "0"}, {501, "1"}, {1500, "2"}, {2500, "2"}, {3500, "4"},
        {4294967295u, "4294967"},
    };
    for (const auto &[ms, text] : cases)
        EXPECT_EQ(wholeSecondsText(ms), text) << ms;
}

TEST(RunStatistics, AverageScanTimeHasTwoDecimals)
{
    EXPECT_EQ(averageScanTimeText(2500, 1), "2500.00");
    EXPECT_EQ(averageScanTimeText(1000, 3), "333.33");
}

TEST(RamIntervalMean, StartsAtTheSecondSpectrumAndCountsZeroIntervals)
{
    RamIntervalMean mean;
    EXPECT_FALSE(mean.add(1, 99999));   // reaches back before the run: left out
    EXPECT_TRUE(mean.add(2, 1000));
    EXPECT_EQ(mean.text(), "10.000");
    EXPECT_TRUE(mean.add(3, 0));
    EXPECT_EQ(mean.text(), "5.000");
    EXPECT_TRUE(mean.add(4, 2500));
    // (1000 + 0 + 2500) / 3 = 1166.67, divided by 100 for the text; the refused 99999 counts in
    // neither sum nor divisor.
    EXPECT_EQ(mean.text(), "11.667");
}

} // namespace
