// The core's own measurement run on the simulated library: what the Python module's measure() is
// measured against (measure_cost.py runs both). The listener keeps nothing, or with `keep` copies
// each spectrum and its saturation flags into their rows of buffers sized and zeroed before the
// run, as measure() does.
//
//   bench_core_run SPECTRA [keep]
//
// Prints one line: spectra, wall seconds, process CPU seconds, measurements without a spectrum.
#include "session/device_session.h"
#include "session/measurement_run.h"
#include "text/text_conversion.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

struct Counting : SpectrumListener {
    uint64_t spectra = 0;
    std::vector<double> rows;        // empty: nothing kept
    std::vector<uint8_t> saturated;  // as many as rows
    void spectrumFetched(const FetchedSpectrum &spectrum) override
    {
        if (!rows.empty() && (spectra + 1) * spectrum.count <= rows.size()) {
            std::memcpy(&rows[spectra * spectrum.count], spectrum.values, spectrum.count * sizeof(double));
            std::memcpy(&saturated[spectra * spectrum.count], spectrum.saturated, spectrum.count);
        }
        ++spectra;
    }
};

double processSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const long spectra = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 20000;
    if (spectra < 1 || spectra > 32767) {
        std::fprintf(stderr, "SPECTRA is 1 to 32767\n");
        return 2;
    }
    DeviceSession session;
    if (session.openCommunication() == CommunicationPort::None)
        return 1;
    session.updateList();
    DeviceIdentity identity;
    if (session.devices().empty() || !session.activate(0, identity) || !session.readDeviceInformation().pixelCountRead)
        return 1;
    session.setGraphDisabled(true);
    MeasurementSettings settings{};
    settings.StartPixel = 0;
    settings.StopPixel = uint16_t(session.device().PixelCount - 1);
    settings.IntegrationTime = 0.01f;
    settings.IntegrationDelay = 1;
    settings.NrOfAverages = 1;
    if (session.prepareMeasurement(settings) != 0)
        return 1;

    Counting counting;
    const bool keep = argc > 2 && std::strcmp(argv[2], "keep") == 0;
    QElapsedTimer clock;
    clock.start();
    const double cpuStart = processSeconds();
    if (keep) {
        counting.rows.assign(std::size_t(spectra) * session.device().PixelCount, 0.0);
        counting.saturated.assign(counting.rows.size(), 0);
    }
    MeasurementRun run(session);
    const SpectrumRegistration registration = run.listen(counting);
    if (run.start(int16_t(spectra)) != 0)
        return 1;
    run.wait();
    const double cpu = processSeconds() - cpuStart;
    const double wall = double(clock.nsecsElapsed()) * 1e-9;
    std::printf("%llu %.6f %.6f %llu\n", (unsigned long long)counting.spectra, wall, cpu,
                (unsigned long long)run.counts().missing);
    session.close();
    return 0;
}
