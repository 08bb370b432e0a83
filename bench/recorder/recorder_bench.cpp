// Recording at device rates: the program's windows on the simulated library, a 3648-pixel
// detector over its whole range at the shortest integration time, graph on, an endless run for a
// few seconds with the run recorder attached to the session, then "Stop Measurement" and the
// file closed. Beside it, the raw sequential write speed of the same folder: a plain write loop
// of as many bytes as the recording holds, made durable (fdatasync) as the recording is flushed.
//
//   bench_recorder [folder, default the temporary folder] [seconds per run, default 5] [time scale ...]
//
// For each time scale it prints, over the run's time up to the Stop click, the spectra posted and
// recorded per second, the spectra not stored, the measurements whose spectrum the library no
// longer had when the window thread fetched it, the recording's bytes per second and the raw
// write speed of as many bytes, and their ratio.
#include "chart_widget.h"
#include "session/message_window.h"
#include "mx7730_sim.h"
#include "program_windows.h"
#include "recording/run_recorder.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QCheckBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

const char *const Serial = "REC3648";

std::atomic<long long> measurementMessagesPosted{0};
void (*windowPost)(MessageWindow *, uint32_t, intptr_t, intptr_t) = nullptr;

void countingPost(MessageWindow *window, uint32_t message, intptr_t wParam, intptr_t lParam)
{
    if (message == MeasurementReadyMessage)
        ++measurementMessagesPosted;
    windowPost(window, message, wParam, lParam);
}

struct RunFigures {
    double seconds = 0;
    long long posted = 0;
    RecorderFigures recorder;
    int64_t emptyFetches = 0;   // measurements whose spectrum the library no longer had
    bool finished = false;
    QString error;
};

RunFigures record(ProgramWindows &windows, const QString &path, double timeScale, int seconds)
{
    MainWindow &form = windows.Form1;
    const QtMessageWindow &queue = windows.session.messageQueue();
    mx7730sim::setTimeScale(timeScale);
    form.chkDisableGraph->setChecked(false);
    form.edtStartPixel->setText(QStringLiteral("0"));
    form.edtStopPixel->setText(QStringLiteral("3647"));
    form.edtIntegrationTime->setText(QStringLiteral("0.01"));
    form.edtNrOfAverages->setText(QStringLiteral("1"));
    form.edtRamSpectra->setText(QStringLiteral("0"));

    // One spectrum first, so that the device has accepted the settings the recording names.
    form.edtNrOfScans->setText(QStringLiteral("1"));
    form.btnStartMeasurement->click();
    while (!form.btnStartMeasurement->isEnabled())
        QApplication::processEvents();
    form.edtNrOfScans->setText(QStringLiteral("-1"));

    RunFigures figures;
    RunRecorder recorder;
    if (!recorder.start(path, recordingHeaderOf(windows.session), RecordingWriter::Existing::Overwrite, figures.error))
        return figures;
    SpectrumRegistration recorderListens = windows.session.listen(recorder);
    const long long postedBefore = measurementMessagesPosted.load();
    const int64_t emptyBefore = mx7730sim::emptyFetches(Serial);
    QElapsedTimer clock;
    bool stopped = false;
    QTimer::singleShot(seconds * 1000, [&] {
        form.btnStopMeasurement->click();
        figures.seconds = double(clock.elapsed()) / 1000.0;
        stopped = true;
    });
    clock.start();
    form.btnStartMeasurement->click();
    while (!stopped)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    while (queue.waiting(MeasurementReadyMessage) != 0)
        QApplication::processEvents();
    recorderListens.reset();
    figures.finished = recorder.finish(figures.error);
    figures.posted = measurementMessagesPosted.load() - postedBefore;
    figures.recorder = recorder.figures();
    figures.emptyFetches = mx7730sim::emptyFetches(Serial) - emptyBefore;
    return figures;
}

// Bytes per second of a plain sequential write of `bytes` into `folder`, in blocks of a
// recording's chunk size, flushed to the disk twice a second as the recorder flushes.
double rawWriteSpeed(const QString &folder, uint64_t bytes)
{
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(QStringLiteral("raw-write.bin")));
    const int descriptor = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return 0;
    std::vector<char> block(256 * 1024, '\x5a');
    QElapsedTimer clock, sinceSync;
    clock.start();
    sinceSync.start();
    for (uint64_t written = 0; written < bytes;) {
        const ssize_t n = ::write(descriptor, block.data(), std::min<uint64_t>(block.size(), bytes - written));
        if (n <= 0)
            break;
        written += uint64_t(n);
        if (sinceSync.elapsed() >= 500) {
            ::fdatasync(descriptor);
            sinceSync.restart();
        }
    }
    ::fdatasync(descriptor);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    ::close(descriptor);
    ::unlink(path.constData());
    return double(bytes) / seconds;
}

}  // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir state;
    qputenv("MX7730_SIM_STATE_DIR", QFile::encodeName(state.path()));
    qputenv("MX7730_SIM_DEVICES", QByteArray(Serial) + ":5:3648");
    qputenv("MX7730_SIM_PORT", "usb");
    qputenv("MX7730_SIM_SEED", "7");
    QApplication application(argc, argv);

    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    std::vector<double> scales;
    for (int i = 3; i < argc; ++i)
        scales.push_back(std::atof(argv[i]));
    if (scales.empty())
        scales = {0.008, 0.0001};   // about 10,000 spectra a second; the library's fastest

    ProgramWindows windows;
    MainWindow &form = windows.Form1;
    form.show();
    form.btnCommunication->click();
    form.sgShowList->setCurrentCell(0, 0);
    form.btnActivate->click();
    if (windows.session.activeHandle() == InvalidDeviceHandle) {
        std::fprintf(stderr, "the simulated device could not be activated\n");
        return 1;
    }
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QApplication::processEvents();

    MessageWindow *target = windows.session.messageWindow();
    windowPost = target->post;
    target->post = &countingPost;

    const QString path = QDir(folder).filePath(QStringLiteral("bench-recording.h5"));
    std::printf("%-8s %9s %10s %10s %8s %9s %9s %6s\n", "scale", "posted/s", "recorded/s", "not stored", "no data",
                "file MB/s", "raw MB/s", "ratio");
    for (double scale : scales) {
        const RunFigures f = record(windows, path, scale, seconds);
        if (!f.finished) {
            std::fprintf(stderr, "%s\n", qPrintable(f.error));
            return 1;
        }
        const double fileSpeed = double(f.recorder.fileBytes) / f.seconds;
        const double rawSpeed = rawWriteSpeed(folder, f.recorder.fileBytes);
        std::printf("%-8g %9.0f %10.0f %10llu %8lld %9.1f %9.1f %6.2f\n", scale, double(f.posted) / f.seconds,
                    double(f.recorder.recorded) / f.seconds, static_cast<unsigned long long>(f.recorder.notStored),
                    static_cast<long long>(f.emptyFetches), fileSpeed / 1e6, rawSpeed / 1e6, fileSpeed / rawSpeed);
        std::fflush(stdout);
        QFile::remove(path);
    }
    form.close();
    return 0;
}
