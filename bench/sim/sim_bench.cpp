// The measurement rate the simulated library sustains at its shortest integration time on a
// 3648-pixel detector, with every spectrum fetched as the program fetches it, and the cost of
// drawing one spectrum from the prepared shape.
#include "mx7730.h"
#include "mx7730_sim.h"
#include "mx7730_sim_codes.h"
#include "spectrum_model.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Counts the measurement messages; the benchmark thread waits for each one.
class CountingWindow {
public:
    // The braces fill the bridge in member order: the static `post` goes into the message window's
    // first member, `this` into `owner`.
    CountingWindow() : m_bridge{{&CountingWindow::post}, this} {}
    MessageWindow *window() { return &m_bridge.base; }

    // Waits until `count` messages have arrived in total.
    void waitFor(long count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The test is on a running total, so a message that came before the wait began is not
        // lost: with 5 already counted, waiting for 3 returns at once.
        m_arrived.wait(lock, [&] { return m_count >= count; });
    }
    long count()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_count;
    }

private:
    // `base` has to stay the first member: `post` gets only a pointer to it and casts that back to
    // the whole bridge to find the owner.
    struct Bridge {
        MessageWindow base;
        CountingWindow *owner;
    };
    // Runs on a thread other than the benchmark's, which is blocked in `waitFor` meanwhile, hence
    // the mutex around the count. Other messages are dropped so that they don't pass for spectra.
    static void post(MessageWindow *window, uint32_t message, intptr_t, intptr_t)
    {
        CountingWindow *self = reinterpret_cast<Bridge *>(window)->owner;
        if (message != MeasurementReadyMessage)
            return;
        {
            std::lock_guard<std::mutex> lock(self->m_mutex);
            ++self->m_count;
        }
        // Notified after the lock is released, so the woken thread need not wait for it; one is
        // enough, as only the benchmark thread waits.
        self->m_arrived.notify_one();
    }

    Bridge m_bridge;
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    // Not reset between runs, so callers wait for totals over the window's whole life.
    long m_count = 0;
};

constexpr float ShortestTcd1304Ms = 0.01f;
// A 3648-pixel frame reads out in 3.7 ms; a thousand times faster, the library sets the pace.
constexpr double FasterThanAnyDevice = 0.001;

void BM_MeasurementRate(benchmark::State &state)
{
    const int spectraPerRun = static_cast<int>(state.range(0));
    mx7730sim::reset();
    mx7730sim::setTimeScale(FasterThanAnyDevice);
    if (MXS_Init(0) <= 0) {
        state.SkipWithError("MXS_Init failed");
        return;
    }
    DeviceIdentity identity{};
    // Nine characters without a terminator; the `{}` above has already zeroed the rest.
    std::memcpy(identity.SerialNumber, "2301001U1", 9);
    const int32_t handle = MXS_Activate(&identity);
    MeasurementSettings settings{};
    // The last pixel is inclusive and the start stays 0, which gives 3648 pixels, the size of the
    // `spectrum` buffer below.
    settings.StopPixel = 3647;
    settings.IntegrationTime = ShortestTcd1304Ms;
    settings.IntegrationDelay = 1;
    settings.NrOfAverages = 1;
    if (MXS_PrepareMeasure(handle, &settings) != 0) {
        state.SkipWithError("MXS_PrepareMeasure failed");
        return;
    }

    CountingWindow window;
    std::vector<double> spectrum(3648);
    long fetched = 0;
    long expected = 0;
    for (auto _ : state) {
        if (MXS_Measure(handle, window.window(), static_cast<int16_t>(spectraPerRun)) != 0) {
            state.SkipWithError("MXS_Measure failed");
            break;
        }
        // Fetch each spectrum once its message is in, as the program's handler does.
        for (int i = 0; i < spectraPerRun; ++i) {
            // `expected` carries on over iterations as the window's count does: with 1000 spectra
            // per run, the second run waits for 1001 to 2000.
            window.waitFor(++expected);
            uint32_t stamp = 0;
            // A failed fetch does not stop the run; it only lowers `fetched_share`.
            if (MXS_GetScopeData(handle, &stamp, spectrum.data()) == 0)
                ++fetched;
        }
    }
    // Called while `window` still exists, since the library was given a pointer to it.
    MXS_Done();
    state.SetItemsProcessed(state.iterations() * spectraPerRun);
    state.counters["spectra_per_s"] = benchmark::Counter(double(state.iterations()) * spectraPerRun,
                                                         benchmark::Counter::kIsRate);
    state.counters["fetched_share"] = expected > 0 ? double(fetched) / double(expected) : 0.0;
}
// Wall time, because this thread mostly sleeps in `waitFor`; its CPU time would make the rate look
// far too high. The argument must fit the `int16_t` cast.
BENCHMARK(BM_MeasurementRate)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SynthesizeSpectrum(benchmark::State &state)
{
    const mx7730sim::OpticalBench bench = mx7730sim::makeOpticalBench(5, 3648, "2301001U1");
    mx7730sim::ShapeSettings settings;
    settings.stopPixel = 3647;
    settings.integrationMs = ShortestTcd1304Ms;
    settings.smoothPixels = static_cast<uint16_t>(state.range(0));
    // Prepared once outside the loop, so only the drawing is timed.
    const mx7730sim::SpectrumShape shape = mx7730sim::prepareShape(bench, settings);
    mx7730sim::NoiseSource noise(1);
    mx7730sim::Spectrum spectrum;
    for (auto _ : state) {
        mx7730sim::synthesize(shape, 0.0, noise, spectrum);
        benchmark::DoNotOptimize(spectrum.counts.data());
    }
    state.SetItemsProcessed(state.iterations());
}
// The arguments are the smoothing widths, 0 and 5.
BENCHMARK(BM_SynthesizeSpectrum)->Arg(0)->Arg(5)->Unit(benchmark::kMicrosecond);

void BM_PrepareShape(benchmark::State &state)
{
    const mx7730sim::OpticalBench bench = mx7730sim::makeOpticalBench(5, 3648, "2301001U1");
    mx7730sim::ShapeSettings settings;
    settings.stopPixel = 3647;
    settings.integrationMs = 100.0;
    for (auto _ : state)
        benchmark::DoNotOptimize(mx7730sim::prepareShape(bench, settings));
}
BENCHMARK(BM_PrepareShape)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv)
{
    // Keep the benchmark's EEPROM images out of the user's state folder.
    std::string folder = (std::filesystem::temp_directory_path() / "mx7730-sim-bench-XXXXXX").string();
    // Replaces the X's in place, so `folder` then holds the real name.
    if (::mkdtemp(folder.data()) == nullptr)
        return 1;
    ::setenv("MX7730_SIM_STATE_DIR", folder.c_str(), 1);
    ::unsetenv("MX7730_SIM_DEVICES");
    ::unsetenv("MX7730_SIM_PORT");
    ::unsetenv("MX7730_SIM_FAULTS");

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    // The error code overload does not throw, so a failed clean-up leaves the exit status alone.
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
