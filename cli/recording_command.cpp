#include "recording_command.h"

#include "cli_output.h"
#include "device_connection.h"
#include "session/device_session.h"
#include "exit_codes.h"
#include "interrupt_signal.h"
#include "recording/recording_reader.h"
#include "parameters/measurement_settings.h"
#include "text/number_format.h"
#include "session/program_version.h"
#include "progress_line.h"
#include "recording/recording_summary.h"
#include "recording/run_recorder.h"
#include "run_settings.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonObject>
#include <QTimer>

namespace {

enum class RunEnd { Done, Failed, Interrupted };

// Runs `count` measurements (-1: until interrupted) on the event loop while the recorder listens.
RunEnd runRecorded(DeviceSession &session, RunRecorder &recorder, InterruptSignal &interrupt, int16_t count,
                   Progress &progress, uint64_t &withoutSpectrum, CommandError &error)
{
    QEventLoop loop;
    RunEnd end = RunEnd::Done;
    int finished = 0;
    const auto fail = [&](ExitStatus status, const QString &message) {
        error = CommandError{status, message};
        end = RunEnd::Failed;
        loop.quit();
    };
    const auto measurementDone = [&] {
        if (count > 0 && ++finished >= count)
            loop.quit();
    };
    QList<QMetaObject::Connection> connections;
    connections << QObject::connect(&session, &DeviceSession::scanFinished, &loop, [&](const ScanReport &report) {
        withoutSpectrum += report.fetched ? 0 : 1;
        measurementDone();
    });
    connections << QObject::connect(&session, &DeviceSession::ramSpectrumRead, &loop,
                                    [&](const ScanReport &report, bool) { withoutSpectrum += report.fetched ? 0 : 1; });
    connections << QObject::connect(&session, &DeviceSession::ramReadingFinished, &loop, measurementDone);
    connections << QObject::connect(&session, &DeviceSession::scanFailed, &loop, [&](int32_t code) {
        fail(ExitDeviceError, QStringLiteral("Measurement failed, code ") + formatInteger(code));
    });
    connections << QObject::connect(&session, &DeviceSession::handlerFailed, &loop,
                                    [&](const QString &message) { fail(ExitDeviceError, message); });
    // On the writer thread: the loop hears of it through its queue.
    connections << QObject::connect(&recorder, &RunRecorder::recordingFailed, &loop,
                                    [&](const QString &message) { fail(ExitFileError, message); }, Qt::QueuedConnection);
    connections << QObject::connect(&interrupt, &InterruptSignal::interrupted, &loop, [&] {
        end = RunEnd::Interrupted;
        loop.quit();
    });
    QTimer progressTimer;
    QObject::connect(&progressTimer, &QTimer::timeout, &loop, [&] {
        const RecorderFigures figures = recorder.figures();
        progress.show(figures.recorded, QStringLiteral("%1 not stored, %2")
                                            .arg(figures.notStored)
                                            .arg(fileSizeText(figures.fileBytes)));
    });
    progressTimer.start(1000);

    const auto disconnectAll = [&] {
        for (const auto &connection : connections)
            QObject::disconnect(connection);
    };
    if (InterruptSignal::raised()) {
        disconnectAll();
        return RunEnd::Interrupted;
    }
    const int32_t code = session.startMeasurement(count);
    if (code != 0) {
        disconnectAll();
        error = CommandError{ExitDeviceError, QStringLiteral("Error in MXS_Measure, code ") + formatInteger(code)};
        return RunEnd::Failed;
    }
    loop.exec();
    if (end != RunEnd::Done || count < 0)
        session.stopMeasurement();
    disconnectAll();
    return end;
}

} // namespace

int runRecord(DeviceSession &session, const CliArguments &arguments, InterruptSignal &interrupt)
{
    const RecordArguments &options = arguments.record;
    // Before the device is opened: an existing file is not a thing to find out after the run.
    const QFileInfo target(options.file);
    if (target.exists() && !options.overwrite)
        throw CommandError{ExitFileError, QStringLiteral("%1 exists; give --overwrite to replace it").arg(options.file)};
    if (target.exists() && !target.isFile())
        throw CommandError{ExitFileError, QStringLiteral("%1 is not a file").arg(options.file)};

    const DeviceConnection connection(session, arguments.serial);
    const MeasurementSettings settings = runSettings(session, arguments.measure);
    int scans = arguments.measure.scans;
    if (ramRuleForcesSingleScan(settings.Control.RamSpectra, int16_t(scans))) {
        printError(ramRuleMessage(settings.Control.RamSpectra));
        scans = 1;
    }
    if (const int32_t code = session.prepareMeasurement(settings); code != 0)
        throw CommandError{ExitDeviceError, QStringLiteral("Error in MXS_PrepareMeasure, code ") + formatInteger(code)};
    if (!session.readWavelengths())
        throw CommandError{ExitDeviceError, QStringLiteral("Error in MXS_GetLambda")};

    RunRecorder recorder;
    QString error;
    if (!recorder.start(options.file, recordingHeaderOf(session),
                        options.overwrite ? RecordingWriter::Existing::Overwrite : RecordingWriter::Existing::Refuse, error))
        throw CommandError{ExitFileError, error};
    // No chart: a spectrum needs no hand-over beyond the recorder.
    session.setGraphDisabled(true);
    session.setSpectrumListener(&recorder);

    QElapsedTimer clock;
    clock.start();
    Progress progress(onTerminal(stderr));
    uint64_t withoutSpectrum = 0;
    CommandError runError{ExitSuccess, QString()};
    RunEnd end = RunEnd::Done;
    try {
        end = runRecorded(session, recorder, interrupt, int16_t(scans), progress, withoutSpectrum, runError);
    } catch (...) {
        session.setSpectrumListener(nullptr);
        recorder.finish(error);
        throw;
    }
    session.setSpectrumListener(nullptr);
    const double seconds = double(clock.elapsed()) / 1000.0;
    progress.finish();
    QString finishError;
    const bool closed = recorder.finish(finishError);
    RecorderFigures figures = recorder.figures();
    // What the file holds, read back once it is closed: a disk that failed under the writer may
    // have kept fewer rows than were handed to it.
    RecordingReader written;
    const uint64_t rowsInFile = written.open(options.file) ? written.spectrumCount() : 0;
    if (rowsInFile < figures.recorded) {
        figures.notStored += figures.recorded - rowsInFile;
        figures.recorded = rowsInFile;
    }
    if (end == RunEnd::Failed && runError.status != ExitFileError)
        throw runError;
    const double rate = seconds > 0 ? double(figures.recorded) / seconds : 0.0;
    const bool interrupted = end == RunEnd::Interrupted;
    if (arguments.json) {
        QJsonObject summary{{QStringLiteral("serialNumber"), arguments.serial},
                            {QStringLiteral("file"), options.file},
                            {QStringLiteral("spectraRecorded"), qint64(figures.recorded)},
                            {QStringLiteral("spectraNotStored"), qint64(figures.notStored)},
                            {QStringLiteral("measurementsWithoutSpectrum"), qint64(withoutSpectrum)},
                            {QStringLiteral("seconds"), seconds},
                            {QStringLiteral("spectraPerSecond"), rate},
                            {QStringLiteral("fileBytes"), qint64(figures.fileBytes)},
                            {QStringLiteral("interrupted"), interrupted}};
        if (!closed || end == RunEnd::Failed)
            summary.insert(QStringLiteral("error"), closed ? runError.message : finishError);
        printJson(summary);
    } else {
        printText(QStringLiteral("%1: %2 spectra recorded, %3 not stored, %4 s, %5 spectra per second, %6\n")
                      .arg(options.file)
                      .arg(figures.recorded)
                      .arg(figures.notStored)
                      .arg(seconds, 0, 'f', 1)
                      .arg(rate, 0, 'f', 1)
                      .arg(fileSizeText(figures.fileBytes)));
    }
    if (end == RunEnd::Failed || !closed) {
        printError(CommandLineProgramName + QStringLiteral(": ") + (end == RunEnd::Failed ? runError.message : finishError)
                   + QStringLiteral("; the file keeps the %1 spectra written before").arg(figures.recorded));
        return ExitFileError;
    }
    if (interrupted) {
        printError(CommandLineProgramName + QStringLiteral(": Interrupted after %1 spectra").arg(figures.recorded));
        return ExitInterrupted;
    }
    if (figures.notStored > 0) {
        printError(CommandLineProgramName
                   + QStringLiteral(": %1 spectra were not stored: the disk did not keep up").arg(figures.notStored));
        return ExitFileError;
    }
    if (withoutSpectrum > 0) {
        printError(CommandLineProgramName + QStringLiteral(": %1 measurements delivered no spectrum (MXS_GetScopeData had none)")
                                                .arg(withoutSpectrum));
        return ExitDeviceError;
    }
    return ExitSuccess;
}
