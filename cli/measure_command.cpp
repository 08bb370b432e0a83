/*
 * Takes the scans of one measure command from a device and streams them, as spectra or as peak
 * tables, to the output. runMeasure connects, prepares the device and the corrections, then lets
 * followMeasurements call back for the scans; the callback processes the fetched spectrum and
 * hands it to SpectrumWriter. For spectra the writer needs begin first, then the writes, then end
 * and close; end matters for JSON alone. A failure of the run travels in a CommandRun instead of
 * being thrown at once, so that a JSON document can be closed before the error leaves.
 */
#include "measure_command.h"

#include "cli_output.h"
#include "command_run.h"
#include "detector_names.h"
#include "device_connection.h"
#include "session/device_session.h"
#include "exit_codes.h"
#include "files/block_file.h"
#include "files/file_target.h"
#include "interrupt_signal.h"
#include "parameters/measurement_settings.h"
#include "text/json_vocabulary.h"
#include "text/number_format.h"
#include "spectrum/peak_finder.h"
#include "spectrum/peak_list.h"
#include "spectrum/spectrum_modes.h"
#include "spectrum/stored_spectrum.h"
#include "spectrum/stored_spectrum_taking.h"
#include "text/text_conversion.h"
#include "session/program_version.h"
#include "progress_line.h"
#include "run_corrections.h"
#include "run_settings.h"
#include "spectrum/spectrum_export.h"
#include "session/system_clock.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

// Where the spectra go, in their format; each spectrum is one block, whole in the file or not in
// it at all.
class SpectrumWriter {
public:
    // Any format other than wide and json leaves both flags false, which means plain CSV. Opening
    // can throw a CommandError, so a target that cannot be written ends the command before a scan
    // is taken.
    SpectrumWriter(const QString &path, const QString &format)
        : m_wide(format == QLatin1String("wide")), m_json(format == QLatin1String("json"))
    {
        check(m_file.open(path));
    }
    // Covers the paths that leave by an exception. The result is dropped here because a destructor
    // must not throw; the error is reported by close().
    ~SpectrumWriter() { m_file.close(); }

    bool isJson() const { return m_json; }

    // Before the first spectrum: the wavelengths of the pixels every spectrum holds.
    void begin(const SeriesView &axis)
    {
        m_text.resize(0);
        if (m_wide) {
            appendWideCsvHeader(m_text, axis);
        } else if (m_json) {
            m_text += "{\"wavelengths\":";
            appendWavelengthsJson(m_text, axis);
            m_text += ",\"spectra\":[\n";
        }
        // Plain CSV has nothing to write yet: its info goes to appendSpectrumCsv together with the
        // spectrum.
        if (!m_text.isEmpty())
            check(m_file.write(m_text));
    }

    // Appends one spectrum to a buffer kept from spectrum to spectrum and writes it.
    void write(const SeriesView &spectrum, const SpectrumInfo &info, uint64_t number, uint32_t timeStamp)
    {
        m_text.resize(0);   // keeps the capacity
        if (m_wide) {
            appendWideCsvRow(m_text, spectrum);
        } else if (m_json) {
            // The separator goes before a spectrum, not after it, so the array has no trailing
            // comma wherever the run stops. Numbers must therefore start at 1: spectrum 1 gets no
            // comma, spectrum 2 gets one.
            if (number > 1)
                m_text += ",\n";
            appendSpectrumJson(m_text, spectrum, number, timeStamp, info.fetched, info.hostTime);
        } else {
            appendSpectrumCsv(m_text, spectrum, info);
        }
        check(m_file.write(m_text));
    }

    // Used for the peak tables, which go out as UTF-8 text and bypass the format flags.
    void write(const QString &text) { check(m_file.write(text.toUtf8())); }

    // The JSON document's other members after the spectra, and its end.
    void end(const QJsonObject &members)
    {
        if (!m_json)
            return;
        // The indented text starts with a brace and a line break, two characters, which mid(2)
        // cuts off. What remains are the members and the closing brace that ends the object opened
        // in begin().
        const QByteArray rest = QJsonDocument(members).toJson(QJsonDocument::Indented);
        // "{\n    ...}\n" without its opening brace; the members follow the spectra.
        check(m_file.write("\n]" + (members.isEmpty() ? QByteArray("}\n") : ",\n" + rest.mid(2))));
    }

    // Flushed to the disk: a spectrum the disk did not take is an error, not a success.
    void close() { check(m_file.close()); }

private:
    void check(const QString &error) const
    {
        // An empty string means success. Everything that touches the file goes through here, so a
        // failed write ends the command with the file error status and the name of the target.
        if (!error.isEmpty())
            throw CommandError{ExitFileError, QStringLiteral("Cannot write %1: %2").arg(m_file.name(), error)};
    }

    bool m_wide, m_json;
    BlockFile m_file;
    QByteArray m_text;
};

} // namespace

int runMeasure(DeviceSession &session, const CliArguments &arguments, InterruptSignal &interrupt)
{
    const MeasureArguments &options = arguments.measure;
    // Runs before the connection is made, so options that cannot work together are refused without
    // touching the device.
    checkCorrectionsCanRun(options);

    const DeviceConnection connection(session, arguments.serial);

    const MeasurementSettings settings = runSettings(session, options);
    int scans = options.scans;
    // The device settings win over the number of scans asked for. The user is told, the run goes
    // on with one scan, and the total shown by the progress line follows the corrected number.
    if (ramRuleForcesSingleScan(settings.Control.RamSpectra, int16_t(scans))) {
        printError(ramRuleMessage(settings.Control.RamSpectra));
        scans = 1;
    }

    if (const int32_t code = session.prepareMeasurement(settings); code != 0)
        throw CommandError{ExitDeviceError, QStringLiteral("Error in MXS_PrepareMeasure, code ") + formatInteger(code)};
    if (!session.readWavelengths())
        throw CommandError{ExitDeviceError, QStringLiteral("Error in MXS_GetLambda")};

    // The wall clock gives the start and end stated in the summary, the elapsed timer the
    // duration, so a clock set during the run does not distort it. Both start before the
    // corrections, so the duration includes taking the dark.
    const QDateTime startTime = QDateTime::currentDateTimeUtc();
    QElapsedTimer clock;
    clock.start();
    // Peak tables are written as CSV text, so the JSON format must not be passed on here: isJson()
    // then stays false and no JSON document is closed around them.
    SpectrumWriter writer(arguments.output, options.peaks ? QStringLiteral("csv") : options.format);
    using End = MeasurementRun::End;
    MeasurementRun run(session);
    // May take spectra through the same run. How that went comes back in taking, and it stands as
    // the outcome of the whole command if the dark did not finish.
    const RunCorrections corrections = prepareCorrections(session, run, interrupt, options, settings);
    const SpectrumMode mode = corrections.mode;
    CommandRun followed = corrections.taking;

    SpectrumInfo info;
    info.serialNumber = arguments.serial;
    info.detector = detectorName(connection.information().sensorType);
    describeRunSettings(info, settings);
    info.darkCorrection += corrections.darkDescription;
    const ModeDescription description = describeMode(mode);
    info.mode = description.csvMode;
    info.valueColumn = description.valueColumn;
    info.programVersion = programVersion();

    SpectrumProcessor processor;
    processor.setStored(corrections.dark, corrections.reference);
    const PeakSearch search{options.peakHeight, options.peakFraction, options.peakSeparation};
    QJsonArray lastPeaks;
    // A scan count of zero or less has no total, and the line then shows the count alone.
    Progress progress(onTerminal(stderr), scans > 0 ? std::optional<uint64_t>(uint64_t(scans)) : std::nullopt);
    uint64_t written = 0;
    uint64_t missing = 0;
    if (!options.peaks) {
        SeriesView axis;
        const std::vector<double> &wavelengths = session.device().Wavelengths;
        // StopPixel is inclusive: pixels 10 to 19 give a count of 19 - 10 + 1 = 10. If it lies
        // beyond the wavelengths read, the axis stays as constructed instead of pointing past the
        // end of the vector.
        if (settings.StopPixel < wavelengths.size()) {
            axis.x = wavelengths.data() + settings.StartPixel;
            axis.count = std::size_t(settings.StopPixel - settings.StartPixel + 1);
            axis.firstPixel = settings.StartPixel;
        }
        writer.begin(axis);
    }
    // Without a finished dark no scans are started, but the code below still runs, so the summary
    // and the JSON document are completed with zero spectra.
    if (followed.end == End::Done) {
        followed = followMeasurements(run, interrupt, int16_t(scans), [&](const ScanReport &report) {
            // A scan that delivered nothing does not advance written, so the numbers in the output
            // stay consecutive; such scans are counted in missing.
            if (!report.fetched)
                return;
            const SeriesView raw = session.showFetchedSpectrum();
            const SeriesView spectrum = processor.process(raw, mode);
            const uint32_t timeStamp = session.run().LastTimeStamp;
            info.timeStamp = formatInteger(timeStamp) + QStringLiteral(" x 10 us");
            info.fetched = localDateTime();
            info.hostTime = session.run().LastHostTime;
            if (options.peaks) {
                const std::vector<PeakMeasurement> peaks = findPeaks(spectrum, search);
                // Replaced at each spectrum, so the summary ends up with the peaks of the last
                // one.
                if (arguments.json)
                    lastPeaks = peakJson(peaks, spectrum);
                // With JSON asked for and no output file, the tables would mix with the summary on
                // standard output, so they are left out.
                if (!arguments.json || !arguments.output.isEmpty())
                    writer.write(QStringLiteral("# spectrum %1, %2\n").arg(written + 1).arg(info.fetched.toString(Qt::ISODateWithMs))
                             + peakTable(peaks, spectrum, ','));
            } else {
                writer.write(spectrum, info, written + 1, timeStamp);
            }
            ++written;
        }, [&] { progress.show(written); }, arguments.startGate.get());
        missing = run.counts().missing;
    }
    progress.finish(written);

    const bool interrupted = followed.end == End::Interrupted;
    QJsonObject summary;
    putMeasuredDevice(summary, session, connection.information(), settings);
    json_vocabulary::putStartTime(summary, startTime);
    json_vocabulary::putEndTime(summary, QDateTime::currentDateTimeUtc());
    json_vocabulary::putDurationSeconds(summary, double(clock.elapsed()) / 1000.0);
    summary.insert(QStringLiteral("spectraWritten"), qint64(written));
    summary.insert(QStringLiteral("measurementsWithoutSpectrum"), qint64(missing));
    summary.insert(QStringLiteral("interrupted"), interrupted);
    summary.insert(QStringLiteral("mode"), spectrumModeName(mode));
    if (!arguments.output.isEmpty())
        summary.insert(QStringLiteral("file"), arguments.output);
    if (options.peaks)
        summary.insert(QStringLiteral("peaks"), lastPeaks);
    if (writer.isJson()) {
        // The document is closed whatever happened, and says so itself.
        QJsonObject members = summary;
        if (followed.error) {
            members.insert(QStringLiteral("error"), followed.error->message);
            members.insert(QStringLiteral("exitStatus"), followed.error->status);
        }
        writer.end(members);
        // With no output file the document just written has already carried the error to standard
        // output; the flag on the copy records that for whoever catches it.
        if (followed.error && arguments.output.isEmpty()) {
            CommandError error = *followed.error;
            error.jsonPrinted = true;
            throw error;
        }
    }
    if (followed.error)
        throw *followed.error;
    // Must come before the summary is printed: a failed flush throws here, and no summary then
    // claims the spectra were written.
    writer.close();

    // The document on standard output is the summary already.
    if (arguments.json && !(writer.isJson() && arguments.output.isEmpty()))
        printJson(summary);
    // An interruption is reported ahead of missing spectra, so a run with both returns
    // ExitInterrupted.
    if (interrupted) {
        printError(CommandLineProgramName + QStringLiteral(": Interrupted after %1 spectra").arg(written));
        return ExitInterrupted;
    }
    // Fewer spectra than asked for is not a success a script may trust.
    if (missing > 0) {
        printError(CommandLineProgramName + QStringLiteral(": %1 measurements delivered no spectrum (MXS_GetScopeData had none)")
                                                .arg(missing));
        return ExitDeviceError;
    }
    return ExitSuccess;
}
