// Centre and width of synthetic lines of known shape, on even and uneven wavelength axes.
#include "spectrum/peak_measure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <vector>

namespace {

constexpr double kSaturation = 16383.0;

// A Gaussian line over wavelength on a straight baseline, sampled on the wavelength axis
// 400 + 0.2 i + curvature i^2 nm and cut off at the detector's limit.
struct LineCase {
    const char *name;
    double centrePixel;   // where the line's centre falls, in pixels
    double widthNm;       // its full width at half maximum
    double height;        // above the baseline
    double curvature;
    double baselineSlope;   // counts per pixel
};

void PrintTo(const LineCase &c, std::ostream *out)
{
    *out << c.name;
}

struct SampledLine {
    std::vector<double> x, y;
    std::vector<uint8_t> saturated;
    double centreNm = 0.0;
    double nmPerPixel = 0.0;   // at the centre

    SeriesView view() const { return {x.data(), y.data(), saturated.data(), x.size()}; }
};

SampledLine sample(const LineCase &c)
{
    SampledLine line;
    const auto wavelength = [&](double i) { return 400.0 + 0.2 * i + c.curvature * i * i; };
    line.centreNm = wavelength(c.centrePixel);
    line.nmPerPixel = 0.2 + 2 * c.curvature * c.centrePixel;
    const double sigma = c.widthNm / (2 * std::sqrt(2 * std::log(2.0)));
    for (int i = 0; i < 300; ++i) {
        const double x = wavelength(i);
        const double y = 800 + c.baselineSlope * i
                         + c.height * std::exp(-(x - line.centreNm) * (x - line.centreNm) / (2 * sigma * sigma));
        line.x.push_back(x);
        line.y.push_back(std::min(y, kSaturation));
        line.saturated.push_back(y >= kSaturation);
    }
    return line;
}

class PeakMeasureTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(PeakMeasureTest, FindsTheCentreAndTheWidth)
{
    const LineCase &c = GetParam();
    const SampledLine line = sample(c);
    // The cursor a few pixels off the top, on either side, or on a flank further off.
    for (int offset : {-4, 0, 3, -9, 9}) {
        const auto near = std::size_t(std::lround(c.centrePixel) + offset);
        const PeakMeasurement peak = measurePeak(line.view(), near - 5, near + 5);
        SCOPED_TRACE(offset);
        ASSERT_TRUE(peak.found);
        EXPECT_FALSE(peak.saturated);
        EXPECT_NEAR(peak.centroid, line.centreNm, 0.05 * line.nmPerPixel);
        EXPECT_NEAR(peak.width, c.widthNm, 0.02 * c.widthNm);
    }
}

INSTANTIATE_TEST_SUITE_P(
    GaussianLines, PeakMeasureTest,
    ::testing::Values(LineCase{"on a pixel", 150.0, 1.6, 9000, 0.0, 0.0},
                      LineCase{"between pixels", 150.3, 1.6, 9000, 0.0, 0.0},
                      LineCase{"narrow, half a pixel off", 120.5, 0.7, 12000, 0.0, 0.0},
                      LineCase{"wide", 149.8, 6.0, 5000, 0.0, 0.0},
                      LineCase{"on a sloping baseline", 150.3, 1.6, 9000, 0.0, 6.0},
                      LineCase{"uneven axis", 150.3, 1.6, 9000, 4e-4, 0.0},
                      LineCase{"uneven axis, narrow, sloping", 80.7, 0.8, 9000, 6e-4, -3.0}));

TEST(PeakMeasure, AFlatToppedLineIsSaturatedAndHasNoWidth)
{
    const SampledLine line = sample({"saturated", 150.3, 2.0, 40000, 2e-4, 0.0});
    const PeakMeasurement peak = measurePeak(line.view(), 145, 155);
    ASSERT_TRUE(peak.found);
    EXPECT_TRUE(peak.saturated);
    EXPECT_EQ(peak.width, 0.0);
    EXPECT_NEAR(peak.centroid, line.centreNm, 0.5 * line.nmPerPixel);
}

TEST(PeakMeasure, TheNearerOfTwoLinesIsMeasuredAboveItsOwnFeet)
{
    SampledLine line = sample({"first", 100.0, 1.6, 9000, 0.0, 0.0});
    const SampledLine other = sample({"second", 160.4, 2.4, 4000, 0.0, 0.0});
    for (std::size_t i = 0; i < line.y.size(); ++i)
        line.y[i] += other.y[i] - 800;
    const PeakMeasurement peak = measurePeak(line.view(), 155, 165);
    ASSERT_TRUE(peak.found);
    EXPECT_NEAR(peak.centroid, other.centreNm, 0.05 * other.nmPerPixel);
    EXPECT_NEAR(peak.width, 2.4, 0.02 * 2.4);
}

TEST(PeakMeasure, NothingToMeasure)
{
    const double x[] = {1, 2, 3};
    const double y[] = {NAN, NAN, NAN};
    EXPECT_FALSE(measurePeak({x, y, nullptr, 3}, 0, 2).found);
    EXPECT_FALSE(measurePeak({x, y, nullptr, 0}, 0, 2).found);
    EXPECT_FALSE(measurePeak({x, x, nullptr, 3}, 5, 9).found);
    const double flat[] = {7, 7, 7};
    EXPECT_FALSE(measurePeak({x, flat, nullptr, 3}, 0, 2).found);
}

} // namespace
