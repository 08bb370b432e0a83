// The spectrum as chart points: the drawable range with its clipping, and the red rule.
#include "chart_widget.h"
#include "qstring_printer.h"
#include "spectrum_plot.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks how a pixel range becomes chart points: spectrumPlotRange gives the first pixel and a
// point count, and plotSpectrum refills a LineSeries from it. The table covers the count: stop -
// start + 1, cut to the buffer length and to the wavelengths left from start, so 2000..2100 with
// 2048 wavelengths gives 2048 - 2000 = 48. The later tests check the points drawn, their colours
// and the emptied series.
TEST(SpectrumPlotRange, FollowsTheRangeAndClipsItToTheBuffers)
{
    struct Case {
        uint16_t start, stop;
        std::size_t buffers, wavelengths;
        std::size_t count;
    };
    const Case cases[] = {
        {0, 4, 5, 5, 5},
        {7, 7, 2048, 2048, 1},
        {0, 2047, 2048, 2048, 2048},
        {3, 1, 2048, 2048, 0},            // start above stop
        {0, 40000, 65535, 65535, 0},      // stop - start negative as a 16-bit value
        {0, 2047, 1024, 2048, 1024},      // buffers shorter than the range
        {2000, 2100, 4096, 2048, 48},     // wavelengths end inside the range
        {3000, 3100, 4096, 2048, 0},      // range starts beyond the wavelengths
        {2048, 2048, 4096, 2048, 0},
        {0, 10, 0, 0, 0},                 // no device: nothing to draw from
    };
    for (const Case &c : cases) {
        const SpectrumPlotRange range = spectrumPlotRange(c.start, c.stop, c.buffers, c.wavelengths);
        EXPECT_EQ(range.count, c.count) << c.start << ".." << c.stop;
        EXPECT_EQ(range.start, c.start);
    }
}

TEST(PlotSpectrum, PointsAreWavelengthAndValueRedOnlyBetweenTwoSaturatedPixels)
{
    LineSeries series;
    series.addXY(1, 1, Qt::green);   // the previous spectrum goes
    const std::vector<double> wavelengths = {400, 401, 402, 403, 404, 405, 406, 407};
    // Values and saturation flags are indexed from the start of the range, wavelengths by pixel:
    // point 0 pairs spectrum[0] = 10 with wavelengths[2] = 402.
    const std::vector<double> spectrum = {10, 11, 12, 13, 14, 0, 0, 0};
    const std::vector<uint8_t> saturated = {0, 1, 1, 0, 1, 0, 0, 0};
    plotSpectrum(series, 2, 6, wavelengths, spectrum, saturated);

    const QColor black(0, 0, 0), red(255, 0, 0);
    // A point is red when its own flag and the one before are both set. Flags 0, 1, 1, 0, 1 make
    // point 2 red; point 4 is saturated but follows an unsaturated one, so it stays black.
    const QColor colours[] = {black, black, red, black, black};
    ASSERT_EQ(series.count(), 5);
    for (int j = 0; j < 5; ++j) {
        EXPECT_EQ(series.x(j), 402 + j);
        EXPECT_EQ(series.y(j), 10 + j);
        EXPECT_EQ(series.colour(j), colours[j]) << j;
    }
}

TEST(PlotSpectrum, FirstPointIsBlackEvenWhenSaturated)
{
    LineSeries series;
    const std::vector<double> values(3, 16383);
    const std::vector<uint8_t> saturated(3, 1);
    plotSpectrum(series, 0, 2, {500, 501, 502}, values, saturated);
    ASSERT_EQ(series.count(), 3);
    EXPECT_EQ(series.colour(0), QColor(0, 0, 0));
    EXPECT_EQ(series.colour(1), QColor(255, 0, 0));
    EXPECT_EQ(series.colour(2), QColor(255, 0, 0));
}

TEST(PlotSpectrum, ARangeBeyondTheDataIsClippedAndAnInvertedOneLeavesTheSeriesEmpty)
{
    LineSeries series;
    const std::vector<double> wavelengths = {300, 301, 302, 303};
    const std::vector<double> spectrum(4, 1.0);
    const std::vector<uint8_t> saturated(4, 0);
    // Four wavelengths less a start of 2 leave two points, pixels 2 and 3.
    plotSpectrum(series, 2, 9000, wavelengths, spectrum, saturated);
    ASSERT_EQ(series.count(), 2);
    EXPECT_EQ(series.x(1), 303);

    plotSpectrum(series, 3, 1, wavelengths, spectrum, saturated);
    EXPECT_EQ(series.count(), 0);

    plotSpectrum(series, 0, 3, {}, spectrum, saturated);   // wavelengths emptied by deactivation
    EXPECT_EQ(series.count(), 0);
}

} // namespace
