/*
 * Picks the read-out cross's colour by measuring contrast: colours become linear light, then
 * luminance, then a ratio that decides between two blues and the text colour.
 */
#include "colour_contrast.h"

#include <algorithm>
#include <cmath>

namespace {

double linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminance(const QColor &colour)
{
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

constexpr double LegibleContrast = 3.0;

} // namespace

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // Adding 0.05 keeps the divisor above zero: white on black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readoutCrossColour(const QColor &plotBase, const QColor &plotText)
{
    for (const QColor &candidate : {QColor(0, 90, 200), QColor(110, 170, 255)}) {
        if (contrastRatio(candidate, plotBase) >= LegibleContrast)
            return candidate;
    }
    return plotText;
}
