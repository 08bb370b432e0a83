/*
 * Passes spectra between two threads through one slot under a mutex, where a newer spectrum
 * overwrites one not taken. m_fresh tells whether the slot holds something to take, m_told whether
 * a wake-up is still unanswered; they are separate because clear() empties the slot without
 * recalling a wake-up.
 */
#include "devices/latest_spectrum.h"

#include <algorithm>
#include <utility>

LatestSpectrum::LatestSpectrum(std::function<void()> waiting) : m_waiting(std::move(waiting)) {}

void LatestSpectrum::spectrumFetched(const FetchedSpectrum &spectrum)
{
    bool tell = false;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const std::size_t count = spectrum.values ? spectrum.count : 0;
        m_slot.values.assign(spectrum.values, spectrum.values + count);
        if (spectrum.saturated)
            m_slot.saturated.assign(spectrum.saturated, spectrum.saturated + count);
        else
            m_slot.saturated.assign(count, 0);
        m_slot.firstPixel = spectrum.firstPixel;
        m_slot.sequence = spectrum.sequence;
        m_slot.hostTime = spectrum.hostTime;
        m_slot.saturatedPixels = std::size_t(
            std::count_if(m_slot.saturated.begin(), m_slot.saturated.end(), [](uint8_t flag) { return flag != 0; }));
        m_fresh = true;
        tell = !m_told;
        m_told = true;
    }
    // Called after the lock is released, so the callback never runs while the slot is held.
    if (tell && m_waiting)
        m_waiting();
}

bool LatestSpectrum::take(LiveSpectrum &into)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Reset even when nothing is fresh: after a clear() the window may answer an old wake-up in
    // vain, and the next spectrum must be able to wake it again.
    m_told = false;
    if (!m_fresh)
        return false;
    // Swapping keeps the time under the lock short and leaves the caller's old buffers in the slot
    // for the next spectrum.
    std::swap(into, m_slot);
    m_fresh = false;
    return true;
}

void LatestSpectrum::clear()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_fresh = false;
}
