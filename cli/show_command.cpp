/*
 * Prints a summary of a recording, or writes one or all of its spectra as CSV in a chosen mode.
 * runShow opens the file and picks the way. The summary reads the time line in parts and formats
 * the described lines as text or JSON. The CSV way first settles the mode with its dark and
 * reference, then takes each spectrum from the reader through the processor to the output, one at
 * a time, so memory does not grow with the number of spectra. File errors and unusable options
 * leave as CommandError.
 */
#include "show_command.h"

#include "cli_output.h"
#include "exit_codes.h"
#include "files/block_file.h"
#include "recording/recording_reader.h"
#include "recording/recording_summary.h"
#include "run_corrections.h"
#include "spectrum/spectrum_modes.h"
#include "spectrum/spectrum_export.h"
#include "text/shown_text.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

#include <algorithm>
#include <tuple>

namespace {

// Time stamps are read in parts of this many rows: a long recording's time line need not fit
// in memory at once.
constexpr std::size_t TimelinePart = 1u << 20;

[[noreturn]] void fileError(const QString &message)
{
    throw CommandError{ExitFileError, message};
}

// Advances by what was really read, so the last, shorter part needs no case of its own: 2,500,000
// rows are read from 0, 1,048,576 and 2,097,152, the last part holding 402,848.
TimelineFigures timelineOf(RecordingReader &reader)
{
    TimelineFigures figures;
    std::vector<uint32_t> stamps, numbers;
    for (uint64_t first = 0; first < reader.spectrumCount(); first += stamps.size()) {
        if (!reader.readTimeline(first, TimelinePart, stamps, numbers))
            fileError(reader.error());
        figures.add(stamps.data(), numbers.data(), stamps.size());
    }
    return figures;
}

void printSummary(const QString &path, RecordingReader &reader, bool json)
{
    const TimelineFigures figures = timelineOf(reader);
    const std::vector<RecordingLine> lines = describeRecording(reader, figures, uint64_t(QFileInfo(path).size()));
    if (json) {
        QJsonObject document{{QStringLiteral("file"), path}};
        QJsonObject settings;
        // Settings are gathered under their shown name in an object of their own; the other lines
        // go to the top level under their key.
        for (const RecordingLine &line : lines) {
            if (line.setting)
                settings.insert(line.name, line.json);
            else
                document.insert(line.key, line.json);
        }
        document.insert(QStringLiteral("measurementSettings"), settings);
        printJson(document);
        return;
    }
    // The values line up behind the longest name, with 2 more for the colon and a blank: with a
    // longest name of 10 characters each value starts after 12.
    qsizetype width = 0;
    for (const RecordingLine &line : lines)
        width = std::max(width, line.name.size());
    // The path and the values may hold control characters, which would act on the terminal if
    // printed as they are. JSON escapes them by itself.
    QString text = QStringLiteral("File: ") + escapedControls(path) + QLatin1Char('\n');
    for (const RecordingLine &line : lines)
        text += (line.name + QLatin1Char(':')).leftJustified(width + 2) + escapedControls(line.value) + QLatin1Char('\n');
    printText(text);
}

// Turns the error texts of BlockFile into CommandError, an empty text being success. The
// destructor closes without a check, because throwing while another exception is under way would
// end the program; so close() must be called to hear of a failure at the end. The destructor
// closes again after that, which BlockFile has to bear.
class CsvOutput {
public:
    explicit CsvOutput(const QString &path) { check(m_file.open(path)); }
    ~CsvOutput() { m_file.close(); }

    void write(const QByteArray &bytes) { check(m_file.write(bytes)); }
    void close() { check(m_file.close()); }

private:
    void check(const QString &error) const
    {
        if (!error.isEmpty())
            fileError(QStringLiteral("Cannot write %1: %2").arg(m_file.name(), error));
    }

    BlockFile m_file;
};

// A dark or reference the recording kept, as a stored spectrum at the recording's settings.
StoredSpectrum storedOf(const RecordedCorrection &correction, const RecordingHeader &header)
{
    // A correction without counts gives an empty spectrum, which prepareMode takes as none kept.
    StoredSpectrum spectrum;
    spectrum.values = correction.counts;
    spectrum.saturated.assign(correction.counts.size(), 0);
    spectrum.firstPixel = correction.firstPixel;
    spectrum.spectra = correction.spectra;
    // Given the recording's own settings, so that it matches them when prepareMode compares the
    // conditions.
    spectrum.conditions = conditionsOf(header.settings);
    spectrum.taken = QDateTime::fromString(correction.taken, Qt::ISODateWithMs);
    // Indexed by pixel, as the recording's wavelengths are from its first pixel.
    for (std::size_t i = 0; i < correction.counts.size(); ++i) {
        // With wavelengths from pixel 100 on and a dark from pixel 90 on, pixels 90 to 99 get 0.0
        // and pixel 100 the first wavelength. The lower bound is tested first because the
        // subtraction is unsigned: 90 - 100 would wrap to a huge index.
        const std::size_t at = correction.firstPixel + i;
        spectrum.wavelengths.push_back(at >= header.firstPixel && at - header.firstPixel < header.wavelengths.size()
                                           ? header.wavelengths[at - header.firstPixel]
                                           : 0.0);
    }
    return spectrum;
}

// The mode the spectra are written in, with the dark and reference: the files given, else the
// recording's own.
struct ShownMode {
    SpectrumMode mode = SpectrumMode::Counts;
    SpectrumProcessor processor;
};

void prepareMode(ShownMode &shown, const RecordingHeader &header, const MeasureArguments &options)
{
    shown.mode = spectrumModeOfName(options.mode).value_or(SpectrumMode::Counts);
    StoredSpectrum dark = options.darkFile.isEmpty()
                              ? storedOf(header.dark, header)
                              : readStoredSpectrum(options.darkFile, QStringLiteral("dark"), header.settings,
                                                   options.acceptOtherSettings);
    StoredSpectrum reference = options.referenceFile.isEmpty()
                                   ? storedOf(header.reference, header)
                                   : readStoredSpectrum(options.referenceFile, QStringLiteral("reference"),
                                                        header.settings, options.acceptOtherSettings);
    // Tested ahead of the general reason below so that the message can name the option to give;
    // the name serves both as the word and as the option.
    for (const auto &[needed, stored, name] : {std::tuple{modeNeedsDark(shown.mode), &dark, "dark"},
                                               std::tuple{modeNeedsReference(shown.mode), &reference, "reference"}})
        if (needed && stored->empty())
            throw CommandError{ExitUsageError, QStringLiteral("--mode %1: the recording keeps no %2; give --%2 FILE")
                                                   .arg(spectrumModeName(shown.mode), QLatin1String(name))};
    const QString unavailable = modeUnavailableReason(shown.mode, dark, reference, conditionsOf(header.settings));
    if (!unavailable.isEmpty())
        throw CommandError{ExitUsageError, QStringLiteral("--mode %1: %2").arg(spectrumModeName(shown.mode), unavailable)};
    shown.processor.setStored(dark, reference);
}

// Writes the rows from first up to but not including end, counted from 0.
void writeSpectra(RecordingReader &reader, uint64_t first, uint64_t end, const QString &output,
                  const MeasureArguments &options)
{
    std::vector<uint32_t> stamps, numbers;
    // Row 0 is read whatever row is asked for, as times are given from the recording's first
    // spectrum. An empty recording has no stamp and uses 0.
    if (!reader.readTimeline(0, 1, stamps, numbers))
        fileError(reader.error());
    const uint32_t firstTimeStamp = stamps.empty() ? 0 : stamps.front();
    const RecordingHeader &header = reader.header();
    ShownMode shown;
    // Comes before the output is opened, so a mode that cannot be shown leaves an existing file as
    // it is.
    prepareMode(shown, header, options);
    const ModeDescription description = describeMode(shown.mode);
    CsvOutput csv(output);
    RecordedSpectrum spectrum;
    QByteArray text;   // kept from spectrum to spectrum
    for (uint64_t row = first; row < end; ++row) {
        if (!reader.read(row, spectrum))
            fileError(reader.error());
        // The view only points into the header and the spectrum, so it is set anew for each row,
        // after the read that may move the counts.
        SeriesView view;
        view.x = header.wavelengths.data();
        view.y = spectrum.counts.data();
        view.saturated = spectrum.saturated.data();
        view.count = spectrum.counts.size();
        view.firstPixel = header.firstPixel;
        text.clear();
        SpectrumInfo info = recordedSpectrumInfo(header, spectrum.timeStamp, firstTimeStamp);
        // The labels must come from the same mode the processor is given below, or the column
        // would name other values than it holds.
        info.mode = description.csvMode;
        info.valueColumn = description.valueColumn;
        appendSpectrumCsv(text, shown.processor.process(view, shown.mode), info);
        csv.write(text);
    }
    // Closed here rather than left to the destructor, which would keep a failed last write to
    // itself.
    csv.close();
}

} // namespace

int runShow(const CliArguments &arguments)
{
    const ShowArguments &options = arguments.show;
    RecordingReader reader;
    if (!reader.open(options.file))
        fileError(reader.error());
    // A single spectrum goes before all of them when both are given; --json matters only to the
    // summary.
    if (options.spectrum) {
        // Spectra are numbered from 1 and rows from 0: --spectrum 5 writes the rows from 4 up to
        // but not including 5.
        const auto number = uint64_t(*options.spectrum);
        if (number > reader.spectrumCount())
            throw CommandError{ExitUsageError, QStringLiteral("--spectrum %1: the recording holds %2 spectra")
                                                   .arg(number)
                                                   .arg(reader.spectrumCount())};
        writeSpectra(reader, number - 1, number, arguments.output, arguments.measure);
    } else if (options.all) {
        writeSpectra(reader, 0, reader.spectrumCount(), arguments.output, arguments.measure);
    } else {
        printSummary(options.file, reader, arguments.json);
    }
    return ExitSuccess;
}
