#include "acceptance/acceptance_runner.h"

#include "session/library_use.h"

#include "acceptance/check_verdict.h"
#include "acceptance/dark_check.h"
#include "detector_names.h"
#include "session/device_session.h"
#include "session/device_status.h"
#include "acceptance/lag_check.h"
#include "session/measurement_run.h"
#include "session/message_window.h"
#include "acceptance/line_check.h"
#include "text/number_format.h"
#include "acceptance/linearity_check.h"
#include "acceptance/loopback_check.h"
#include "recording/run_recorder.h"
#include "acceptance/saturation_check.h"
#include "session/system_clock.h"
#include "acceptance/timing_check.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QUuid>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <cmath>

namespace {

constexpr int DarkShortFrames = 16;
constexpr double DarkShortMs = 10.0;
constexpr int DarkLongFrames = 6;
constexpr double DarkLongMs = 500.0;
constexpr double ProbeMs = 1.0;
constexpr int SweepSteps = 10;               // 5 % to 95 % of full scale
constexpr int FramesPerStep = 7;             // the first of each run is left out: nothing before it to carry
constexpr double PacedMs = 20.0;
constexpr int PacedFrames = 12;
constexpr int FastFramesMost = 800;
constexpr uint32_t RamPixels = 4u * 1024u * 1024u;
constexpr int LitFramesBeforeShutting = 4;
constexpr int DarkFramesAfterShutting = 3;
constexpr double LagFramePeriodMs = 50.0;
constexpr int LagAttempts = 3;
constexpr double NanosecondsPerDelayCount = 125.0 / 6.0;   // the board's 48 MHz clock
// A device that stops answering: an acquisition ends after this long without a message.
constexpr int SilenceTimeoutMs = 30000;

QString fileSha256Of(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

QString isoNow()
{
    return localDateTime().toString(Qt::ISODate);
}

// Pixels whose signal is at least `share` of the highest.
std::vector<std::size_t> pixelsAbove(const Frame &signal, double share)
{
    std::vector<std::size_t> pixels;
    const double top = signal.empty() ? 0.0 : *std::max_element(signal.begin(), signal.end());
    for (std::size_t i = 0; i < signal.size(); ++i)
        if (signal[i] >= share * top)
            pixels.push_back(i);
    return pixels;
}

// The frames of a run less the first one, dark subtracted.
std::vector<Frame> litFrames(const std::vector<Frame> &frames, const DarkModel &dark, double integrationMs)
{
    std::vector<Frame> result;
    for (std::size_t i = frames.size() > 1 ? 1 : 0; i < frames.size(); ++i)
        result.push_back(dark.subtract(frames[i], integrationMs));
    return result;
}

// Hands every fetched spectrum to the recorder and keeps a copy.
class FrameCollector : public SpectrumListener {
public:
    FrameCollector(RunRecorder *recorder, std::function<void(const Frame &)> taken)
        : m_recorder(recorder), m_taken(std::move(taken))
    {
    }
    void spectrumFetched(const FetchedSpectrum &spectrum) override
    {
        if (m_recorder)
            m_recorder->spectrumFetched(spectrum);
        frames.emplace_back(spectrum.values, spectrum.values + spectrum.count);
        flags.emplace_back(spectrum.saturated, spectrum.saturated + spectrum.count);
        stamps.push_back(spectrum.timeStamp);
        m_taken(frames.back());
    }
    std::vector<Frame> frames;
    std::vector<std::vector<uint8_t>> flags;
    std::vector<uint32_t> stamps;

private:
    RunRecorder *m_recorder;
    std::function<void(const Frame &)> m_taken;
};

// The board's outputs the test drives besides the shutter: DO1-DO3 and AO1-AO2.
constexpr uint8_t LoopbackDigitalOutputs = 3;
constexpr uint8_t LoopbackAnalogOutputs = 2;

}  // namespace

const QStringList &acceptanceCheckIds()
{
    static const QStringList ids = {
        QStringLiteral("communication"), QStringLiteral("record"),    QStringLiteral("dark"),
        QStringLiteral("linearity"),     QStringLiteral("saturation"), QStringLiteral("lag"),
        QStringLiteral("wavelength"),    QStringLiteral("resolution"), QStringLiteral("timing"),
        QStringLiteral("digital-loopback"), QStringLiteral("analog-loopback")};
    return ids;
}

const QString CoverEntranceText = QStringLiteral("Cover the entrance of the spectrometer, then press OK.");
const QString UncoverEntranceText = QStringLiteral("Uncover the entrance and turn the lamp on, then press OK.");

AcceptanceRunner::AcceptanceRunner(DeviceSession &session, QObject *parent) : QObject(parent), m_session(session) {}

void AcceptanceRunner::finishCheck(AcceptanceReport &report, CheckResult result)
{
    // What a stop cut short was not measured: its figures would be of the frames it had.
    if (m_stopRequested && verdictOf(result) != CheckVerdict::Pass)
        result = notMeasured(result.id, QStringLiteral("stopped before it was measured: start the test again"));
    emit checkFinished(result);
    report.checks.push_back(std::move(result));
}

bool AcceptanceRunner::open(CommunicationSteps &steps, QString &why)
{
    why = QStringLiteral("the device could not be opened");
    // Shared with the sessions of other devices tested at once (LibraryUse).
    steps.opened = LibraryUse::join(m_session);
    if (!steps.opened) {
        why = QStringLiteral("the board could not be opened: check its cable and start again");
        m_unreachable = true;
        return false;
    }
    m_session.updateList();
    steps.listed = !m_session.devices().empty();
    int row = -1;
    for (std::size_t i = 0; i < m_session.devices().size(); ++i) {
        const DeviceIdentity &entry = m_session.devices()[i];
        if (textOfField(entry.SerialNumber, sizeof entry.SerialNumber) == m_options.serialNumber)
            row = int(i);
    }
    if (row < 0) {
        why = QStringLiteral("no device %1 is attached: plug it in and start again").arg(m_options.serialNumber);
        m_unreachable = true;
        return false;
    }
    if (m_session.entry(row)->Status != StatusAvailable) {
        why = m_session.entry(row)->Status == StatusInUseByOther
                  ? QStringLiteral("the device is in use by another program: close that program and start again")
                  : QStringLiteral("the device is not available (%1): start again when it is")
                        .arg(deviceStatusText(m_session.entry(row)->Status));
        m_unreachable = true;
        return false;
    }
    DeviceIdentity identity;
    steps.activated = m_session.activate(row, identity);
    if (!steps.activated)
        return false;
    const DeviceInformation information = m_session.readDeviceInformation();
    steps.versionsRead = information.versionsRead;
    steps.pixelCountRead = information.pixelCountRead;
    steps.recordRead = information.parametersRead;
    m_pixels = m_session.device().PixelCount;
    return steps.pixelCountRead && m_pixels > 0 && m_session.readWavelengths();
}

bool AcceptanceRunner::takeActive(CommunicationSteps &steps, QString &why)
{
    if (m_session.activeHandle() == InvalidDeviceHandle) {
        why = QStringLiteral("no device is active: activate the device to test, then start again");
        m_unreachable = true;
        return false;
    }
    if (m_options.serialNumber.isEmpty())
        m_options.serialNumber = m_session.activeSerialNumber();
    if (m_options.serialNumber != m_session.activeSerialNumber()) {
        why = QStringLiteral("the active device is %1, not %2").arg(m_session.activeSerialNumber(), m_options.serialNumber);
        m_unreachable = true;
        return false;
    }
    why = QStringLiteral("the device could not be opened");
    // Opened, listed and activated by the window; what activation read is the session's, the
    // record is read now.
    steps.opened = steps.activated = true;
    for (const DeviceIdentity &entry : m_session.devices())
        steps.listed = steps.listed || textOfField(entry.SerialNumber, sizeof entry.SerialNumber) == m_options.serialNumber;
    const DeviceInformation &information = m_session.deviceInformation();
    steps.versionsRead = information.versionsRead;
    steps.pixelCountRead = information.pixelCountRead && m_session.device().PixelCountConfirmed;
    ParameterRecord record;
    steps.recordRead = m_session.readParameters(record).ok;
    m_pixels = m_session.device().PixelCount;

    m_found = FoundState{};
    if (const MeasurementSettings *settings = m_session.acceptedSettings())
        m_found.settings = *settings;
    m_found.startPixel = m_session.device().CurrentStartPixel;
    m_found.stopPixel = m_session.device().CurrentStopPixel;
    m_found.prescan = m_session.prescanMode();
    std::vector<uint8_t> digital;
    for (uint8_t port = 0; port < LoopbackDigitalOutputs; ++port)
        digital.push_back(port);
    if (m_options.shutterOutput && *m_options.shutterOutput >= LoopbackDigitalOutputs)
        digital.push_back(*m_options.shutterOutput);
    // An output the session never set is taken to be at rest: low, 0 V.
    for (uint8_t port : digital)
        m_found.digitalOutputs.emplace_back(port, m_session.digitalOutputLevel(port).value_or(0));
    for (uint8_t port = 0; port < LoopbackAnalogOutputs; ++port)
        m_found.analogOutputs.emplace_back(port, m_session.analogOutputValue(port).value_or(0.0f));

    const bool haveWavelengths = m_session.device().Wavelengths.size() == m_pixels || m_session.readWavelengths();
    return steps.pixelCountRead && m_pixels > 0 && haveWavelengths;
}

MeasurementSettings AcceptanceRunner::settingsFor(double integrationMs, uint16_t ramSpectra) const
{
    MeasurementSettings s{};
    s.StartPixel = 0;
    s.StopPixel = uint16_t(m_pixels - 1);
    s.IntegrationTime = float(integrationMs);
    s.IntegrationDelay = 1;
    s.NrOfAverages = 1;
    s.DarkCorrection.Enable = 0;
    s.DarkCorrection.HistPercent = 100;
    s.SaturationDetection = 1;
    s.Control.RamSpectra = ramSpectra;
    return s;
}

bool AcceptanceRunner::setLight(bool on)
{
    if (m_options.shutterOutput)
        return m_session.setDigitalOutput(*m_options.shutterOutput, on ? 0 : 1) == 0;
    if (m_lightOn == on)
        return true;
    if (m_stopRequested || !m_prompt)
        return false;
    if (!m_prompt(on ? UncoverEntranceText : CoverEntranceText)) {
        m_stopRequested = true;
        return false;
    }
    m_lightOn = on;
    return true;
}

AcceptanceRunner::Acquired AcceptanceRunner::acquire(const QString &name, const MeasurementSettings &settings, int count,
                                                     const Continue &keepGoing)
{
    Acquired acquired;
    if (m_stopRequested) {
        acquired.error = QStringLiteral("stopped");
        return acquired;
    }
    if (!m_fileError.isEmpty()) {
        acquired.error = m_fileError;
        return acquired;
    }
    if (const int32_t code = m_session.prepareMeasurement(settings); code != 0) {
        acquired.error = QStringLiteral("MXS_PrepareMeasure failed, code %1").arg(code);
        return acquired;
    }
    RunRecorder recorder;
    QString error;
    const QString path = QDir(m_options.reportFolder).filePath(
        QStringLiteral("frames/%1-%2.h5").arg(++m_recordingNumber, 2, 10, QLatin1Char('0')).arg(name));
    // Each set of frames is short: a queue of its size, not a long run's, which would have
    // every page of the default cleared for each set (on each device tested at once).
    const std::size_t pixels = std::size_t(settings.StopPixel) - settings.StartPixel + 1;
    const bool recording = recorder.start(path, recordingHeaderOf(m_session), RecordingWriter::Existing::Overwrite, error,
                                          RunRecorder::queueBytesFor(count > 0 ? std::size_t(count) * std::max<std::size_t>(1, settings.Control.RamSpectra) : 0,
                                                                     pixels));
    if (!recording) {
        acquired.error = QStringLiteral("Cannot record %1: %2").arg(path, error);
        m_fileError = acquired.error;
        return acquired;
    }
    FrameCollector collector(&recorder, [this](const Frame &frame) { emit frameTaken(frame); });
    MeasurementRun run(m_session);
    const SpectrumRegistration collecting = run.listen(collector);

    // Why the runner itself ended the run; empty when enough frames were taken.
    QString stoppedBecause;
    QTimer silence;
    silence.setSingleShot(true);
    silence.setInterval(SilenceTimeoutMs);
    QObject context;   // the connections below end with this acquisition
    connect(&run, &MeasurementRun::measured, &context, [&](const ScanReport &report) {
        acquired.withoutSpectrum += report.fetched ? 0 : 1;
        silence.start();
        if (m_stopRequested) {
            stoppedBecause = QStringLiteral("stopped");
            run.stop();
        } else if (count < 0 && keepGoing && !keepGoing(collector.frames)) {
            run.stop();
        }
    });
    connect(&silence, &QTimer::timeout, &context, [&] {
        stoppedBecause = QStringLiteral("the device stopped answering");
        run.stop();
    });

    if (const int32_t code = run.start(int16_t(count)); code != 0) {
        acquired.error = QStringLiteral("MXS_Measure failed, code %1").arg(code);
    } else {
        silence.start();
        const MeasurementRun::Outcome outcome = run.wait();
        switch (outcome.end) {
        case MeasurementRun::End::Done: break;
        case MeasurementRun::End::Stopped: acquired.error = stoppedBecause; break;
        case MeasurementRun::End::Interrupted: acquired.error = QStringLiteral("stopped"); break;
        case MeasurementRun::End::Failed: acquired.error = QStringLiteral("measurement failed, code %1").arg(outcome.code); break;
        case MeasurementRun::End::HandlerFailed: acquired.error = outcome.message; break;
        case MeasurementRun::End::DeviceRemoved: acquired.error = QStringLiteral("the device was removed"); break;
        }
    }
    silence.stop();
    // Messages posted before the stop returned would count as the next acquisition's: handled
    // here, with nobody listening.
    for (int round = 0; round < 1000 && m_session.messageQueue().waiting(MeasurementReadyMessage) > 0; ++round)
        QCoreApplication::processEvents();
    QString finishError;
    if (!recorder.finish(finishError)) {
        m_fileError = finishError;
        if (acquired.error.isEmpty())
            acquired.error = finishError;
    }
    else
        m_recordings.push_back({QDir(m_options.reportFolder).relativeFilePath(path), fileSha256Of(path)});
    acquired.frames = std::move(collector.frames);
    acquired.flags = std::move(collector.flags);
    acquired.stamps = std::move(collector.stamps);
    return acquired;
}

void AcceptanceRunner::leaveDevice(bool prescanSupported)
{
    if (m_options.device == AcceptanceOptions::Device::OpenAndClose) {
        for (uint8_t port = 0; port < LoopbackDigitalOutputs; ++port)
            m_session.setDigitalOutput(port, 0);
        for (uint8_t port = 0; port < LoopbackAnalogOutputs; ++port)
            m_session.setAnalogOutput(port, 0.0f);
        if (m_options.shutterOutput)
            setLight(true);
        if (prescanSupported)
            m_session.setPrescanMode(false);
        LibraryUse::leave(m_session);
        return;
    }
    for (const auto &[port, level] : m_found.digitalOutputs)
        m_session.setDigitalOutput(port, level);
    for (const auto &[port, volts] : m_found.analogOutputs)
        m_session.setAnalogOutput(port, volts);
    if (m_found.prescan)
        m_session.setPrescanMode(*m_found.prescan);
    // The device measures with what it was prepared with before; the plotted range with it.
    if (m_found.settings)
        m_session.prepareMeasurement(*m_found.settings);
    m_session.device().CurrentStartPixel = m_found.startPixel;
    m_session.device().CurrentStopPixel = m_found.stopPixel;
}

AcceptanceReport AcceptanceRunner::run(const AcceptanceOptions &options)
{
    m_options = options;
    m_stopRequested = false;
    m_fileError.clear();
    m_recordingNumber = 0;
    m_lightOn.reset();
    m_found = FoundState{};
    m_unreachable = false;
    AcceptanceReport report;
    m_recordings.clear();
    report.runId = options.runId.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : options.runId;
    report.programVersion = options.programVersion;
    report.bench = options.bench;
    report.operatorName = options.operatorName;
    report.serialNumber = options.serialNumber;
    report.limitsName = options.limits.name;
    report.limitsSha256 = options.limits.sha256;
    report.limitsVersion = options.limits.version;
    report.startTime = isoNow();
    report.recordingsFolder = QStringLiteral("frames");
    QElapsedTimer clock;
    clock.start();
    QDir(options.reportFolder).mkpath(QStringLiteral("frames"));

    emit checkStarted(QStringLiteral("communication"));
    CommunicationSteps steps;
    QString notOpened;
    const bool active = options.device == AcceptanceOptions::Device::Active;
    const bool opened = active ? takeActive(steps, notOpened) : open(steps, notOpened);
    report.serialNumber = m_options.serialNumber;
    const DeviceInformation &information = m_session.deviceInformation();
    report.detectorCode = information.sensorType;
    report.detectorName = information.parametersRead ? detectorName(information.sensorType) : QString();
    report.pixels = m_pixels;
    report.fpgaVersion = information.fpgaVersion;
    report.firmwareVersion = information.firmwareVersion;
    report.libraryVersion = information.libraryVersion;
    m_limits = options.limits.forDetector(information.sensorType);
    CheckResult communication = communicationCheck(steps);
    if (!opened)
        communication.note = steps.recordRead ? QStringLiteral("no wavelengths or pixel count") : notOpened;
    // A device that is not there or is another program's is not judged: nothing of it was tried.
    if (m_unreachable)
        communication = notMeasured(communication.id, notOpened);
    finishCheck(report, communication);

    if (!opened) {
        for (const QString &id : acceptanceCheckIds().mid(1))
            finishCheck(report, notMeasured(id, notOpened));
        // The active device is left alone: nothing was set on it yet.
        if (!active)
            LibraryUse::leave(m_session);
        report.endTime = isoNow();
        report.durationSeconds = double(clock.elapsed()) / 1000.0;
        return report;
    }

    emit checkStarted(QStringLiteral("record"));
    {
        RecordFacts facts;
        facts.devicePixels = m_pixels;
        ParameterRecord record;
        if (m_session.readParameters(record).ok) {
            report.recordSha256 = QString::fromLatin1(
                QCryptographicHash::hash(QByteArray(reinterpret_cast<const char *>(record.bytes().data()), qsizetype(record.size())),
                                         QCryptographicHash::Sha256)
                    .toHex());
            const DeviceParameters &fields = record.fields();
            facts.detectorCode = fields.Detector.SensorType;
            facts.recordPixels = fields.Detector.NrOfPixels;
            // The record is packed: its floats may lie at any address, so they are copied as bytes.
            float coefficients[5];
            static_assert(sizeof coefficients == sizeof fields.Detector.WaveLengthCalibration);
            std::memcpy(coefficients, &fields.Detector.WaveLengthCalibration, sizeof coefficients);
            facts.wavelengths = polynomialWavelengths(coefficients, m_pixels);
            finishCheck(report, recordCheck(facts, m_limits));
        } else {
            finishCheck(report, notMeasured(QStringLiteral("record"), QStringLiteral("the record could not be read")));
        }
    }

    const bool prescanSupported = m_session.setPrescanMode(true) == 0;

    // Dark: the shutter closed.
    emit checkStarted(QStringLiteral("dark"));
    DarkFrames dark;
    dark.shortMs = DarkShortMs;
    dark.longMs = DarkLongMs;
    QString darkError;
    if (!setLight(false)) {
        darkError = m_stopRequested ? QStringLiteral("stopped")
                    : m_options.shutterOutput ? QStringLiteral("the shutter output could not be set")
                                              : QStringLiteral("no shutter output and nobody to ask to cover the entrance");
    } else {
        Acquired shortRun = acquire(QStringLiteral("dark-short"), settingsFor(DarkShortMs), DarkShortFrames);
        Acquired longRun = acquire(QStringLiteral("dark-long"), settingsFor(DarkLongMs), DarkLongFrames);
        darkError = !shortRun.error.isEmpty() ? shortRun.error : longRun.error;
        dark.shortFrames = std::move(shortRun.frames);
        dark.longFrames = std::move(longRun.frames);
    }
    setLight(true);
    CheckResult darkResult = darkCheck(dark, m_limits);
    if (!darkError.isEmpty())
        darkResult = notMeasured(QStringLiteral("dark"), darkError);
    const bool darkLit = darkError.isEmpty() && verdictOf(darkResult) == CheckVerdict::NotMeasured && !dark.shortFrames.empty();
    finishCheck(report, darkResult);
    const DarkModel darkSignal =
        darkLit || dark.shortFrames.empty() || dark.longFrames.empty()
            ? DarkModel{}
            : darkModel(meanFrame(dark.shortFrames), DarkShortMs, meanFrame(dark.longFrames), DarkLongMs);
    if (!dark.shortFrames.empty())
        report.plots.darkMeans = meanFrame(dark.shortFrames);
    double temporalNoise = 10.0;
    if (!darkResult.figures.empty() && std::isfinite(darkResult.figures.front().value))
        temporalNoise = darkResult.figures.front().value;

    // The light: a probe sets the exposure for full scale.
    emit checkStarted(QStringLiteral("linearity"));
    double fullScaleMs = 0;
    std::vector<std::size_t> bright, transfer;
    if (!darkSignal.empty()) {
        const Acquired probe = acquire(QStringLiteral("probe"), settingsFor(ProbeMs), 2);
        if (probe.error.isEmpty() && !probe.frames.empty()) {
            const Frame signal = darkSignal.subtract(probe.frames.back(), ProbeMs);
            const double top = *std::max_element(signal.begin(), signal.end());
            const double darkTop = *std::max_element(darkSignal.offset.begin(), darkSignal.offset.end());
            if (top > 20 * temporalNoise) {
                fullScaleMs = ProbeMs * (m_limits.fullScaleCounts - darkTop) / top;
                bright = pixelsAbove(signal, 0.5);
                transfer = pixelsAbove(signal, 0.1);
            }
        }
    }
    const bool haveLight = fullScaleMs > 0;
    const auto noLight = [&](const QString &id) {
        if (!m_fileError.isEmpty())
            return notMeasured(id, m_fileError);
        if (darkLit)
            return notMeasured(id, QStringLiteral("the dark frames were lit, so there is no dark to subtract: cover the entrance "
                                                  "or check the shutter, then start again"));
        return notMeasured(id, darkSignal.empty() ? QStringLiteral("no dark frames to subtract")
                                                   : QStringLiteral("no light reached the detector: turn the lamp on, uncover "
                                                                    "the entrance or check the shutter, then start again"));
    };

    LinearityResult linearity;
    if (haveLight) {
        std::vector<SweepStep> sweep;
        QString error;
        for (int k = 0; k < SweepSteps && error.isEmpty(); ++k) {
            const double share = 0.05 + 0.9 * k / (SweepSteps - 1);
            const double ms = std::max(m_limits.shortestIntegrationMs, share * fullScaleMs);
            Acquired run = acquire(QStringLiteral("linearity-%1").arg(k + 1), settingsFor(ms), FramesPerStep);
            error = run.error;
            sweep.push_back({double(float(ms)), litFrames(run.frames, darkSignal, double(float(ms)))});
        }
        linearity = linearityCheck(sweep, bright, transfer, m_limits);
        report.plots.sweep = linearity.sweep;
        report.plots.transfer = linearity.transfer;
        std::vector<double> means, variances;
        for (const PhotonTransferPoint &point : linearity.transfer) {
            means.push_back(point.mean);
            variances.push_back(point.variance);
        }
        fitLine(means, variances, report.plots.transferOffset, report.plots.transferGain);
        if (!error.isEmpty())
            linearity.check = notMeasured(QStringLiteral("linearity"), error);
        finishCheck(report, linearity.check);
    } else {
        finishCheck(report, noLight(QStringLiteral("linearity")));
    }

    emit checkStarted(QStringLiteral("saturation"));
    if (haveLight) {
        const Acquired run = acquire(QStringLiteral("saturation"), settingsFor(2.0 * fullScaleMs), 3);
        finishCheck(report, run.error.isEmpty() && !run.frames.empty()
                                ? saturationCheck(run.frames.back(), run.flags.back(), m_limits)
                                : notMeasured(QStringLiteral("saturation"), run.error));
    } else {
        finishCheck(report, noLight(QStringLiteral("saturation")));
    }

    emit checkStarted(QStringLiteral("lag"));
    if (haveLight && !m_options.shutterOutput) {
        // An operator's hand is slower than a frame: the frame it darkens half would pass for lag.
        finishCheck(report, notMeasured(QStringLiteral("lag"),
                                        QStringLiteral("needs a shutter output: the light has to go off between two frames; give the "
                               "shutter's output and start again")));
    } else if (haveLight) {
        const double halfMs = std::max(m_limits.shortestIntegrationMs, 0.5 * fullScaleMs);
        const auto lagRun = [&](const QString &name, QString &error) -> std::optional<double> {
            std::size_t shutAfter = 0;
            int darkSeen = 0;
            double litLevel = 0;
            // Paced by a delay before each integration, so that no frame is lost unread while the
            // shutter closes: the first dark frame is the one that counts.
            MeasurementSettings paced = settingsFor(halfMs);
            if (halfMs < LagFramePeriodMs)
                paced.IntegrationDelay = 1 + uint32_t((LagFramePeriodMs - halfMs) * 1e6 / NanosecondsPerDelayCount);
            Acquired run = acquire(name, paced, -1, [&](const std::vector<Frame> &frames) {
                if (frames.empty())
                    return true;
                const double level = meanOver(darkSignal.subtract(frames.back(), halfMs), bright);
                if (shutAfter == 0) {
                    litLevel = level;
                    if (frames.size() >= std::size_t(LitFramesBeforeShutting)) {
                        shutAfter = frames.size();
                        setLight(false);
                    }
                    return true;
                }
                darkSeen += level < litLevel / 2 ? 1 : 0;
                return darkSeen < DarkFramesAfterShutting && frames.size() < shutAfter + 200;
            });
            setLight(true);
            error = run.error;
            if (!run.error.isEmpty())
                return std::nullopt;
            if (spectrumLostAtTheShutting(run.frames, bright, run.stamps)) {
                error = QStringLiteral("a spectrum was lost next to the first dark one, whose lag needs its neighbour");
                return std::nullopt;
            }
            return carryOverPercent(run.frames, bright);
        };
        // A lost spectrum is chance: the run is taken again a few times before it is given up.
        const auto lagRuns = [&](const QString &name, QString &error) -> std::optional<double> {
            std::optional<double> carry;
            for (int attempt = 1; attempt <= LagAttempts && !carry && !m_stopRequested; ++attempt) {
                error.clear();
                carry = lagRun(attempt == 1 ? name : QStringLiteral("%1-%2").arg(name).arg(attempt), error);
                if (!carry && !error.startsWith(QStringLiteral("a spectrum was lost")))
                    break;
            }
            if (!carry && error.startsWith(QStringLiteral("a spectrum was lost")))
                error = QStringLiteral("in each of %1 runs %2: see the timing check's lost spectra, then start again")
                            .arg(LagAttempts)
                            .arg(error);
            return carry;
        };
        QString error;
        std::optional<double> withPrescan;
        if (prescanSupported)
            withPrescan = lagRuns(QStringLiteral("lag-prescan"), error);
        QString errorWithout;
        std::optional<double> withoutPrescan;
        if (!prescanSupported || m_session.setPrescanMode(false) == 0)
            withoutPrescan = lagRuns(QStringLiteral("lag"), errorWithout);
        if (prescanSupported)
            m_session.setPrescanMode(true);
        CheckResult lag = lagCheck(withPrescan, withoutPrescan, prescanSupported, m_limits);
        lag.note = !error.isEmpty() ? error : errorWithout;
        finishCheck(report, lag);
    } else {
        finishCheck(report, noLight(QStringLiteral("lag")));
    }

    emit checkStarted(QStringLiteral("wavelength"));
    if (haveLight) {
        const double lineMs = std::max(m_limits.shortestIntegrationMs, 0.6 * fullScaleMs);
        const Acquired run = acquire(QStringLiteral("lines"), settingsFor(lineMs), FramesPerStep);
        if (run.error.isEmpty() && run.frames.size() > 1) {
            Frame spectrum;
            std::vector<double> noise;
            meanAndNoise(litFrames(run.frames, darkSignal, double(float(lineMs))), spectrum, noise);
            // The calibration's built-in lines, not the operator's list: the report does not
            // depend on a file kept elsewhere.
            LineResult lines = lineCheck(spectrum, noise, m_session.device().Wavelengths, wavelengthsOf(builtInKnownLines()), m_limits);
            report.plots.lines = lines.lines;
            report.plots.passedOver = lines.passedOver;
            finishCheck(report, lines.wavelength);
            emit checkStarted(QStringLiteral("resolution"));
            finishCheck(report, lines.resolution);
        } else {
            finishCheck(report, notMeasured(QStringLiteral("wavelength"), run.error));
            finishCheck(report, notMeasured(QStringLiteral("resolution"), run.error));
        }
    } else {
        finishCheck(report, noLight(QStringLiteral("wavelength")));
        finishCheck(report, noLight(QStringLiteral("resolution")));
    }

    emit checkStarted(QStringLiteral("timing"));
    {
        TimingRuns runs;
        runs.integrationMs = PacedMs;
        const Acquired paced = acquire(QStringLiteral("timing-paced"), settingsFor(PacedMs), PacedFrames);
        const auto fastCount = uint16_t(std::min<uint32_t>(FastFramesMost, RamPixels / m_pixels));
        const Acquired fast = acquire(QStringLiteral("timing-fastest"), settingsFor(m_limits.shortestIntegrationMs, fastCount), 1);
        runs.pacedStamps = paced.stamps;
        runs.fastStamps = fast.stamps;
        runs.measurementsWithoutSpectrum = paced.withoutSpectrum + fast.withoutSpectrum;
        const QString error = !paced.error.isEmpty() ? paced.error : fast.error;
        finishCheck(report, error.isEmpty() ? timingCheck(runs, m_limits) : notMeasured(QStringLiteral("timing"), error));
    }

    // The board's loopback wiring: DI1-DI3 read DO1-DO3, AI1 (input 5) reads AO1, AI2 (input 4) AO2.
    emit checkStarted(QStringLiteral("digital-loopback"));
    {
        std::vector<DigitalProbe> probes;
        for (uint8_t port = 0; port < 3 && !m_stopRequested; ++port) {
            for (uint8_t level : {uint8_t(1), uint8_t(0)}) {
                DigitalProbe probe;
                probe.output = probe.input = port;
                probe.levelSet = level;
                probe.code = m_session.setDigitalOutput(port, level);
                if (probe.code == 0)
                    probe.code = m_session.readDigitalInput(port, probe.levelRead);
                probes.push_back(probe);
            }
        }
        finishCheck(report, digitalLoopbackCheck(probes));
    }
    emit checkStarted(QStringLiteral("analog-loopback"));
    {
        std::vector<AnalogProbe> probes;
        const std::pair<uint8_t, uint8_t> wiring[] = {{0, 5}, {1, 4}};
        for (const auto &wire : wiring) {
            for (int step = 0; step <= 10 && !m_stopRequested; ++step) {
                AnalogProbe probe;
                probe.output = wire.first;
                probe.input = wire.second;
                probe.voltsSet = 0.5 * step;
                probe.code = m_session.setAnalogOutput(wire.first, float(probe.voltsSet));
                float read = 0;
                if (probe.code == 0)
                    probe.code = m_session.readAnalogInput(wire.second, read);
                probe.voltsRead = read;
                probes.push_back(probe);
            }
        }
        finishCheck(report, analogLoopbackCheck(probes, m_limits));
    }

    leaveDevice(prescanSupported);
    report.stopped = m_stopRequested;
    report.fileError = m_fileError;
    report.recordings = m_recordings;
    report.endTime = isoNow();
    report.durationSeconds = double(clock.elapsed()) / 1000.0;
    return report;
}
