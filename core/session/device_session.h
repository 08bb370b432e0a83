// The program's side of the device library, shared by every window: the device list as the
// library last reported it, the active device with its pixel count, wavelengths and plotted
// range, the counters of the measurement run, the spectrum buffers, and the messages the library
// posts, turned into typed signals. The windows show this state and forward the operator's
// actions; every MXS_ call of the program goes through here (the parameter record's through
// device/parameter_record.h, with the session's active handle). No widgets: the command line
// runs the same session.
#pragma once

#include "mx7730.h"
#include "parameters/parameter_backup.h"
#include "parameter_record.h"
#include "session/run_statistics.h"
#include "spectrum/series_view.h"
#include "session/spectrum_listener.h"
#include "spectrum/spectrum_plot.h"

#include <QObject>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class QtMessageWindow;

// The device the program works on. Every library call that takes a handle reads ActiveHandle at
// the moment of the call.
struct ActiveDeviceState {
    DeviceHandle ActiveHandle = InvalidDeviceHandle;
    uint16_t PixelCount = 0;
    bool PixelCountConfirmed = false;  // the library reported PixelCount for the active device
    std::vector<double> Wavelengths;   // one per pixel; filled at activation
    uint16_t CurrentStartPixel = 0;    // the plotted pixel range
    uint16_t CurrentStopPixel = 0;
};

// Counters of the measurement run in progress.
struct MeasurementRunState {
    uint32_t StartTick = 0;       // tick count (ms) when the run was started
    uint32_t ScanCount = 0;       // successful measurements in this run
    uint32_t FailureCount = 0;    // failed measurements in this run
    uint32_t LastTimeStamp = 0;   // device time stamp (10 us units) of the last spectrum
    int64_t LastHostTime = 0;     // the computer's clock when it was fetched: ns since 1970 UTC
    bool GraphDisabled = false;   // "Disable Graphical Output"
    // What MXS_PrepareMeasure last accepted before the run started: what the device measures
    // with. None when no preparation was accepted on this device.
    std::optional<MeasurementSettings> Settings;
};

// What opening communication found.
enum class CommunicationPort { Usb, Serial, None };

// What ConnectGui shows of a newly activated device.
struct DeviceInformation {
    bool versionsRead = false;
    QString fpgaVersion, firmwareVersion, libraryVersion;
    bool pixelCountRead = false;
    bool parametersRead = false;
    uint8_t sensorType = 0;
    std::vector<uint8_t> parameterRecord;   // the whole record as read, when it was
};

// One spectrum of a measurement message, or its absence.
struct ScanReport {
    bool fetched = false;      // false: the library had no spectrum ("no data avail.")
    uint32_t interval = 0;     // time stamp difference to the spectrum before (10 us units)
    uint32_t elapsedMs = 0;    // since the run's start
    uint32_t scanNumber = 0;   // a counted run's ScanCount, or the index of a spectrum read from RAM
    bool ramMeanShown = false; // RAM: the mean interval exists from the second spectrum on
    QString ramMeanText;
};

class DeviceSession : public QObject {
    Q_OBJECT

public:
    explicit DeviceSession(QObject *parent = nullptr);
    ~DeviceSession() override;

    ActiveDeviceState &device() { return m_device; }
    const ActiveDeviceState &device() const { return m_device; }
    MeasurementRunState &run() { return m_run; }
    const MeasurementRunState &run() const { return m_run; }
    DeviceHandle activeHandle() const { return m_device.ActiveHandle; }
    // The serial number the active device was activated with; empty without one.
    const QString &activeSerialNumber() const { return m_activeSerial; }

    // What the library is given for posted messages (MXS_Register, MXS_Measure), and the queue
    // they wait in.
    MessageWindow *messageWindow();
    const QtMessageWindow &messageQueue() const { return *m_messages; }

    // Communication: MXS_Init(0) and MXS_Register, then MXS_Done and MXS_Init(-1) when USB did
    // not answer; a failed second attempt releases the library again.
    CommunicationPort openCommunication();
    // Closing: stops and deactivates the active device (a failed stop is reported through
    // stopFailed), and releases the library.
    void close();
    // Closing while other sessions of the process still use the library: the active device is
    // stopped and deactivated as by close(), and the library stays open for them.
    void releaseDevice();
    // MXS_Register with this session's queue: device changes are posted here from now on (the
    // library posts them to one window, the last registered).
    void registerMessages();

    // The device list: MXS_GetNrOfDevices and MXS_GetList. Emits listChanged.
    void updateList();
    const std::vector<DeviceIdentity> &devices() const { return m_devices; }
    // The device list updated (updateList), and whether the active device is still on it: the
    // library reports a removal to one session of the process, not which device went.
    bool activeDeviceListed();
    // The row the device list gives `serial` (its first), -1 when it is not listed.
    int rowOf(const QString &serial) const;
    // The listed entry of `row`, nullptr beyond the list.
    const DeviceIdentity *entry(int row) const;

    // Activates the device of list row `row` (its serial number, byte for byte). On success the
    // device active until then is deactivated, and the new handle becomes the active one.
    // Returns the record given to MXS_Activate and whether the library opened the device.
    bool activate(int row, DeviceIdentity &identity);
    // MXS_Deactivate of the active device, the list update, and no active device after it.
    void deactivate();

    // ConnectGui's library part: version texts, pixel count, and the parameter record's
    // detector and stand-alone pixel range (which becomes the plotted range).
    DeviceInformation readDeviceInformation();
    // Reads one wavelength per pixel; true when the bottom axis can take the plotted range,
    // which `minimum` and `maximum` then hold.
    bool readWavelengths(double &minimum, double &maximum);
    // Reads one wavelength per pixel into device().Wavelengths; true when the library gave them
    // for a pixel count it reported.
    bool readWavelengths();
    void forgetWavelengths();

    int32_t setPrescanMode(bool on);
    // The prescan mode the active device last accepted; none before it accepted one.
    std::optional<bool> prescanMode() const { return m_prescanMode; }

    // The parameter record of the active device, read afresh.
    ParameterRecord::ReadResult readParameters(ParameterRecord &record);
    // Every write of the record: read, patch, keep the record as it was in a backup (no backup,
    // no write), write, read back and compare byte for byte.
    ParameterUpdateResult updateParameters(const std::function<void(DeviceParameters &)> &patch);
    // The whole record replaced by `bytes` (a record saved earlier), through the same guard; only
    // bytes as long as the device's record are written.
    ParameterUpdateResult replaceParameters(const std::vector<uint8_t> &bytes);
    const ParameterBackups &parameterBackups() const { return m_backups; }
    void setParameterBackups(const ParameterBackups &backups);

    // The board's inputs and outputs on the active device; each returns the library's code.
    int32_t setDigitalOutput(uint8_t port, uint8_t level);
    int32_t setPwmOutput(uint8_t port, uint32_t frequency, uint8_t duty);
    int32_t readDigitalInput(uint8_t port, uint8_t &level);
    int32_t setAnalogOutput(uint8_t port, float value);
    int32_t readAnalogInput(uint8_t port, float &value);
    // The level or voltage the active device last accepted for an output; none before that, and
    // none for a digital output driven by PWM since.
    std::optional<uint8_t> digitalOutputLevel(uint8_t port) const;
    std::optional<float> analogOutputValue(uint8_t port) const;

    // Measurement: prepares the device (a refused record leaves the plotted range as the device
    // was last given it), starts a run (counters reset, the tick taken now), stops it.
    int32_t prepareMeasurement(const MeasurementSettings &settings);
    int32_t startMeasurement(int16_t count);
    int32_t stopMeasurement();
    void setGraphDisabled(bool disabled);

    // What a recording describes the run with, as the session last learned it; no library call.
    // The information ConnectGui read at activation, and the settings the device last accepted.
    const DeviceInformation &deviceInformation() const { return m_information; }
    const MeasurementSettings *acceptedSettings() const { return m_acceptedSettings ? &*m_acceptedSettings : nullptr; }

    // Every spectrum fetched while the registration lives is handed to `listener`, after the
    // listeners registered before it.
    [[nodiscard]] SpectrumRegistration listen(SpectrumListener &listener);
    // The listeners registered now.
    std::size_t listenerCount() const
    {
        return std::size_t(std::count_if(m_listeners.begin(), m_listeners.end(), [](const SpectrumListener *l) { return l != nullptr; }));
    }

    // Whether a spectrum fetched with drawing on waits to be shown. The newest one fetched is
    // the one that waits; how often it is shown is the window's business.
    bool spectrumWaiting() const { return m_spectrumFetched; }
    // Hands the waiting spectrum over to be shown, over the plotted range: the buffers are
    // swapped, not copied, and the view stays valid until the next hand-over.
    SeriesView showFetchedSpectrum();
    // The settings of the run the spectrum shown last came from (MeasurementRunState::Settings).
    const std::optional<MeasurementSettings> &shownSpectrumSettings() const { return m_shownSettings; }
    // The spectrum shown last, put on the wavelengths read last (after a new calibration).
    SeriesView relabelShownSpectrum() { return m_shownSpectrum.relabel(m_device.Wavelengths); }

    // The handler of each MeasurementReadyMessage (WParam: 0 success, < 0 failure, > 0 spectra
    // stored in the board's RAM); posted messages reach it through the queue, in order. The
    // spectra stored in RAM are read in the queue's batches, one step each, before the messages
    // behind them (QtMessageWindow::continueWith).
    void OnMeasurementReady(intptr_t wParam);

signals:
    void listChanged();
    void deviceArrived();
    void deviceRemoved();
    void stopFailed(int32_t code);
    // One measurement message: a success, a failure, or spectra read back from the board's RAM.
    void scanFinished(const ScanReport &report);
    void scanFailed(int32_t code);
    void ramReadingStarted();
    void ramSpectrumRead(const ScanReport &report, bool last);
    void ramReadingFinished();
    // A posted message's handler stopped on an exception; `message` is what to tell the operator.
    void handlerFailed(const QString &message);

private:
    void dispatch(uint32_t message, intptr_t wParam, intptr_t lParam);
    // Keeps `before` in a backup, writes `record`, reads it back and compares.
    ParameterUpdateResult writeGuarded(const ParameterRecord &record, const std::vector<uint8_t> &before);
    void handleDeviceChange(intptr_t wParam, intptr_t lParam);
    void forgetOutputs();
    void sizeSpectrumBuffers();
    // Fetches the next spectrum and its flags; the time stamp difference when there was one.
    bool fetchSpectrum(uint32_t &interval);
    // Reads the next spectrum of the RAM read-back; true when none is left to read.
    bool readStoredSpectrum();
    void handToListeners(uint32_t timeStamp);
    friend class SpectrumRegistration;
    void unlisten(SpectrumListener *listener);

    ActiveDeviceState m_device;
    MeasurementRunState m_run;
    std::vector<DeviceIdentity> m_devices;
    QString m_activeSerial;
    ParameterBackups m_backups;
    QtMessageWindow *m_messages = nullptr;
    bool m_closed = false;

    // The RAM read-back in progress: spectra stored, the next one's index (1-based), the mean.
    struct RamReading {
        uint32_t stored = 0;
        uint32_t next = 1;
        RamIntervalMean mean;
    };
    std::optional<RamReading> m_ramReading;

    // The spectrum last fetched, element j for pixel CurrentStartPixel + j, and its saturation
    // flags; zero-filled, sized once per device.
    std::vector<double> m_spectrum;
    std::vector<uint8_t> m_saturated;
    bool m_spectrumFetched = false;    // the buffers hold a spectrum the chart has not taken yet
    ShownSpectrum m_shownSpectrum;     // what the chart views
    std::optional<MeasurementSettings> m_acceptedSettings;   // by the last MXS_PrepareMeasure
    std::optional<MeasurementSettings> m_shownSettings;

    DeviceInformation m_information;
    // What the active device was last given: the tools that borrow it set it back from these.
    std::optional<bool> m_prescanMode;
    std::map<uint8_t, uint8_t> m_digitalOutputs;
    std::map<uint8_t, float> m_analogOutputs;
    // Registered listeners in registration order; one that leaves while spectra are handed out
    // leaves a gap, closed after.
    std::vector<SpectrumListener *> m_listeners;
    bool m_handingOut = false;
    SpectrumPlotRange m_runRange{};    // the pixels handed to listeners, taken at the run's start
    uint32_t m_spectrumSequence = 0;   // measurements of this run that delivered or owed a spectrum
};
