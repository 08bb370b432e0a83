/*
 * Opens a device, runs measurements on it and records them, with the work split between two
 * threads. A request from the window becomes a job posted to the device's thread, where the
 * session, the run and the recorder are used without locks. The outcome goes back through
 * tellWindow(), which queues the change of the window's members together with the signal. Live
 * data crosses through the atomics behind figures() and the slot in m_latest. A run is prepared
 * first, then its recording opened and its listeners registered, then started; the recording is
 * closed before ended() is told.
 */
#include "devices/device_runner.h"

#include "recording/run_recorder.h"
#include "session/device_session.h"
#include "session/device_status.h"
#include "session/library_codes.h"
#include "session/library_use.h"
#include "session/session_thread.h"
#include "text/number_format.h"

#include <QFileInfo>
#include <QMetaObject>

#include <chrono>

namespace {

int64_t steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// "Error in MXS_Measure, code -5: The device was unplugged." as the operator reads it beside a chart.
QString libraryErrorText(const QString &what, int32_t code)
{
    QString text = what + QStringLiteral(", code ") + formatInteger(code);
    // A code without a known meaning leaves the text ending at the number, as in "Measurement
    // failed, code -5".
    const QString meaning = libraryCodeMeaning(code);
    if (!meaning.isEmpty())
        text += QStringLiteral(": ") + meaning;
    return text;
}

// Refreshes the list before looking the serial up, so that row and status come from the current
// list. An empty result means the device is active and its pixel count was read; any other text is
// the reason for the operator.
QString activate(DeviceSession &session, const QString &serial)
{
    session.updateList();
    const int row = session.rowOf(serial);
    if (row < 0)
        return QStringLiteral("No device with serial number %1").arg(serial);
    const uint8_t status = session.entry(row)->Status;
    if (status != StatusAvailable)
        return QStringLiteral("Device %1 is in use: %2").arg(serial, deviceStatusText(status));
    DeviceIdentity identity;
    if (!session.activate(row, identity))
        return QStringLiteral("Error in MXS_Activate: device %1 was not activated").arg(serial);
    if (!session.readDeviceInformation().pixelCountRead)
        return QStringLiteral("Error in MXS_GetNumPixels");
    return {};
}

} // namespace

QString joinAndActivate(DeviceSession &session, const QString &serial)
{
    if (!LibraryUse::join(session))
        return QStringLiteral("Open communication failed");
    // From here on the library is joined, so a failed activation has to leave it again; a failed
    // join returned above with nothing to undo.
    const QString error = activate(session, serial);
    if (!error.isEmpty())
        LibraryUse::leave(session);
    return error;
}

// Touches no device yet; that waits for open(). The callback given to m_latest runs on the
// device's thread and therefore only queues the signal for the window thread.
DeviceRunner::DeviceRunner(const QString &serial, QObject *parent)
    : QObject(parent),
      m_serial(serial),
      m_thread(std::make_unique<SessionThread>(QStringLiteral("mx7730 ") + serial)),
      m_latest([this] { tellWindow([this] { emit spectrumWaiting(); }); })
{
}

DeviceRunner::~DeviceRunner()
{
    // The run, the recorder and the registrations belong to the device's thread, so they are taken
    // down there while it still lives.
    m_thread->call([this](DeviceSession &) {
        m_latestListens.reset();
        m_run.reset();   // stopped without telling: nobody is left to tell
        closeRecording();
    });
    // Ended explicitly: m_latest is declared after m_thread and would otherwise be destroyed while
    // the thread still existed.
    m_thread.reset();
}

// `work` runs after the caller has returned, so it must hold by value whatever it needs from the
// device's thread.
template <class Work>
void DeviceRunner::tellWindow(Work work)
{
    // Posted to this object on the window thread; dropped with it when it goes first.
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void DeviceRunner::open()
{
    m_thread->post([this](DeviceSession &session) {
        const QString error = joinAndActivate(session, m_serial);
        if (!error.isEmpty()) {
            tellWindow([this, error] { emit openFailed(error); });
            return;
        }
        session.readWavelengths();
        // Copied here, on the session's own thread; the window's members are then set inside the
        // queued work, which is why they need no lock.
        const uint16_t pixels = session.device().PixelCount;
        std::vector<double> wavelengths = session.device().Wavelengths;
        tellWindow([this, pixels, wavelengths = std::move(wavelengths)]() mutable {
            m_open = true;
            m_pixels = pixels;
            m_wavelengths = std::move(wavelengths);
            emit opened();
        });
    });
}

void DeviceRunner::start(const MeasurementSettings &settings, const QString &recordingPath,
                         RecordingWriter::Existing existing)
{
    // Set at once on the window thread, so isRunning() holds even while the request still waits in
    // the thread's queue. The queued work that emits ended() clears it.
    m_running = true;
    m_thread->post([this, settings, recordingPath, existing](DeviceSession &session) {
        startOnThread(session, settings, recordingPath, existing);
    });
}

void DeviceRunner::stop()
{
    m_thread->post([this](DeviceSession &) {
        // A stop that arrives before a run exists or after it has ended does nothing.
        if (m_run && m_run->running())
            m_run->stop();
    });
}

DeviceRunFigures DeviceRunner::figures() const
{
    DeviceRunFigures figures;
    figures.spectra = m_spectra;
    figures.withoutSpectrum = m_withoutSpectrum;
    const int64_t start = m_startNs;
    const int64_t end = m_endNs;
    // A start of 0 means no run has begun and gives a rate of 0. With 200 spectra, a start at 2e9
    // ns and an end at 6e9 ns, the run lasted 4 s and the rate is 50; without an end, the time up
    // to now counts.
    const double seconds = start == 0 ? 0.0 : double((end != 0 ? end : steadyNs()) - start) / 1e9;
    if (seconds > 0.0)
        figures.spectraPerSecond = double(figures.spectra) / seconds;
    return figures;
}

void DeviceRunner::startOnThread(DeviceSession &session, const MeasurementSettings &settings,
                                 const QString &recordingPath, RecordingWriter::Existing existing)
{
    // The previous run was kept after its end, because runEnded() runs inside its signal; here it
    // can go.
    m_run.reset();
    m_latest.clear();
    m_recordingError.clear();
    m_spectra = 0;
    m_withoutSpectrum = 0;
    m_startNs = 0;
    m_endNs = 0;
    // The common way out when the run cannot start: detaches the slot, drops the run, closes any
    // recording already opened and reports ended() as failed in place of started().
    const auto refuse = [this](const QString &message) {
        m_latestListens.reset();
        m_run.reset();
        const QString kept = closeRecording();
        tellWindow([this, message = message + kept] {
            m_running = false;
            emit ended(message, true);
        });
    };
    // A refusal here comes before the recording is opened, so a file already under that name is
    // not touched.
    if (const int32_t code = session.prepareMeasurement(settings); code != 0)
        return refuse(libraryErrorText(QStringLiteral("Error in MXS_PrepareMeasure"), code));

    if (!recordingPath.isEmpty()) {
        // After the preparation: the file describes the run with the settings the device took.
        auto recorder = std::make_unique<RunRecorder>();
        QString error;
        if (!recorder->start(recordingPath, recordingHeaderOf(session), existing, error))
            return refuse(error);
        // Handed to the member only after a successful start; until then closeRecording() finds no
        // recorder and adds nothing to the refusal.
        m_recorder = std::move(recorder);
        // From the writer thread: the run ends here, on the device's thread.
        connect(m_recorder.get(), &RunRecorder::recordingFailed, m_thread->context(), [this](const QString &message) {
            // The message is queued, so the run may have ended before it arrives.
            if (m_run && m_run->running()) {
                // Stored before the stop, so that runEnded() reports this reason and not a plain
                // "Stopped".
                m_recordingError = message;
                m_run->stop();
            }
        }, Qt::QueuedConnection);
        m_recorderListens = session.listen(*m_recorder);
    }
    // The window takes spectra from the slot, not from the session's hand-over.
    session.setGraphDisabled(true);
    // Both listeners are registered before the run starts, so that its first spectrum reaches them
    // too.
    m_latestListens = session.listen(m_latest);
    m_run = std::make_unique<MeasurementRun>(session);
    connect(m_run.get(), &MeasurementRun::measured, m_thread->context(), [this] {
        // Copied into atomics because figures() may be called from any thread, while m_run belongs
        // to this one.
        m_spectra = m_run->counts().fetched;
        m_withoutSpectrum = m_run->counts().missing;
    });
    connect(m_run.get(), &MeasurementRun::ended, m_thread->context(),
            [this](const MeasurementRun::Outcome &outcome) { runEnded(outcome); });
    m_startNs = steadyNs();
    if (const int32_t code = m_run->start(-1); code != 0)
        return refuse(libraryErrorText(QStringLiteral("Error in MXS_Measure"), code));
    tellWindow([this] { emit started(); });
}

// Turns the way the run ended into one message and a failed flag, closes the recording and tells
// the window last, so the file is already closed when ended() arrives.
void DeviceRunner::runEnded(const MeasurementRun::Outcome &outcome)
{
    // Inside the run's own signal: the run object stays until the next start or the end.
    m_endNs = steadyNs();
    m_latestListens.reset();
    QString message;
    // Failure is the default; just the three ordinary endings below clear it.
    bool failed = true;
    switch (outcome.end) {
    case MeasurementRun::End::Done:
    case MeasurementRun::End::Stopped:
    case MeasurementRun::End::Interrupted:
        message = QStringLiteral("Stopped");
        failed = false;
        break;
    case MeasurementRun::End::Failed:
        message = libraryErrorText(QStringLiteral("Measurement failed"), outcome.code);
        break;
    case MeasurementRun::End::HandlerFailed:
        message = outcome.message;
        break;
    case MeasurementRun::End::DeviceRemoved:
        message = QStringLiteral("The device was removed");
        break;
    }
    // A recording failure ends the run through stop(), which would look like an ordinary ending,
    // so its reason replaces the message.
    if (!m_recordingError.isEmpty()) {
        message = m_recordingError;
        failed = true;
    }
    bool whole = true;
    // The kept text follows the message: "Stopped; 120 spectra recorded to run.h5, 3 not stored".
    // Those 3 make `whole` false, and the run counts as failed although it was merely stopped.
    const QString kept = closeRecording(&whole);
    if (!whole)
        failed = true;
    tellWindow([this, message = message + kept, failed] {
        // Cleared before the signal, so a slot on ended() already sees the runner as idle.
        m_running = false;
        emit ended(message, failed);
    });
}

// Without a recorder `whole` is left as it was, so the caller sets it to true beforehand.
QString DeviceRunner::closeRecording(bool *whole)
{
    if (!m_recorder)
        return {};
    // Unregistered before finish(), so that no further spectrum is handed to a recorder being
    // closed.
    m_recorderListens.reset();
    QString error;
    const bool closed = m_recorder->finish(error);
    const RecorderFigures figures = m_recorder->figures();
    QString text = QStringLiteral("; %1 spectra recorded to %2").arg(figures.recorded).arg(QFileInfo(m_recorder->path()).fileName());
    if (figures.notStored > 0)
        text += QStringLiteral(", %1 not stored").arg(figures.notStored);
    // An error that already became the run's message is not repeated behind it.
    if (!closed && error != m_recordingError)
        text += QStringLiteral(": ") + error;
    if (whole)
        *whole = closed && figures.notStored == 0;
    m_recorder.reset();
    return text;
}
