// The acquisition of one device: its own thread that times spectra against the monotonic clock,
// draws them from the prepared shape and reports each one to the measuring window.
//
// Everything the thread and the callers share sits behind m_mutex. The thread never takes any
// other lock of the library but the fault injector's (a leaf lock), so callers may stop and
// join it while they hold the board's lock. Once stop() or endWithDeviceGone() has returned,
// the thread has ended and posts nothing more.
#pragma once

#include "device_clock.h"
#include "fault_injector.h"
#include "mx7730.h"
#include "spectrum_model.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace mx7730sim {

struct RunPlan {
    std::shared_ptr<const SpectrumShape> shape;
    std::shared_ptr<const std::atomic<bool>> shutterClosed;   // null: no shutter
    MessageWindow *window = nullptr;
    int count = 1;                   // measurements; -1 until stopped
    uint16_t ramSpectra = 0;         // > 0: spectra stored per measurement, one message each
    double spectrumSeconds = 0.0;    // simulated time one spectrum takes
    bool hardwareTrigger = false;
    double triggerHz = 0.0;          // external source, pulses per simulated second; 0 = off
    double lagFraction = 0.0;
    double dropFraction = 0.0;       // share of spectra lost at random: their time passes, nothing arrives
    uint64_t noiseSeed = 0;
    // The board's clock as the run began: it sets the real length of a spectrum, the time
    // stamps and the phase of the trigger source.
    DeviceClock clock;
};

// Unread spectra kept for MXS_GetScopeData; older ones are dropped first.
constexpr std::size_t FifoCapacity = 64;

class Acquisition {
public:
    explicit Acquisition(FaultInjector &faults);
    ~Acquisition();
    Acquisition(const Acquisition &) = delete;
    Acquisition &operator=(const Acquisition &) = delete;

    // Starts a run; CodeMeasurementRunning while one is going. Unread spectra are dropped.
    int32_t start(const RunPlan &plan);
    bool running();
    // Ends the run without a message; returns at once even in the middle of a long integration.
    void stop();
    // Ends a running run with one failure message carrying CodeDeviceGone.
    void endWithDeviceGone();

    // The next spectrum in order (stored RAM spectra first); CodeNoData when there is none.
    // `counts` receives one value per pixel of the measured range.
    int32_t fetch(uint32_t &timeStamp, double *counts);
    // The saturation flags of the spectrum fetched last.
    int32_t saturation(uint8_t *flags);

    void addTriggerPulses(int count);

    // Spectra of the current or last run discarded unread: the oldest beyond FifoCapacity, and
    // stored RAM spectra still unfetched when the next measurement of the run began.
    uint64_t droppedSpectra();
    // Fetches that found no spectrum, over the device's life.
    uint64_t emptyFetches();

private:
    enum class Wake { Due, Stopped, Gone };

    void run(RunPlan plan);
    Wake sleepUntil(SteadyClock::time_point deadline);
    Wake waitForTrigger(const RunPlan &plan, SteadyClock::time_point &ready);
    // Posts unless the run was stopped; a device that went away gets its failure message
    // instead. False when the run must end. The last message of a counted run marks the run
    // finished before it is posted, so that its receiver may start the next run at once.
    bool deliver(const RunPlan &plan, intptr_t wParam, bool last);
    void finish();

    FaultInjector &m_faults;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopRequested = false;
    bool m_gone = false;
    bool m_finished = true;
    int m_pendingPulses = 0;
    std::deque<Spectrum> m_fifo;
    std::vector<Spectrum> m_ram;
    std::size_t m_ramNext = 0;
    Spectrum m_last;
    bool m_haveLast = false;
    uint64_t m_dropped = 0;
    uint64_t m_emptyFetches = 0;
    std::thread m_thread;   // started and joined by callers only, under the board's lock
};

}  // namespace mx7730sim
