/*
 * Calibrates a device's wavelength axis from one measured spectrum. The known lines are loaded
 * first, then the polynomial in the device's record is read as the starting point, the measurement
 * is prepared, a dark is taken if asked for, and one spectrum is measured and copied. A fit to the
 * known lines follows; a refused fit is reported and ends with its own exit status, leaving the
 * record untouched. With the write option the new coefficients go into the record and the run into
 * the results store. Device, file and interrupt failures are thrown as CommandError.
 */
#include "calibrate_command.h"

#include "cli_output.h"
#include "device_connection.h"
#include "session/device_session.h"
#include "exit_codes.h"
#include "results_command.h"
#include "interrupt_signal.h"
#include "calibration/known_lines.h"
#include "text/number_format.h"
#include "session/program_version.h"
#include "run_corrections.h"
#include "run_settings.h"
#include "command_run.h"
#include "calibration/calibration_json.h"
#include "calibration/wavelength_calibration.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <vector>

namespace {

QString nm(double value)
{
    return QString::number(value, 'f', 3);
}

// Nine significant digits give back every float exactly.
QString coefficientsText(const WavelengthPolynomial &polynomial)
{
    QStringList texts;
    for (const double c : polynomial)
        texts << QString::number(c, 'g', 9);
    return texts.join(QLatin1Char(' '));
}

std::vector<KnownLine> knownLinesOf(const QString &file)
{
    // Only a file named by the user must exist; with an empty name the store is built on its own
    // default, and load() decides what it reports.
    if (!file.isEmpty() && !QFileInfo(file).isFile())
        throw CommandError{ExitFileError, QStringLiteral("Cannot read %1: no such file").arg(file)};
    const KnownLineStore store = file.isEmpty() ? KnownLineStore() : KnownLineStore(file);
    KnownLineStore::Loaded loaded = store.load();
    if (!loaded.error.isEmpty())
        throw CommandError{ExitFileError, loaded.error};
    // The lines are a member of a local object, which the language would copy on return without
    // the move.
    return std::move(loaded.lines);
}

// The spectrum of one measurement, copied out of the session's buffers.
struct TakenSpectrum {
    std::vector<double> y;
    std::vector<uint8_t> saturated;
    std::size_t firstPixel = 0;

    // The view points into the vectors, so it holds only while this object lives and neither
    // vector is resized or reassigned.
    SeriesView view() const { return {nullptr, y.data(), saturated.data(), y.size(), firstPixel}; }
};

// Builds the same table for an accepted and a refused fit: without a fit the fitted and residual
// columns stay blank and the RMS and polynomials are left out, while the lines not used are still
// listed with their reasons.
QString reportText(const Calibration &c, const QString &serial)
{
    QString text = QStringLiteral("Wavelength calibration of device %1, order %2\n").arg(serial).arg(c.order);
    if (!c.lines.empty())
        text += QStringLiteral("%1 %2 %3 %4 %5 %6\n")
                    .arg(QStringLiteral("known_nm"), 10)
                    .arg(QStringLiteral("source"), -6)
                    .arg(QStringLiteral("pixel"), 10)
                    .arg(QStringLiteral("before_nm"), 10)
                    .arg(QStringLiteral("fitted_nm"), 10)
                    .arg(QStringLiteral("residual_nm"), 11);
    for (const CalibratedLine &line : c.lines)
        text += QStringLiteral("%1 %2 %3 %4 %5 %6\n")
                    .arg(nm(line.known), 10)
                    .arg(line.source, -6)
                    .arg(QString::number(line.pixel, 'f', 2), 10)
                    .arg(nm(line.before), 10)
                    .arg(c.ok ? nm(line.fitted) : QString(), 10)
                    .arg(c.ok ? QString::number(line.residual, 'f', 4) : QString(), 11);
    for (const SkippedLine &line : c.skipped)
        text += QStringLiteral("Not used: the line at pixel %1 (about %2 nm): %3\n")
                    .arg(QString::number(line.pixel, 'f', 2), nm(line.guess), line.reason);
    if (c.ok) {
        text += QStringLiteral("RMS residual: %1 nm over %2 lines\n").arg(QString::number(c.rms, 'f', 4)).arg(c.lines.size());
        text += QStringLiteral("Polynomial before: %1\n").arg(coefficientsText(c.before));
        text += QStringLiteral("Polynomial after:  %1\n").arg(coefficientsText(c.after));
    }
    return text;
}

// The calibration written, as a run: the coefficients before and after, the lines used and the
// RMS, which is also the run's one figure so that its statistics can be asked for.
void storeCalibration(const CliArguments &arguments, const DeviceSession &session, const QString &startTime,
                      const QJsonObject &report, const QString &backupPath)
{
    // The coefficients, lines, RMS and order are read back out of the JSON report, so the report
    // must be filled before this is called, and the stored run agrees with what is printed.
    TestRun run = deviceRun(QStringLiteral("calibration"), arguments.serial, session, startTime, arguments.store);
    run.details = {{QStringLiteral("before"), report.value(QStringLiteral("before"))},
                   {QStringLiteral("after"), report.value(QStringLiteral("after"))},
                   {QStringLiteral("lines"), report.value(QStringLiteral("lines"))},
                   {QStringLiteral("rms"), report.value(QStringLiteral("rms"))},
                   {QStringLiteral("order"), report.value(QStringLiteral("order"))},
                   {QStringLiteral("backup"), backupPath}};
    // The verdict is fixed as pass because runCalibrate gets here only with an accepted fit that
    // has been written.
    run.checks.push_back({QStringLiteral("wavelength-fit"), QStringLiteral("pass"), QString(),
                          {{QStringLiteral("RMS"), report.value(QStringLiteral("rms")).toDouble(), QStringLiteral("nm"), QString(),
                            std::nullopt, QStringLiteral("pass")}}});
    // An empty path means there is no backup file to hash.
    if (!backupPath.isEmpty())
        run.files.push_back({backupPath, fileSha256(backupPath)});
    storeTestRun(run, arguments.store);
}

} // namespace

int runCalibrate(DeviceSession &session, const CliArguments &arguments, InterruptSignal &interrupt)
{
    const CalibrateArguments &options = arguments.calibrate;
    // The lines file and the correction options are checked before the connection is made, so a
    // mistake there costs no device time.
    const std::vector<KnownLine> known = knownLinesOf(options.lines);
    const QString startTime = utcNow();
    checkCorrectionsCanRun(arguments.measure);
    const DeviceConnection connection(session, arguments.serial);

    ParameterRecord record;
    if (const ParameterRecord::ReadResult read = session.readParameters(record); !read.ok)
        throw CommandError{ExitDeviceError, parameterReadErrorText(read.code)};
    WavelengthPolynomial current{};
    for (std::size_t i = 0; i < current.size(); ++i)
        current[i] = record.fields().Detector.WaveLengthCalibration[i];

    const MeasurementSettings settings = runSettings(session, arguments.measure);
    if (const int32_t code = session.prepareMeasurement(settings); code != 0)
        throw CommandError{ExitDeviceError, QStringLiteral("Error in MXS_PrepareMeasure, code ") + formatInteger(code)};
    // The spectrum is handed over on the current axis, which it needs to be shown at all.
    if (!session.readWavelengths())
        throw CommandError{ExitDeviceError, QStringLiteral("Error in MXS_GetLambda")};
    // A dark is taken through this same run object, after the settings are prepared, so dark and
    // spectrum share them.
    MeasurementRun run(session);
    const RunCorrections corrections = prepareCorrections(session, run, interrupt, arguments.measure, settings);
    if (corrections.taking.end != MeasurementRun::End::Done)
        throw CommandError{ExitInterrupted, QStringLiteral("Interrupted while taking the dark")};
    SpectrumProcessor processor;
    processor.setStored(corrections.dark, corrections.reference);
    TakenSpectrum spectrum;
    const CommandRun followed = followMeasurements(run, interrupt, 1, [&](const ScanReport &report) {
        if (!report.fetched)
            return;
        // The view refers to buffers outside this function, so values and saturation flags are
        // copied while the report is being handled; a report without a fetched spectrum changes
        // nothing.
        const SeriesView view = processor.process(session.showFetchedSpectrum(), corrections.mode);
        spectrum.y.assign(view.y, view.y + view.count);
        spectrum.saturated.assign(view.count, 0);
        for (std::size_t i = 0; i < view.count; ++i)
            spectrum.saturated[i] = view.isSaturated(i) ? 1 : 0;
        spectrum.firstPixel = view.firstPixel;
    });
    // An error is looked at first, then an interrupt: both can leave the spectrum empty, and the
    // message about a missing spectrum would hide the real cause.
    if (followed.error)
        throw *followed.error;
    if (followed.end == MeasurementRun::End::Interrupted)
        throw CommandError{ExitInterrupted, QStringLiteral("Interrupted before the spectrum arrived")};
    if (spectrum.y.empty())
        throw CommandError{ExitDeviceError, QStringLiteral("The measurement delivered no spectrum (MXS_GetScopeData had none)")};

    CalibrationSettings calibration;
    calibration.order = options.order;
    const Calibration result =
        calibrateWavelengths(spectrum.view(), session.device().PixelCount, current, known, calibration);

    QJsonObject json = calibrationJson(result, arguments.serial);
    putMeasuredDevice(json, session, connection.information(), settings);
    json.insert(QStringLiteral("mode"), spectrumModeName(corrections.mode));
    if (!result.ok) {
        // A refused fit still prints its JSON or its table, so the lines found can be studied, and
        // the reason follows through printError in both forms.
        if (arguments.json) {
            json.insert(QStringLiteral("error"), result.error);
            json.insert(QStringLiteral("exitStatus"), ExitCalibrationRefused);
            printJson(json);
        } else {
            printText(reportText(result, arguments.serial));
        }
        printError(CommandLineProgramName + QStringLiteral(": ") + result.error);
        return ExitCalibrationRefused;
    }

    QString written;
    if (options.write) {
        // The callback changes the calibration coefficients alone; the other fields stay as
        // updateParameters hands them over. The cast rounds each fitted double to the float kept
        // in the record, so the stored polynomial can differ slightly from the fitted one.
        const ParameterUpdateResult update = session.updateParameters([&](DeviceParameters &fields) {
            for (std::size_t i = 0; i < result.after.size(); ++i)
                fields.Detector.WaveLengthCalibration[i] = static_cast<float>(result.after[i]);
        });
        if (!update.ok())
            throw CommandError{ExitDeviceError, update.errorText()};
        // The axis as every reader gets it from now on: from the library.
        if (!session.readWavelengths())
            throw CommandError{ExitDeviceError, QStringLiteral("Error in MXS_GetLambda")};
        const double first = session.device().Wavelengths.front();
        const double last = session.device().Wavelengths.back();
        json.insert(QStringLiteral("backup"), update.backupPath);
        // The measured pixels on the axis as written: every reader's from now on.
        putMeasuredDevice(json, session, connection.information(), settings);
        // Reached only after the record was written and the axis read back, so a failed write
        // leaves no run in the results.
        storeCalibration(arguments, session, startTime, json, update.backupPath);
        written = QStringLiteral("Written to the record (the record before: %1); the axis now runs from %2 to %3 nm\n")
                      .arg(update.backupPath, nm(first), nm(last));
    } else {
        written = QStringLiteral("Not written: --write stores the polynomial in the record\n");
    }
    json.insert(QStringLiteral("written"), options.write);
    if (arguments.json)
        printJson(json);
    else
        printText(reportText(result, arguments.serial) + written);
    return ExitSuccess;
}
