/*
 * Paints charts into images and checks the pixels against the positions that mapToPosition() and
 * plotArea() report. The coordinates live in a Points object and the series only views them, so
 * that object has to outlive the last paint or query and must not grow after show(). A test sets
 * size and axis range, shows its points, calls render(), then looks for red or black near mapped
 * positions or anywhere in the image. Parameterised suites repeat this for changed looks, odd
 * ranges, flag patterns and palettes.
 */
#include "chart_widget.h"
#include "special_values.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Exact values for comparing with LineSeries::colour(). Painted pixels are judged by isRed() and
// isBlack() instead, which allow for blending at a line's edge.
const QColor black(0, 0, 0);
const QColor red(255, 0, 0);
using special_values::inf;
using special_values::nan;

QImage render(ChartWidget &chart)
{
    // RGB32 has no transparency, so pixel() returns opaque values that compare directly with
    // qRgb() and two renderings can be compared as whole images.
    QImage image(chart.size(), QImage::Format_RGB32);
    image.fill(Qt::green);   // shows any pixel the chart leaves unpainted
    chart.render(&image);
    return image;
}

bool isRed(QRgb pixel)
{
    // A red pixel mixed with up to about 30 % white still passes: at 30 % its green and blue are
    // near 76. The green fill of render() fails here and in isBlack().
    return qRed(pixel) > 200 && qGreen(pixel) < 80 && qBlue(pixel) < 80;
}

bool isBlack(QRgb pixel)
{
    // Black mixed with 20 % white gives 51 and passes, while 25 % gives 64 and fails, so only
    // pixels that are mostly line count.
    return qRed(pixel) < 60 && qGreen(pixel) < 60 && qBlue(pixel) < 60;
}

// The pixels within `radius` of `centre` that satisfy `test`.
template <class Test>
int countNear(const QImage &image, QPointF centre, int radius, Test test)
{
    // The window is a square of 2 * radius + 1 pixels a side, nine pixels for radius 1. Testing
    // rect() first keeps pixel() from being asked for a position outside the image near an edge.
    int found = 0;
    const QPoint c = centre.toPoint();
    for (int y = c.y() - radius; y <= c.y() + radius; ++y)
        for (int x = c.x() - radius; x <= c.x() + radius; ++x)
            if (image.rect().contains(x, y) && test(image.pixel(x, y)))
                ++found;
    return found;
}

std::vector<QPoint> redPixels(const QImage &image)
{
    // The whole image is scanned, margins included, so red that strays outside the plot is found
    // too.
    std::vector<QPoint> found;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (isRed(image.pixel(x, y)))
                found.emplace_back(x, y);
    return found;
}

// Points a test owns and shows on a chart, which views them in place.
struct Points {
    // The three vectors stay equally long because add() appends to each. Changing a value in place
    // reaches the chart's view, but appending may move the storage, so show() has to be called
    // again after add().
    std::vector<double> x;
    std::vector<double> y;
    std::vector<uint8_t> saturated;

    void add(double px, double py, bool isSaturated = false)
    {
        x.push_back(px);
        y.push_back(py);
        saturated.push_back(isSaturated ? 1 : 0);
    }
    void show(ChartWidget &chart) const
    {
        // Hands over bare pointers and a count. They hold only while this object lives and its
        // vectors keep their storage.
        chart.series()->setView({x.data(), y.data(), saturated.data(), x.size()});
    }
};

// The box a segment's pixels lie in, with a pixel to spare for rounding.
QRectF segmentBox(const ChartWidget &chart, QPointF from, QPointF to)
{
    // Screen y grows downwards, so a rising segment puts b above a and the rectangle gets a
    // negative height. It is normalized before being widened, as the same adjustment would shrink
    // a negative height.
    const QPointF a = chart.mapToPosition(from.x(), from.y());
    const QPointF b = chart.mapToPosition(to.x(), to.y());
    // Saturated stretches are drawn 2 pixels wide: one pixel either side of the segment, and the
    // pixel a coordinate rounds to.
    return QRectF(a, b).normalized().adjusted(-2.5, -2.5, 2.5, 2.5);
}

TEST(LineSeries, ViewsThePointsWhereTheyAreAndIsFoundByName)
{
    ChartWidget chart;
    LineSeries *series = chart.series();
    ASSERT_NE(series, nullptr);
    EXPECT_EQ(chart.findChild<LineSeries *>(QStringLiteral("Series1")), series);

    // The x values are deliberately out of order, and the flags 1, 1, 0 make the segment ending at
    // point 1 red and the one ending at point 2 black.
    Points points;
    points.add(500.5, 10.0, true);
    points.add(400.25, -3.0, true);
    points.add(410.0, 7.0, false);
    points.show(chart);
    ASSERT_EQ(series->count(), 3);
    EXPECT_EQ(series->x(1), 400.25);
    EXPECT_EQ(series->y(1), -3.0);
    EXPECT_TRUE(series->isSaturated(0));
    EXPECT_FALSE(series->isSaturated(2));
    EXPECT_EQ(series->colour(0), black);   // the first point ends no segment
    EXPECT_EQ(series->colour(1), red);
    EXPECT_EQ(series->colour(2), black);
    // With three points, 3 is the first index past the end and -1 the last one before the start.
    EXPECT_THROW(series->x(3), std::out_of_range);
    EXPECT_THROW(series->colour(-1), std::out_of_range);

    points.y[1] = 42.0;   // nothing was copied
    EXPECT_EQ(series->y(1), 42.0);

    series->clear();
    EXPECT_EQ(series->count(), 0);
}

TEST(LineSeries, WithoutFlagsNoPointIsSaturated)
{
    ChartWidget chart;
    const double xs[] = {1, 2, 3};
    // A null flag pointer is allowed and means no saturation; the same array serves as x and y
    // because only the colours matter here.
    chart.series()->setView({xs, xs, nullptr, 3});
    EXPECT_FALSE(chart.series()->isSaturated(1));
    EXPECT_EQ(chart.series()->colour(2), black);
}

TEST(ChartAxes, LeftIsFixedAndBottomFollowsTheSeriesUntilFixed)
{
    ChartWidget chart;
    chart.resize(400, 300);
    Points points;
    // The smallest and largest x are not the first and last, so the range has to come from a
    // search. The height 60000 lies far above 16500 and shows that the left axis does not follow
    // the data.
    for (double x : {650.0, 400.0, 900.0})
        points.add(x, 60000.0);
    points.show(chart);

    EXPECT_EQ(chart.leftAxisMinimum(), -100.0);
    EXPECT_EQ(chart.leftAxisMaximum(), 16500.0);
    EXPECT_TRUE(chart.isBottomAxisAutomatic());
    EXPECT_EQ(chart.bottomAxisMinimum(), 400.0);
    EXPECT_EQ(chart.bottomAxisMaximum(), 900.0);
    // The axis limits map exactly onto the plot's edges. Screen y grows downwards, so the left
    // minimum belongs to bottom() and the maximum to top().
    const QRectF plot = chart.plotArea();
    EXPECT_DOUBLE_EQ(chart.mapToPosition(400.0, -100.0).x(), plot.left());
    EXPECT_DOUBLE_EQ(chart.mapToPosition(900.0, 16500.0).x(), plot.right());
    EXPECT_DOUBLE_EQ(chart.mapToPosition(400.0, -100.0).y(), plot.bottom());
    EXPECT_DOUBLE_EQ(chart.mapToPosition(900.0, 16500.0).y(), plot.top());

    // A fixed range has to survive a new view, even one whose points, at 100 and 200, lie entirely
    // outside 500 to 700.
    chart.setBottomAxisRange(500.0, 700.0);
    Points later;
    later.add(100.0, 0.0);
    later.add(200.0, 0.0);
    later.show(chart);
    EXPECT_FALSE(chart.isBottomAxisAutomatic());
    EXPECT_EQ(chart.bottomAxisMinimum(), 500.0);
    EXPECT_EQ(chart.bottomAxisMaximum(), 700.0);
    EXPECT_DOUBLE_EQ(chart.mapToPosition(700.0, 0.0).x(), chart.plotArea().right());

    // Switching back takes the range from the points already on view, without another setView().
    chart.setBottomAxisAutomatic();
    EXPECT_TRUE(chart.isBottomAxisAutomatic());
    EXPECT_EQ(chart.bottomAxisMinimum(), 100.0);
    EXPECT_EQ(chart.bottomAxisMaximum(), 200.0);
    EXPECT_DOUBLE_EQ(chart.mapToPosition(100.0, 0.0).x(), chart.plotArea().left());
}

// How a chart looks: its size, bottom axis range and font size.
struct ChartLook {
    QSize size;
    double minimum;
    double maximum;
    int pointSize;
};

// GoogleTest finds PrintTo() by the argument's type and uses it to name the parameter in a
// failure; otherwise it would print the raw bytes.
void PrintTo(const ChartLook &c, std::ostream *out)
{
    *out << c.size.width() << "x" << c.size.height() << ", " << c.minimum << " to " << c.maximum
         << ", " << c.pointSize << " pt";
}

void setLook(ChartWidget &chart, const ChartLook &look, Points &points)
{
    chart.resize(look.size);
    chart.setBottomAxisRange(look.minimum, look.maximum);
    // Starting from the chart's own font keeps the family and style, so that only the size differs
    // between looks.
    QFont font = chart.font();
    font.setPointSize(look.pointSize);
    chart.setFont(font);
    // Assigning an empty Points releases the old storage, so a chart that was viewing this object
    // must be given the new view by show(). The callers here pass a separate object for each look.
    points = {};
    points.add(look.minimum, 1000, true);
    points.add(look.maximum, 9000, true);
    points.show(chart);
}

class ChangedLookTest : public ::testing::TestWithParam<ChartLook> {};

// The axes are drawn once and kept; whatever changes them must not leave the old picture behind.
TEST_P(ChangedLookTest, PaintsLikeANewChart)
{
    ChartWidget changed;
    Points before, after;
    setLook(changed, {{320, 200}, 400, 900, 9}, before);
    // This paint is essential: it lets the chart draw its axes in the first look. Without it
    // nothing old could be left behind and the comparison would prove nothing.
    render(changed);
    setLook(changed, GetParam(), after);

    ChartWidget fresh;
    Points same;
    setLook(fresh, GetParam(), same);
    // Equality covers size and every pixel, so a single stale tick or label fails the test.
    EXPECT_EQ(render(changed), render(fresh));
}

// Each case departs from the starting look of 320 x 200, 400 to 900 and 9 pt in one respect: size,
// range or font size. A failure therefore tells which change went unnoticed.
INSTANTIATE_TEST_SUITE_P(OneChange, ChangedLookTest,
                         ::testing::Values(ChartLook{{360, 240}, 400, 900, 9},
                                           ChartLook{{320, 200}, 0.2, 0.7, 9},
                                           ChartLook{{320, 200}, 400, 900, 13}));

// A bottom axis range that cannot be drawn as given, and a value that must land inside the plot.
struct OddRange {
    double minimum;
    double maximum;
    double inside;
};

void PrintTo(const OddRange &c, std::ostream *out)
{
    *out << c.minimum << " to " << c.maximum;
}

class OddBottomRangeTest : public ::testing::TestWithParam<OddRange> {};

TEST_P(OddBottomRangeTest, DrawsWithFiniteCoordinates)
{
    const OddRange c = GetParam();
    ChartWidget chart;
    chart.resize(300, 200);
    chart.setBottomAxisRange(c.minimum, c.maximum);
    Points points;
    // The limits also serve as x values, so NaN and infinity reach the line drawing as well as the
    // axis.
    for (double x : {c.minimum, c.inside, c.maximum})
        points.add(x, 8000.0);
    points.show(chart);

    const QImage image = render(chart);
    const QRectF plot = chart.plotArea();
    const QPointF inside = chart.mapToPosition(c.inside, 8000.0);
    EXPECT_TRUE(std::isfinite(inside.x()) && std::isfinite(inside.y()));
    EXPECT_GE(inside.x(), plot.left());
    EXPECT_LE(inside.x(), plot.right());
    // The left axis is centred on 8200, so a line at 8000 runs at most about 2.4 pixels below the
    // centre of a plot under 200 pixels high. A height nearer 8200 could put the line on the
    // sampled pixel. No point is flagged, so any red is an error.
    EXPECT_EQ(image.pixel(plot.center().toPoint()), qRgb(255, 255, 255));
    EXPECT_TRUE(redPixels(image).empty());
}

// At 1e20 neighbouring doubles are 16384 apart, so widening the range by a small constant would
// change nothing. The reversed ranges and the ones with NaN or infinity still have to place their
// inside value within the plot.
INSTANTIATE_TEST_SUITE_P(Ranges, OddBottomRangeTest,
                         ::testing::Values(OddRange{0.0, 0.0, 0.0},   // no device active
                                           OddRange{550.0, 550.0, 550.0},
                                           OddRange{1e20, 1e20, 1e20},
                                           OddRange{900.0, 400.0, 650.0},
                                           OddRange{nan, 1.0, 0.0},
                                           OddRange{-inf, inf, 0.0},
                                           OddRange{1e300, -1e300, 0.0}));

TEST(ChartAxes, EmptyRangeIsCentredOnItsValue)
{
    ChartWidget chart;
    chart.resize(300, 200);
    chart.setBottomAxisRange(0.0, 0.0);
    // The axis reports the range as it was set; only the mapping treats it as wider, which puts
    // the value at the centre.
    EXPECT_EQ(chart.bottomAxisMinimum(), 0.0);
    EXPECT_EQ(chart.bottomAxisMaximum(), 0.0);
    EXPECT_DOUBLE_EQ(chart.mapToPosition(0.0, 0.0).x(), chart.plotArea().center().x());
}

// Points at x = 0, 1, 2, ... with the given saturation flags ('1' saturated), and the segments
// expected red, each named by the index of the point it ends at.
struct ColourCase {
    const char *flags;
    std::vector<int> redSegments;
};

void PrintTo(const ColourCase &c, std::ostream *out)
{
    *out << c.flags;
}

class SegmentColourTest : public ::testing::TestWithParam<ColourCase> {};

TEST_P(SegmentColourTest, RedExactlyWhereBothEndsAreSaturated)
{
    const ColourCase c = GetParam();
    const std::string flags = c.flags;
    // Alternating low and high values make steep, well separated segments. There are six, which is
    // why the next check limits the length of the flags before they index this array.
    const double ys[] = {3000, 9000, 4000, 12000, 6000, 10000};
    ASSERT_LE(flags.size(), std::size(ys));

    ChartWidget chart;
    chart.resize(240, 180);
    // The range ends at the last index, 4 for five flags, so the points fill the width of the
    // plot.
    chart.setBottomAxisRange(0.0, double(flags.size() - 1));
    Points points;
    for (std::size_t i = 0; i < flags.size(); ++i)
        points.add(double(i), ys[i], flags[i] == '1');
    points.show(chart);
    const QImage image = render(chart);

    std::vector<QRectF> redBoxes;
    for (int end = 1; end < int(flags.size()); ++end) {
        const QPointF from(end - 1, ys[end - 1]);
        const QPointF to(end, ys[end]);
        // The mapping is linear, so the mean of both ends lies on the drawn segment: for the first
        // one x 0.5 and y 6000. The middle is also farthest from the ends, where a neighbour of
        // the other colour could enter the window.
        const QPointF middle = chart.mapToPosition(end - 0.5, (from.y() + to.y()) / 2);
        const bool expectRed = std::find(c.redSegments.begin(), c.redSegments.end(), end)
                               != c.redSegments.end();
        SCOPED_TRACE("segment ending at point " + std::to_string(end));
        EXPECT_EQ(chart.series()->colour(end), expectRed ? red : black);
        if (expectRed) {
            redBoxes.push_back(segmentBox(chart, from, to));
            EXPECT_GT(countNear(image, middle, 1, isRed), 0);
        } else {
            EXPECT_GT(countNear(image, middle, 1, isBlack), 0);
            EXPECT_EQ(countNear(image, middle, 1, isRed), 0);
        }
    }
    // The loop above looks only at the middles. This one takes each red pixel in the image and
    // requires a red segment near it; when none is expected, the list of boxes is empty and any
    // red fails.
    for (const QPoint &pixel : redPixels(image)) {
        const bool onRedSegment = std::any_of(redBoxes.begin(), redBoxes.end(),
                                              [&](const QRectF &box) { return box.contains(pixel); });
        EXPECT_TRUE(onRedSegment) << "stray red pixel at " << pixel.x() << "," << pixel.y();
    }
}

// In "01110" points 1 to 3 are flagged, so the segments 1-2 and 2-3 are red and are named 2 and 3.
// In "011011" the unflagged point 3 separates two runs and leaves the segments ending at 3 and 4
// black.
INSTANTIATE_TEST_SUITE_P(Patterns, SegmentColourTest,
                         ::testing::Values(ColourCase{"01100", {2}},
                                           ColourCase{"00000", {}},
                                           ColourCase{"10000", {}},   // one saturated pixel colours nothing
                                           ColourCase{"11000", {1}},
                                           ColourCase{"01110", {2, 3}},
                                           ColourCase{"00011", {4}},
                                           ColourCase{"111111", {1, 2, 3, 4, 5}},
                                           ColourCase{"010101", {}},
                                           ColourCase{"011011", {2, 5}}));

TEST(SegmentColour, PointsThatCannotBeDrawnBreakTheLine)
{
    ChartWidget chart;
    chart.resize(240, 180);
    chart.setBottomAxisRange(0.0, 5.0);
    Points points;
    // All the points are flagged, so whatever is drawn between them is red. Point 1 has no height
    // and point 4 no finite x, which leaves 2-3 as the only segment with two drawable ends. Point
    // 5 is finite, but its one neighbour is point 4.
    points.add(0, 1000, true);
    points.add(1, nan, true);
    points.add(2, 5000, true);
    points.add(3, 8000, true);
    points.add(inf, 4000, true);
    points.add(5, 1e300, true);
    points.show(chart);
    const QImage image = render(chart);

    const QRectF drawnRed = segmentBox(chart, {2, 5000}, {3, 8000});
    const std::vector<QPoint> reds = redPixels(image);
    // Without this check a chart that draws nothing would pass the loop below.
    EXPECT_FALSE(reds.empty());
    for (const QPoint &pixel : reds)
        EXPECT_TRUE(drawnRed.contains(pixel)) << "red off the drawable segment at " << pixel.x()
                                              << "," << pixel.y();
}

// Far more points than pixel columns, so that each column is reduced to a few points.
class DenseSpectrumTest : public ::testing::Test {
protected:
    static constexpr int kPoints = 20000;

    // Red from the segment ending at point firstRed to the one ending at lastRed.
    void fill(int firstRed, int lastRed)
    {
        chart.resize(300, 200);
        for (int i = 0; i < kPoints; ++i) {
            // A slow wave of about 3140 points carries a seven-point sawtooth, so each pixel
            // column holds many different heights. The sum stays between 5000 and 13400, inside
            // the left axis.
            const double y = 8000 + 3000 * std::sin(i * 0.002) + (i % 7) * 400;
            // A segment is red only if both its ends are flagged, so flagging starts one point
            // early: fill(15001, 15001) flags 15000 and 15001. With (-1, -1) no index qualifies.
            points.add(i, y, i >= firstRed - 1 && i <= lastRed);
        }
        points.show(chart);
        // The bottom axis is automatic and spans all the points. At most 300 columns share 20000
        // of them, over 66 each, well above the ten required here.
        ASSERT_GT(kPoints, 10 * chart.plotArea().width());
    }

    // Red pixels, each checked to lie in the columns of points firstRed - 1 to lastRed.
    std::vector<QPoint> redWithin(int firstRed, int lastRed)
    {
        const QImage image = render(chart);
        // The margin of 1.5 pixels allows for the 2 pixel line and for rounding. An empty result
        // passes the loop, so callers check separately that some red was found.
        const double left = chart.mapToPosition(firstRed - 1, 0).x() - 1.5;
        const double right = chart.mapToPosition(lastRed, 0).x() + 1.5;
        const std::vector<QPoint> reds = redPixels(image);
        for (const QPoint &pixel : reds)
            EXPECT_TRUE(pixel.x() >= left && pixel.x() <= right) << "red at column " << pixel.x();
        return reds;
    }

    // Members are destroyed in reverse order, so the chart goes before the points it views.
    Points points;
    ChartWidget chart;
};

TEST_F(DenseSpectrumTest, AllBlackDrawsNoRed)
{
    fill(-1, -1);
    EXPECT_TRUE(redPixels(render(chart)).empty());
}

TEST_F(DenseSpectrumTest, AShortRedRunSurvivesTheReduction)
{
    // Four segments cover less than a tenth of a pixel column, so the run shows only if the
    // reduction keeps its colour.
    fill(12000, 12003);
    EXPECT_FALSE(redWithin(12000, 12003).empty());
}

TEST_F(DenseSpectrumTest, ASingleRedSegmentSurvivesTheReduction)
{
    fill(15001, 15001);
    EXPECT_FALSE(redWithin(15001, 15001).empty());
}

} // namespace

namespace {

// WCAG's relative luminance and contrast ratio.
double luminance(QColor colour)
{
    // Undoes the sRGB curve so that the weighted sum works on linear light; very dark channels use
    // the straight part of the curve.
    const auto linear = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

double contrast(QColor a, QColor b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // Taking the larger luminance first makes the order of the arguments irrelevant. Black and
    // white give 1.05 / 0.05 = 21, equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct ChartPalette {
    const char *name;
    QColor window, windowText, base, text;
};
void PrintTo(const ChartPalette &c, std::ostream *out)
{
    *out << c.name;
}

class ChartPaletteTest : public ::testing::TestWithParam<ChartPalette> {};

TEST_P(ChartPaletteTest, AxesPlotAndLineTakeThePalettesRolesAndRedStaysTwoPixelsWide)
{
    const ChartPalette &c = GetParam();
    ChartWidget chart;
    // Only four roles are replaced in a copy of the chart's palette; the others keep their values.
    QPalette palette = chart.palette();
    palette.setColor(QPalette::Window, c.window);
    palette.setColor(QPalette::WindowText, c.windowText);
    palette.setColor(QPalette::Base, c.base);
    palette.setColor(QPalette::Text, c.text);
    chart.setPalette(palette);
    chart.resize(320, 240);
    chart.setBottomAxisRange(0.0, 4.0);
    Points points;
    // The flat stretches at 2000 and 8000 allow sampling along one row. Only the segment from 2 to
    // 3 has both ends flagged, so the rest stays in the text colour.
    points.add(0, 2000);
    points.add(1, 2000);
    points.add(2, 8000, true);
    points.add(3, 8000, true);
    points.add(4, 8000);
    points.show(chart);
    const QImage image = render(chart);
    const QRectF plot = chart.plotArea();

    // The tick labels left of the plot: the pixel that stands out most from the window colour.
    double labelContrast = 0.0;
    // The six columns next to the plot are skipped so that nothing drawn at its edge is taken for
    // a label.
    for (int y = int(plot.top()); y < int(plot.bottom()); ++y)
        for (int x = 0; x < int(plot.left()) - 6; ++x)
            labelContrast = std::max(labelContrast, contrast(QColor(image.pixel(x, y)), c.window));
    EXPECT_GE(labelContrast, 4.5);
    // Three pixels inside the top left corner the height is close to 16500, far above the line, so
    // the plain background shows.
    EXPECT_EQ(QColor(image.pixel(int(plot.left()) + 3, int(plot.top()) + 3)), c.base);

    // The plain line in the text colour, the saturated stretch red and 2 pixels thick.
    const QPointF plain = chart.mapToPosition(0.5, 2000);
    bool lineFound = false;
    for (int dy = -1; dy <= 1; ++dy)
        lineFound = lineFound || QColor(image.pixel(int(plain.x()), int(plain.y()) + dy)) == c.text;
    EXPECT_TRUE(lineFound);
    // Seven rows around the middle of the saturated stretch are counted, so the position may be
    // off by a pixel or two without hiding the line's thickness.
    const QPointF marked = chart.mapToPosition(2.5, 8000);
    int redRows = 0;
    for (int y = int(marked.y()) - 3; y <= int(marked.y()) + 3; ++y)
        redRows += isRed(image.pixel(int(marked.x()), y)) ? 1 : 0;
    EXPECT_GE(redRows, 2);
}

// The last argument names each test after its palette, so the names must be unique and contain
// only characters that GoogleTest allows.
INSTANTIATE_TEST_SUITE_P(LightAndDark, ChartPaletteTest,
                         ::testing::Values(ChartPalette{"Light", QColor(239, 239, 239), QColor(0, 0, 0),
                                                        QColor(255, 255, 255), QColor(0, 0, 0)},
                                           ChartPalette{"Dark", QColor(49, 54, 59), QColor(239, 240, 241),
                                                        QColor(35, 38, 41), QColor(239, 240, 241)}),
                         [](const ::testing::TestParamInfo<ChartPalette> &tested) { return std::string(tested.param.name); });

} // namespace
