// The live spectrum in a mode other than counts, with the peak list open, at about 10,000 spectra
// a second: the program's windows on the simulated library as bench_live_spectrum runs them, the
// graph on, once in Counts and once in Absorbance (dark and reference stored) with the peak list.
// The window thread's CPU time per spectrum of the second run should stay within 1.5 times the
// first's, and every posted spectrum be handled.
//
//   bench_live_modes [seconds per run, default 5] [time scale, default 0.008] [rounds, default 3] [noise]
#include "chart_widget.h"
#include "live_spectrum_tools.h"
#include "session/message_window.h"
#include "mx7730_sim.h"
#include "peak_list_window.h"
#include "program_windows.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QAbstractItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <time.h>
#include <vector>

namespace {

// CPU time the calling thread has used, in microseconds.
double threadCpuMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

const char *const Serial = "LIVE3648";

// Counts the measurement messages the library posts, in front of the window's own post.
std::atomic<long long> measurementMessagesPosted{0};
void (*windowPost)(MessageWindow *, uint32_t, intptr_t, intptr_t) = nullptr;

void countingPost(MessageWindow *window, uint32_t message, intptr_t wParam, intptr_t lParam)
{
    if (message == MeasurementReadyMessage)
        ++measurementMessagesPosted;
    windowPost(window, message, wParam, lParam);
}

class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    long long paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

struct RunFigures {
    double seconds = 0;
    long long posted = 0;
    long long handled = 0;
    long long handledInAll = 0;   // also those handled after the Stop click
    double cpuMicroseconds = 0;   // the window thread's, from Start to the end of the queue
    long long frames = 0;
    long long longestStallMs = 0;
    long long stopMs = 0;
    long long emptyFetches = 0;
    long long dropped = 0;
};

RunFigures measure(ProgramWindows &windows, double timeScale, int scans, int seconds)
{
    MainWindow &form = windows.Form1;
    const QtMessageWindow &queue = windows.session.messageQueue();
    mx7730sim::setTimeScale(timeScale);
    form.edtStartPixel->setText(QStringLiteral("0"));
    form.edtStopPixel->setText(QStringLiteral("3647"));
    form.edtIntegrationTime->setText(QStringLiteral("0.01"));
    form.edtNrOfAverages->setText(QStringLiteral("1"));
    form.edtRamSpectra->setText(QStringLiteral("0"));
    form.edtNrOfScans->setText(QString::number(scans));

    PaintCounter chartPaints(form.Chart1);
    QElapsedTimer clock;
    const long long postedBefore = measurementMessagesPosted.load();
    bool stopped = false;
    long long stopClickedAt = 0;
    long long handledBeforeStop = 0;
    QTimer stop;
    stop.setSingleShot(true);
    QObject::connect(&stop, &QTimer::timeout, [&] {
        stopClickedAt = clock.elapsed();
        handledBeforeStop = measurementMessagesPosted.load() - postedBefore
            - static_cast<long long>(queue.waiting(MeasurementReadyMessage));
        form.btnStopMeasurement->click();
        stopped = true;
    });
    const double cpuBefore = threadCpuMicroseconds();
    clock.start();
    stop.start(seconds * 1000);
    form.btnStartMeasurement->click();
    while (!stopped && !(scans > 0 && form.btnStartMeasurement->isEnabled()))
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (!stopped) {
        stopClickedAt = clock.elapsed();
        handledBeforeStop = measurementMessagesPosted.load() - postedBefore;
    }
    while (queue.waiting(MeasurementReadyMessage) != 0)
        QApplication::processEvents();
    RunFigures figures;
    figures.cpuMicroseconds = threadCpuMicroseconds() - cpuBefore;
    figures.seconds = double(stopClickedAt) / 1000.0;
    figures.posted = measurementMessagesPosted.load() - postedBefore;
    figures.handled = handledBeforeStop;
    figures.handledInAll = figures.posted;
    figures.frames = chartPaints.paints;
    figures.dropped = mx7730sim::droppedSpectra(Serial);
    return figures;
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

    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const double scale = argc > 2 ? std::atof(argv[2]) : 0.008;   // about 10,000 spectra a second
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    const bool noiseOnly = argc > 4 && std::string(argv[4]) == "noise";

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

    // A dark and a reference at the run's settings: two spectra of a short run, the first
    // scaled down to stand for the dark.
    measure(windows, scale, 2, seconds);
    LiveSpectrumTools &tools = form.spectrumTools();
    const SeriesView raw = tools.shown();
    StoredSpectrum reference;
    reference.values.assign(raw.y, raw.y + raw.count);
    reference.saturated.assign(raw.count, 0);
    reference.wavelengths.assign(raw.x, raw.x + raw.count);
    reference.firstPixel = raw.firstPixel;
    reference.spectra = 1;
    reference.conditions = conditionsOf(*windows.session.acceptedSettings());
    StoredSpectrum dark = reference;
    for (double &value : dark.values)
        value *= 0.1;
    // Unless the noise alone is asked for (the peak list's worst case: a top every few points),
    // the reference is the lamp as it would be without a sample absorbing a band around 550 nm
    // (absorbance 1 at its centre, 20 nm wide), so that the absorbance shows that band.
    if (!noiseOnly) {
        for (std::size_t i = 0; i < reference.values.size(); ++i) {
            const double absorbance = std::exp(-0.5 * std::pow((reference.wavelengths[i] - 550.0) / 20.0, 2));
            reference.values[i] = dark.values[i] + (reference.values[i] - dark.values[i]) * std::pow(10.0, absorbance);
        }
    }
    tools.setStored(StoredKind::Dark, dark);
    tools.setStored(StoredKind::Reference, reference);

    std::printf("%-24s %5s %9s %9s %10s %7s %9s   %s\n", "mode", "round", "posted/s", "handled/s", "cpu us/sp", "fps",
                "dropped", "cpu/counts");
    // The three modes in turn, round after round, so that a shared machine's changing load falls
    // on each alike; the medians at the end. The library counts the spectra it dropped afresh at
    // each run's start.
    const char *const names[] = {"counts", "absorbance", "absorbance + peak list"};
    std::vector<double> perSpectrum[3];
    long long dropped[3] = {0, 0, 0};
    for (int round = 1; round <= rounds; ++round) {
        for (int run = 0; run < 3; ++run) {
            form.cbSpectrumMode->setCurrentIndex(run == 0 ? 0 : 3);
            if (run == 2)
                form.btnPeakList->click();
            else if (form.peakListWindow())
                form.peakListWindow()->close();
            const RunFigures f = measure(windows, scale, -1, seconds);
            perSpectrum[run].push_back(f.cpuMicroseconds / double(std::max(1LL, f.handledInAll)));
            dropped[run] += f.dropped;
            std::printf("%-24s %5d %9.0f %9.0f %10.1f %7.1f %9lld   x%.2f\n", names[run], round,
                        double(f.posted) / f.seconds, double(f.handled) / f.seconds, perSpectrum[run].back(),
                        double(f.frames) / f.seconds, f.dropped, perSpectrum[run].back() / perSpectrum[0].back());
            std::fflush(stdout);
        }
    }
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        const std::size_t n = values.size();
        return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
    };
    std::printf("\nmedian of %d rounds:\n", rounds);
    for (int run = 0; run < 3; ++run)
        std::printf("%-24s cpu %.1f us/spectrum   x%.2f of counts   %lld dropped in all\n", names[run],
                    median(perSpectrum[run]), median(perSpectrum[run]) / median(perSpectrum[0]), dropped[run]);
    std::printf("peaks listed: %d\n", form.peakListWindow()->tblPeaks->model()->rowCount());
    form.close();
    return 0;
}
