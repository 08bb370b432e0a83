// A spectrum as the session fetched it, handed to whoever keeps spectra beyond the chart (the run
// recorder, a dark or reference being averaged, a calibration). The view points into the
// session's fetch buffers and is valid only during the call: a listener copies what it keeps and
// returns at once, on the window thread.
#pragma once

#include "mx7730.h"

#include <QPointer>

#include <cstddef>
#include <cstdint>

struct FetchedSpectrum {
    const double *values = nullptr;      // `count` values, element j for pixel firstPixel + j
    const uint8_t *saturated = nullptr;  // the library's flag bytes for the same pixels
    std::size_t count = 0;
    std::size_t firstPixel = 0;
    uint32_t timeStamp = 0;              // the device's, in 10 us units
    int64_t hostTime = 0;                // the computer's clock at the fetch: ns since 1970 UTC,
                                         // to align the spectra of several devices
    uint32_t sequence = 0;               // the measurement's number within the run, from 1
    // What the device measured with: what MXS_PrepareMeasure last accepted before the run
    // started; nullptr when nothing was accepted on this device.
    const MeasurementSettings *settings = nullptr;
};

class SpectrumListener {
public:
    virtual ~SpectrumListener() = default;
    virtual void spectrumFetched(const FetchedSpectrum &spectrum) = 0;
};

class DeviceSession;

// A listener's registration with the session: it is handed every spectrum fetched while this
// object lives. Moving it moves the registration; destroying or resetting it ends it, also
// while a spectrum is being handed out.
class SpectrumRegistration {
public:
    SpectrumRegistration() = default;
    SpectrumRegistration(SpectrumRegistration &&other) noexcept;
    SpectrumRegistration &operator=(SpectrumRegistration &&other) noexcept;
    SpectrumRegistration(const SpectrumRegistration &) = delete;
    SpectrumRegistration &operator=(const SpectrumRegistration &) = delete;
    ~SpectrumRegistration() { reset(); }

    bool active() const { return m_session && m_listener; }
    void reset();

private:
    friend class DeviceSession;
    SpectrumRegistration(DeviceSession *session, SpectrumListener *listener);

    QPointer<QObject> m_session;   // the DeviceSession; one gone first has nobody left to remove
    SpectrumListener *m_listener = nullptr;
};
