// mx7730-cli record at about 10,000 spectra a second: a 3648-pixel detector over its whole range
// at the shortest integration time, a counted run of 30,000 spectra (--scans takes at most 32,767)
// into an HDF5 file, several times over. With several devices, all of them recorded together by one
// command (`record all`), each into its own file: four at time scale 0.108 is about 2,500 spectra
// a second each.
//
//   bench_cli_record [runs, default 5] [spectra, default 30000] [time scale, default 0.027] [devices, default 1]
//
// For each run and device: the spectra recorded, the measurements that found no spectrum (the
// command fell more than the library's 64 unread spectra behind), spectra not stored, the wall
// time, the device's spectra per second, and the command's CPU time per spectrum (all its threads,
// over the spectra of all devices).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

constexpr double ShortestSpectrumMs = 3.698;   // the simulated TCD1304's read-out of a frame

// CPU time of the children reaped so far, in seconds.
double childrenCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
         + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const int runs = arguments.size() > 1 ? arguments[1].toInt() : 5;
    const int spectra = arguments.size() > 2 ? arguments[2].toInt() : 30000;
    const QString scale = arguments.size() > 3 ? arguments[3] : QStringLiteral("0.027");
    const int devices = arguments.size() > 4 ? std::max(1, arguments[4].toInt()) : 1;
    QStringList serials;
    for (int i = 1; i <= devices; ++i)
        serials << (devices == 1 ? QStringLiteral("BENCH3648") : QStringLiteral("BENCH%1").arg(i));

    QTemporaryDir folder;
    std::printf("library: %.0f spectra/s on each of %d device(s)\n", 1000.0 / (ShortestSpectrumMs * scale.toDouble()), devices);
    std::printf("%4s %-10s %9s %11s %11s %8s %10s %10s\n", "run", "device", "recorded", "no spectrum", "not stored", "wall s",
                "spectra/s", "cpu us/sp");
    for (int run = 1; run <= runs; ++run) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MX7730_SIM_STATE_DIR"), folder.path());
        env.insert(QStringLiteral("MX7730_SIM_DEVICES"), serials.join(QStringLiteral(":5:3648,")) + QStringLiteral(":5:3648"));
        env.insert(QStringLiteral("MX7730_SIM_PORT"), QStringLiteral("usb"));
        env.insert(QStringLiteral("MX7730_SIM_SEED"), QStringLiteral("1"));
        env.insert(QStringLiteral("MX7730_SIM_TIME_SCALE"), scale);
        QProcess process;
        process.setProcessEnvironment(env);
        const double cpuBefore = childrenCpuSeconds();
        QElapsedTimer timer;
        timer.start();
        process.start(QStringLiteral(MX_CLI_PROGRAM),
                      {QStringLiteral("record"), devices == 1 ? serials[0] : QStringLiteral("all"), folder.filePath(QStringLiteral("run.h5")),
                       QStringLiteral("--overwrite"), QStringLiteral("--scans"), QString::number(spectra),
                       QStringLiteral("--integration-time"), QStringLiteral("0.01"), QStringLiteral("--json")});
        // Status 1 with measurements missing a spectrum is a run that fell behind: still a figure.
        if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() > 1) {
            std::printf("%4d failed: %s\n", run, process.readAllStandardError().constData());
            continue;
        }
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        const double cpu = childrenCpuSeconds() - cpuBefore;
        const QJsonObject document = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
        QJsonArray summaries = document.value(QStringLiteral("devices")).toArray();
        if (devices == 1)
            summaries = QJsonArray{document};
        qint64 recordedByAll = 0;
        for (const QJsonValue &summary : std::as_const(summaries))
            recordedByAll += summary.toObject().value(QStringLiteral("spectraRecorded")).toInteger();
        for (const QJsonValue &value : std::as_const(summaries)) {
            const QJsonObject summary = value.toObject();
            const qint64 recorded = summary.value(QStringLiteral("spectraRecorded")).toInteger();
            std::printf("%4d %-10s %9lld %11lld %11lld %8.2f %10.0f %10.1f\n", run,
                        summary.value(QStringLiteral("serialNumber")).toString().toLatin1().constData(), recorded,
                        summary.value(QStringLiteral("measurementsWithoutSpectrum")).toInteger(),
                        summary.value(QStringLiteral("spectraNotStored")).toInteger(), seconds,
                        summary.value(QStringLiteral("spectraPerSecond")).toDouble(),
                        recordedByAll > 0 ? cpu * 1e6 / double(recordedByAll) : 0.0);
        }
    }
    return 0;
}
