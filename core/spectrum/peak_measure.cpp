#include "spectrum/peak_measure.h"

#include <algorithm>
#include <cmath>

namespace {

// How far the line must rise again past the lowest point of a flank, as a fraction of the line's
// height, for the walk to stop there.
constexpr double kRiseAgain = 0.1;

bool finitePoint(const SeriesView &s, std::size_t i)
{
    return std::isfinite(s.x[i]) && std::isfinite(s.y[i]);
}

// Walks from `top` in steps of `step` (+1 or -1) to the flank's lowest point.
std::size_t footOf(const SeriesView &s, std::size_t top, int step)
{
    std::size_t foot = top;
    for (std::size_t i = top; ; ) {
        if ((step < 0 && i == 0) || (step > 0 && i + 1 >= s.count))
            break;
        i = step < 0 ? i - 1 : i + 1;
        if (!finitePoint(s, i))
            break;
        if (s.y[i] <= s.y[foot])
            foot = i;
        else if (s.y[i] - s.y[foot] > kRiseAgain * (s.y[top] - s.y[foot]))
            break;
    }
    return foot;
}

// The vertex height of the parabola through three points (x need not be evenly spaced); the
// middle value when the three do not make a maximum.
double vertexHeight(double x0, double y0, double x1, double y1, double x2, double y2)
{
    const double d01 = (y1 - y0) / (x1 - x0);
    const double d12 = (y2 - y1) / (x2 - x1);
    const double a = (d12 - d01) / (x2 - x0);
    if (!(a < 0.0))
        return y1;
    const double b = d01 - a * (x0 + x1);
    const double xv = -b / (2 * a);
    const double c = y1 - a * x1 * x1 - b * x1;
    return std::max(y1, a * xv * xv + b * xv + c);
}

} // namespace

PeakMeasurement measurePeak(const SeriesView &s, std::size_t from, std::size_t to)
{
    PeakMeasurement result;
    if (s.count == 0 || from > to || from >= s.count)
        return result;
    to = std::min(to, s.count - 1);
    std::size_t top = s.count;
    for (std::size_t i = from; i <= to; ++i)
        if (finitePoint(s, i) && (top == s.count || s.y[i] > s.y[top]))
            top = i;
    if (top == s.count)
        return result;
    // On a flank, the line's top is further up.
    for (bool climbed = true; climbed;) {
        climbed = false;
        for (const std::size_t next : {top - 1, top + 1}) {
            if (next < s.count && finitePoint(s, next) && s.y[next] > s.y[top]) {
                top = next;
                climbed = true;
            }
        }
    }

    const std::size_t left = footOf(s, top, -1);
    const std::size_t right = footOf(s, top, +1);
    const auto base = [&](double x) {
        if (s.x[right] == s.x[left])
            return std::min(s.y[left], s.y[right]);
        return s.y[left] + (s.y[right] - s.y[left]) * (x - s.x[left]) / (s.x[right] - s.x[left]);
    };
    const auto above = [&](std::size_t i) { return s.y[i] - base(s.x[i]); };

    // A saturated top is flat: its height, and so the width, are unknown.
    result.saturated = s.isSaturated(top);
    double height = above(top);
    if (!result.saturated && top > left && top < right) {
        // On a line shaped like a Gaussian, the parabola through the logarithms is exact.
        const double a = above(top - 1), b = above(top), c = above(top + 1);
        if (a > 0 && c > 0)
            height = std::exp(vertexHeight(s.x[top - 1], std::log(a), s.x[top], std::log(b),
                                           s.x[top + 1], std::log(c)));
    }
    if (!(height > 0.0))
        return result;   // no line stands out here
    result.found = true;
    result.top = top;
    result.height = height;
    const double half = height / 2;

    // The half-maximum crossing on each side, between the last point above half and the first
    // below it; the line ends at its foot when it never drops that low.
    const auto crossing = [&](int step) {
        std::size_t i = top;
        const std::size_t end = step < 0 ? left : right;
        while (i != end) {
            const std::size_t next = step < 0 ? i - 1 : i + 1;
            if (above(next) < half) {
                const double t = (above(i) - half) / (above(i) - above(next));
                return s.x[i] + t * (s.x[next] - s.x[i]);
            }
            i = next;
        }
        return s.x[end];
    };
    const double xl = crossing(-1);
    const double xr = crossing(+1);

    // The centroid of the area above half maximum, the line taken as straight between points.
    // Each piece is a trapezoid in (x, value above half maximum); its centre of area is exact.
    double area = 0.0, moment = 0.0;
    const auto addPiece = [&](double xa, double va, double xb, double vb) {
        const double w = xb - xa;
        const double pieceArea = w * (va + vb) / 2;
        if (va + vb <= 0.0)
            return;
        const double centre = xa + w * (va + 2 * vb) / (3 * (va + vb));
        area += pieceArea;
        moment += pieceArea * centre;
    };
    double px = xl, pv = 0.0;
    const std::size_t first = std::min(left, right), last = std::max(left, right);
    for (std::size_t i = first; i <= last; ++i) {
        const double x = s.x[i];
        if ((x - xl) * (x - xr) >= 0.0)   // outside the crossings
            continue;
        const double v = above(i) - half;
        addPiece(px, pv, x, v);
        px = x;
        pv = v;
    }
    addPiece(px, pv, xr, 0.0);
    result.centroid = area != 0.0 ? moment / area : s.x[top];
    if (!result.saturated)
        result.width = std::abs(xr - xl);
    return result;
}
