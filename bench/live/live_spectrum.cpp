// The live spectrum at device rates: the program's windows on the simulated library, a 3648-pixel
// detector over its whole range at the shortest integration time, an endless run for a few
// seconds and then "Stop Measurement", once with the graph on and once with it off. The library's
// time scale sets the rate; the default pair is about 10,000 spectra a second and as fast as the
// library can go.
//
//   bench_live_spectrum [seconds per run, default 5] [time scale ...]
//
// For each run it prints the spectra posted and handled per second, the window thread's CPU time
// per handled spectrum and its wake-ups for the message queue per spectrum, the chart's frames per second, the longest stall of the event loop (the largest gap between two ticks of a 1 ms
// timer), how long after the Stop click measurement messages were still handled, the fetches that
// found no data, and the spectra the library dropped unread.
#include "chart_widget.h"
#include "session/message_window.h"
#include "mx7730_sim.h"
#include "program_windows.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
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

// The wake-ups of the window thread for the posted messages: the queue's own events and its
// timer's looks at the queue.
class WakeCounter : public QObject {
public:
    explicit WakeCounter(const QtMessageWindow &queue)
    {
        // Only to watch its events: nothing of the queue is changed.
        auto &watched = const_cast<QtMessageWindow &>(queue);
        watched.installEventFilter(this);
        for (QObject *child : watched.children())
            child->installEventFilter(this);
    }
    long long wakes = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() >= QEvent::User || event->type() == QEvent::Timer)
            ++wakes;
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
    long long wakes = 0;
};

RunFigures measure(ProgramWindows &windows, double timeScale, bool graphOn, int seconds)
{
    MainWindow &form = windows.Form1;
    const QtMessageWindow &queue = windows.session.messageQueue();
    mx7730sim::setTimeScale(timeScale);
    form.chkDisableGraph->setChecked(!graphOn);
    form.edtStartPixel->setText(QStringLiteral("0"));
    form.edtStopPixel->setText(QStringLiteral("3647"));
    form.edtIntegrationTime->setText(QStringLiteral("0.01"));
    form.edtNrOfAverages->setText(QStringLiteral("1"));
    form.edtRamSpectra->setText(QStringLiteral("0"));
    form.edtNrOfScans->setText(QStringLiteral("-1"));

    PaintCounter chartPaints(form.Chart1);
    WakeCounter queueWakes(queue);
    QElapsedTimer clock;
    long long lastTick = 0;
    long long longestStall = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const long long now = clock.elapsed();
        longestStall = std::max(longestStall, now - lastTick);
        lastTick = now;
    });

    const long long postedBefore = measurementMessagesPosted.load();
    const int64_t emptyBefore = mx7730sim::emptyFetches(Serial);
    bool stopped = false;
    long long stopClickedAt = 0;
    long long handledBeforeStop = 0;
    QTimer::singleShot(seconds * 1000, [&] {
        stopClickedAt = clock.elapsed();
        handledBeforeStop = measurementMessagesPosted.load() - postedBefore
            - static_cast<long long>(queue.waiting(MeasurementReadyMessage));
        form.btnStopMeasurement->click();
        stopped = true;
    });
    const double cpuBefore = threadCpuMicroseconds();
    clock.start();
    ticker.start();
    form.btnStartMeasurement->click();
    while (!stopped)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The library posts nothing once MXS_StopMeasure has returned: what remains is the queue.
    while (queue.waiting(MeasurementReadyMessage) != 0)
        QApplication::processEvents();
    RunFigures figures;
    figures.cpuMicroseconds = threadCpuMicroseconds() - cpuBefore;
    figures.stopMs = clock.elapsed() - stopClickedAt;
    ticker.stop();

    figures.seconds = double(stopClickedAt) / 1000.0;
    figures.posted = measurementMessagesPosted.load() - postedBefore;
    figures.handled = handledBeforeStop;
    figures.handledInAll = figures.posted;
    figures.frames = chartPaints.paints;
    figures.longestStallMs = longestStall;
    figures.emptyFetches = mx7730sim::emptyFetches(Serial) - emptyBefore;
    figures.dropped = mx7730sim::droppedSpectra(Serial);
    figures.wakes = queueWakes.wakes;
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
    std::vector<double> scales;
    for (int i = 2; i < argc; ++i)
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
    // As an operator would find it: the window painted once before the first run starts.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QApplication::processEvents();

    MessageWindow *target = windows.session.messageWindow();
    windowPost = target->post;
    target->post = &countingPost;

    std::printf("%-10s %-5s %9s %9s %10s %9s %7s %10s %8s %11s %9s\n", "scale", "graph", "posted/s", "handled/s",
                "cpu us/sp", "wakes/sp", "fps", "stall ms", "stop ms", "no data", "dropped");
    for (double scale : scales) {
        for (bool graphOn : {true, false}) {
            const RunFigures f = measure(windows, scale, graphOn, seconds);
            std::printf("%-10g %-5s %9.0f %9.0f %10.1f %9.2f %7.1f %10lld %8lld %11lld %9lld\n", scale,
                        graphOn ? "on" : "off", double(f.posted) / f.seconds, double(f.handled) / f.seconds,
                        f.cpuMicroseconds / double(std::max(1LL, f.handledInAll)),
                        double(f.wakes) / double(std::max(1LL, f.handledInAll)), double(f.frames) / f.seconds,
                        f.longestStallMs, f.stopMs, f.emptyFetches, f.dropped);
            std::fflush(stdout);
        }
    }
    form.close();
    return 0;
}
