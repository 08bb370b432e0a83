/*
 * Checks how a date and a time are each packed into 16 bits: day, month and years in 5, 4 and 7
 * bits, two-second units, minutes and hours in 5, 6 and 5.
 */
#include "text/text_conversion.h"

#include <gtest/gtest.h>

namespace {

TEST(FatTimeStamp, PacksTheExamples)
{
    EXPECT_EQ(packFatDate(44, 5, 17), 17 + 5 * 32 + 44 * 512);   // 17 May 2024
    EXPECT_EQ(packFatTime(13, 45, 15), 15 + 45 * 32 + 13 * 2048);   // 13:45:30
    EXPECT_EQ(packFatTime(13, 45, 30), 30 + 45 * 32 + 13 * 2048);   // 13:45:59, rounded up

    const FatDate date = unpackFatDate(17 + 5 * 32 + 44 * 512);
    EXPECT_EQ(date.day, 17);
    EXPECT_EQ(date.month, 5);
    EXPECT_EQ(date.years, 44);
    const FatTime time = unpackFatTime(15 + 45 * 32 + 13 * 2048);
    EXPECT_EQ(time.hours, 13);
    EXPECT_EQ(time.minutes, 45);
    EXPECT_EQ(time.halfSeconds, 15);
}

TEST(FatTimeStamp, EachPartKeepsOnlyItsOwnBits)
{
    EXPECT_EQ(packFatDate(128, 5, 17), 17 + 5 * 32);   // 2108 wraps to 1980
    // Of -1 only the low seven bits stay, which is 127.
    EXPECT_EQ(packFatDate(-1, 1, 1), 1 + 32 + 127 * 512);
    // Month 16 needs a fifth bit and day 32 a sixth, so both become 0.
    EXPECT_EQ(packFatDate(0, 16, 32), 0);
    EXPECT_EQ(packFatTime(32, 64, 32), 0);
    EXPECT_EQ(packFatTime(31, 63, 31), 0xFFFF);
}

TEST(FatTimeStamp, UnpackAndPackAgainIsTheSameForEveryValue)
{
    // The counter is 32 bits wide because a uint16_t would wrap to 0 and never end the loop.
    for (uint32_t n = 0; n <= 0xFFFF; ++n) {
        const auto value = static_cast<uint16_t>(n);
        const FatDate date = unpackFatDate(value);
        const FatTime time = unpackFatTime(value);
        ASSERT_EQ(packFatDate(date.years, date.month, date.day), value);
        ASSERT_EQ(packFatTime(time.hours, time.minutes, time.halfSeconds), value);
    }
}

} // namespace
