// How long the engine lets a spectrum take: the read-out of a frame, and the integration, the
// averages and the delay around it.
#include "detector.h"

#include <gtest/gtest.h>

using namespace mx7730sim;

namespace {

constexpr uint8_t Tcd1304 = 5;
constexpr uint8_t Ilx511 = 10;
constexpr uint8_t Su256Lsb = 17;

struct TimeCase {
    const char *name;
    uint8_t code;
    uint16_t pixels;
    float integrationMs;
    uint32_t averages;
    uint32_t delayCounts;
    double expectedMs;
};

class SpectrumTime : public ::testing::TestWithParam<TimeCase> {};

TEST_P(SpectrumTime, IsTheLongerOfIntegrationAndReadOutPerAveragePlusTheDelay)
{
    const TimeCase &c = GetParam();
    MeasurementSettings s{};
    s.StopPixel = static_cast<uint16_t>(c.pixels - 1);
    s.IntegrationTime = c.integrationMs;
    s.NrOfAverages = c.averages;
    s.IntegrationDelay = c.delayCounts;
    EXPECT_NEAR(spectrumSeconds(detectorTraits(c.code), c.pixels, s) * 1e3, c.expectedMs, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpectrumTime,
    ::testing::Values(
        TimeCase{"Tcd1304ShortIntegrationWaitsForTheReadOut", Tcd1304, 3648, 0.01f, 1, 1, 3.698},
        TimeCase{"Tcd1304LongIntegrationHidesTheReadOut", Tcd1304, 3648, 10.0f, 1, 1, 10.0},
        TimeCase{"EveryAverageWaitsForItsReadOut", Tcd1304, 3648, 0.01f, 5, 1, 5 * 3.698},
        TimeCase{"DelayComesOnceOnTop", Tcd1304, 3648, 10.0f, 5, 48001, 51.0},
        TimeCase{"DelayCountZeroActsAsOne", Tcd1304, 3648, 10.0f, 1, 0, 10.0},
        TimeCase{"FewerPixelsReadSooner", Tcd1304, 100, 0.01f, 1, 1, 0.15},
        TimeCase{"MorePixelsReadLater", Tcd1304, 4096, 0.01f, 1, 1, 4.146},
        TimeCase{"Ilx511ReadOutOutlastsOneMs", Ilx511, 2048, 1.0f, 1, 1, 1.044},
        TimeCase{"Ilx511TwoMsHideTheReadOut", Ilx511, 2048, 2.0f, 1, 1, 2.0},
        TimeCase{"InGaAsArrayAtItsShortestIntegration", Su256Lsb, 256, 0.01f, 1, 1, 0.286}),
    [](const ::testing::TestParamInfo<TimeCase> &c) { return std::string(c.param.name); });

// Figures of real sensors: a TCD1304 frame in about 3.7 ms, a 2048-pixel array in about 1 ms,
// and none of the others outside 0.1 to 5 ms.
TEST(ReadOut, TakesWhatARealSensorOfTheTypeTakes)
{
    for (uint8_t code = FirstDetectorCode; code <= LastDetectorCode; ++code) {
        const DetectorTraits &traits = detectorTraits(code);
        const double ms = readoutSeconds(traits, traits.pixels) * 1e3;
        EXPECT_GT(ms, 0.1) << traits.name;
        EXPECT_LT(ms, 5.0) << traits.name;
        if (traits.pixels == 2048) {
            EXPECT_NEAR(ms, 1.0, 0.1) << traits.name;
        }
    }
    EXPECT_NEAR(readoutSeconds(detectorTraits(Tcd1304), 3648) * 1e3, 3.7, 0.05);
}

}  // namespace
