// The recording writer alone, against the disk it writes to: synthetic 3648-pixel spectra
// appended in the recorder's batches with the counts' checksum on, flushed twice a second as the
// recorder flushes and made durable at the end (fdatasync), beside `dd ... conv=fdatasync` copying
// the recording into the same folder.
//
//   bench_recording_writer [folder, default the temporary folder] [megabytes of counts, default 1024] [rounds, default 5]
//
// It prints, round by round, the writer's bytes per second, dd's, and their ratio, then the median
// ratio (the goal: at least 0.8).
#include "recording/recording_writer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t Pixels = 3648;
constexpr std::size_t BatchRows = 64;

RecordingHeader syntheticHeader()
{
    RecordingHeader header;
    header.programName = QStringLiteral("bench_recording_writer");
    header.programVersion = QStringLiteral("0");
    header.startTime = QStringLiteral("2026-12-17T12:00:00.000+00:00");
    header.serialNumber = QStringLiteral("BENCH1");
    header.detectorName = QStringLiteral("TCD1304");
    header.detectorCode = 5;
    header.pixelCount = Pixels;
    std::memset(&header.settings, 0, sizeof header.settings);
    header.settings.StopPixel = Pixels - 1;
    header.settings.IntegrationTime = 1.0f;
    header.settings.NrOfAverages = 1;
    for (std::size_t i = 0; i < Pixels; ++i)
        header.wavelengths.push_back(200.0 + 0.25 * double(i));
    return header;
}

struct Written {
    uint64_t bytes = 0;   // of the file, once closed
    double seconds = 0;
    QString error;
};

// Appends spectra until their counts make `countBytes`; the time to the file being on the disk.
Written writeRecording(const QString &path, uint64_t countBytes)
{
    Written written;
    std::vector<double> values(BatchRows * Pixels);
    std::vector<uint8_t> flags(BatchRows * Pixels, 0);
    std::vector<uint32_t> stamps(BatchRows), numbers(BatchRows);
    std::vector<int64_t> hostTimes(BatchRows);
    // Counts as a device gives them: whole numbers that vary from pixel to pixel and spectrum to spectrum.
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = double((i * 2654435761u >> 7) % 16000 + 500);

    QElapsedTimer clock, sinceFlush;
    clock.start();
    sinceFlush.start();
    QString error;
    const std::unique_ptr<RecordingWriter> writer =
        RecordingWriter::create(path, syntheticHeader(), RecordingWriter::Existing::Overwrite, error);
    if (!writer) {
        written.error = error;
        return written;
    }
    const uint64_t rows = countBytes / (Pixels * sizeof(uint16_t));
    for (uint64_t row = 0; row < rows; row += BatchRows) {
        for (std::size_t i = 0; i < BatchRows; ++i) {
            stamps[i] = uint32_t(row + i) * 100;
            numbers[i] = uint32_t(row + i);
            hostTimes[i] = int64_t(row + i) * 1000000;
        }
        values[row % Pixels] += 1.0;   // no two batches alike
        if (!writer->append(BatchRows, values.data(), flags.data(), stamps.data(), numbers.data(), hostTimes.data())) {
            written.error = writer->error();
            return written;
        }
        if (sinceFlush.elapsed() >= 500) {
            writer->flush(0);
            sinceFlush.restart();
        }
    }
    if (!writer->finish(QStringLiteral("2026-12-17T12:01:00.000+00:00"), 0)) {
        written.error = writer->error();
        return written;
    }
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor >= 0) {
        ::fdatasync(descriptor);
        ::close(descriptor);
    }
    written.seconds = double(clock.nsecsElapsed()) / 1e9;
    written.bytes = uint64_t(QFileInfo(path).size());
    return written;
}

// dd's own figure of the recording at `source` copied into `folder` and flushed: bytes per
// second, 0 when it failed. The recording's own bytes, read from the cache it was just written
// through: the disk here takes a stream of zeros (dd's usual input) about a third faster than
// data.
double ddSpeed(const QString &folder, const QString &source)
{
    const QString path = QDir(folder).filePath(QStringLiteral("dd-write.bin"));
    QProcess dd;
    dd.start(QStringLiteral("dd"), {QStringLiteral("if=") + source, QStringLiteral("of=") + path, QStringLiteral("bs=1M"),
                                    QStringLiteral("conv=fdatasync")});
    dd.waitForFinished(-1);
    QFile::remove(path);
    // "<bytes> bytes (...) copied, <seconds> s, ..."
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("^(\\d+) bytes .* copied, ([0-9.,e-]+) s"),
                                                             QRegularExpression::MultilineOption)
                                              .match(QString::fromLocal8Bit(dd.readAllStandardError()));
    if (dd.exitCode() != 0 || !match.hasMatch())
        return 0;
    const double seconds = match.captured(2).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
    return seconds > 0 ? match.captured(1).toDouble() / seconds : 0;
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const QString folder = arguments.value(1, QDir::tempPath());
    const uint64_t megabytes = arguments.value(2, QStringLiteral("1024")).toULongLong();
    const int rounds = arguments.value(3, QStringLiteral("5")).toInt();
    if (megabytes == 0 || rounds < 1) {
        std::fprintf(stderr, "usage: bench_recording_writer [folder] [megabytes of counts] [rounds]\n");
        return 2;
    }
    // The disk of a shared machine changes speed from one second to the next: the writer and dd
    // take turns, and the median of the rounds' ratios is the figure.
    const QString path = QDir(folder).filePath(QStringLiteral("bench-recording.h5"));
    std::vector<double> ratios;
    std::printf("folder %s\n", qPrintable(folder));
    for (int round = 1; round <= rounds; ++round) {
        const Written written = writeRecording(path, megabytes << 20);
        if (!written.error.isEmpty()) {
            QFile::remove(path);
            std::fprintf(stderr, "bench_recording_writer: %s\n", qPrintable(written.error));
            return 1;
        }
        const double writer = double(written.bytes) / written.seconds;
        const double raw = ddSpeed(folder, path);
        QFile::remove(path);
        ratios.push_back(raw > 0 ? writer / raw : 0.0);
        std::printf("round %d: %.0f MB of recording in %.2f s, recording writer %7.1f MB/s, dd conv=fdatasync %7.1f MB/s, ratio %.2f\n",
                    round, double(written.bytes) / 1e6, written.seconds, writer / 1e6, raw / 1e6, ratios.back());
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("median ratio %.2f (goal at least 0.80)\n", ratios[ratios.size() / 2]);
    return 0;
}
