#include "spectrum/axis_ticks.h"

#include <algorithm>
#include <cmath>

AxisTicks axisTicks(double minimum, double maximum, int maxCount)
{
    AxisTicks ticks;
    if (!std::isfinite(minimum) || !std::isfinite(maximum) || !(maximum > minimum) || maxCount < 1)
        return ticks;
    const double rough = (maximum - minimum) / maxCount;
    if (!std::isfinite(rough) || !(rough > 0.0))
        return ticks;

    // Try 1, 2, 5 x 10^k from just below the rough step upwards; by 100 times the rough step at
    // most one tick is left, so the search always ends.
    const int exponent = int(std::floor(std::log10(rough)));
    for (int k = exponent - 1; k <= exponent + 2; ++k) {
        for (double mantissa : {1.0, 2.0, 5.0}) {
            const double step = mantissa * std::pow(10.0, k);
            const double first = std::ceil(minimum / step);
            const double last = std::floor(maximum / step);
            if (!(step > 0.0) || !std::isfinite(first) || !std::isfinite(last))
                continue;
            const double count = last - first + 1;
            if (count > maxCount)
                continue;
            ticks.step = step;
            for (int i = 0; i < int(count); ++i)
                ticks.values.push_back((first + i) * step);
            return ticks;
        }
    }
    return ticks;
}

NiceAxis niceAxis(double minimum, double maximum, int maxCount)
{
    NiceAxis axis;
    if (!std::isfinite(minimum) || !std::isfinite(maximum))
        return axis;
    if (!(maximum > minimum)) {
        // One value: a range around it.
        const double half = std::max(std::abs(minimum) * 0.1, 1e-9);
        minimum -= half;
        maximum += half;
    }
    // The ticks of the range rounded out: with one more tick allowed, the outer ones fit.
    AxisTicks ticks = axisTicks(minimum, maximum, std::max(1, maxCount - 1));
    if (!(ticks.step > 0.0))
        return axis;
    axis.low = std::floor(minimum / ticks.step) * ticks.step;
    axis.high = std::ceil(maximum / ticks.step) * ticks.step;
    axis.ticks.step = ticks.step;
    const long long count = std::llround((axis.high - axis.low) / ticks.step);
    for (long long i = 0; i <= count; ++i) {
        const double value = axis.low + double(i) * ticks.step;
        axis.ticks.values.push_back(std::abs(value) < ticks.step * 1e-9 ? 0.0 : value);
    }
    return axis;
}

QString tickText(double value, double step)
{
    if (!std::isfinite(value))
        return QStringLiteral("-");
    const int decimals = step > 0.0 && std::isfinite(step) ? std::clamp(int(-std::floor(std::log10(step) + 1e-9)), 0, 9) : 0;
    // A step of 2.5 or 0.25 would need one more; steps here are 1, 2 or 5 times a power of ten.
    return QString::number(std::abs(value) < step * 1e-9 ? 0.0 : value, 'f', decimals);
}
