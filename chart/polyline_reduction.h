// A series mapped to the plot's pixels and reduced to what a pixel column can show.
#pragma once

#include "axis_mapping.h"
#include "spectrum/series_view.h"

#include <QPointF>

#include <cstddef>
#include <vector>

// A stretch of the polyline drawn with one pen: points [first, first + count). A run of one point
// is a line of its own that draws nothing.
struct ColourRun {
    std::size_t first = 0;
    std::size_t count = 0;
    bool marked = false;   // the segments are saturated ones

    friend bool operator==(const ColourRun &a, const ColourRun &b)
    {
        return a.first == b.first && a.count == b.count && a.marked == b.marked;
    }
};

struct Polyline {
    std::vector<QPointF> points;
    std::vector<ColourRun> runs;
};

// Maps each point once, in order, into `out` (whose storage is reused). A point with a coordinate
// that is not finite breaks the line; a point far outside the plot is held a fixed distance from
// it. With more points than device pixel columns, each stretch of one colour within one column
// keeps only its first, lowest, highest and last point.
void reducePolyline(const SeriesView &series, const AxisMapping &axes, Polyline &out);
