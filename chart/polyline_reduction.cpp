#include "polyline_reduction.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Mapped coordinates are held this far (in pixels) from the widget at most: the raster engine
// works in fixed point, and a wild value must not wrap around into the picture.
constexpr double kFarOff = 1.0e5;

double clampedPixel(double value)
{
    return std::clamp(value, -kFarOff, kFarOff);
}

// Appends points to `out`, starting a new run where the colour changes or the line is broken.
class PolylineBuilder {
public:
    explicit PolylineBuilder(Polyline &out)
        : m_out(out)
    {
        m_out.points.clear();
        m_out.runs.clear();
    }

    void breakLine() { m_broken = true; }

    void append(const QPointF &point, bool marked)
    {
        const std::size_t index = m_out.points.size();
        m_out.points.push_back(point);
        if (m_broken) {
            m_out.runs.push_back({index, 1, marked});
            m_broken = false;
            return;
        }
        ColourRun &run = m_out.runs.back();
        if (run.count == 1) {
            // The first point of a line colours nothing: the run takes its first segment's colour.
            run.marked = marked;
            run.count = 2;
        } else if (run.marked == marked) {
            ++run.count;
        } else {
            // The new run starts at the previous point, where its first segment begins.
            m_out.runs.push_back({index - 1, 2, marked});
        }
    }

private:
    Polyline &m_out;
    bool m_broken = true;
};

} // namespace

void reducePolyline(const SeriesView &series, const AxisMapping &axes, Polyline &out)
{
    PolylineBuilder line(out);
    const std::size_t n = series.count;
    out.points.reserve(n);

    const double xScale = axes.xScale();
    const double yScale = axes.yScale();
    const double left = axes.plot.left();
    const double bottom = axes.plot.bottom();
    const double *xs = series.x;
    const double *ys = series.y;
    const auto mapped = [&](std::size_t i, QPointF &point) {
        if (!std::isfinite(xs[i]) || !std::isfinite(ys[i]))
            return false;
        point = QPointF(clampedPixel(left + (xs[i] - axes.xMinimum) * xScale),
                        clampedPixel(bottom - (ys[i] - axes.yMinimum) * yScale));
        return true;
    };
    const double ratio = axes.pixelRatio;
    const bool reduce = double(n) > axes.plot.width() * ratio;

    // Each point is mapped once, as the walk reaches it. Reducing a column to its first, lowest,
    // highest and last point of a stretch looks the same, and the segments between columns stay
    // exact. A change of colour ends a stretch, so a short red run is never merged into black.
    QPointF first;
    bool haveFirst = false;   // `first` already holds the mapped point i
    std::size_t i = 0;
    while (i < n) {
        if (!haveFirst && !mapped(i, first)) {
            line.breakLine();
            ++i;
            continue;
        }
        haveFirst = false;
        const bool marked = series.segmentMarked(i);
        const double column = std::floor(first.x() * ratio);
        QPointF lowest = first, highest = first, last = first;
        std::size_t lowestAt = i, highestAt = i, end = i + 1;
        QPointF next;
        for (; reduce && end < n; ++end) {
            if (!mapped(end, next))
                break;
            const double x = next.x() * ratio;
            if (!(x >= column && x < column + 1) || series.segmentMarked(end) != marked) {
                haveFirst = true;   // next starts the following stretch
                break;
            }
            // Screen y grows downwards: the lowest value has the largest y.
            if (next.y() > lowest.y()) {
                lowest = next;
                lowestAt = end;
            }
            if (next.y() < highest.y()) {
                highest = next;
                highestAt = end;
            }
            last = next;
        }
        line.append(first, marked);
        const bool lowestFirst = lowestAt <= highestAt;
        const std::pair<std::size_t, QPointF> kept[] = {
            lowestFirst ? std::make_pair(lowestAt, lowest) : std::make_pair(highestAt, highest),
            lowestFirst ? std::make_pair(highestAt, highest) : std::make_pair(lowestAt, lowest),
            {end - 1, last}};
        std::size_t emitted = i;
        for (const auto &[index, point] : kept) {
            if (index > emitted) {
                line.append(point, marked);
                emitted = index;
            }
        }
        if (haveFirst)
            first = next;
        i = end;
    }
}
