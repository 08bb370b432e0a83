#include "chart_widget.h"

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

void PrintTo(const TickCase &c, std::ostream *out)
{
    *out << c.minimum << " to " << c.maximum << ", at most " << c.maxCount;
}

class AxisTicksTest : public ::testing::TestWithParam<TickCase> {};

TEST_P(AxisTicksTest, PicksTheSmallestNiceStepThatFits)
{
    const TickCase c = GetParam();
    const AxisTicks ticks = axisTicks(c.minimum, c.maximum, c.maxCount);
    if (c.step == 0.0) {
        EXPECT_TRUE(ticks.values.empty());
        return;
    }
    EXPECT_DOUBLE_EQ(ticks.step, c.step);
    ASSERT_EQ(ticks.values.size(), c.count);
    EXPECT_DOUBLE_EQ(ticks.values.front(), c.first);
    EXPECT_DOUBLE_EQ(ticks.values.back(), c.last);
    for (std::size_t i = 1; i < ticks.values.size(); ++i)
        EXPECT_NEAR(ticks.values[i] - ticks.values[i - 1], c.step, c.step * 1e-9);
}

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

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

} // namespace
