/*
 * Checks how the chart chooses its ticks. axisTicks has to put round values inside a given range
 * without moving its ends, while niceAxis widens the range until both ends are ticks themselves.
 * Both are tested from tables of ranges with their expected results, and the second table also
 * runs each tick through tickText to check the labels.
 */
#include "chart_widget.h"
#include "special_values.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

namespace {

struct TickCase {
    double minimum;
    double maximum;
    int maxCount;
    double step;   // 0: no ticks expected
    double first;
    double last;
    std::size_t count;
};

// GoogleTest finds this by its name and argument type, and prints the range with a failed case
// instead of the raw bytes.
void PrintTo(const TickCase &c, std::ostream *out)
{
    *out << c.minimum << " to " << c.maximum << ", at most " << c.maxCount;
}

class AxisTicksTest : public ::testing::TestWithParam<TickCase> {};

TEST_P(AxisTicksTest, PicksTheSmallestNiceStepThatFits)
{
    const TickCase c = GetParam();
    const AxisTicks ticks = axisTicks(c.minimum, c.maximum, c.maxCount);
    // The exact comparison holds because 0 is written literally in the table.
    if (c.step == 0.0) {
        EXPECT_TRUE(ticks.values.empty());
        return;
    }
    EXPECT_DOUBLE_EQ(ticks.step, c.step);
    // An assertion that ends the test, because front() and back() of an empty vector are
    // undefined.
    ASSERT_EQ(ticks.values.size(), c.count);
    EXPECT_DOUBLE_EQ(ticks.values.front(), c.first);
    EXPECT_DOUBLE_EQ(ticks.values.back(), c.last);
    // The tolerance is a share of the step, so one check serves steps from 0.1 to 5e299.
    for (std::size_t i = 1; i < ticks.values.size(); ++i)
        EXPECT_NEAR(ticks.values[i] - ticks.values[i - 1], c.step, c.step * 1e-9);
}

using special_values::inf;
using special_values::nan;

// In the first two rows a step of 2000 gives nine ticks, 0 to 16000. That fits a limit of 9 but
// not of 8, where the next round step, 5000, leaves four.
INSTANTIATE_TEST_SUITE_P(
    Ranges, AxisTicksTest,
    ::testing::Values(
        // the fixed left axis of the spectrum
        TickCase{-100, 16500, 9, 2000, 0, 16000, 9},
        TickCase{-100, 16500, 8, 5000, 0, 15000, 4},
        // a wavelength range
        TickCase{345.2, 1050.7, 8, 100, 400, 1000, 7},
        TickCase{0, 1, 5, 0.5, 0, 1, 3},
        TickCase{-0.35, 0.35, 10, 0.1, -0.3, 0.3, 7},
        TickCase{-1e300, 1e300, 10, 5e299, -1e300, 1e300, 5},
        // nothing to tick
        TickCase{5, 5, 4, 0, 0, 0, 0},
        TickCase{2, 1, 4, 0, 0, 0, 0},
        TickCase{0, 10, 0, 0, 0, 0, 0},
        TickCase{nan, 10, 4, 0, 0, 0, 0},
        TickCase{0, inf, 4, 0, 0, 0, 0}));

// The report's axes: rounded out to round ticks, labelled with the decimals the step needs, so
// that figures such as 355.3, 266.5, 0.03808 and -0.5543 never appear as tick labels.
TEST(NiceAxis, RangesRoundedOutToRoundTicksAndTheirLabels)
{
    struct Case {
        double low, high;
        int maxCount;
        double axisLow, axisHigh, step;
        const char *labels;
    } cases[] = {
        {266.5, 1066.2, 6, 200, 1200, 200, "200 400 600 800 1000 1200"},
        {-0.5543, 0.6, 8, -0.6, 0.6, 0.2, "-0.6 -0.4 -0.2 0.0 0.2 0.4 0.6"},
        {0.0, 0.03808, 5, 0, 0.04, 0.01, "0.00 0.01 0.02 0.03 0.04"},
        {355.3, 362.1, 5, 354, 364, 2, "354 356 358 360 362 364"},
        {1.28, 24.34, 6, 0, 25, 5, "0 5 10 15 20 25"},
        {990, 1010, 4, 990, 1010, 10, "990 1000 1010"},
        {7, 7, 4, 6, 8, 0.5, "6.0 6.5 7.0 7.5 8.0"},   // one value: a range around it
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.low);
        const NiceAxis axis = niceAxis(c.low, c.high, c.maxCount);
        EXPECT_NEAR(axis.low, c.axisLow, 1e-9);
        EXPECT_NEAR(axis.high, c.axisHigh, 1e-9);
        EXPECT_NEAR(axis.ticks.step, c.step, 1e-12);
        // Rounding outwards may cost one tick more than asked for: 355.3 to 362.1 with at most 5
        // becomes 354 to 364 in steps of 2, six ticks.
        EXPECT_LE(axis.ticks.values.size(), std::size_t(c.maxCount) + 1);
        // No tolerance here: an end rounded inwards would cut off data.
        EXPECT_LE(axis.low, c.low);
        EXPECT_GE(axis.high, c.high);
        if (!c.labels)
            continue;
        QStringList labels;
        for (double value : axis.ticks.values)
            labels << tickText(value, axis.ticks.step);
        // One comparison covers the number, the order and the decimals of the labels; a step of
        // 0.2 has to write zero as 0.0.
        EXPECT_EQ(labels.join(QLatin1Char(' ')), QLatin1String(c.labels));
    }
}

} // namespace
