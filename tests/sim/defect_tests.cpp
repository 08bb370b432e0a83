// Defects of the hardware the board can be given (MX7730_SIM_DEFECTS): how each one is read, and
// that each changes what the device measures or reads the way its name says.
#include "sim_test_support.h"

#include "defects.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

using namespace simtest;
using namespace mx7730sim;

namespace {

TEST(DefectList, ReadsEveryNameAndRefusesWhatItDoesNotKnow)
{
    Defects defects;
    std::string error;
    ASSERT_TRUE(parseDefects("hot-pixels=4, nonlinearity=5,wavelength-shift=-1.5,lag=2,stuck-input=1,"
                             "analog-offset=0.2,drop=10", defects, error)) << error;
    EXPECT_EQ(defects.hotPixels, 4);
    EXPECT_DOUBLE_EQ(defects.nonlinearityPercent, 5.0);
    EXPECT_DOUBLE_EQ(defects.wavelengthShiftNm, -1.5);
    EXPECT_DOUBLE_EQ(defects.lagPercent, 2.0);
    EXPECT_EQ(defects.stuckInput, 1);
    EXPECT_DOUBLE_EQ(defects.analogOffsetVolts, 0.2);
    EXPECT_DOUBLE_EQ(defects.dropPercent, 10.0);

    ASSERT_TRUE(parseDefects("", defects, error));
    EXPECT_FALSE(defects.any());

    for (const char *bad : {"hot-pixels", "hot-pixels=1.5", "stuck-input=3", "drop=101", "lag=x", "glow=1",
                            "nonlinearity=5 %"}) {
        defects.hotPixels = 7;
        EXPECT_FALSE(parseDefects(bad, defects, error)) << bad;
        EXPECT_EQ(defects.hotPixels, 7) << bad;
    }
}

// The board of the default fixture with the defects of `text`; the light's noise is seeded.
class Defective : public SimFixture {
protected:
    void begin(const char *text)
    {
        ::setenv("MX7730_SIM_DEFECTS", text, 1);
        SimFixture::SetUp();
        mx7730sim::setNoiseSeed(7);
        m_handle = activate(Serial3648);
        ASSERT_NE(m_handle, InvalidDeviceHandle);
    }
    void SetUp() override {}
    void TearDown() override
    {
        SimFixture::TearDown();
        ::unsetenv("MX7730_SIM_DEFECTS");
    }

    struct Frame {
        uint32_t stamp = 0;
        std::vector<double> counts;
    };

    Frame fetch()
    {
        Frame frame;
        frame.counts.assign(3648, 0.0);
        EXPECT_EQ(MXS_GetScopeData(m_handle, &frame.stamp, frame.counts.data()), 0);
        return frame;
    }

    Frame take(float integrationMs)
    {
        const MeasurementSettings s = quickSettings(3648, integrationMs);
        EXPECT_EQ(MXS_PrepareMeasure(m_handle, &s), 0);
        EXPECT_EQ(MXS_Measure(m_handle, m_window.window(), 1), 0);
        const auto message = m_window.next();
        EXPECT_TRUE(message && message->wParam == 0);
        return fetch();
    }

    std::size_t brightestPixel(const Frame &frame) const
    {
        return std::size_t(std::max_element(frame.counts.begin(), frame.counts.end()) - frame.counts.begin());
    }

    int32_t m_handle = InvalidDeviceHandle;
};

TEST_F(Defective, HotPixelsGrowWithIntegrationTimeInTheDark)
{
    begin("hot-pixels=5");
    ASSERT_EQ(MXS_SetDigOut(m_handle, 9, 1), 0);
    const Frame frame = take(200.0f);
    std::vector<double> sorted = frame.counts;
    std::nth_element(sorted.begin(), sorted.begin() + 1824, sorted.end());
    const double median = sorted[1824];
    EXPECT_EQ(std::count_if(frame.counts.begin(), frame.counts.end(), [&](double v) { return v > median + 1000.0; }), 5);
}

TEST_F(Defective, NonlinearityCompressesTheResponseTowardsFullScale)
{
    for (const char *text : {"", "nonlinearity=10"}) {
        SCOPED_TRACE(text);
        begin(text);
        ASSERT_EQ(MXS_SetDigOut(m_handle, 9, 1), 0);
        const double dark = take(10.0f).counts[0];
        ASSERT_EQ(MXS_SetDigOut(m_handle, 9, 0), 0);
        const Frame half = take(10.0f);
        const std::size_t top = brightestPixel(half);
        const double ratio = (take(20.0f).counts[top] - dark) / (half.counts[top] - dark);
        if (*text == '\0')
            EXPECT_NEAR(ratio, 2.0, 0.03);
        else
            EXPECT_LT(ratio, 1.95);
        TearDown();
    }
}

TEST_F(Defective, WavelengthShiftMovesTheLinesAgainstTheRecord)
{
    begin("wavelength-shift=2");
    std::vector<double> lambda(3648);
    ASSERT_EQ(MXS_GetLambda(m_handle, lambda.data()), 0);
    const Frame frame = take(10.0f);
    // The Hg 546.07 line, the strongest one: its top now sits where the record says 548.07.
    const auto from = std::size_t(std::lower_bound(lambda.begin(), lambda.end(), 542.0) - lambda.begin());
    const auto to = std::size_t(std::lower_bound(lambda.begin(), lambda.end(), 552.0) - lambda.begin());
    const auto top = std::max_element(frame.counts.begin() + long(from), frame.counts.begin() + long(to));
    EXPECT_NEAR(lambda[std::size_t(top - frame.counts.begin())], 548.07, 0.5);
}

// A run with light, then the shutter closed: the first dark spectrum still holds the lag's share
// of the light, with prescan as well, and the next one none of it.
TEST_F(Defective, LagCarriesLightIntoTheFirstDarkSpectrum)
{
    begin("lag=4");
    ASSERT_EQ(MXS_SetPrescanMode(m_handle, true), 0);
    MeasurementSettings s = quickSettings(3648, 10.0f);
    s.NrOfAverages = 5;   // slow enough that the unread spectra never overflow the board's queue
    ASSERT_EQ(MXS_PrepareMeasure(m_handle, &s), 0);
    ASSERT_EQ(MXS_Measure(m_handle, m_window.window(), -1), 0);
    std::vector<Frame> frames;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(m_window.next());
        frames.push_back(fetch());
    }
    const std::size_t top = brightestPixel(frames[2]);
    const double lit = frames[2].counts[top];
    ASSERT_EQ(MXS_SetDigOut(m_handle, 9, 1), 0);
    // Spectra taken before the shutter closed may still wait; read on until three dark ones.
    int darkSeen = 0;
    while (darkSeen < 3) {
        ASSERT_TRUE(m_window.next());
        frames.push_back(fetch());
        darkSeen += frames.back().counts[top] < lit / 2 ? 1 : 0;
    }
    ASSERT_EQ(MXS_StopMeasure(m_handle), 0);
    const double dark = frames.back().counts[top];
    const auto firstDark = std::find_if(frames.begin(), frames.end(),
                                        [&](const Frame &f) { return f.counts[top] < (lit + dark) / 2; });
    ASSERT_TRUE(firstDark != frames.end() && firstDark + 1 != frames.end());
    EXPECT_NEAR((firstDark->counts[top] - dark) / (lit - dark), 0.04, 0.01);
    EXPECT_NEAR((firstDark + 1)->counts[top], dark, 60.0);
}

TEST_F(Defective, StuckInputReadsZeroAndAnalogOffsetReadsHigh)
{
    begin("stuck-input=1,analog-offset=0.25");
    uint8_t level = 9;
    for (uint8_t port = 0; port < 3; ++port)
        ASSERT_EQ(MXS_SetDigOut(m_handle, port, 1), 0);
    for (uint8_t port = 0; port < 3; ++port) {
        ASSERT_EQ(MXS_GetDigIn(m_handle, port, &level), 0);
        EXPECT_EQ(level, port == 1 ? 0 : 1) << int(port);
    }
    ASSERT_EQ(MXS_SetAnalogOut(m_handle, 0, 2.0f), 0);
    float volts = 0;
    ASSERT_EQ(MXS_GetAnalogIn(m_handle, 5, &volts), 0);
    EXPECT_NEAR(volts, 2.25f, 0.01f);
    ASSERT_EQ(MXS_GetAnalogIn(m_handle, 1, &volts), 0);
    EXPECT_NEAR(volts, 1.2f + 0.25f, 0.01f);
}

// Lost spectra leave gaps in the time stamps of a run stored in the board's RAM; a healthy
// board's are evenly spaced.
TEST_F(Defective, DropLeavesGapsInTheTimeStamps)
{
    for (const char *text : {"", "drop=10"}) {
        SCOPED_TRACE(text);
        begin(text);
        MeasurementSettings s = quickSettings(3648, 0.01f);
        s.Control.RamSpectra = 200;
        ASSERT_EQ(MXS_PrepareMeasure(m_handle, &s), 0);
        ASSERT_EQ(MXS_Measure(m_handle, m_window.window(), 1), 0);
        const auto message = m_window.next();
        ASSERT_TRUE(message && message->wParam == 200);
        std::vector<uint32_t> stamps;
        for (int i = 0; i < 200; ++i)
            stamps.push_back(fetch().stamp);
        int gaps = 0;
        for (std::size_t i = 1; i < stamps.size(); ++i)
            gaps += stamps[i] - stamps[i - 1] > 555 ? 1 : 0;   // one spectrum is 3.698 ms
        if (*text == '\0')
            EXPECT_EQ(gaps, 0);
        else
            EXPECT_GT(gaps, 5);
        TearDown();
    }
}

}  // namespace
