// Records an endless run of the first simulated device into the file named on the command line
// until it is killed; prints "recording" once the run has started.
#include "session/device_session.h"
#include "session/measurement_run.h"
#include "recording/run_recorder.h"
#include "simulated_run.h"

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 2)
        return 2;
    DeviceSession session;
    if (!prepareSimulatedRun(session))
        return 3;
    RunRecorder recorder;
    QString error;
    if (!recorder.start(QString::fromLocal8Bit(argv[1]), recordingHeaderOf(session), RecordingWriter::Existing::Refuse,
                        error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 4;
    }
    MeasurementRun run(session);
    const SpectrumRegistration recorderListens = run.listen(recorder);
    if (run.start(-1) != 0)
        return 5;
    std::printf("recording\n");
    std::fflush(stdout);
    return application.exec();
}
