// The figures a recording's time line gives: missing numbers, a device clock that wraps around,
// parts added one after the other as a growing file is followed.
#include "recording/recording_summary.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(TimelineFigures, CountsGapsAndSpansTheDeviceClockAcrossItsWrapAround)
{
    // 10 ms apart, the counter wrapping between the second and the third; numbers 2 and 5 missing.
    const std::vector<uint32_t> stamps = {0xFFFFF000u, 0xFFFFF000u + 1000u, 0xFFFFF000u + 2000u, 0xFFFFF000u + 3000u};
    const std::vector<uint32_t> numbers = {1, 3, 4, 6};
    TimelineFigures whole;
    whole.add(stamps.data(), numbers.data(), stamps.size());
    EXPECT_EQ(whole.rows(), 4u);
    EXPECT_EQ(whole.missing(), 2u);
    EXPECT_EQ(whole.outOfOrder(), 0u);
    EXPECT_DOUBLE_EQ(whole.seconds(), 0.03);
    EXPECT_DOUBLE_EQ(whole.meanIntervalMs(), 10.0);
    EXPECT_NEAR(whole.spectraPerSecond(), 100.0, 1e-9);

    // The same in two parts, as a reader following the file takes it in.
    TimelineFigures parts;
    parts.add(stamps.data(), numbers.data(), 1);
    parts.add(stamps.data() + 1, numbers.data() + 1, 3);
    EXPECT_EQ(parts.missing(), whole.missing());
    EXPECT_DOUBLE_EQ(parts.seconds(), whole.seconds());
    EXPECT_EQ(parts.firstTimeStamp(), 0xFFFFF000u);
}

TEST(TimelineFigures, ARecordingThatStartsLateOrRepeatsANumberSaysSo)
{
    const std::vector<uint32_t> stamps = {100, 200, 300};
    const std::vector<uint32_t> numbers = {4, 5, 5};
    TimelineFigures figures;
    figures.add(stamps.data(), numbers.data(), stamps.size());
    EXPECT_EQ(figures.missing(), 3u);   // 1 to 3 before the first
    EXPECT_EQ(figures.outOfOrder(), 1u);

    TimelineFigures single;
    single.add(stamps.data(), numbers.data(), 1);
    EXPECT_EQ(single.meanIntervalMs(), 0.0);
    EXPECT_EQ(single.spectraPerSecond(), 0.0);
}

TEST(FileSizeText, PicksAUnitThatKeepsTheFigureShort)
{
    EXPECT_EQ(fileSizeText(999), "999 bytes");
    EXPECT_EQ(fileSizeText(1500), "1.50 kB");
    EXPECT_EQ(fileSizeText(649351), "649.4 kB");
    EXPECT_EQ(fileSizeText(12'300'000), "12.3 MB");
    EXPECT_EQ(fileSizeText(5'000'000'000'000ull), "5000.0 GB");
}

} // namespace
