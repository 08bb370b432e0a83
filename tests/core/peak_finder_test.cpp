// Lists of lines found on synthetic spectra of known lines: separated, close pairs, on noise.
#include "spectrum/peak_finder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

struct Line {
    double centreNm;
    double fwhmNm;
    double height;
};

// 2048 points over 300..709.4 nm (0.2 nm a point), a baseline of 1000 counts, Gaussian lines,
// and white noise of the given standard deviation (a fixed seed: the same spectrum every run).
struct Spectrum {
    std::vector<double> x, y;
    std::vector<uint8_t> saturated;

    Spectrum(const std::vector<Line> &lines, double noise = 0.0, double clip = INFINITY)
    {
        std::mt19937 random(7);
        std::normal_distribution<double> gauss(0.0, noise > 0.0 ? noise : 1.0);
        for (int i = 0; i < 2048; ++i) {
            const double nm = 300.0 + 0.2 * i;
            double counts = 1000.0;
            for (const Line &line : lines) {
                const double sigma = line.fwhmNm / (2.0 * std::sqrt(2.0 * std::log(2.0)));
                counts += line.height * std::exp(-0.5 * std::pow((nm - line.centreNm) / sigma, 2));
            }
            if (noise > 0.0)
                counts += gauss(random);
            x.push_back(nm);
            y.push_back(std::min(counts, clip));
            saturated.push_back(counts >= clip ? 1 : 0);
        }
    }
    SeriesView view() const { return {x.data(), y.data(), saturated.data(), x.size()}; }
};

struct FinderCase {
    const char *name;
    std::vector<Line> lines;
    double noise;
    PeakSearch search;
    std::vector<double> expectedCentres;   // nm, in rising order
    double tolerance;                      // nm
};

class PeakFinderTest : public ::testing::TestWithParam<FinderCase> {};

TEST_P(PeakFinderTest, FindsEachLineOnceAtItsCentre)
{
    const FinderCase &c = GetParam();
    const Spectrum spectrum(c.lines, c.noise);
    const auto found = findPeaks(spectrum.view(), c.search);
    ASSERT_EQ(found.size(), c.expectedCentres.size());
    for (std::size_t k = 0; k < found.size(); ++k) {
        EXPECT_NEAR(found[k].centroid, c.expectedCentres[k], c.tolerance) << "line " << k;
        EXPECT_GT(found[k].height, 0.0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Spectra, PeakFinderTest,
    ::testing::Values(
        FinderCase{"Separated", {{404.66, 1.0, 3000}, {435.83, 1.2, 5000}, {546.07, 0.8, 8000}}, 0.0,
                   {100.0, 0.0, 0.0}, {404.66, 435.83, 546.07}, 0.01},
        // Lines 2 nm apart, both kept without a separation, the higher alone with 5 nm.
        FinderCase{"ClosePairBothKept", {{576.96, 0.8, 2000}, {578.97, 0.8, 3000}}, 0.0,
                   {100.0, 0.0, 0.0}, {576.96, 578.97}, 0.05},
        FinderCase{"ClosePairHigherKept", {{576.96, 0.8, 2000}, {578.97, 0.8, 3000}}, 0.0,
                   {100.0, 0.0, 5.0}, {578.97}, 0.05},
        // The highest line claims both neighbours, which are 6 nm apart and so would not crowd
        // each other; a line 8 nm from the highest stays.
        FinderCase{"HighestClaimsBothSides", {{500.0, 0.8, 2000}, {503.0, 0.8, 5000}, {506.0, 0.8, 2500}, {511.0, 0.8, 1500}},
                   0.0, {100.0, 0.0, 5.0}, {503.0, 511.0}, 0.05},
        // Noise of 20 counts makes a local top every few points; a 200-count threshold leaves
        // the lines alone.
        FinderCase{"NoisyBaseline", {{450.0, 1.5, 1500}, {600.0, 2.0, 900}}, 20.0,
                   {200.0, 0.0, 0.0}, {450.0, 600.0}, 0.1},
        // 10 % of the highest point (about 11,000 counts) is 1,100: the 600-count line is dropped.
        FinderCase{"FractionOfHighest", {{450.0, 1.5, 10000}, {600.0, 2.0, 600}}, 0.0,
                   {0.0, 0.1, 0.0}, {450.0}, 0.01},
        FinderCase{"FlatSpectrum", {}, 0.0, {1.0, 0.0, 0.0}, {}, 0.0}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

TEST(PeakFinder, SaturatedLineIsListedOnceAndFlagged)
{
    const Spectrum spectrum({{500.0, 3.0, 30000}}, 0.0, 16383.0);
    const auto found = findPeaks(spectrum.view(), {100.0, 0.0, 0.0});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0].saturated);
    EXPECT_NEAR(found[0].centroid, 500.0, 0.1);
}

TEST(PeakFinder, GapsAndShortSeriesAreHandled)
{
    Spectrum spectrum({{450.0, 1.5, 3000}, {600.0, 1.5, 3000}});
    for (int i = 1000; i < 1010; ++i)
        spectrum.y[i] = NAN;   // a gap between the lines
    const auto found = findPeaks(spectrum.view(), {100.0, 0.0, 0.0});
    ASSERT_EQ(found.size(), 2u);
    EXPECT_NEAR(found[1].centroid, 600.0, 0.01);

    const SeriesView two{spectrum.x.data(), spectrum.y.data(), nullptr, 2};
    EXPECT_TRUE(findPeaks(two, {}).empty());
    EXPECT_TRUE(findPeaks(SeriesView{}, {}).empty());
}

} // namespace
