// mx7730-cli measure at device rates: 10,000 spectra of a 3648-pixel detector over its whole
// range at the shortest integration time, written to a file, for each library rate given by a
// time scale (1: about 270 spectra a second; 0.27: about 1,000; 0.001: as fast as the library
// goes). Then the cost of one spectrum's formatting and writing on its own, in this process, and
// the share of the run's time it takes.
//
//   bench_cli_measure [spectra, default 10000] [time scale ...]
//
// For each scale: the library's nominal rate, the wall time of the whole command (start-up,
// activation and closing included), spectra written per second, spectra the library delivered
// no data for (the command fell behind by more than the library's 64 unread spectra), and the
// share of the run spent formatting and writing.
#include "spectrum/series_view.h"
#include "spectrum/spectrum_export.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <malloc.h>
#include <vector>

namespace {

constexpr int Pixels = 3648;
constexpr double ShortestSpectrumMs = 3.698;   // the simulated TCD1304's read-out of a frame

// Seconds to format and write one spectrum, the mean over `count` of them.
double formatAndWriteSeconds(const QString &path, int count)
{
    std::vector<double> x(Pixels), y(Pixels);
    std::vector<uint8_t> saturated(Pixels, 0);
    for (int i = 0; i < Pixels; ++i) {
        x[std::size_t(i)] = 200.0 + 0.2467 * i + 1e-6 * i * i;
        y[std::size_t(i)] = 1000.0 + std::fmod(i * 37.0, 16000.0) + 0.25;
    }
    SeriesView view{x.data(), y.data(), saturated.data(), std::size_t(Pixels), 0};
    SpectrumInfo info{QStringLiteral("BENCH3648"), QStringLiteral("TCD1304"), QStringLiteral("0.01 ms"), QString()};
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return 0;
    // As the command does it: one buffer kept from spectrum to spectrum.
    QByteArray text;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        info.timeStamp = QString::number(i * 370) + QStringLiteral(" x 10 us");
        text.resize(0);
        appendSpectrumCsv(text, view, info);
        file.write(text);
        file.flush();
    }
    return double(timer.nsecsElapsed()) / 1e9 / count;
}

} // namespace

int main(int argc, char *argv[])
{
    // The command's own malloc settings (cli/main.cpp), so the cost measured here is its cost.
    mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const int spectra = arguments.size() > 1 ? arguments[1].toInt() : 10000;
    QStringList scales = arguments.mid(2);
    if (scales.isEmpty())
        scales = {QStringLiteral("1"), QStringLiteral("0.37"), QStringLiteral("0.2"), QStringLiteral("0.1"),
                  QStringLiteral("0.001")};

    QTemporaryDir folder;
    const double perSpectrum = formatAndWriteSeconds(folder.filePath(QStringLiteral("format.csv")), 2000);
    std::printf("formatting and writing one spectrum of %d pixels: %.1f us (at most %.0f spectra/s)\n", Pixels,
                perSpectrum * 1e6, 1.0 / perSpectrum);
    std::printf("%8s %12s %9s %12s %8s %14s\n", "scale", "library/s", "wall s", "written/s", "no data",
                "format+write");

    for (const QString &scale : scales) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MX7730_SIM_STATE_DIR"), folder.path());
        env.insert(QStringLiteral("MX7730_SIM_DEVICES"), QStringLiteral("BENCH3648:5:3648"));
        env.insert(QStringLiteral("MX7730_SIM_PORT"), QStringLiteral("usb"));
        env.insert(QStringLiteral("MX7730_SIM_SEED"), QStringLiteral("1"));
        env.insert(QStringLiteral("MX7730_SIM_TIME_SCALE"), scale);
        const QString output = folder.filePath(QStringLiteral("spectra.csv"));
        QProcess process;
        process.setProcessEnvironment(env);
        QElapsedTimer timer;
        timer.start();
        process.start(QStringLiteral(MX_CLI_PROGRAM),
                      {QStringLiteral("measure"), QStringLiteral("BENCH3648"), QStringLiteral("--scans"),
                       QString::number(spectra), QStringLiteral("--integration-time"), QStringLiteral("0.01"),
                       QStringLiteral("-o"), output});
        // Status 1 with spectra missing is a run that fell behind the library: still a figure.
        if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() > 1) {
            std::printf("%8s failed: %s\n", qPrintable(scale), process.readAllStandardError().constData());
            continue;
        }
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        QFile file(output);
        file.open(QIODevice::ReadOnly);
        long long written = 0;
        while (!file.atEnd())
            written += file.readLine().startsWith("# serial number:") ? 1 : 0;
        const double libraryRate = 1000.0 / (ShortestSpectrumMs * scale.toDouble());
        std::printf("%8s %12.0f %9.2f %12.0f %8lld %13.0f%%\n", qPrintable(scale), libraryRate, seconds,
                    double(written) / seconds, spectra - written, 100.0 * perSpectrum * double(written) / seconds);
    }
    return 0;
}
