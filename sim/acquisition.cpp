/*
 * Plays the measuring device: a worker thread waits out each integration, draws its spectrum,
 * stores it and posts a message to the plan's window, after which the caller collects it with
 * fetch(). Single spectra pass through a FIFO, RAM measurements through a batch announced as a
 * whole. m_mutex guards what the two sides share, and m_wake cuts the worker's waits short for a
 * stop, a lost device or a trigger pulse. saturation() answers for the spectrum fetched last, so
 * it comes after fetch().
 */
#include "acquisition.h"

#include "mx7730_sim_codes.h"

#include <algorithm>
#include <cstring>
#include <sys/prctl.h>

namespace mx7730sim {

namespace {

constexpr const char *MeasurementFault = "Measurement";
// How far drawing spectra may fall behind the device's clock before the clock waits for it.
constexpr std::chrono::milliseconds MostBacklog{10000};

// An end 3 s ago is kept, so the worker catches up without sleeping; one 12 s ago is replaced by
// the present.
SteadyClock::time_point nextReady(SteadyClock::time_point end)
{
    const auto now = SteadyClock::now();
    return now - end > MostBacklog ? now : end;
}

}  // namespace

Acquisition::Acquisition(FaultInjector &faults) : m_faults(faults) {}

Acquisition::~Acquisition()
{
    stop();
}

int32_t Acquisition::start(const RunPlan &plan)
{
    if (running())
        return CodeMeasurementRunning;
    // A run that ended by itself leaves its thread joinable, and assigning over a joinable
    // std::thread terminates the program.
    if (m_thread.joinable())
        m_thread.join();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopRequested = false;
        m_gone = false;
        // Cleared before the thread exists, so running() is already true when start() returns.
        m_finished = false;
        m_pendingPulses = 0;
        m_fifo.clear();
        m_ram.clear();
        m_ramNext = 0;
        m_haveLast = false;
        m_dropped = 0;
    }
    m_thread = std::thread(&Acquisition::run, this, plan);
    return CodeSuccess;
}

bool Acquisition::running()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_finished;
}

// Ends the run without a message. Spectra already stored can still be fetched until the next
// start().
void Acquisition::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopRequested = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

// Like stop(), but a worker still running posts CodeDeviceGone before it ends.
void Acquisition::endWithDeviceGone()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_gone = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

// Hands out the oldest spectrum, the RAM batch before the FIFO. `counts` must have room for all of
// the spectrum's values; with nothing stored, both outputs and the last spectrum stay as they
// were.
int32_t Acquisition::fetch(uint32_t &timeStamp, double *counts)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_ramNext < m_ram.size()) {
        m_last = std::move(m_ram[m_ramNext++]);
    } else if (!m_fifo.empty()) {
        m_last = std::move(m_fifo.front());
        m_fifo.pop_front();
    } else {
        ++m_emptyFetches;
        return CodeNoData;
    }
    m_haveLast = true;
    timeStamp = m_last.timeStamp;
    std::copy(m_last.counts.begin(), m_last.counts.end(), counts);
    return CodeSuccess;
}

int32_t Acquisition::saturation(uint8_t *flags)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_haveLast)
        return CodeNoData;
    std::copy(m_last.saturated.begin(), m_last.saturated.end(), flags);
    return CodeSuccess;
}

// Counts spectra overwritten before they were fetched, since the last start(). Those lost through
// dropFraction are not included.
uint64_t Acquisition::droppedSpectra()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dropped;
}

uint64_t Acquisition::emptyFetches()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_emptyFetches;
}

// Each pulse starts one integration of a hardware-triggered run; unused ones wait until the next
// start() clears them.
void Acquisition::addTriggerPulses(int count)
{
    if (count <= 0)
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pendingPulses += count;
    }
    m_wake.notify_all();
}

Acquisition::Wake Acquisition::sleepUntil(SteadyClock::time_point deadline)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate sends the thread back to sleep when only a trigger pulse, or nothing at all,
    // woke it.
    m_wake.wait_until(lock, deadline, [this] { return m_stopRequested || m_gone; });
    return m_gone ? Wake::Gone : m_stopRequested ? Wake::Stopped : Wake::Due;
}

// On Due, `ready` has moved to the moment the integration starts. Added pulses go before the
// periodic train.
Acquisition::Wake Acquisition::waitForTrigger(const RunPlan &plan, SteadyClock::time_point &ready)
{
    const bool external = plan.triggerHz > 0.0;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (m_gone)
            return Wake::Gone;
        if (m_stopRequested)
            return Wake::Stopped;
        const auto now = SteadyClock::now();
        if (m_pendingPulses > 0) {
            --m_pendingPulses;
            ready = std::max(ready, now);
            return Wake::Due;
        }
        if (!external) {
            // Without a pulse train, only a notification can end the wait.
            m_wake.wait(lock);
            continue;
        }
        // The first pulse at or after `ready` counts; earlier ones fell into the previous
        // integration.
        const auto pulse = plan.clock.nextPulseAt(ready, plan.triggerHz);
        if (now >= pulse) {
            // The pulse's own time, not the later wake-up, so delays do not add up.
            ready = pulse;
            return Wake::Due;
        }
        m_wake.wait_until(lock, pulse);
    }
}

// False tells the worker to end: the run was stopped, with nothing posted, or the device is gone,
// whose code replaces `wParam`.
bool Acquisition::deliver(const RunPlan &plan, intptr_t wParam, bool last)
{
    bool gone = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        gone = m_gone;
        if (gone)
            wParam = CodeDeviceGone;
        else if (m_stopRequested)
            return false;
        // Set before the post, so whoever receives the last message can already start the next
        // run.
        if (last || gone)
            m_finished = true;
    }
    // Posted with the mutex released, so the receiver can call fetch() without waiting for this
    // thread.
    plan.window->post(plan.window, MeasurementReadyMessage, wParam, 0);
    return !gone;
}

void Acquisition::finish()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_finished = true;
}

void Acquisition::run(RunPlan plan)
{
    // Short integrations need wake-ups to the microsecond, not the default 50 us slack.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);

    NoiseSource noise(plan.noiseSeed);
    const auto spectrumTime = plan.clock.realDuration(plan.spectrumSeconds);
    const int perMessage = plan.ramSpectra > 0 ? plan.ramSpectra : 1;
    auto ready = SteadyClock::now();
    bool previousLit = false;   // the exposure before had light on it: the lag carries that
    // A fraction of 0.25 gives a threshold of 2^62, a quarter of the 64-bit range. The limit of
    // 0.99 keeps the product within uint64_t and lets some spectra through.
    const uint64_t dropBelow = static_cast<uint64_t>(std::clamp(plan.dropFraction, 0.0, 0.99) * 18446744073709551615.0);
    Spectrum spectrum;

    // A negative count runs until stopped or the device goes.
    for (int measurement = 0; plan.count < 0 || measurement < plan.count; ++measurement) {
        const bool lastMeasurement = plan.count > 0 && measurement == plan.count - 1;
        // An injected failure of a spectrum; 0 = none. In a RAM measurement it fails the whole batch.
        int32_t failure = 0;
        if (plan.ramSpectra > 0) {
            std::lock_guard<std::mutex> lock(m_mutex);
            // With 10 spectra held and 7 fetched, 3 count as dropped.
            m_dropped += m_ram.size() - m_ramNext;
            m_ram.clear();
            m_ramNext = 0;
        }
        for (int k = 0; k < perMessage; ++k) {
            Wake wake = Wake::Due;
            if (plan.hardwareTrigger)
                wake = waitForTrigger(plan, ready);
            // Counted from `ready`, not from the present, so late wake-ups do not stretch the run.
            const auto end = ready + spectrumTime;
            if (wake == Wake::Due)
                wake = sleepUntil(end);
            if (wake == Wake::Stopped) {
                finish();
                return;
            }
            if (wake == Wake::Gone) {
                deliver(plan, CodeDeviceGone, true);
                finish();
                return;
            }

            // Read once the integration is over; this state then holds for the whole exposure.
            // Without a flag the shutter counts as open.
            const bool shutterClosed = plan.shutterClosed && plan.shutterClosed->load();
            // A lost spectrum: its time passes and the next one takes its place.
            if (dropBelow > 0 && noise.next() < dropBelow) {
                previousLit = !shutterClosed;
                ready = nextReady(end);
                // Repeats this place, so a RAM batch still reaches its full size.
                --k;
                continue;
            }
            // After a failure the rest of a RAM batch takes no further fault and draws nothing,
            // though its time still passes.
            if (failure == 0)
                failure = m_faults.take(MeasurementFault).value_or(0);
            if (failure == 0) {
                // Drawn without the mutex, so fetch() is not held up meanwhile.
                synthesize(*plan.shape, previousLit ? plan.lagFraction : 0.0, noise, spectrum, shutterClosed);
                spectrum.timeStamp = plan.clock.timeStampAt(end);
                std::lock_guard<std::mutex> lock(m_mutex);
                if (plan.ramSpectra > 0) {
                    m_ram.push_back(std::move(spectrum));
                } else {
                    // A full FIFO gives up its oldest spectrum for the new one.
                    if (m_fifo.size() >= FifoCapacity) {
                        m_fifo.pop_front();
                        ++m_dropped;
                    }
                    m_fifo.push_back(std::move(spectrum));
                }
                // The old object was moved from; the next drawing starts with a fresh one.
                spectrum = Spectrum();
            }
            previousLit = !shutterClosed;
            // The next integration starts when this one ends: the device's own clock keeps its
            // pace while drawing spectra falls a little behind (a short time scale), so the time
            // stamps stay even. Far behind, it starts now.
            ready = nextReady(end);
            if (plan.ramSpectra == 0) {
                if (!deliver(plan, failure, lastMeasurement)) {
                    finish();
                    return;
                }
                failure = 0;
            }
        }
        // One message for the batch, carrying its failure code or else its number of spectra.
        if (plan.ramSpectra > 0 &&
            !deliver(plan, failure != 0 ? failure : static_cast<intptr_t>(plan.ramSpectra), lastMeasurement)) {
            finish();
            return;
        }
    }
    // With a count of 0 no message is posted, and only this marks the run as finished.
    finish();
}

}  // namespace mx7730sim
