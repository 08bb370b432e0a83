// The core's own measurement run on the simulated library, with a listener that keeps nothing:
// what the Python module's measure() is measured against (measure_cost.py runs both).
//
//   bench_core_run SPECTRA
//
// Prints one line: spectra, wall seconds, process CPU seconds, measurements without a spectrum.
#include "session/device_session.h"
#include "session/measurement_run.h"
#include "text/text_conversion.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

struct Counting : SpectrumListener {
    uint64_t spectra = 0;
    void spectrumFetched(const FetchedSpectrum &) override { ++spectra; }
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
    MeasurementRun run(session);
    const SpectrumRegistration registration = run.listen(counting);
    QElapsedTimer clock;
    clock.start();
    const double cpuStart = processSeconds();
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
