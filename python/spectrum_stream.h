// Spectra as they come: one measurement until stopped, each fetched spectrum copied into a
// queue on the device thread and taken from it by the Python thread that iterates. A queue that
// the script does not empty fast enough drops its oldest spectra and counts them.
#pragma once

#include "session/measurement_run.h"
#include "session/spectrum_listener.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct StreamedSpectrum {
    std::vector<double> counts;
    std::vector<uint8_t> saturated;
    uint32_t timeStamp = 0;
    uint32_t sequence = 0;
};

class SpectrumStream : public SpectrumListener {
public:
    static constexpr std::size_t MostWaiting = 1024;

    // Device thread: starts the measurement; throws DeviceError when it is refused.
    void start(DeviceSession &session);
    // Device thread: stops it and works off what was posted before the stop.
    void stop();
    bool running() const { return m_run != nullptr; }

    // Any thread: the next spectrum, none when nothing came within `milliseconds`. Throws
    // DeviceError once a measurement failed.
    std::optional<StreamedSpectrum> next(int milliseconds);
    uint64_t dropped() const;

    void spectrumFetched(const FetchedSpectrum &spectrum) override;

private:
    DeviceSession *m_session = nullptr;
    std::unique_ptr<MeasurementRun> m_run;   // device thread only, like the two above
    SpectrumRegistration m_registration;
    mutable std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<StreamedSpectrum> m_waiting;
    uint64_t m_dropped = 0;
    std::optional<MeasurementRun::Outcome> m_failure;   // how the run ended, when it failed
};
