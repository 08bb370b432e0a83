// The newest spectrum of a device whose session runs on a thread of its own, handed to the window
// thread. The device's thread copies each spectrum into one slot; the window is told only when it
// has taken the spectrum before, so a fast device costs the window one wake-up per spectrum it
// shows, never one per spectrum measured.
#pragma once

#include "session/spectrum_listener.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

struct LiveSpectrum {
    std::vector<double> values;      // element j for pixel firstPixel + j
    std::vector<uint8_t> saturated;  // the library's flags for the same pixels
    std::size_t firstPixel = 0;
    uint32_t sequence = 0;           // the measurement's number within its run
    int64_t hostTime = 0;            // ns since 1970 UTC
    std::size_t saturatedPixels = 0;
};

class LatestSpectrum : public SpectrumListener {
public:
    // `waiting` is called on the device's thread when a spectrum waits and the window has taken
    // the one before it (or none was taken yet); it must only post, never block.
    explicit LatestSpectrum(std::function<void()> waiting);

    // The device's thread: the spectrum replaces one not taken yet.
    void spectrumFetched(const FetchedSpectrum &spectrum) override;

    // The window thread: the newest spectrum into `into` (its buffers are reused for the next
    // one); false, and `into` untouched, when none came since the last take.
    bool take(LiveSpectrum &into);

    // Forgets a spectrum not taken yet, for a new run.
    void clear();

private:
    std::function<void()> m_waiting;
    std::mutex m_mutex;
    LiveSpectrum m_slot;
    bool m_fresh = false;   // m_slot holds a spectrum not taken yet
    bool m_told = false;    // the window was told of it and has not taken it yet
};
