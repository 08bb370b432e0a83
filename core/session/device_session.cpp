#include "session/device_session.h"

#include "U_Usb.h"
#include "session/handler_failure.h"
#include "session/message_window.h"
#include "text/number_format.h"
#include "parameter_record.h"
#include "parameters/record_difference.h"
#include "session/system_clock.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

namespace {

// More devices than any board's hubs can carry; a larger count from the library is not
// believed, so the list buffer stays bounded.
constexpr int32_t MaximumDeviceCount = 1024;

// The library writes as many values as its device measures. When it did not report the active
// device's pixel count, PixelCount may be another device's, so the buffers take the most a
// device can have instead.
constexpr std::size_t MostPixelsOfADevice = 65536;

}  // namespace

DeviceSession::DeviceSession(QObject *parent) : QObject(parent)
{
    m_messages = new QtMessageWindow(
        [this](uint32_t message, intptr_t wParam, intptr_t lParam) { dispatch(message, wParam, lParam); }, this);
}

DeviceSession::~DeviceSession()
{
    // The library must post nothing more to a queue that is going away.
    if (!m_closed)
        MXS_Done();
}

MessageWindow *DeviceSession::messageWindow()
{
    return m_messages->window();
}

CommunicationPort DeviceSession::openCommunication()
{
    int32_t result = MXS_Init(0);
    MXS_Register(messageWindow());
    if (result > 0)
        return CommunicationPort::Usb;
    MXS_Done();
    result = MXS_Init(-1);
    if (result > 0)
        return CommunicationPort::Serial;
    MXS_Done();
    return CommunicationPort::None;
}

void DeviceSession::close()
{
    if (m_closed)
        return;
    releaseDevice();
    MXS_Done();
}

void DeviceSession::registerMessages()
{
    MXS_Register(messageWindow());
}

void DeviceSession::releaseDevice()
{
    if (m_closed)
        return;
    m_closed = true;
    if (m_device.ActiveHandle != InvalidDeviceHandle) {
        // Stopped whether or not a measurement runs: runs are not tracked.
        const int32_t code = MXS_StopMeasure(m_device.ActiveHandle);
        if (code != 0)
            emit stopFailed(code);
        MXS_Deactivate(m_device.ActiveHandle);
    }
    forgetWavelengths();
}

void DeviceSession::updateList()
{
    m_devices.clear();
    const int32_t count = std::min(MXS_GetNrOfDevices(), MaximumDeviceCount);
    if (count > 0) {
        std::vector<DeviceIdentity> list(static_cast<std::size_t>(count));
        uint32_t size = static_cast<uint32_t>(count) * sizeof(DeviceIdentity);
        const int32_t written = MXS_GetList(size, &size, list.data());
        list.resize(static_cast<std::size_t>(std::clamp(written, 0, count)));
        m_devices = std::move(list);
    }
    emit listChanged();
}

bool DeviceSession::activeDeviceListed()
{
    updateList();
    return rowOf(m_activeSerial) >= 0;
}

int DeviceSession::rowOf(const QString &serial) const
{
    for (std::size_t i = 0; i < m_devices.size(); ++i) {
        if (textOfField(m_devices[i].SerialNumber, sizeof m_devices[i].SerialNumber) == serial)
            return int(i);
    }
    return -1;
}

const DeviceIdentity *DeviceSession::entry(int row) const
{
    return row >= 0 && std::size_t(row) < m_devices.size() ? &m_devices[std::size_t(row)] : nullptr;
}

bool DeviceSession::activate(int row, DeviceIdentity &identity)
{
    // The serial number up to its first NUL, at most all 10 bytes; no other byte is filled.
    identity = DeviceIdentity{};
    if (const DeviceIdentity *listed = entry(row)) {
        const auto *end = static_cast<const char *>(
            std::memchr(listed->SerialNumber, 0, sizeof listed->SerialNumber));
        const std::size_t length = end ? std::size_t(end - listed->SerialNumber) : sizeof listed->SerialNumber;
        std::memcpy(identity.SerialNumber, listed->SerialNumber, length);
    }
    const DeviceHandle handle = MXS_Activate(&identity);
    if (handle == InvalidDeviceHandle)
        return false;
    // One device at a time: the one active until now is given back, or it would stay locked in
    // the library with nobody to deactivate it.
    const DeviceHandle previous = m_device.ActiveHandle;
    m_device.ActiveHandle = handle;
    m_acceptedSettings.reset();   // another device's preparation says nothing of this one
    forgetOutputs();
    m_activeSerial = textOfField(identity.SerialNumber, sizeof identity.SerialNumber);
    if (previous != InvalidDeviceHandle && previous != handle)
        MXS_Deactivate(previous);
    return true;
}

void DeviceSession::deactivate()
{
    MXS_Deactivate(m_device.ActiveHandle);   // a running measurement is not stopped first
    updateList();
    forgetWavelengths();
    m_device.ActiveHandle = InvalidDeviceHandle;
    m_acceptedSettings.reset();
    forgetOutputs();
    m_activeSerial.clear();
}

void DeviceSession::forgetOutputs()
{
    m_prescanMode.reset();
    m_digitalOutputs.clear();
    m_analogOutputs.clear();
}

DeviceInformation DeviceSession::readDeviceInformation()
{
    const DeviceHandle handle = m_device.ActiveHandle;
    DeviceInformation information;

    char fpga[VersionTextLength] = {};
    char firmware[VersionTextLength] = {};
    char library[VersionTextLength] = {};
    if (MXS_GetVersionInfo(handle, fpga, firmware, library) == 0) {
        information.versionsRead = true;
        information.fpgaVersion = textOfField(fpga, sizeof fpga);
        information.firmwareVersion = textOfField(firmware, sizeof firmware);
        information.libraryVersion = textOfField(library, sizeof library);
    }

    // Taken over only when the library answers, so a failed query leaves the count as it was.
    uint16_t pixels = 0;
    information.pixelCountRead = MXS_GetNumPixels(handle, &pixels) == 0;
    m_device.PixelCountConfirmed = information.pixelCountRead;
    if (information.pixelCountRead)
        m_device.PixelCount = pixels;
    sizeSpectrumBuffers();

    ParameterRecord parameters;
    information.parametersRead = parameters.read(handle).ok;
    if (information.parametersRead) {
        const DeviceParameters &fields = parameters.fields();
        information.sensorType = fields.Detector.SensorType;
        information.parameterRecord = parameters.bytes();
        m_device.CurrentStartPixel = fields.StandAlone.Meas.StartPixel;
        m_device.CurrentStopPixel = fields.StandAlone.Meas.StopPixel;
    }
    m_information = information;
    return information;
}

bool DeviceSession::readWavelengths()
{
    // MXS_GetLambda writes one wavelength per pixel of the device's own count; without that
    // count the buffer's size cannot be trusted.
    std::vector<double> &wavelengths = m_device.Wavelengths;
    wavelengths.assign(m_device.PixelCount, 0.0);
    if (!m_device.PixelCountConfirmed || wavelengths.empty())
        return false;
    return MXS_GetLambda(m_device.ActiveHandle, wavelengths.data()) == 0;
}

bool DeviceSession::readWavelengths(double &minimum, double &maximum)
{
    // Without the wavelengths the axis is left as it was.
    if (!readWavelengths())
        return false;
    const std::vector<double> &wavelengths = m_device.Wavelengths;
    // A stored range beyond the pixels would read past the wavelengths: keep the axis then.
    if (m_device.CurrentStartPixel >= wavelengths.size() || m_device.CurrentStopPixel >= wavelengths.size())
        return false;
    minimum = wavelengths[m_device.CurrentStartPixel];
    maximum = wavelengths[m_device.CurrentStopPixel];
    return true;
}

void DeviceSession::forgetWavelengths()
{
    m_device.Wavelengths.clear();
    m_device.Wavelengths.shrink_to_fit();
}

int32_t DeviceSession::setPrescanMode(bool on)
{
    const int32_t code = MXS_SetPrescanMode(m_device.ActiveHandle, on);
    if (code == 0)
        m_prescanMode = on;
    return code;
}

int32_t DeviceSession::prepareMeasurement(const MeasurementSettings &settings)
{
    const int32_t code = MXS_PrepareMeasure(m_device.ActiveHandle, &settings);
    if (code == 0) {
        m_acceptedSettings = settings;
        m_device.CurrentStartPixel = settings.StartPixel;
        m_device.CurrentStopPixel = settings.StopPixel;
    }
    return code;
}

int32_t DeviceSession::startMeasurement(int16_t count)
{
    m_run.StartTick = tickCount();
    m_run.ScanCount = 0;
    m_run.FailureCount = 0;
    m_run.Settings = m_acceptedSettings;
    m_spectrumSequence = 0;
    // The measured range, clipped to the buffers as the chart clips it; once for the run.
    sizeSpectrumBuffers();
    m_runRange = spectrumPlotRange(m_device.CurrentStartPixel, m_device.CurrentStopPixel, m_spectrum.size(),
                                   m_spectrum.size());
    return MXS_Measure(m_device.ActiveHandle, messageWindow(), count);
}

int32_t DeviceSession::stopMeasurement()
{
    return MXS_StopMeasure(m_device.ActiveHandle);
}

ParameterRecord::ReadResult DeviceSession::readParameters(ParameterRecord &record)
{
    return record.read(m_device.ActiveHandle);
}

ParameterUpdateResult DeviceSession::updateParameters(const std::function<void(DeviceParameters &)> &patch)
{
    ParameterRecord record;
    if (const auto read = record.read(m_device.ActiveHandle); !read.ok)
        return {ParameterUpdateResult::Step::Read, read.code, {}, {}};
    const std::vector<uint8_t> before = record.bytes();
    patch(record.fields());   // a text that does not convert ends it here: nothing saved or written
    return writeGuarded(record, before);
}

ParameterUpdateResult DeviceSession::replaceParameters(const std::vector<uint8_t> &bytes)
{
    ParameterRecord record;
    if (const auto read = record.read(m_device.ActiveHandle); !read.ok)
        return {ParameterUpdateResult::Step::Read, read.code, {}, {}};
    const std::vector<uint8_t> before = record.bytes();
    if (!record.replaceWith(bytes))
        return {ParameterUpdateResult::Step::Length, 0, {},
                QStringLiteral("%1 bytes given, the device's record has %2").arg(bytes.size()).arg(before.size())};
    return writeGuarded(record, before);
}

ParameterUpdateResult DeviceSession::writeGuarded(const ParameterRecord &record, const std::vector<uint8_t> &before)
{
    using Step = ParameterUpdateResult::Step;
    const DeviceHandle handle = m_device.ActiveHandle;
    // Nothing is written that could not be undone.
    const ParameterBackups::Saved backup = m_backups.save(m_activeSerial, before);
    if (!backup.ok)
        return {Step::Backup, 0, backup.path, backup.error};
    if (const int32_t code = record.write(handle); code != ResultSuccess)
        return {Step::Write, code, backup.path, {}};

    ParameterRecord readBack;
    if (const auto read = readBack.read(handle); !read.ok)
        return {Step::ReadBack, read.code, backup.path, {}};
    const QStringList differing = differingRecordFields(record.bytes(), readBack.bytes());
    if (!differing.isEmpty())
        return {Step::Verify, 0, backup.path, differing.join(QStringLiteral(", "))};
    return {Step::None, 0, backup.path, {}};
}

void DeviceSession::setParameterBackups(const ParameterBackups &backups)
{
    m_backups = backups;
}

int32_t DeviceSession::setDigitalOutput(uint8_t port, uint8_t level)
{
    const int32_t code = MXS_SetDigOut(m_device.ActiveHandle, port, level);
    if (code == 0)
        m_digitalOutputs[port] = level;
    return code;
}

int32_t DeviceSession::setPwmOutput(uint8_t port, uint32_t frequency, uint8_t duty)
{
    const int32_t code = MXS_SetPwmOut(m_device.ActiveHandle, port, frequency, duty);
    if (code == 0)
        m_digitalOutputs.erase(port);
    return code;
}

int32_t DeviceSession::readDigitalInput(uint8_t port, uint8_t &level)
{
    return MXS_GetDigIn(m_device.ActiveHandle, port, &level);
}

int32_t DeviceSession::setAnalogOutput(uint8_t port, float value)
{
    const int32_t code = MXS_SetAnalogOut(m_device.ActiveHandle, port, value);
    if (code == 0)
        m_analogOutputs[port] = value;
    return code;
}

std::optional<uint8_t> DeviceSession::digitalOutputLevel(uint8_t port) const
{
    const auto found = m_digitalOutputs.find(port);
    return found == m_digitalOutputs.end() ? std::nullopt : std::optional<uint8_t>(found->second);
}

std::optional<float> DeviceSession::analogOutputValue(uint8_t port) const
{
    const auto found = m_analogOutputs.find(port);
    return found == m_analogOutputs.end() ? std::nullopt : std::optional<float>(found->second);
}

int32_t DeviceSession::readAnalogInput(uint8_t port, float &value)
{
    return MXS_GetAnalogIn(m_device.ActiveHandle, port, &value);
}

void DeviceSession::setGraphDisabled(bool disabled)
{
    m_run.GraphDisabled = disabled;
}

void DeviceSession::dispatch(uint32_t message, intptr_t wParam, intptr_t lParam)
{
    // No exception may cross the event loop: a failed handler is reported, and the next message
    // is handled as usual.
    try {
        if (message == WM_DEVICECHANGE)
            handleDeviceChange(wParam, lParam);
        else if (message == MeasurementReadyMessage)
            OnMeasurementReady(wParam);
    } catch (...) {
        emit handlerFailed(currentExceptionMessage());
    }
}

void DeviceSession::handleDeviceChange(intptr_t wParam, intptr_t lParam)
{
    if (lParam == 0)
        return;
    DEV_BROADCAST_HDR header;
    std::memcpy(&header, reinterpret_cast<const void *>(lParam), sizeof header);
    if (header.dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE)
        return;
    if (wParam == DBT_DEVICEARRIVAL)
        emit deviceArrived();
    else if (wParam == DBT_DEVICEREMOVECOMPLETE)
        emit deviceRemoved();
}

void DeviceSession::sizeSpectrumBuffers()
{
    // Sized again only when the length changes, so that a running measurement allocates nothing.
    const std::size_t length = m_device.PixelCountConfirmed ? m_device.PixelCount : MostPixelsOfADevice;
    if (m_spectrum.size() != length) {
        m_spectrumFetched = false;
        m_spectrum.assign(length, 0.0);
        m_saturated.assign(length, 0);
        m_runRange.count = std::min(m_runRange.count, length);   // never past the new buffers
    }
}

bool DeviceSession::fetchSpectrum(uint32_t &interval)
{
    uint32_t timeStamp = 0;
    ++m_spectrumSequence;   // a measurement without data leaves a gap in the recorded numbers
    if (MXS_GetScopeData(m_device.ActiveHandle, &timeStamp, m_spectrum.data()) != 0) {
        m_spectrumFetched = false;   // the chart is emptied instead
        return false;
    }
    interval = counterDifference(timeStamp, m_run.LastTimeStamp);
    m_run.LastTimeStamp = timeStamp;
    m_run.LastHostTime = hostTimeNow();
    // The saturation flags are fetched even with drawing off. They start cleared: a failed
    // fetch, or one that writes fewer flags, must not show an older spectrum's flags.
    std::fill(m_saturated.begin(), m_saturated.end(), uint8_t{0});
    MXS_GetSaturatedPixels(m_device.ActiveHandle, m_saturated.data());
    m_spectrumFetched = !m_run.GraphDisabled;
    if (!m_listeners.empty())
        handToListeners(timeStamp);
    return true;
}

void DeviceSession::handToListeners(uint32_t timeStamp)
{
    FetchedSpectrum spectrum;
    spectrum.values = m_spectrum.data();
    spectrum.saturated = m_saturated.data();
    spectrum.count = m_runRange.count;
    spectrum.firstPixel = m_runRange.start;
    spectrum.timeStamp = timeStamp;
    spectrum.hostTime = m_run.LastHostTime;
    spectrum.sequence = m_spectrumSequence;
    spectrum.settings = m_run.Settings ? &*m_run.Settings : nullptr;
    // A listener may leave, or another join, while the spectrum is handed out; an exception
    // leaves through the message's handler, which reports it.
    const bool nested = std::exchange(m_handingOut, true);
    struct Close {
        DeviceSession &session;
        bool nested;
        ~Close()
        {
            session.m_handingOut = nested;
            if (!nested)
                session.m_listeners.erase(std::remove(session.m_listeners.begin(), session.m_listeners.end(), nullptr),
                                          session.m_listeners.end());
        }
    } close{*this, nested};
    for (std::size_t i = 0; i < m_listeners.size(); ++i) {
        if (SpectrumListener *listener = m_listeners[i])
            listener->spectrumFetched(spectrum);
    }
}

SpectrumRegistration DeviceSession::listen(SpectrumListener &listener)
{
    m_listeners.push_back(&listener);
    return SpectrumRegistration(this, &listener);
}

void DeviceSession::unlisten(SpectrumListener *listener)
{
    const auto found = std::find(m_listeners.begin(), m_listeners.end(), listener);
    if (found == m_listeners.end())
        return;
    if (m_handingOut)
        *found = nullptr;
    else
        m_listeners.erase(found);
}

void DeviceSession::OnMeasurementReady(intptr_t wParam)
{
    sizeSpectrumBuffers();
    const auto code = static_cast<int32_t>(wParam);
    if (code == 0) {
        ScanReport report;
        ++m_run.ScanCount;   // also a scan without data counts
        report.fetched = fetchSpectrum(report.interval);
        report.elapsedMs = counterDifference(tickCount(), m_run.StartTick);
        report.scanNumber = m_run.ScanCount;
        emit scanFinished(report);
    } else if (code < 0) {
        ++m_run.FailureCount;
        emit scanFailed(code);
    } else {
        emit ramReadingStarted();
        m_ramReading = RamReading{};
        m_ramReading->stored = uint32_t(code) % 65536;
        if (m_ramReading->stored == 0) {
            m_ramReading.reset();
            emit ramReadingFinished();
        } else {
            m_messages->continueWith([this] { return readStoredSpectrum(); });
        }
    }
}

bool DeviceSession::readStoredSpectrum()
{
    if (!m_ramReading)
        return true;
    // As for a message: a failed handler is reported, and the read-back ends there.
    try {
        RamReading &reading = *m_ramReading;
        const uint32_t i = reading.next++;
        const bool last = i == reading.stored;
        ScanReport report;
        report.fetched = fetchSpectrum(report.interval);
        if (report.fetched && reading.mean.add(i, report.interval)) {
            report.ramMeanShown = true;
            report.ramMeanText = reading.mean.text();
        }
        report.elapsedMs = counterDifference(tickCount(), m_run.StartTick);
        report.scanNumber = i;
        if (last)
            m_ramReading.reset();
        emit ramSpectrumRead(report, last);
        if (last)
            emit ramReadingFinished();
    } catch (...) {
        m_ramReading.reset();
        emit handlerFailed(currentExceptionMessage());
    }
    // A modal loop opened above may have read the rest, or begun the next read-back.
    return !m_ramReading;
}

SeriesView DeviceSession::showFetchedSpectrum()
{
    m_spectrumFetched = false;
    m_shownSettings = m_run.Settings;
    return m_shownSpectrum.show(m_device.CurrentStartPixel, m_device.CurrentStopPixel, m_device.Wavelengths,
                                m_spectrum, m_saturated);
}
