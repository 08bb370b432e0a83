/*
 * Carries out what the checks share: it reports each check, builds the measurement settings,
 * switches the light and takes the acquisitions. An acquisition prepares the device, opens a
 * numbered recording and runs an event loop in which every spectrum goes to the recorder and to a
 * copy in memory. The copies go back to the check, and the closed file is listed with its checksum
 * for the report. A stop or a recording error makes later acquisitions return at once with that
 * error, so callers look at the error before the frames.
 */
#include "acceptance/acceptance_context.h"

#include "acceptance/check_verdict.h"
#include "recording/run_recorder.h"
#include "session/device_session.h"
#include "session/measurement_run.h"
#include "session/message_window.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <algorithm>

namespace {

// A device that stops answering: an acquisition ends after this long without a message.
constexpr int SilenceTimeoutMs = 30000;

// Empty when the file cannot be opened or read, so a recording can be listed without a checksum.
QString fileSha256Of(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return {};
    return QString::fromLatin1(hash.result().toHex());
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
        // The spectrum is passed as pointers and a count, so values and flags are copied here. The
        // three vectors grow together: one index means the same spectrum in each.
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

}  // namespace

AcceptanceContext::AcceptanceContext(AcceptanceRunner &owner, DeviceSession &deviceSession, const AcceptanceOptions &runOptions,
                                     const OperatorPrompt &operatorPrompt)
    : runner(owner), session(deviceSession), options(runOptions), prompt(operatorPrompt),
      active(runOptions.device == AcceptanceOptions::Device::Active)
{
}

void AcceptanceContext::startCheck(const QString &id)
{
    emit runner.checkStarted(id);
}

// Each result passes through here, which sends it to the runner's listeners and adds it to the
// report. A check that already passed keeps its verdict after a stop. The signal goes out before
// the push, because the push moves the result away.
void AcceptanceContext::finishCheck(CheckResult result)
{
    // What a stop cut short was not measured: its figures would be of the frames it had.
    if (stopRequested() && verdictOf(result) != CheckVerdict::Pass)
        result = notMeasured(result.id, QStringLiteral("stopped before it was measured: start the test again"));
    emit runner.checkFinished(result);
    report.checks.push_back(std::move(result));
}

MeasurementSettings AcceptanceContext::settingsFor(double integrationMs, uint16_t ramSpectra) const
{
    MeasurementSettings s{};
    s.StartPixel = 0;
    // The stop pixel is inclusive: 2048 pixels give 0 to 2047. The pixel count must have been read
    // by then, as 0 would wrap to 65535.
    s.StopPixel = uint16_t(pixels - 1);
    s.IntegrationTime = float(integrationMs);
    s.IntegrationDelay = 1;
    s.NrOfAverages = 1;
    s.DarkCorrection.Enable = 0;
    s.DarkCorrection.HistPercent = 100;
    s.SaturationDetection = 1;
    s.Control.RamSpectra = ramSpectra;
    return s;
}

bool AcceptanceContext::setLight(bool on)
{
    // The shutter output is low for light and high for dark. It is written on each call, even when
    // the level would not change, and also after a stop, so the shutter can still be opened again.
    if (options.shutterOutput)
        return session.setDigitalOutput(*options.shutterOutput, on ? 0 : 1) == 0;
    // Empty until the operator has answered once, so the first request asks whichever state is
    // wanted; later ones ask only on a change.
    if (lightOn == on)
        return true;
    if (stopRequested() || !prompt)
        return false;
    if (!prompt(on ? UncoverEntranceText : CoverEntranceText)) {
        // An operator who declines ends the whole test, not just this check.
        runner.stop();
        return false;
    }
    lightOn = on;
    return true;
}

AcceptanceContext::Acquired AcceptanceContext::acquire(const QString &name, const MeasurementSettings &settings, int count, const Continue &keepGoing)
{
    Acquired acquired;
    if (stopRequested()) {
        acquired.error = QStringLiteral("stopped");
        return acquired;
    }
    // One failed recording ends the taking of frames for good: each later check gets this first
    // error as its reason.
    if (!fileError.isEmpty()) {
        acquired.error = fileError;
        return acquired;
    }
    if (const int32_t code = session.prepareMeasurement(settings); code != 0) {
        acquired.error = QStringLiteral("MXS_PrepareMeasure failed, code %1").arg(code);
        return acquired;
    }
    RunRecorder recorder;
    QString error;
    // The number goes up before the file is opened, so a failed start uses one too. It begins at 1
    // in each run, so a second run into the same folder meets the same names, hence the
    // overwriting below.
    const QString path = QDir(options.reportFolder).filePath(
        QStringLiteral("frames/%1-%2.h5").arg(++recordingNumber, 2, 10, QLatin1Char('0')).arg(name));
    // Each set of frames is short: a queue of its size, not a long run's, which would have
    // every page of the default cleared for each set (on each device tested at once).
    const std::size_t framePixels = std::size_t(settings.StopPixel) - settings.StartPixel + 1;
    // With spectra held in the device's RAM one measurement yields many frames: count 1 with 800
    // RAM spectra makes 800. An open-ended run (count -1) has no known size and passes 0.
    const std::size_t frames = count > 0 ? std::size_t(count) * std::max<std::size_t>(1, settings.Control.RamSpectra) : 0;
    const bool recording = recorder.start(path, recordingHeaderOf(session), RecordingWriter::Existing::Overwrite, error,
                                          RunRecorder::queueBytesFor(frames, framePixels));
    if (!recording) {
        acquired.error = QStringLiteral("Cannot record %1: %2").arg(path, error);
        fileError = acquired.error;
        return acquired;
    }
    FrameCollector collector(&recorder, [this](const Frame &frame) { emit runner.frameTaken(frame); });
    MeasurementRun run(session);
    const SpectrumRegistration collecting = run.listen(collector);

    // Why the runner itself ended the run; empty when enough frames were taken.
    QString stoppedBecause;
    QTimer silence;
    silence.setSingleShot(true);
    silence.setInterval(SilenceTimeoutMs);
    QObject context;   // the connections below end with this acquisition
    // Runs for each measurement inside run.wait(). Every report restarts the silence timer, so the
    // limit is on the gap between messages and not on the length of the run.
    QObject::connect(&run, &MeasurementRun::measured, &context, [&](const ScanReport &scan) {
        acquired.withoutSpectrum += scan.fetched ? 0 : 1;
        silence.start();
        if (stopRequested()) {
            stoppedBecause = QStringLiteral("stopped");
            run.stop();
        } else if (count < 0 && keepGoing && !keepGoing(collector.frames)) {
            // stoppedBecause stays empty here, so the Stopped outcome below yields an empty error:
            // a run ended by keepGoing counts as a success.
            run.stop();
        }
    });
    QObject::connect(&silence, &QTimer::timeout, &context, [&] {
        stoppedBecause = QStringLiteral("the device stopped answering");
        run.stop();
    });

    if (const int32_t code = run.start(int16_t(count)); code != 0) {
        acquired.error = QStringLiteral("MXS_Measure failed, code %1").arg(code);
    } else {
        // Started before the first report, so that a device that never answers is noticed too.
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
    for (int round = 0; round < 1000 && session.messageQueue().waiting(MeasurementReadyMessage) > 0; ++round)
        QCoreApplication::processEvents();
    QString finishError;
    // The recording is closed after failed runs as well, and only then hashed, when its content is
    // final. A measurement error already set is kept, while fileError is set either way and blocks
    // the acquisitions that follow.
    if (!recorder.finish(finishError)) {
        fileError = finishError;
        if (acquired.error.isEmpty())
            acquired.error = finishError;
    }
    else
        recordings.push_back({QDir(options.reportFolder).relativeFilePath(path), fileSha256Of(path)});
    // Moved out even when the run failed: a caller may find frames beside an error.
    acquired.frames = std::move(collector.frames);
    acquired.flags = std::move(collector.flags);
    acquired.stamps = std::move(collector.stamps);
    return acquired;
}
