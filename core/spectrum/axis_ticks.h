// Axis ticks at round values, for every plot the program draws (the chart, the report's plots).
#pragma once

#include <QString>

#include <vector>

// The ticks of an axis: multiples of a step of 1, 2 or 5 x 10^k.
struct AxisTicks {
    double step = 0.0;
    std::vector<double> values;   // ascending, all within the range
};
// The smallest such step for which at most `maxCount` ticks fall between `minimum` and `maximum`.
// No ticks for an empty, inverted or non-finite range.
AxisTicks axisTicks(double minimum, double maximum, int maxCount);

// An axis for the values from `minimum` to `maximum`: the range rounded out to the ticks of at
// most `maxCount` + 1 of them, so that it begins and ends on a tick.
struct NiceAxis {
    double low = 0.0, high = 1.0;
    AxisTicks ticks;
};
NiceAxis niceAxis(double minimum, double maximum, int maxCount);

// A tick's label: as many decimals as the step needs and no more (0.05 steps: "0.15", 100 steps:
// "400"), never an exponent for steps from 1e-6 to 1e9.
QString tickText(double value, double step);
