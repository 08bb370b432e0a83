// Taking a dark or reference from a run's spectra: the mean of those wanted, at the conditions
// the first was measured at, without a spectrum of another range.
#include "spectrum/stored_spectrum_taking.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

MeasurementSettings settingsAt(float integrationTime)
{
    MeasurementSettings settings{};
    settings.StartPixel = 2;
    settings.StopPixel = 4;
    settings.IntegrationTime = integrationTime;
    settings.NrOfAverages = 3;
    return settings;
}

TEST(StoredSpectrumTaking, AveragesTheSpectraWantedAtTheFirstOnesConditions)
{
    const std::vector<double> wavelengths = {400, 401, 402, 403, 404, 405};
    const MeasurementSettings first = settingsAt(10.0f), later = settingsAt(20.0f);
    const double a[] = {1, 2, 3}, b[] = {3, 4, 5}, other[] = {100, 100};
    const uint8_t clear[] = {0, 0, 0}, saturated[] = {0, 1, 0};

    StoredSpectrumTaking take;
    EXPECT_FALSE(take.add(a, clear, 3, 2, &first));   // not begun: nothing taken
    take.begin(2);
    EXPECT_FALSE(take.add(a, clear, 3, 2, &first));
    EXPECT_FALSE(take.add(other, clear, 2, 2, &first));   // another range: left out
    EXPECT_EQ(take.taken(), 1);
    EXPECT_TRUE(take.add(b, saturated, 3, 2, &later));
    const StoredSpectrum mean = take.finish(wavelengths, QDateTime());
    EXPECT_FALSE(take.active());
    EXPECT_EQ(mean.values, (std::vector<double>{2, 3, 4}));
    EXPECT_EQ(mean.saturated, (std::vector<uint8_t>{0, 1, 0}));
    EXPECT_EQ(mean.wavelengths, (std::vector<double>{402, 403, 404}));
    EXPECT_EQ(mean.spectra, 2);
    EXPECT_EQ(mean.conditions, conditionsOf(first));
}

TEST(StoredSpectrumTaking, NothingTakenGivesNoSpectrumAndUnknownSettingsNoConditions)
{
    StoredSpectrumTaking take;
    take.begin(0);   // at least one is wanted
    EXPECT_EQ(take.wanted(), 1);
    EXPECT_TRUE(take.finish({}, QDateTime()).empty());
    const double a[] = {7};
    const uint8_t clear[] = {0};
    take.begin(1);
    EXPECT_TRUE(take.add(a, clear, 1, 0, nullptr));
    const StoredSpectrum mean = take.finish({500}, QDateTime());
    EXPECT_EQ(mean.conditions, SpectrumConditions{});
    EXPECT_EQ(mean.values, std::vector<double>{7});
}

} // namespace
