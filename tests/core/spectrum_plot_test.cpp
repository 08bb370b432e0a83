// The spectrum the chart shows: the drawable range with its clipping, and the buffers it keeps.
#include "qstring_printer.h"
#include "spectrum/spectrum_plot.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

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

// The fetch buffers as the main window keeps them: the library writes into them, the shown
// spectrum takes them over.
struct FetchBuffers {
    std::vector<double> spectrum;
    std::vector<uint8_t> saturated;
};

TEST(ShownSpectrum, ViewsTheRangeOverWavelengthWithTheFlagsOfItsPixels)
{
    ShownSpectrum shown;
    const std::vector<double> wavelengths = {400, 401, 402, 403, 404, 405, 406, 407};
    FetchBuffers fetched{{10, 11, 12, 13, 14, 0, 0, 0}, {0, 1, 1, 0, 1, 0, 0, 0}};
    const SeriesView view = shown.show(2, 6, wavelengths, fetched.spectrum, fetched.saturated);

    ASSERT_EQ(view.count, 5u);
    const bool marked[] = {false, false, true, false, false};
    for (std::size_t j = 0; j < 5; ++j) {
        EXPECT_EQ(view.x[j], 402.0 + double(j));
        EXPECT_EQ(view.y[j], 10.0 + double(j));
        EXPECT_EQ(view.segmentMarked(j), marked[j]) << j;
    }
    EXPECT_FALSE(view.segmentMarked(0));
}

TEST(ShownSpectrum, KeepsTheSpectrumDrawnWhileTheBuffersAreFilledAgainAndTheTableIsEmptied)
{
    ShownSpectrum shown;
    std::vector<double> wavelengths = {500, 501, 502};
    FetchBuffers fetched{{1, 2, 3}, {0, 0, 0}};
    const SeriesView first = shown.show(0, 2, wavelengths, fetched.spectrum, fetched.saturated);

    // The fetch buffers keep their lengths, so the library can write the next spectrum there.
    ASSERT_EQ(fetched.spectrum.size(), 3u);
    ASSERT_EQ(fetched.saturated.size(), 3u);
    fetched.spectrum.assign(3, 99.0);
    wavelengths.clear();   // deactivation
    wavelengths.shrink_to_fit();
    EXPECT_EQ(first.x[2], 502.0);
    EXPECT_EQ(first.y[2], 3.0);
    EXPECT_EQ(shown.view().y, first.y);

    // The next spectrum shown takes the other buffer: no copy, and the first one comes back.
    wavelengths = {500, 501, 502};
    const SeriesView second = shown.show(0, 2, wavelengths, fetched.spectrum, fetched.saturated);
    EXPECT_EQ(second.y[0], 99.0);
    EXPECT_EQ(fetched.spectrum.data(), first.y);
    EXPECT_EQ(second.x, first.x) << "an unchanged table is not copied again";

    wavelengths = {600, 601, 602};   // another device
    EXPECT_EQ(shown.show(0, 2, wavelengths, fetched.spectrum, fetched.saturated).x[1], 601.0);
}

TEST(ShownSpectrum, RelabelledSpectrumKeepsItsPixelsAndValuesOnTheNewTable)
{
    ShownSpectrum shown;
    std::vector<double> wavelengths = {500, 501, 502, 503};
    FetchBuffers fetched{{1, 2, 3, 4}, {0, 1, 0, 0}};
    shown.show(1, 2, wavelengths, fetched.spectrum, fetched.saturated);

    wavelengths = {400, 401.5, 403, 404.5};   // a new calibration
    const SeriesView relabelled = shown.relabel(wavelengths);
    wavelengths.clear();   // and the table freed: the view keeps its own copy
    ASSERT_EQ(relabelled.count, 2u);
    EXPECT_EQ(relabelled.firstPixel, 1u);
    EXPECT_EQ(relabelled.x[0], 401.5);
    EXPECT_EQ(relabelled.x[1], 403.0);
    EXPECT_EQ(relabelled.y[0], 1.0);   // the buffers hold the range from its start
    EXPECT_TRUE(relabelled.isSaturated(1));

    ShownSpectrum empty;
    EXPECT_EQ(empty.relabel({400, 401}).count, 0u);   // nothing shown, nothing to relabel
}

TEST(ShownSpectrum, ARangeBeyondTheDataIsClippedAndAnInvertedOneShowsNothing)
{
    ShownSpectrum shown;
    const std::vector<double> wavelengths = {300, 301, 302, 303};
    FetchBuffers fetched{std::vector<double>(4, 1.0), std::vector<uint8_t>(4, 0)};
    SeriesView view = shown.show(2, 9000, wavelengths, fetched.spectrum, fetched.saturated);
    ASSERT_EQ(view.count, 2u);
    EXPECT_EQ(view.x[1], 303);

    EXPECT_EQ(shown.show(3, 1, wavelengths, fetched.spectrum, fetched.saturated).count, 0u);
    // wavelengths emptied by deactivation
    EXPECT_EQ(shown.show(0, 3, {}, fetched.spectrum, fetched.saturated).count, 0u);
}

} // namespace
