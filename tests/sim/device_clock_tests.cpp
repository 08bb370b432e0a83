// The board's simulated clock: its reading across changes of time scale, the 10 us time stamps
// and the phase of a periodic source. Real instants are given, so nothing here waits.
#include "device_clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

using namespace mx7730sim;
using std::chrono::nanoseconds;

namespace {

// The cases count their nanoseconds from this fixed instant, so the results don't depend on when
// the tests run.
const SteadyClock::time_point Start{};

SteadyClock::time_point at(int64_t realNs)
{
    // The cast is explicit because a clock with a coarser period than nanoseconds has no implicit
    // conversion; it cuts off what that period cannot hold.
    return Start + std::chrono::duration_cast<SteadyClock::duration>(nanoseconds(realNs));
}

constexpr int64_t TickNs = 10'000;
// Time stamps have 32 bits, so they start again at 0 after 2^32 ticks of 10 us, about 42,950 s.
// The constant has 64 bits so that its product with TickNs does not overflow.
constexpr int64_t WrapTicks = int64_t(1) << 32;

// A scale is the real time one simulated second takes, so 0.01 runs the clock a hundred times
// faster. Both instants are counted from Start, not from each other.
struct ScaleChange {
    const char *name;
    double before;
    int64_t changeNs;
    double after;
    int64_t laterNs;
    double expectedSeconds;
};

class DeviceClockScale : public ::testing::TestWithParam<ScaleChange> {};

TEST_P(DeviceClockScale, ContinuesFromItsReadingAtTheNewRate)
{
    const ScaleChange &c = GetParam();
    DeviceClock clock(Start);
    clock.setScale(c.before, Start);
    const double atChange = clock.secondsAt(at(c.changeNs));
    // The clock has to keep its reading here and apply the new scale only to what follows.
    // Dividing the whole 2.5 s of the case Faster by 0.01 would give 250 instead of 52.
    clock.setScale(c.after, at(c.changeNs));
    EXPECT_DOUBLE_EQ(clock.secondsAt(at(c.changeNs)), atChange);
    EXPECT_NEAR(clock.secondsAt(at(c.laterNs)), c.expectedSeconds, 1e-9);
    // The conversion back uses the scale now in force: 2 simulated seconds at 0.01 take 0.02 s of
    // real time.
    EXPECT_NEAR(std::chrono::duration<double>(clock.realDuration(2.0)).count(), 2.0 * c.after, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceClockScale,
    ::testing::Values(
        // 2 s at scale 1, then 0.5 s of real time at 0.01: 2 + 50.
        ScaleChange{"Faster", 1.0, 2'000'000'000, 0.01, 2'500'000'000, 52.0},
        // 1 s of real time at 0.01 reads 100, then 20 s at 10: 100 + 2.
        ScaleChange{"Slower", 0.01, 1'000'000'000, 10.0, 21'000'000'000, 102.0},
        ScaleChange{"Unchanged", 0.5, 3'000'000'000, 0.5, 4'000'000'000, 8.0}),
    [](const ::testing::TestParamInfo<ScaleChange> &c) { return std::string(c.param.name); });

struct StampCase {
    const char *name;
    double scale;
    int64_t realNs;
    uint32_t expected;
};

class DeviceClockStamp : public ::testing::TestWithParam<StampCase> {};

TEST_P(DeviceClockStamp, CountsTicksOfTenMicrosecondsAndWraps)
{
    const StampCase &c = GetParam();
    DeviceClock clock(Start);
    clock.setScale(c.scale, Start);
    EXPECT_EQ(clock.timeStampAt(at(c.realNs)), c.expected);
}

// Stamps are rounded to the nearest tick: 4 us is 0.4 ticks and gives 0, 6 us is 0.6 and gives 1.
// With a scale, the division comes first: 100 ns at 0.01 are 10 us, one tick.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceClockStamp,
    ::testing::Values(
        StampCase{"Load", 1.0, 0, 0},
        StampCase{"OneTick", 1.0, TickNs, 1},
        StampCase{"RoundsDown", 1.0, 4'000, 0},
        StampCase{"RoundsUp", 1.0, 6'000, 1},
        StampCase{"LastBeforeWrap", 1.0, (WrapTicks - 1) * TickNs, 0xFFFFFFFFu},
        StampCase{"Wraps", 1.0, WrapTicks * TickNs, 0},
        StampCase{"AfterWrap", 1.0, (WrapTicks + 7) * TickNs, 7},
        StampCase{"ScaledTick", 0.01, 100, 1},
        StampCase{"ScaledSecond", 0.01, 10'000'000, 100'000},
        StampCase{"ScaledWrap", 0.001, WrapTicks * TickNs / 1000, 0}),
    [](const ::testing::TestParamInfo<StampCase> &c) { return std::string(c.param.name); });

struct PulseCase {
    const char *name;
    int64_t scaleChangeNs;
    double scale;
    double hertz;
    int64_t fromNs;
    int64_t expectedNs;
};

class DeviceClockPulse : public ::testing::TestWithParam<PulseCase> {};

TEST_P(DeviceClockPulse, IsTheFirstPulseAtOrAfterTheInstant)
{
    const PulseCase &c = GetParam();
    DeviceClock clock(Start);
    clock.setScale(c.scale, at(c.scaleChangeNs));
    const auto pulse = clock.nextPulseAt(at(c.fromNs), c.hertz);
    // The result may be one period of the clock off, because pulse instants go through floating
    // point.
    EXPECT_LE(std::abs((pulse - at(c.expectedNs)).count()), 1) << (pulse - Start).count();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceClockPulse,
    ::testing::Values(
        PulseCase{"OnAPulse", 0, 1.0, 10.0, 0, 0},
        PulseCase{"BetweenPulses", 0, 1.0, 10.0, 30'000'000, 100'000'000},
        // At scale 0.5 a 10 Hz source pulses every 50 ms of real time.
        PulseCase{"Scaled", 0, 0.5, 10.0, 70'000'000, 100'000'000},
        PulseCase{"ScaledOnAPulse", 0, 0.5, 10.0, 100'000'000, 100'000'000},
        // The source is in phase with the change of scale at 30 ms.
        PulseCase{"PhaseFromScaleChange", 30'000'000, 0.5, 10.0, 40'000'000, 80'000'000}),
    [](const ::testing::TestParamInfo<PulseCase> &c) { return std::string(c.param.name); });

}  // namespace
