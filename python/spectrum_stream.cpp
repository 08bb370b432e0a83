/*
 * Runs one open-ended measurement on the device thread and hands its spectra to a reader on
 * another thread. start() clears what an earlier run left, spectrumFetched() copies a spectrum
 * into a bounded queue and wakes next(), which takes the oldest or gives up after its timeout. The
 * queue, the drop count and the failure are shared under m_mutex; the run and the session pointer
 * belong to the device thread.
 */
#include "spectrum_stream.h"

#include "device_errors.h"
#include "run_waiting.h"

#include <algorithm>
#include <chrono>

void SpectrumStream::start(DeviceSession &session)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_waiting.clear();
        m_failure.reset();
    }
    m_session = &session;
    m_run = std::make_unique<MeasurementRun>(session);
    QObject::connect(m_run.get(), &MeasurementRun::ended, m_run.get(), [this](const MeasurementRun::Outcome &outcome) {
        // An end by stop or interruption is not kept as a failure, so next() then returns nothing
        // instead of throwing.
        if (outcome.end == MeasurementRun::End::Stopped || outcome.end == MeasurementRun::End::Interrupted)
            return;
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_failure = outcome;
        m_arrived.notify_all();
    });
    m_registration = m_run->listen(*this);
    if (const int32_t code = m_run->start(-1); code != 0) {
        stop();
        throw DeviceError("MXS_Measure", code, QString());
    }
}

void SpectrumStream::stop()
{
    if (!m_run)
        return;
    m_registration.reset();
    m_run.reset();   // stops the measurement
    // Needs the session, so m_session is cleared after it.
    workOffQueue(*m_session);
    m_session = nullptr;
}

void SpectrumStream::spectrumFetched(const FetchedSpectrum &spectrum)
{
    // Copied before the lock is taken, so that the reader is not held up meanwhile.
    StreamedSpectrum copy;
    copy.counts.assign(spectrum.values, spectrum.values + spectrum.count);
    copy.saturated.resize(spectrum.count);
    std::transform(spectrum.saturated, spectrum.saturated + spectrum.count, copy.saturated.begin(),
                   [](uint8_t flag) { return uint8_t(flag != 0); });
    copy.timeStamp = spectrum.timeStamp;
    copy.sequence = spectrum.sequence;
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_waiting.size() >= MostWaiting) {
        m_waiting.pop_front();
        ++m_dropped;
    }
    m_waiting.push_back(std::move(copy));
    m_arrived.notify_one();
}

std::optional<StreamedSpectrum> SpectrumStream::next(int milliseconds)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_arrived.wait_for(lock, std::chrono::milliseconds(milliseconds),
                       [this] { return !m_waiting.empty() || m_failure; });
    // Queued spectra go out before a failure is reported: with three waiting when the run fails,
    // three calls return them and the fourth reports it.
    if (!m_waiting.empty()) {
        StreamedSpectrum spectrum = std::move(m_waiting.front());
        m_waiting.pop_front();
        return spectrum;
    }
    if (m_failure)
        checkOutcome(*m_failure);
    return std::nullopt;
}

uint64_t SpectrumStream::dropped() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_dropped;
}
