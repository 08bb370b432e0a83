/*
 * Records the spectra of one run into a file and reports what the file really holds. The device is
 * prepared and the dark taken first; then RunRecorder is registered with the run and receives the
 * spectra itself, while followMeasurements drives the scans and the progress line. Afterwards the
 * order matters: the recorder is unregistered, then finished, and the closed file is read back to
 * correct the counts. The exit status is chosen last, from the run's error, the closing, the
 * interruption and the spectra lost.
 */
#include "recording_command.h"

#include "cli_output.h"
#include "command_run.h"
#include "device_connection.h"
#include "session/device_session.h"
#include "exit_codes.h"
#include "interrupt_signal.h"
#include "recording/recording_reader.h"
#include "parameters/measurement_settings.h"
#include "text/json_vocabulary.h"
#include "text/number_format.h"
#include "session/program_version.h"
#include "progress_line.h"
#include "recording/recording_summary.h"
#include "recording/run_recorder.h"
#include "run_corrections.h"
#include "run_settings.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonObject>

#include <optional>

int runRecord(DeviceSession &session, const CliArguments &arguments, InterruptSignal &interrupt)
{
    const RecordArguments &options = arguments.record;
    // Before the device is opened: an existing file is not a thing to find out after the run.
    const QFileInfo target(options.file);
    if (target.exists() && !options.overwrite)
        throw CommandError{ExitFileError, QStringLiteral("%1 exists; give --overwrite to replace it").arg(options.file)};
    if (target.exists() && !target.isFile())
        throw CommandError{ExitFileError, QStringLiteral("%1 is not a file").arg(options.file)};

    // Also ahead of the connection, so a bad combination of correction options costs no device
    // time.
    checkCorrectionsCanRun(arguments.measure);

    const DeviceConnection connection(session, arguments.serial);
    const MeasurementSettings settings = runSettings(session, arguments.measure);
    int scans = arguments.measure.scans;
    // The settings may allow no more than one scan; the run then continues with one after telling
    // the user, rather than failing.
    if (ramRuleForcesSingleScan(settings.Control.RamSpectra, int16_t(scans))) {
        printError(ramRuleMessage(settings.Control.RamSpectra));
        scans = 1;
    }
    if (const int32_t code = session.prepareMeasurement(settings); code != 0)
        throw CommandError{ExitDeviceError, QStringLiteral("Error in MXS_PrepareMeasure, code ") + formatInteger(code)};
    if (!session.readWavelengths())
        throw CommandError{ExitDeviceError, QStringLiteral("Error in MXS_GetLambda")};

    // The dark is taken before the recording starts: the file keeps it, and the reference, whatever
    // the mode, so that the run plays back in every mode.
    MeasurementRun run(session);
    const RunCorrections corrections = prepareCorrections(session, run, interrupt, arguments.measure, settings);
    // Any end but Done returns before the recorder starts, so an existing file that was to be
    // overwritten is still untouched.
    if (corrections.taking.end != MeasurementRun::End::Done) {
        printError(CommandLineProgramName + QStringLiteral(": Interrupted while taking the dark; nothing recorded"));
        return ExitInterrupted;
    }
    RecordingHeader header = recordingHeaderOf(session);
    header.dark = recordedCorrectionOf(corrections.dark);
    header.reference = recordedCorrectionOf(corrections.reference);
    header.mode = spectrumModeName(corrections.mode);

    RunRecorder recorder;
    QString error;
    // The choice is passed on although the file was checked at the top: taking the dark lies in
    // between, and a file may have appeared since.
    if (!recorder.start(options.file, header,
                        options.overwrite ? RecordingWriter::Existing::Overwrite : RecordingWriter::Existing::Refuse, error))
        throw CommandError{ExitFileError, error};
    // No chart: a spectrum needs no hand-over beyond the recorder.
    session.setGraphDisabled(true);
    // Keeps the recorder attached to the run for as long as it lives. It is declared after the
    // recorder and so destroyed before it, which keeps the run from calling a recorder that is
    // gone.
    SpectrumRegistration recorderListens = run.listen(recorder);
    // On the writer thread: the run hears of it through the event loop.
    std::optional<CommandError> recordingError;
    // The queued connection runs the lambda in the thread of the run, so recordingError needs no
    // lock. The first message is kept, since later ones tend to follow from it, and the run is
    // stopped because further spectra would have nowhere to go.
    QObject::connect(&recorder, &RunRecorder::recordingFailed, &run, [&](const QString &message) {
        if (!recordingError)
            recordingError = CommandError{ExitFileError, message};
        run.stop();
    }, Qt::QueuedConnection);

    const QDateTime startTime = QDateTime::currentDateTimeUtc();
    QElapsedTimer clock;
    clock.start();
    Progress progress(onTerminal(stderr), scans > 0 ? std::optional<uint64_t>(uint64_t(scans)) : std::nullopt);
    CommandRun followed;
    try {
        // The callback per scan is empty because the recorder already gets the spectra through its
        // registration. The progress line shows the recorder's count, not the number of scans.
        followed = followMeasurements(run, interrupt, int16_t(scans), {}, [&] {
            const RecorderFigures figures = recorder.figures();
            progress.show(figures.recorded, QStringLiteral("%1 not stored, %2")
                                                .arg(figures.notStored)
                                                .arg(fileSizeText(figures.fileBytes)));
        }, arguments.startGate.get());
    } catch (...) {
        // The same order as on the normal path: detach, then finish, so the file is closed even
        // when an exception passes through. The text from finish is dropped in favour of that
        // exception.
        recorderListens.reset();
        recorder.finish(error);
        throw;
    }
    // Before finish, so that no further spectrum is handed to a recorder that is closing.
    recorderListens.reset();
    // A run stopped by the recorder need not carry an error of its own, so the writer's message is
    // put in. An error the run already has takes precedence.
    if (recordingError && !followed.error)
        followed.error = recordingError;
    const uint64_t withoutSpectrum = run.counts().missing;
    const bool failed = followed.error.has_value();
    const CommandError runError = followed.error.value_or(CommandError{ExitSuccess, QString()});
    const double seconds = double(clock.elapsed()) / 1000.0;
    const QDateTime endTime = QDateTime::currentDateTimeUtc();
    progress.finish(recorder.figures().recorded);
    QString finishError;
    const bool closed = recorder.finish(finishError);
    // Read again after finish, as the writer thread may still have stored spectra, or failed to,
    // since the last progress line.
    RecorderFigures figures = recorder.figures();
    // What the file holds, read back once it is closed: a disk that failed under the writer may
    // have kept fewer rows than were handed to it.
    RecordingReader written;
    // A file that cannot be read back counts as zero rows.
    const uint64_t rowsInFile = written.open(options.file) ? written.spectrumCount() : 0;
    // If 300 spectra were handed over and 290 rows are found, the 10 move from recorded to
    // notStored, so their sum stays the same and the report below does not claim too much.
    if (rowsInFile < figures.recorded) {
        figures.notStored += figures.recorded - rowsInFile;
        figures.recorded = rowsInFile;
    }
    // Errors other than file errors leave here, but after the file has been closed. A file error
    // goes on instead, so the user still gets the summary with the number of spectra kept.
    if (failed && runError.status != ExitFileError)
        throw runError;
    // Uses the corrected count and the time measured before finish, so closing the file does not
    // lower the rate.
    const double rate = seconds > 0 ? double(figures.recorded) / seconds : 0.0;
    const bool interrupted = followed.end == MeasurementRun::End::Interrupted;
    if (arguments.json) {
        QJsonObject summary{{QStringLiteral("file"), options.file},
                            {QStringLiteral("spectraRecorded"), qint64(figures.recorded)},
                            {QStringLiteral("spectraNotStored"), qint64(figures.notStored)},
                            {QStringLiteral("measurementsWithoutSpectrum"), qint64(withoutSpectrum)},
                            {QStringLiteral("spectraPerSecond"), rate},
                            {QStringLiteral("fileBytes"), qint64(figures.fileBytes)},
                            {QStringLiteral("interrupted"), interrupted}};
        putMeasuredDevice(summary, session, connection.information(), settings);
        summary.insert(QStringLiteral("mode"), spectrumModeName(corrections.mode));
        json_vocabulary::putStartTime(summary, startTime);
        json_vocabulary::putEndTime(summary, endTime);
        json_vocabulary::putDurationSeconds(summary, seconds);
        // When both the run and the closing failed, the JSON carries the message of the closing,
        // while the line on standard error below carries that of the run.
        if (!closed || failed)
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
    // From here the first matching condition sets the exit status: a failure, then an
    // interruption, then spectra not stored, then scans without a spectrum. Success is left for a
    // run with none of these.
    if (failed || !closed) {
        printError(CommandLineProgramName + QStringLiteral(": ") + (failed ? runError.message : finishError)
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
