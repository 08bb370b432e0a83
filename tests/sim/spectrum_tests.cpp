// What the spectra look like: lamp lines at their wavelengths, clipping and saturation flags,
// scaling with integration time, dark correction, averaging, smoothing and seeded noise.
#include "sim_test_support.h"

#include <algorithm>
#include <cmath>
#include <numeric>

using namespace simtest;
using namespace mx7730sim;

namespace {

struct Taken {
    std::vector<double> counts;
    std::vector<uint8_t> saturated;
};

class Spectra : public SimFixture {
protected:
    void SetUp() override
    {
        SimFixture::SetUp();
        m_handle = activate(Serial3648);
        ASSERT_NE(m_handle, InvalidDeviceHandle);
        m_lambda.resize(3648);
        ASSERT_EQ(MXS_GetLambda(m_handle, m_lambda.data()), 0);
    }

    Taken take(const MeasurementSettings &s)
    {
        Taken taken;
        EXPECT_EQ(MXS_PrepareMeasure(m_handle, &s), 0);
        EXPECT_EQ(MXS_Measure(m_handle, m_window.window(), 1), 0);
        const auto message = m_window.next();
        EXPECT_TRUE(message && message->wParam == 0);
        const std::size_t n = s.StopPixel - s.StartPixel + 1u;
        taken.counts.assign(n, 0.0);
        taken.saturated.assign(n, 0);
        uint32_t stamp = 0;
        EXPECT_EQ(MXS_GetScopeData(m_handle, &stamp, taken.counts.data()), 0);
        EXPECT_EQ(MXS_GetSaturatedPixels(m_handle, taken.saturated.data()), 0);
        return taken;
    }

    std::size_t pixelAt(double wavelength) const
    {
        const auto it = std::lower_bound(m_lambda.begin(), m_lambda.end(), wavelength);
        return static_cast<std::size_t>(it - m_lambda.begin());
    }

    double meanOver(const std::vector<double> &counts, std::size_t from, std::size_t to) const
    {
        return std::accumulate(counts.begin() + from, counts.begin() + to, 0.0) / double(to - from);
    }

    // The noise of one spectrum, from the difference of two taken alike (which cancels the
    // fixed pattern of the pixel gains).
    double noise(const MeasurementSettings &s, std::size_t from, std::size_t to)
    {
        const Taken a = take(s), b = take(s);
        std::vector<double> difference(to - from);
        for (std::size_t i = from; i < to; ++i)
            difference[i - from] = a.counts[i] - b.counts[i];
        const double mean = meanOver(difference, 0, difference.size());
        double sum = 0;
        for (double d : difference)
            sum += (d - mean) * (d - mean);
        return std::sqrt(sum / double(difference.size() - 1) / 2.0);
    }

    int32_t m_handle = InvalidDeviceHandle;
    std::vector<double> m_lambda;
};

TEST_F(Spectra, StrongLinesClipAt100MsAndNothingClipsAt1Ms)
{
    const Taken bright = take(quickSettings(3648, 100.0f));
    const std::size_t green = pixelAt(546.07);
    EXPECT_TRUE(bright.saturated[green]);
    EXPECT_EQ(bright.counts[green], 16383.0);
    for (std::size_t i = 0; i < bright.counts.size(); ++i) {
        EXPECT_LE(bright.counts[i], 16383.0);
        EXPECT_EQ(bright.saturated[i] != 0, bright.counts[i] >= 16383.0) << i;
    }
    const auto clipped = std::count(bright.saturated.begin(), bright.saturated.end(), 1);
    EXPECT_GT(clipped, 6);
    EXPECT_LT(clipped, 200);   // lines, not the continuum
    EXPECT_FALSE(bright.saturated[pixelAt(696.54)]);   // a weak line stays on scale

    const Taken dim = take(quickSettings(3648, 1.0f));
    EXPECT_EQ(std::count(dim.saturated.begin(), dim.saturated.end(), 1), 0);
    EXPECT_LT(*std::max_element(dim.counts.begin(), dim.counts.end()), 16383.0);
}

TEST_F(Spectra, LinesPeakAtTheirTrueWavelengths)
{
    MeasurementSettings s = quickSettings(3648, 2.0f);
    s.NrOfAverages = 4;
    const Taken taken = take(s);
    for (double line : {253.65, 404.66, 435.83, 546.07, 763.51, 811.53}) {
        const std::size_t lo = pixelAt(line - 3.0), hi = pixelAt(line + 3.0);
        const auto peak = std::max_element(taken.counts.begin() + lo, taken.counts.begin() + hi);
        const double at = m_lambda[static_cast<std::size_t>(peak - taken.counts.begin())];
        EXPECT_NEAR(at, line, 0.6) << line;
        EXPECT_GT(*peak, taken.counts[lo] + 100.0) << line;
    }
}

TEST_F(Spectra, LightScalesWithIntegrationTimeAndDarkCorrectionRemovesTheOffset)
{
    MeasurementSettings s = quickSettings(3648, 1.0f);
    s.DarkCorrection = {1, 100};
    s.NrOfAverages = 16;
    const std::size_t from = pixelAt(640.0), to = pixelAt(650.0);
    const double short1 = meanOver(take(s).counts, from, to);
    s.IntegrationTime = 10.0f;
    const Taken longer = take(s);
    const double long10 = meanOver(longer.counts, from, to);
    EXPECT_GT(short1, 20.0);
    EXPECT_NEAR(long10 / short1, 10.0, 1.5);

    // Below 210 nm hardly any light arrives: corrected, that region reads about zero.
    const std::size_t dark = pixelAt(210.0);
    EXPECT_NEAR(meanOver(longer.counts, 0, dark), 0.0, 40.0);
    s.DarkCorrection = {0, 100};
    EXPECT_GT(meanOver(take(s).counts, 0, dark), 800.0);
}

TEST_F(Spectra, AveragingAndSmoothingCalmTheNoise)
{
    // A stretch of continuum without lines, long enough for smoothed (correlated) noise.
    MeasurementSettings s = quickSettings(3648, 50.0f);
    const std::size_t from = pixelAt(600.0), to = pixelAt(690.0);
    const double single = noise(s, from, to);
    s.NrOfAverages = 16;
    const double averaged = noise(s, from, to);
    s.NrOfAverages = 1;
    s.Smoothing.SmoothPix = 5;
    const double smoothed = noise(s, from, to);
    // Shot noise of 3000 to 4000 counts of light, and read noise.
    EXPECT_NEAR(single, 20.0, 5.0);
    EXPECT_LT(averaged, single / 2.0);   // 16 averages: a quarter
    EXPECT_LT(smoothed, single / 2.0);   // 11 pixels: under a third
}

TEST_F(Spectra, SameSeedSameNoise)
{
    const MeasurementSettings s = quickSettings(3648, 5.0f);
    setNoiseSeed(42);
    const Taken first = take(s);
    const Taken different = take(s);
    setNoiseSeed(42);
    const Taken again = take(s);
    EXPECT_EQ(first.counts, again.counts);
    EXPECT_NE(first.counts, different.counts);
}

}  // namespace

namespace {

// The shutter on output 9 (the default) shuts the light off while the output is high: the
// spectrum is the dark level all over, the lines included, and the light is back when it opens.
// Another output leaves the light alone.
TEST_F(Spectra, ShutterOutputHighLeavesOnlyTheDarkLevel)
{
    MeasurementSettings s = quickSettings(3648, 100.0f);
    s.SaturationDetection = 1;
    const std::size_t line = pixelAt(546.07);
    const std::size_t blue = pixelAt(210.0);
    const Taken open = take(s);
    const double darkLevel = meanOver(open.counts, 0, blue);
    ASSERT_GT(open.counts[line], darkLevel + 5000.0);

    ASSERT_EQ(MXS_SetDigOut(m_handle, 8, 1), 0);
    EXPECT_GT(take(s).counts[line], darkLevel + 5000.0);

    ASSERT_EQ(MXS_SetDigOut(m_handle, 9, 1), 0);
    const Taken closed = take(s);
    EXPECT_EQ(std::count(closed.saturated.begin(), closed.saturated.end(), 1), 0);
    const double closedMean = meanOver(closed.counts, 0, closed.counts.size());
    EXPECT_NEAR(closedMean, darkLevel, 40.0);
    EXPECT_LT(*std::max_element(closed.counts.begin(), closed.counts.end()), darkLevel + 200.0);

    ASSERT_EQ(MXS_SetDigOut(m_handle, 9, 0), 0);
    EXPECT_GT(take(s).counts[line], darkLevel + 5000.0);
}

} // namespace
