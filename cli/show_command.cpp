#include "show_command.h"

#include "cli_output.h"
#include "exit_codes.h"
#include "files/block_file.h"
#include "recording/recording_reader.h"
#include "recording/recording_summary.h"
#include "spectrum/spectrum_export.h"
#include "text/shown_text.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

#include <algorithm>

namespace {

// Time stamps are read in parts of this many rows: a long recording's time line need not fit
// in memory at once.
constexpr std::size_t TimelinePart = 1u << 20;

[[noreturn]] void fileError(const QString &message)
{
    throw CommandError{ExitFileError, message};
}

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
    qsizetype width = 0;
    for (const RecordingLine &line : lines)
        width = std::max(width, line.name.size());
    QString text = QStringLiteral("File: ") + escapedControls(path) + QLatin1Char('\n');
    for (const RecordingLine &line : lines)
        text += (line.name + QLatin1Char(':')).leftJustified(width + 2) + escapedControls(line.value) + QLatin1Char('\n');
    printText(text);
}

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

void writeSpectra(RecordingReader &reader, uint64_t first, uint64_t end, const QString &output)
{
    std::vector<uint32_t> stamps, numbers;
    if (!reader.readTimeline(0, 1, stamps, numbers))
        fileError(reader.error());
    const uint32_t firstTimeStamp = stamps.empty() ? 0 : stamps.front();
    const RecordingHeader &header = reader.header();
    CsvOutput csv(output);
    RecordedSpectrum spectrum;
    QByteArray text;   // kept from spectrum to spectrum
    for (uint64_t row = first; row < end; ++row) {
        if (!reader.read(row, spectrum))
            fileError(reader.error());
        SeriesView view;
        view.x = header.wavelengths.data();
        view.y = spectrum.counts.data();
        view.saturated = spectrum.saturated.data();
        view.count = spectrum.counts.size();
        view.firstPixel = header.firstPixel;
        text.clear();
        appendSpectrumCsv(text, view, recordedSpectrumInfo(header, spectrum.timeStamp, firstTimeStamp));
        csv.write(text);
    }
    csv.close();
}

} // namespace

int runShow(const CliArguments &arguments)
{
    const ShowArguments &options = arguments.show;
    RecordingReader reader;
    if (!reader.open(options.file))
        fileError(reader.error());
    if (options.spectrum) {
        const auto number = uint64_t(*options.spectrum);
        if (number > reader.spectrumCount())
            throw CommandError{ExitUsageError, QStringLiteral("--spectrum %1: the recording holds %2 spectra")
                                                   .arg(number)
                                                   .arg(reader.spectrumCount())};
        writeSpectra(reader, number - 1, number, arguments.output);
    } else if (options.all) {
        writeSpectra(reader, 0, reader.spectrumCount(), arguments.output);
    } else {
        printSummary(options.file, reader, arguments.json);
    }
    return ExitSuccess;
}
