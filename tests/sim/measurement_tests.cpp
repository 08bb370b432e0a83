// Measurement runs: preparation, counted, endless and RAM runs, stopping, triggering, timing.
#include "sim_test_support.h"

#include <cmath>
#include <thread>

using namespace simtest;
using namespace mx7730sim;
using namespace std::chrono_literals;

namespace {

// Each test here follows one path: prepare settings for the active device, start a run that posts
// to m_window, count its messages with expectReady, then fetch the spectra and compare their time
// stamps. The fixture activates the 3648-pixel device first, because preparing and measuring need
// its handle. Stamps count units of 10 us of simulated time, while waits and sleeps in the tests
// are real time, so a test that compares the two has to allow for the time scale.
class Measurement : public SimFixture {
protected:
    void SetUp() override
    {
        // The base fixture goes first, since activate needs the simulated board it sets up. A
        // failed assertion in SetUp keeps the test body from running with an invalid handle.
        SimFixture::SetUp();
        m_handle = activate(Serial3648);
        ASSERT_NE(m_handle, InvalidDeviceHandle);
    }

    // Waits for n measurement messages and checks their WParam.
    void expectReady(int n, intptr_t wParam = 0)
    {
        // The assertion guards the dereference below it. It leaves only this helper when it fails,
        // so the calling test goes on to its next line.
        for (int i = 0; i < n; ++i) {
            const auto message = m_window.next();
            ASSERT_TRUE(message) << "message " << i << " of " << n << " did not come";
            EXPECT_EQ(message->message, MeasurementReadyMessage);
            EXPECT_EQ(message->wParam, wParam);
        }
    }

    int32_t fetch(std::vector<double> &spectrum, uint32_t &stamp)
    {
        // Refilling with -1 before each fetch keeps values of an earlier spectrum from passing for
        // new ones. The size covers the full pixel range, which is the most a fetch on this device
        // can write.
        spectrum.assign(3648, -1.0);
        return MXS_GetScopeData(m_handle, &stamp, spectrum.data());
    }

    int32_t m_handle = InvalidDeviceHandle;
};

TEST_F(Measurement, CountedRunPostsOneMessagePerSpectrumAndStops)
{
    MeasurementSettings s = quickSettings(3648, 100.0f);
    ASSERT_EQ(MXS_PrepareMeasure(m_handle, &s), 0);
    ASSERT_EQ(MXS_Measure(m_handle, m_window.window(), 3), 0);
    expectReady(3);
    // The run has to end by itself after the third spectrum, so a quiet 50 ms must follow the last
    // message.
    EXPECT_TRUE(m_window.drain(50ms).empty());

    std::vector<double> spectrum;
    uint32_t stamps[3] = {};
    for (uint32_t &stamp : stamps) {
        ASSERT_EQ(fetch(spectrum, stamp), 0);
        // The last pixel held -1 before the fetch, so a positive value shows that the spectrum was
        // written up to its end.
        EXPECT_GT(spectrum[3647], 0.0);
    }
    // 100 ms of simulated time between spectra, in units of 10 us.
    EXPECT_GE(stamps[1] - stamps[0], 10000u);
    EXPECT_GE(stamps[2] - stamps[1], 10000u);
    uint32_t stamp = 0;
    // Three spectra were taken and three fetched. A fetched spectrum is used up, so the fourth
    // call finds nothing.
    EXPECT_EQ(fetch(spectrum, stamp), CodeNoData);

    // A finished run may be followed by the next one at once.
    ASSERT_EQ(MXS_Measure(m_handle, m_window.window(), 1), 0);
    expectReady(1);
}

TEST_F(Measurement, EachSpectrumTakesDelayPlusTimeTimesAverages)
{
    // One spectrum should take 1 ms of delay plus 5 x 10 ms of integration, 51 ms in all, which is
    // 5100 stamp units.
    MeasurementSettings s = quickSettings(3648, 10.0f);
    s.NrOfAverages = 5;
    // 48000 counts would be exactly 1 ms, so this delay lies just above it.
    s.IntegrationDelay = 48001;   // 1 ms in clock counts of 125/6 ns
    ASSERT_EQ(MXS_PrepareMeasure(m_handle, &s), 0);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(MXS_Measure(m_handle, m_window.window(), 4), 0);
    expectReady(4);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // 4 x 51 ms of simulated time at a time scale of 0.01.
    EXPECT_GE(elapsed, std::chrono::microseconds(4 * 510));

    std::vector<double> spectrum;
    uint32_t previous = 0, stamp = 0;
    ASSERT_EQ(fetch(spectrum, previous), 0);
    for (int i = 1; i < 4; ++i) {
        ASSERT_EQ(fetch(spectrum, stamp), 0);
        // The stamps give the same 51 ms without the real clock: 5100 units between neighbouring
        // spectra.
        EXPECT_GE(stamp - previous, 5100u);
        previous = stamp;
    }
}

// The shortest integration cannot outrun the read-out of every pixel the device has: 3.698 ms
// on a TCD1304 of 3648 pixels, 4.146 ms with 4096. In real time, so that drawing a spectrum
// takes far less than a frame and the time stamps show the frames alone.
TEST_F(Measurement, ShortIntegrationIsPacedByTheReadOutOfEveryPixel)
{
    setTimeScale(1.0);
    ASSERT_TRUE(attachDevice("WIDE4096", 5, 4096));
    // The arrival is announced in the same window as the measurements. It has to be taken out
    // here, or expectReady would meet it as its first message.
    const auto arrival = m_window.next();
    ASSERT_TRUE(arrival && arrival->message == WM_DEVICECHANGE);
    const struct {
        int32_t handle;
        uint16_t pixels;
        // The read-out times are rounded down to whole units: 3.698 ms gives 369 and 4.146 ms
        // gives 414.
        uint32_t minimumGap;   // units of 10 us
    } devices[] = {{m_handle, 3648, 369}, {activate("WIDE4096"), 4096, 414}};
    for (const auto &device : devices) {
        // The 0.01 ms asked for is far below either read-out time, so the gaps between stamps come
        // from the read-out and not from the integration.
        MeasurementSettings s = quickSettings(device.pixels, 0.01f);
        s.StopPixel = 99;   // a narrow range is read out all the same
        ASSERT_EQ(MXS_PrepareMeasure(device.handle, &s), 0);
        ASSERT_EQ(MXS_Measure(device.handle, m_window.window(), 4), 0);
        // Both devices post to one window, so the four messages of the first must be consumed
        // before the second starts.
        expectReady(4);
        // StopPixel 99 limits a spectrum to 100 values, so this buffer is enough for both devices.
        // The fetch helper is not used because it is tied to m_handle.
        std::vector<double> spectrum(100);
        uint32_t previous = 0, stamp = 0;
        ASSERT_EQ(MXS_GetScopeData(device.handle, &previous, spectrum.data()), 0);
        for (int i = 1; i < 4; ++i) {
            ASSERT_EQ(MXS_GetScopeData(device.handle, &stamp, spectrum.data()), 0) << device.pixels;
            EXPECT_GE(stamp - previous, device.minimumGap) << device.pixels;
            previous = stamp;
        }
    }
}

// A reader that falls behind loses the oldest spectra; the count starts again with each run.
TEST_F(Measurement, DroppedSpectraAreCountedPerRunAndEmptyFetchesOverall)
{
    EXPECT_EQ(droppedSpectra("NOSUCH"), -1);
    EXPECT_EQ(emptyFetches("NOSUCH"), -1);
    // This count runs on over all measurements of the device, so the test compares against its
    // value before the run instead of against zero.
    const int64_t emptyBefore = emptyFetches(Serial3648);
    MeasurementSettings s = quickSettings(3648, 0.01f);
    ASSERT_EQ(MXS_PrepareMeasure(m_handle, &s), 0);
    ASSERT_EQ(MXS_Measure(m_handle, m_window.window(), 100), 0);
    expectReady(100);
    // Nothing is fetched while the 100 spectra arrive. The device holds 64 of them, so 100 - 64 =
    // 36 are lost.
    EXPECT_EQ(droppedSpectra(Serial3648), 36);
    std::vector<double> spectrum;
    uint32_t previous = 0, stamp = 0;
    // This fetch and the 63 in the loop take the 64 spectra that were held.
    ASSERT_EQ(fetch(spectrum, previous), 0);
    for (int i = 1; i < 64; ++i) {
        ASSERT_EQ(fetch(spectrum, stamp), 0) << i;
        // Strictly rising stamps show that the spectra come out oldest first.
        EXPECT_GT(stamp, previous);
        previous = stamp;
    }
    EXPECT_EQ(fetch(spectrum, stamp), CodeNoData);
    EXPECT_EQ(fetch(spectrum, stamp), CodeNoData);
    // Just the two fetches that found nothing are counted; the 64 successful ones leave the number
    // alone.
    EXPECT_EQ(emptyFetches(Serial3648), emptyBefore + 2);

    // A RAM measurement replaces what the one before stored.
    s.Control.RamSpectra = 5;
    ASSERT_EQ(MXS_PrepareMeasure(m_handle, &s), 0);
    ASSERT_EQ(MXS_Measure(m_handle, m_window.window(), 2), 0);
    expectReady(2, 5);
    // Each of the two measurements stores five spectra. The second replaces the five unread ones
    // of the first, so five are dropped and five remain.
    EXPECT_EQ(droppedSpectra(Serial3648), 5);

    // No new preparation is needed, as the settings outlast a run. The five spectra still unread
    // from the previous run do not count as dropped in this one, so the number is back at 0.
    ASSERT_EQ(MXS_Measure(m_handle, m_window.window(), 1), 0);
    expectReady(1, 5);
    EXPECT_EQ(droppedSpectra(Serial3648), 0);
}

TEST_F(Measurement, EndlessRunPostsNothingOnceStopReturned)
{
    MeasurementSettings s = quickSettings(3648, 1.0f);
    ASSERT_EQ(MXS_PrepareMeasure(m_handle, &s), 0);
    // A count of -1 runs until it is stopped.
    ASSERT_EQ(MXS_Measure(m_handle, m_window.window(), -1), 0);
    expectReady(20);
    // While the run is active, both new settings and a second start are refused, and the run
    // itself continues.
    EXPECT_EQ(MXS_PrepareMeasure(m_handle, &s), CodeMeasurementRunning);
    EXPECT_EQ(MXS_Measure(m_handle, m_window.window(), -1), CodeMeasurementRunning);
    ASSERT_EQ(MXS_StopMeasure(m_handle), 0);
    // The number is taken after the stop has returned. Messages already queued may stay in the
    // window, but the number must not grow in the 50 ms that follow.
    const std::size_t queued = m_window.pending();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(m_window.pending(), queued);
    // What was queued before the stop are plain successes. Stopping on request adds no message
    // with an error code.
    for (const Message &message : m_window.drain(10ms))
        EXPECT_EQ(message.wParam, 0);
    EXPECT_EQ(MXS_StopMeasure(m_handle), 0);   // stopping twice is harmless
}

// The three calls that can cut a run short: stopping it, giving back the handle, or closing the
// library.
enum class Ending { Stop, Deactivate, Done };

class LongIntegration : public Measurement, public ::testing::WithParamInterface<Ending> {};

// A minute-long integration ends at once, and nothing is posted afterwards.
TEST_P(LongIntegration, EndsWithoutWaitingForTheIntegration)
{
    // At this scale the 60000 ms below last a real minute. With a shorter scale the integration
    // could finish by itself and the test would prove nothing.
    setTimeScale(1.0);
    MeasurementSettings s = quickSettings(3648, 60000.0f);
    ASSERT_EQ(MXS_PrepareMeasure(m_handle, &s), 0);
    ASSERT_EQ(MXS_Measure(m_handle, m_window.window(), -1), 0);
    // The pause lets the run get into its first integration, so the call below has something to
    // interrupt.
    std::this_thread::sleep_for(20ms);
    const auto start = std::chrono::steady_clock::now();
    switch (GetParam()) {
    case Ending::Stop:
        EXPECT_EQ(MXS_StopMeasure(m_handle), 0);
        break;
    case Ending::Deactivate:
        EXPECT_EQ(MXS_Deactivate(m_handle), 0);
        break;
    case Ending::Done:
        EXPECT_EQ(MXS_Done(), 0);
        break;
    }
    // Two seconds leave room for a slow machine and are still far below the minute that waiting
    // for the integration would take.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    // The first spectrum would have needed a full minute, so the window must hold no message at
    // all, neither a success nor an error.
    EXPECT_TRUE(m_window.drain(50ms).empty());
}

INSTANTIATE_TEST_SUITE_P(Endings, LongIntegration, ::testing::Values(Ending::Stop, Ending::Deactivate, Ending::Done));

TEST_F(Measurement, RamRunPostsOneMessageWithTheCountThenHandsOutSpectraInOrder)
{
    MeasurementSettings s = quickSettings(3648, 20.0f);
    s.Control.RamSpectra = 5;
    ASSERT_EQ(MXS_PrepareMeasure(m_handle, &s), 0);
    ASSERT_EQ(MXS_Measure(m_handle, m_window.window(), 1), 0);
    // The five spectra are announced together: one message, with the number stored as its WParam,
    // instead of five messages with 0.
    expectReady(1, 5);
    EXPECT_TRUE(m_window.drain(50ms).empty());

    std::vector<double> spectrum;
    uint32_t previous = 0, stamp = 0;
    ASSERT_EQ(fetch(spectrum, previous), 0);
    for (int i = 1; i < 5; ++i) {
        ASSERT_EQ(fetch(spectrum, stamp), 0);
        // Each stored spectrum has its own stamp, 20 ms or 2000 units after the one before.
        EXPECT_GE(stamp - previous, 2000u) << i;
        previous = stamp;
    }
    EXPECT_EQ(fetch(spectrum, stamp), CodeNoData);
}

TEST_F(Measurement, InvalidCountsAreInvalidParameters)
{
    MeasurementSettings s = quickSettings(3648);
    // The count of 1 is valid, so this refusal comes from the missing preparation alone. The
    // counts below are tried after preparing, so that they are the only thing wrong.
    ASSERT_EQ(MXS_Measure(m_handle, m_window.window(), 1), CodeNotPrepared);
    ASSERT_EQ(MXS_PrepareMeasure(m_handle, &s), 0);
    // -1 means endless and is therefore not in the list; 0 and the other negative counts are
    // refused, down to the smallest 16-bit value.
    for (int16_t count : {int16_t(0), int16_t(-2), int16_t(-32768)})
        EXPECT_EQ(MXS_Measure(m_handle, m_window.window(), count), ResultInvalidParameter) << count;
    EXPECT_TRUE(m_window.drain(20ms).empty());
}

// One refused setting: the test name, a change that spoils otherwise valid settings, and the code
// expected for it. The lambdas capture nothing, so they convert to the plain function pointer.
struct RejectedCase {
    const char *name;
    void (*change)(MeasurementSettings &);
    int32_t code;
};

class Preparation : public Measurement, public ::testing::WithParamInterface<RejectedCase> {};

TEST_P(Preparation, RejectsOutOfRangeSettingsAndKeepsThePreviousOnes)
{
    MeasurementSettings good = quickSettings(3648);
    // Pixels 10 to 19 give 19 - 10 + 1 = 10 values, a range narrow enough to recognise in the
    // output later.
    good.StartPixel = 10;
    good.StopPixel = 19;
    ASSERT_EQ(MXS_PrepareMeasure(m_handle, &good), 0);
    // The change is applied to fresh valid settings, so the code returned belongs to that one
    // field.
    MeasurementSettings bad = quickSettings(3648);
    GetParam().change(bad);
    EXPECT_EQ(MXS_PrepareMeasure(m_handle, &bad), GetParam().code);

    // The run uses what the device held: ten pixels.
    ASSERT_EQ(MXS_Measure(m_handle, m_window.window(), 1), 0);
    expectReady(1);
    std::vector<double> spectrum(3648, -12345.0);
    uint32_t stamp = 0;
    ASSERT_EQ(MXS_GetScopeData(m_handle, &stamp, spectrum.data()), 0);
    // The range is written from index 0, whatever its first pixel. Index 9 is the last of the ten
    // values and index 10 keeps its marker, so the range 10 to 19 is still in force.
    EXPECT_NE(spectrum[9], -12345.0);
    EXPECT_EQ(spectrum[10], -12345.0);
}

// Several cases sit right at a limit: StopPixel 3648 is one past the last pixel, 3647, and 101
// percent is one above 100. The last argument names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    Settings, Preparation,
    ::testing::Values(
        RejectedCase{"StartAboveStop", [](MeasurementSettings &s) { s.StartPixel = 100, s.StopPixel = 99; },
                     CodeInvalidPixelRange},
        RejectedCase{"StopBeyondDetector", [](MeasurementSettings &s) { s.StopPixel = 3648; }, CodeInvalidPixelRange},
        RejectedCase{"ZeroIntegration", [](MeasurementSettings &s) { s.IntegrationTime = 0.0f; },
                     CodeInvalidIntegrationTime},
        RejectedCase{"BelowShortest", [](MeasurementSettings &s) { s.IntegrationTime = 0.005f; },
                     CodeInvalidIntegrationTime},
        RejectedCase{"AboveLongest", [](MeasurementSettings &s) { s.IntegrationTime = 600001.0f; },
                     CodeInvalidIntegrationTime},
        RejectedCase{"NotANumber", [](MeasurementSettings &s) { s.IntegrationTime = std::nanf(""); },
                     CodeInvalidIntegrationTime},
        RejectedCase{"ZeroAverages", [](MeasurementSettings &s) { s.NrOfAverages = 0; }, CodeInvalidAverages},
        RejectedCase{"TriggerModeTwo", [](MeasurementSettings &s) { s.Trigger.Mode = 2; }, CodeInvalidSetting},
        RejectedCase{"DarkPercentAbove100", [](MeasurementSettings &s) { s.DarkCorrection.HistPercent = 101; },
                     CodeInvalidSetting},
        RejectedCase{"MoreRamThanTheBoardHas", [](MeasurementSettings &s) { s.Control.RamSpectra = 2000; },
                     CodeRamCapacity}),
    [](const ::testing::TestParamInfo<RejectedCase> &c) { return std::string(c.param.name); });

TEST_F(Measurement, SubrangeWritesExactlyItsPixels)
{
    MeasurementSettings s = quickSettings(3648, 100.0f);
    s.StartPixel = 1380;   // around Hg 546.07 nm
    s.StopPixel = 1479;
    ASSERT_EQ(MXS_PrepareMeasure(m_handle, &s), 0);
    ASSERT_EQ(MXS_Measure(m_handle, m_window.window(), 1), 0);
    expectReady(1);
    // The marker values are ones a fetch is not expected to produce, so each index shows whether
    // it was written.
    std::vector<double> spectrum(3648, -12345.0);
    std::vector<uint8_t> flags(3648, 0xEE);
    uint32_t stamp = 0;
    ASSERT_EQ(MXS_GetScopeData(m_handle, &stamp, spectrum.data()), 0);
    ASSERT_EQ(MXS_GetSaturatedPixels(m_handle, flags.data()), 0);
    // Pixels 1380 to 1479 are 100 values stored at indexes 0 to 99. Index 100 must be untouched in
    // both buffers, as a caller may allocate just the size of the range.
    EXPECT_NE(spectrum[99], -12345.0);
    EXPECT_EQ(spectrum[100], -12345.0);
    EXPECT_NE(flags[99], 0xEE);
    EXPECT_EQ(flags[100], 0xEE);
}

TEST_F(Measurement, HardwareTriggerWaitsForPulses)
{
    // With a rate of zero no pulses come by themselves, so sendTriggerPulses alone decides when a
    // spectrum is taken.
    setTriggerRate(0.0);
    MeasurementSettings s = quickSettings(3648, 1.0f);
    s.Trigger.Mode = 1;
    ASSERT_EQ(MXS_PrepareMeasure(m_handle, &s), 0);
    ASSERT_EQ(MXS_Measure(m_handle, m_window.window(), 3), 0);
    // The run has started but no pulse has come, so nothing may be posted.
    EXPECT_FALSE(m_window.next(50ms));
    sendTriggerPulses(1);
    expectReady(1);
    EXPECT_FALSE(m_window.next(50ms));
    sendTriggerPulses(2);   // the second waits while the first spectrum is taken
    // One pulse earlier and two now make up the count of 3, which ends the run.
    expectReady(2);
    EXPECT_TRUE(m_window.drain(30ms).empty());
}

TEST_F(Measurement, ExternalTriggerSourceRunsByItself)
{
    setTriggerRate(10.0);   // every 100 ms of simulated time, 1 ms here
    MeasurementSettings s = quickSettings(3648, 1.0f);
    s.Trigger.Mode = 1;
    ASSERT_EQ(MXS_PrepareMeasure(m_handle, &s), 0);
    ASSERT_EQ(MXS_Measure(m_handle, m_window.window(), 3), 0);
    expectReady(3);
    std::vector<double> spectrum;
    uint32_t first = 0, second = 0;
    ASSERT_EQ(fetch(spectrum, first), 0);
    ASSERT_EQ(fetch(spectrum, second), 0);
    // One spectrum per pulse: 100 ms apart, though each takes 1 ms.
    EXPECT_GE(second - first, 9900u);
}

TEST_F(Measurement, PrescanIsATcd1304Function)
{
    EXPECT_EQ(MXS_SetPrescanMode(m_handle, true), 0);
    EXPECT_EQ(MXS_SetPrescanMode(m_handle, false), 0);
    const int32_t other = activate(Serial2048);
    // The same call is refused on the 2048-pixel device, so support depends on the device behind
    // the handle.
    EXPECT_EQ(MXS_SetPrescanMode(other, true), CodeNotSupported);
}

}  // namespace
