// One spectrometer of the board, open for a Python script: its session lives on its own device
// thread, every library call is made there, and its settings are the main window's fields,
// converted and checked as the window converts them. Given to the device at once, so that the
// first spectrum after a change is taken with it.
#pragma once

#include "device_thread.h"
#include "spectrum_stream.h"
#include "session/device_session.h"
#include "parameters/measurement_settings.h"
#include "spectrum/stored_spectrum.h"

#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// Spectra measured one after the other, row by row over the pixel range.
struct SpectraBuffers {
    std::size_t rows = 0;
    std::size_t pixels = 0;
    // Zeroed when sized, before the run: their pages are touched then, not by the device thread
    // while it keeps pace with the device.
    std::vector<double> counts;           // rows x pixels
    std::vector<uint8_t> saturated;       // rows x pixels
    std::vector<uint32_t> timestamps;     // the device's, in 10 us units
    std::vector<uint32_t> sequence;       // the measurement's number within the run, from 1
};

enum class Trigger { Software, ExternalEdge, ExternalLevel, SynchronizedEdge, SynchronizedLevel };

struct ListedDevice {
    QString serialNumber;
    QString status;
};

class Spectrometer {
public:
    // Throws DeviceError, DeviceInUse (also for an unknown serial: see the message).
    explicit Spectrometer(const QString &serial);
    ~Spectrometer();
    Spectrometer(const Spectrometer &) = delete;
    Spectrometer &operator=(const Spectrometer &) = delete;

    static std::vector<ListedDevice> listDevices();
    // The serial number of the first device listed as available; throws DeviceError without one.
    static QString firstAvailable();

    // Stops, deactivates and releases; again and again without harm.
    void close();
    bool closed() const { return !m_session; }

    const QString &serialNumber() const { return m_serial; }
    uint8_t detectorCode() const { return m_information.sensorType; }
    uint16_t pixels() const { return m_pixels; }
    const DeviceInformation &information() const { return m_information; }
    // One per pixel of the device, as the library gave them at activation.
    const std::vector<double> &wavelengths() const { return m_wavelengths; }

    const MeasurementSettings &settings() const { return m_settings; }
    const MeasurementFields &fields() const { return m_fields; }
    // Each takes the field's text as the window would; throws SettingError with the window's
    // message, or the library's refusal of the settings; the settings stay as they were then.
    void setIntegrationTime(double ms);
    void setAverages(long long averages);
    void setPixelRange(long long start, long long stop);
    void setTrigger(Trigger trigger);
    void setDarkCorrection(std::optional<long long> percent);
    void setSmoothing(long long pixels);
    Trigger trigger() const;

    // `count` spectra over the pixel range. Throws DeviceError for a failed measurement,
    // NoSpectrum when one delivered no spectrum.
    std::unique_ptr<SpectraBuffers> measure(std::size_t count);

    // Spectra as they come, from a measurement that runs until stopStream(), close(), or a
    // measure of another kind. Each start ends the stream before it: its number says which one
    // a script iterates. A change of the settings restarts the measurement and forgets what the
    // old settings delivered.
    uint64_t startStream();
    void stopStream();
    // The next spectrum of stream `number`; none when that stream has ended. Waits with the
    // Python lock released; Ctrl+C raises KeyboardInterrupt.
    std::optional<StreamedSpectrum> nextStreamed(uint64_t number);
    bool streaming(uint64_t number) const { return m_streaming && number == m_streamNumber; }

    // The mean of `count` spectra with the shutter on `shutterOutput` closed (none: the entrance
    // covered by hand), kept as the dark; and of `count` spectra kept as the reference.
    const StoredSpectrum &takeDark(int count, std::optional<int> shutterOutput);
    const StoredSpectrum &takeReference(int count);

    // Records `count` spectra into the file `path` (an existing one only with `overwrite`), and
    // returns the summary the command line's `record --json` prints. Throws FileError when the
    // file cannot be made or stops taking spectra, DeviceError for a failed measurement.
    QJsonObject record(const QString &path, std::size_t count, bool overwrite);

    // Fits the wavelength polynomial of `order` to the known lines in one spectrum taken with the
    // settings; with `write`, stores an accepted fit in the record through the guarded write and
    // reads the axis afresh. The fit as `calibrate --json` gives it ("error" when refused).
    QJsonObject calibrate(int order, bool write);

    // The board's inputs and outputs; throw DeviceError with the library's code.
    void setDigitalOutput(int port, int level);
    void setPwm(int port, long long frequency, int duty);
    void setAnalogOutput(int port, double volts);
    int digitalInput(int port);
    double analogInput(int port);

    DeviceThread &thread() { return m_thread; }
    DeviceSession &session() { return *m_session; }
    void requireOpen() const;

private:
    void applyFields(const MeasurementFields &fields);
    StoredSpectrum averageOf(int count);

    DeviceThread m_thread;
    DeviceSession *m_session = nullptr;   // lives on m_thread
    QString m_serial;
    DeviceInformation m_information;
    uint16_t m_pixels = 0;
    std::vector<double> m_wavelengths;
    MeasurementFields m_fields;
    MeasurementSettings m_settings{};
    StoredSpectrum m_dark, m_reference;
    SpectrumStream m_stream;       // started and stopped on m_thread
    uint64_t m_streamNumber = 0;   // of the stream running, or the last one
    bool m_streaming = false;      // stream m_streamNumber has not been ended
};
