// The line as drawn: mapped points and their colour runs, by table.
#include "polyline_reduction.h"
#include "special_values.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

// Runs a table of small series through reducePolyline and compares the mapped points and colour
// runs with values written out by hand. Each row holds a plot, its series and the expected line;
// the one test body turns the flag string into bytes, reduces and compares. The PrintTo overloads
// are picked up by GoogleTest so that a failed row prints readable points, runs and its name.
void PrintTo(const QPointF &p, std::ostream *out)
{
    *out << "(" << p.x() << ", " << p.y() << ")";
}

void PrintTo(const ColourRun &r, std::ostream *out)
{
    *out << "{" << r.first << ", " << r.count << (r.marked ? ", red}" : ", black}");
}

namespace {

using special_values::inf;
using special_values::nan;

// A plot `width` pixels wide and 100 high at the origin, x from 0 to `width` and y from 0 to
// 100: x lands on its own pixel, y on 100 - y.
struct ReductionCase {
    const char *name;
    double width;
    // Columns are counted in device pixels: a width of 2 at ratio 2 gives columns half a unit
    // wide, so x 0 and 0.25 share one and 0.5 starts the next.
    double pixelRatio;
    std::vector<double> x;
    std::vector<double> y;
    const char *flags;   // '1' saturated, one per point
    // Positions after mapping, so a y of 60 is expected as 40. Far values stop at 1e5 either way:
    // a y of -1e300 maps to a huge positive one and comes out as 1e5.
    std::vector<QPointF> points;
    // Indices into the expected points, not into the input. Neighbouring runs share the point
    // where the colour changes, so {0, 2} is followed by {1, 2}; across a break they share none.
    std::vector<ColourRun> runs;
};

void PrintTo(const ReductionCase &c, std::ostream *out)
{
    *out << c.name;
}

class PolylineReductionTest : public ::testing::TestWithParam<ReductionCase> {};

TEST_P(PolylineReductionTest, KeepsWhatEachColumnShows)
{
    const ReductionCase &c = GetParam();
    std::vector<uint8_t> flags;
    for (const char *f = c.flags; *f; ++f)
        flags.push_back(*f == '1');
    // The view below carries a single length for three arrays, so a row of uneven lengths must
    // stop here before anything reads past the shorter one.
    ASSERT_EQ(flags.size(), c.x.size());
    ASSERT_EQ(c.y.size(), c.x.size());

    Polyline line;
    line.points = {QPointF(-1, -1)};   // what a previous paint left is replaced
    reducePolyline({c.x.data(), c.y.data(), flags.data(), c.x.size()},
                   {QRectF(0, 0, c.width, 100), 0.0, c.width, 0.0, 100.0, c.pixelRatio}, line);
    EXPECT_EQ(line.points, c.points);
    EXPECT_EQ(line.runs, c.runs);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PolylineReductionTest,
    ::testing::Values(
        ReductionCase{"fewer points than columns: each kept",
                      10, 1, {0, 5, 7, 10}, {0, 50, 60, 100}, "0110",
                      {{0, 100}, {5, 50}, {7, 40}, {10, 0}},
                      {{0, 2, false}, {1, 2, true}, {2, 2, false}}},
        ReductionCase{"many points in a column: first, lowest, highest, last",
                      2, 1, {0, 0.25, 0.5, 0.75, 0.875, 1}, {50, 10, 90, 30, 40, 20}, "000000",
                      {{0, 50}, {0.25, 90}, {0.5, 10}, {0.875, 60}, {1, 80}},
                      {{0, 5, false}}},
        ReductionCase{"highest before lowest keeps their order",
                      2, 1, {0, 0.25, 0.5, 0.75, 1}, {50, 90, 10, 30, 20}, "00000",
                      {{0, 50}, {0.25, 10}, {0.5, 90}, {0.75, 70}, {1, 80}},
                      {{0, 5, false}}},
        ReductionCase{"a short red stretch inside a black column stays apart",
                      2, 1, {0, 0.125, 0.25, 0.375, 0.5, 0.625, 1.5}, {10, 20, 30, 40, 50, 60, 70},
                      "0111000",
                      {{0, 90}, {0.125, 80}, {0.25, 70}, {0.375, 60}, {0.5, 50}, {0.625, 40}, {1.5, 30}},
                      {{0, 2, false}, {1, 3, true}, {3, 4, false}}},
        ReductionCase{"a column is a device pixel",
                      2, 2, {0, 0.25, 0.5, 0.75, 1}, {0, 100, 0, 100, 0}, "00000",
                      {{0, 100}, {0.25, 0}, {0.5, 100}, {0.75, 0}, {1, 100}},
                      {{0, 5, false}}},
        ReductionCase{"points that are not finite break the line",
                      10, 1, {0, 1, 2, 3, inf, 5}, {0, nan, 20, 30, 40, 50}, "111111",
                      {{0, 100}, {2, 80}, {3, 70}, {5, 50}},
                      {{0, 1, false}, {1, 2, true}, {3, 1, true}}},
        ReductionCase{"points far outside are held off the plot",
                      10, 1, {-1e9, 5, 1e12}, {-1e300, 50, 1e300}, "000",
                      {{-1e5, 1e5}, {5, 50}, {1e5, -1e5}},
                      {{0, 3, false}}},
        ReductionCase{"nothing to draw", 10, 1, {}, {}, "", {}, {}}));

} // namespace
