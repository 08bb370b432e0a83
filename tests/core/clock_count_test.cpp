/*
 * Checks the arithmetic between nanoseconds and the 32-bit counts of a clock whose count lasts
 * 125/6 ns, which is 480 counts for 10000 ns. Going to counts, a nanosecond value has its offset
 * added, is scaled, rounded with halves to even and cut to 32 bits; going back, the count is
 * scaled again and formatted as text. The last tests join both directions, so that text shown for
 * a count leads back to that count. Formatting and parsing depend on the default locale, which
 * those tests set for their own duration.
 */
#include "default_locale.h"
#include "text/number_format.h"
#include "text/text_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(RoundHalfEven, ExactHalvesGoToTheEvenNeighbour)
{
    // An exact half goes to the even side in both directions, so 1.5 and 2.5 both give 2. The
    // values just beside a half show that only true ties are treated this way, and those around
    // 5000000000 that the result is not squeezed through 32 bits.
    const std::pair<long double, int64_t> cases[] = {
        {0.5L, 0},  {1.5L, 2},   {2.5L, 2},   {-0.5L, 0}, {-1.5L, -2}, {-2.5L, -2},
        {2.4999L, 2}, {2.5001L, 3}, {-2.5001L, -3},
        {5000000000.5L, 5000000000}, {5000000001.5L, 5000000002},
        // seconds of the clock to the half-second count
        {0 / 2.0L, 0}, {1 / 2.0L, 0}, {3 / 2.0L, 2}, {58 / 2.0L, 29}, {59 / 2.0L, 30},
    };
    for (const auto &[value, expected] : cases)
        EXPECT_EQ(roundHalfEven(value), expected) << double(value);
}

TEST(RoundHalfEven, SaturatesBeyondInt64)
{
    EXPECT_EQ(roundHalfEven(1e30L), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(roundHalfEven(-1e30L), std::numeric_limits<int64_t>::min());
    // This is exactly the smallest int64_t, so it is still in range and must come through
    // unchanged.
    EXPECT_EQ(roundHalfEven(-9223372036854775808.0L), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(roundHalfEven(std::numeric_limits<long double>::quiet_NaN()), 0);
}

struct CountCase {
    double nanoseconds;
    double offset;
    uint32_t counts;
};

TEST(NanosecondsToCounts, RoundsHalvesToEvenAndKeepsTheLow32Bits)
{
    // The offset is worth one count: 0 ns gives 1, and 100 ns is 4.8 counts, plus 1 makes 5.8,
    // rounded to 6.
    const double delay = IntegrationDelayOffsetNs;
    // 31.25 ns is 1.5 counts and goes up to 2, while 93.75 ns is 4.5 counts and goes down to 4.
    const CountCase cases[] = {
        {31.25, 0, 2},
        {93.75, 0, 4},
        {62.5, 0, 3},
        {10000, 0, 480},
        {0, delay, 1},
        {100, delay, 6},
        {-21, delay, 0},
        {-100, 0, 4294967291u},   // -4.8 counts, wrapped
        // 6 * (2^45 + 5) counts: far beyond 32 bits, low bits 30
        {125 * (35184372088832.0 + 5), 0, 30},
        {-125 * (35184372088832.0 + 5), 0, 4294967266u},
        // a long double this large is a multiple of 2^32
        {1e300, 0, 0},
        {-std::numeric_limits<double>::max(), 0, 0},
    };
    for (const CountCase &c : cases)
        EXPECT_EQ(nanosecondsToCounts(c.nanoseconds, c.offset), c.counts)
            << c.nanoseconds << " ns, offset " << c.offset;
}

TEST(NanosecondsToCounts, NonFiniteGivesZero)
{
    for (double ns : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                      -std::numeric_limits<double>::infinity()})
        EXPECT_EQ(nanosecondsToCounts(ns, 0), 0u);
}

struct ShownCount {
    uint32_t counts;
    bool integrationDelay;
    const char *shown;   // fixed(7, 0) of the nanoseconds
};

// With the integration delay one count is taken off first: 6 counts are 5 * 125/6 = 104.17 ns,
// shown as 104, and 0 counts give a negative time. The largest count needs more than the seven
// digits available and turns to exponent form.
const ShownCount shownCounts[] = {
    {0, true, "-21"},
    {1, true, "0"},
    {6, true, "104"},
    {100, true, "2063"},
    {4294967295u, true, "8.947849E10"},
    {0, false, "0"},
    {100, false, "2083"},
    {480, false, "10000"},
    {481, false, "10021"},
    {4294967295u, false, "8.947849E10"},
};

TEST(CountsToNanoseconds, ShowsWholeNanoseconds)
{
    const DefaultLocale scope(pointLocale());
    for (const ShownCount &c : shownCounts) {
        const double ns = c.integrationDelay ? integrationDelayCountsToNanoseconds(c.counts)
                                             : countsToNanoseconds(c.counts);
        EXPECT_EQ(formatFixed(ns, 7, 0), QString::fromLatin1(c.shown)) << c.counts;
    }
}

// Showing a count and saving the shown text unchanged stores the same count again, as long as
// the nanoseconds are shown in full.
TEST(CountsToNanoseconds, ShownTextStoresTheSameCount)
{
    // The comma locale makes sure that formatting and parsing agree on the separator in force.
    const DefaultLocale scope(commaLocale());
    for (const ShownCount &c : shownCounts) {
        if (c.counts > 1000000)
            continue;   // exponent form drops digits
        const double offset = c.integrationDelay ? IntegrationDelayOffsetNs : 0;
        const double ns = c.integrationDelay ? integrationDelayCountsToNanoseconds(c.counts)
                                             : countsToNanoseconds(c.counts);
        // Whole nanoseconds are enough: rounding the text moves the value by at most 0.5 ns, or
        // 0.024 counts. For 6 delay counts the text is 104, which gives 4.992 + 1 = 5.992 and
        // rounds back to 6.
        EXPECT_EQ(nanosecondsToCounts(parseFloat(formatFixed(ns, 7, 0)), offset), c.counts) << c.counts;
    }
}

TEST(CountsToNanoseconds, CountsAreUnsigned)
{
    // Read as a signed number this count would be -1 and give a small negative time.
    EXPECT_DOUBLE_EQ(countsToNanoseconds(4294967295u), 4294967295.0 * 125 / 6);
    // The count taken off must not wrap in unsigned arithmetic, where 0 - 1 would become the
    // largest count.
    EXPECT_DOUBLE_EQ(integrationDelayCountsToNanoseconds(0), -125.0 / 6);
}

} // namespace
