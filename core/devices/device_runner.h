// One device of several measured at once, as a window runs it: its session lives on a thread of
// its own (SessionThread) and joins the library the process already has open (LibraryUse); the
// device is activated there, prepared and run endlessly there (MeasurementRun), and recorded there
// (RunRecorder). The window only asks and is told: every request is posted to the thread, every
// answer comes back as a signal on the window thread, so a slow or failing device holds up no
// window and no other device.
#pragma once

#include "devices/latest_spectrum.h"
#include "recording/recording_writer.h"
#include "session/measurement_run.h"
#include "session/spectrum_listener.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class DeviceSession;
class RunRecorder;
class SessionThread;

// Joins the library (LibraryUse) and activates the listed device `serial` with its information
// read; empty when it is active, else why not (and the library left again).
QString joinAndActivate(DeviceSession &session, const QString &serial);

// What the window shows of a run while it goes on; read from any thread.
struct DeviceRunFigures {
    uint64_t spectra = 0;           // measurements that delivered a spectrum
    uint64_t withoutSpectrum = 0;   // measurements the library had no spectrum for
    double spectraPerSecond = 0.0;  // since the run started, until it ended
};

class DeviceRunner : public QObject {
    Q_OBJECT

public:
    explicit DeviceRunner(const QString &serial, QObject *parent = nullptr);
    // Ends a run without telling (a recording is closed with what it holds), gives the device
    // back and leaves the library, on the device's thread; waits for that.
    ~DeviceRunner() override;

    const QString &serial() const { return m_serial; }

    // Joins the library and activates the device: opened() or openFailed() follows.
    void open();
    bool isOpen() const { return m_open; }
    // Known once opened.
    uint16_t pixelCount() const { return m_pixels; }
    const std::vector<double> &wavelengths() const { return m_wavelengths; }   // one per pixel, or none

    // Prepares the device with `settings` and starts measuring until stopped; with a path, every
    // spectrum of the run is recorded there. started() or ended() follows.
    void start(const MeasurementSettings &settings, const QString &recordingPath = QString(),
               RecordingWriter::Existing existing = RecordingWriter::Existing::Refuse);
    // Ends the run; ended() follows once it has ended and its recording is closed.
    void stop();
    // From start() until ended().
    bool isRunning() const { return m_running; }

    // The newest spectrum, when one came since the last take.
    bool takeSpectrum(LiveSpectrum &into) { return m_latest.take(into); }
    DeviceRunFigures figures() const;

signals:
    void opened();
    void openFailed(const QString &message);
    void started();
    // A spectrum waits to be taken (takeSpectrum); not again until it was.
    void spectrumWaiting();
    // The run ended: `message` tells how (stopped, what failed, what the recording kept);
    // `failed` when the device, the library or the file made it end, or kept it from starting.
    void ended(const QString &message, bool failed);

private:
    // On the device's thread.
    void startOnThread(DeviceSession &session, const MeasurementSettings &settings, const QString &recordingPath,
                       RecordingWriter::Existing existing);
    void runEnded(const MeasurementRun::Outcome &outcome);
    // Closes the recording, if any; what it kept, to follow the run's message, and in `whole`
    // whether it holds the whole run.
    QString closeRecording(bool *whole = nullptr);
    // Tells the window thread, unless the runner has gone by then.
    template <class Work>
    void tellWindow(Work work);

    const QString m_serial;
    std::unique_ptr<SessionThread> m_thread;
    LatestSpectrum m_latest;

    // The window thread's view.
    bool m_open = false;
    bool m_running = false;
    uint16_t m_pixels = 0;
    std::vector<double> m_wavelengths;

    // Written on the device's thread, read anywhere.
    std::atomic<uint64_t> m_spectra{0};
    std::atomic<uint64_t> m_withoutSpectrum{0};
    std::atomic<int64_t> m_startNs{0};   // steady clock
    std::atomic<int64_t> m_endNs{0};     // 0 while running

    // Only touched on the device's thread.
    std::unique_ptr<MeasurementRun> m_run;
    std::unique_ptr<RunRecorder> m_recorder;
    SpectrumRegistration m_latestListens;
    SpectrumRegistration m_recorderListens;
    QString m_recordingError;   // why the file stopped taking spectra, which ended the run
};
