// The recorder behind its queue: every spectrum offered is either in the file or counted as not
// stored, a file that cannot take more stops the recording with a message and keeps what it
// holds, and outside programs read what it wrote.
#include "recording_fixture.h"
#include "recording/run_recorder.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <atomic>
#include <chrono>
#include <csignal>
#include <map>
#include <sys/resource.h>
#include <thread>

namespace {

// The view only points into the rows of `spectra`, which are stored one after the other, so
// `spectra` has to outlive each use of the view. With 64 pixels, row 2 begins at value 128.
FetchedSpectrum viewOfRow(const SpectrumRows &spectra, std::size_t row, std::size_t firstPixel)
{
    FetchedSpectrum view;
    view.values = &spectra.values[row * spectra.pixels];
    view.saturated = &spectra.flags[row * spectra.pixels];
    view.count = spectra.pixels;
    view.firstPixel = firstPixel;
    view.timeStamp = spectra.timeStamps[row];
    view.sequence = spectra.sequence[row];
    return view;
}

// Each row in the file equals the offered row of its sequence number.
void expectRowsOfferedEarlier(RecordingReader &reader, const SpectrumRows &offered, uint64_t rows)
{
    RecordedSpectrum row;
    // Sequence numbers begin at 1, so starting from 0 also rejects a first row numbered 0. Each
    // number has to be greater than the last, which allows gaps for spectra that were not stored
    // but no repeats and no change of order.
    uint32_t previous = 0;
    for (uint64_t r = 0; r < rows; ++r) {
        ASSERT_TRUE(reader.read(r, row)) << reader.error().toStdString();
        ASSERT_GT(row.sequence, previous);
        ASSERT_LE(row.sequence, offered.rows());
        previous = row.sequence;
        // The file row and the offered row differ once something was dropped. If the spectrum
        // numbered 18 is missing, file row 17 carries number 19 and is compared with offered row
        // 18.
        const std::size_t source = row.sequence - 1;
        EXPECT_TRUE(sameBits(row.counts.data(), &offered.values[source * offered.pixels], offered.pixels));
        EXPECT_EQ(0, std::memcmp(row.saturated.data(), &offered.flags[source * offered.pixels], offered.pixels));
        EXPECT_EQ(row.timeStamp, offered.timeStamps[source]);
    }
}

// How many spectra find the queue full depends on timing, so the test fixes only the sum of
// recorded and not stored, and then looks up each stored row by its sequence number.
TEST(RunRecorder, EverySpectrumIsStoredOrCounted)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("run.h5"));
    const RecordingHeader header = smallRunHeader(64);
    const SpectrumRows spectra = wholeSpectra(3000, 64);
    RunRecorder recorder;
    QString error;
    // A small queue, so that some spectra may find it full: the count must hold either way.
    ASSERT_TRUE(recorder.start(path, header, RecordingWriter::Existing::Refuse, error, 64 * 1024))
        << error.toStdString();
    uint64_t misfits = 0;
    for (std::size_t r = 0; r < spectra.rows(); ++r) {
        FetchedSpectrum view = viewOfRow(spectra, r, header.firstPixel);
        // Of 3000 rows this picks 17, 1017 and 2017. These three can never be stored, so they are
        // the least that `notStored` may show; a full queue can add to them.
        if (r % 1000 == 17) {   // another range than the recorded one
            view.count -= 1;
            ++misfits;
        }
        recorder.spectrumFetched(view);
    }
    ASSERT_TRUE(recorder.finish(error)) << error.toStdString();
    const RecorderFigures figures = recorder.figures();
    EXPECT_FALSE(figures.recording);
    EXPECT_EQ(figures.recorded + figures.notStored, spectra.rows());
    EXPECT_GE(figures.notStored, misfits);
    EXPECT_EQ(figures.flushed, figures.recorded);
    // Compared only after `finish`, when the figures no longer change and the file has its final
    // size.
    EXPECT_EQ(figures.fileBytes, uint64_t(QFileInfo(path).size()));

    RecordingReader reader;
    ASSERT_TRUE(reader.open(path)) << reader.error().toStdString();
    EXPECT_EQ(reader.spectrumCount(), figures.recorded);
    EXPECT_EQ(reader.notStored(), figures.notStored);
    EXPECT_FALSE(reader.endTime().isEmpty());
    expectRowsOfferedEarlier(reader, spectra, reader.spectrumCount());
}

// The refused start must leave no file of its own behind and must not disturb the running
// recording, which still finishes without an error.
TEST(RunRecorder, SecondStartIsRefusedWhileRecording)
{
    QTemporaryDir folder;
    RunRecorder recorder;
    QString error;
    ASSERT_TRUE(recorder.start(folder.filePath(QStringLiteral("a.h5")), smallRunHeader(), RecordingWriter::Existing::Refuse, error));
    EXPECT_FALSE(recorder.start(folder.filePath(QStringLiteral("b.h5")), smallRunHeader(), RecordingWriter::Existing::Refuse, error));
    EXPECT_EQ(error, QStringLiteral("A recording is already running."));
    EXPECT_TRUE(recorder.finish(error));
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("b.h5"))));
}

// The process may write no file beyond `bytes` while it lives: a disk that fills up.
class FileSizeLimit {
public:
    // The limit holds for the whole process, so it also reaches a thread that writes on the
    // recorder's behalf. Going beyond it raises SIGXFSZ, which by default ends the process; with
    // the signal ignored, the write fails with an error instead.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_before);
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_before;
        // Only the soft limit is lowered. The hard limit stays as it was, so the destructor can
        // raise the soft one again without special rights.
        limit.rlim_cur = bytes;
        m_set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        // The limit goes back before the signal handler does; the other way round there would be a
        // moment in which a write beyond the limit could end the process.
        setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_signal);
    }
    // To be checked before writing: if the limit could not be set, the disk would never seem full
    // and the test would prove nothing.
    bool set() const { return m_set; }

private:
    rlimit m_before{};
    void (*m_signal)(int) = nullptr;
    bool m_set = false;
};

// Fills the file in two stages, first a part known to be flushed, then more than the limit allows,
// and checks that one failure is reported alike everywhere and that the flushed part can still be
// read.
TEST(RunRecorder, FullDiskStopsRecordingAndKeepsWhatWasFlushed)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("full.h5"));
    const RecordingHeader header = smallRunHeader(3648);
    SpectrumRows spectra = wholeSpectra(1200, 3648);   // about 8.7 MB of counts
    RunRecorder recorder;
    std::atomic<int> failures{0};
    QString message;
    // The direct connection runs the lambda in the thread that emits the signal, so it needs no
    // event loop, which this test does not run. That is why `failures` is atomic, and why
    // `message` is set before the count goes up: whoever sees the count change can read the text.
    QObject::connect(&recorder, &RunRecorder::recordingFailed, &recorder,
                     [&](const QString &text) {
                         message = text;
                         ++failures;
                     },
                     Qt::DirectConnection);
    uint64_t offered = 0;
    RecorderFigures figures;
    QString error;
    {
        // The limit is 2 MiB. At two bytes a count a spectrum takes 7296 bytes, so the first 40
        // need about 292 kB and fit easily, while all 1200 do not. The block keeps the limit in
        // force until `finish` has returned.
        FileSizeLimit limit(2u << 20);
        ASSERT_TRUE(limit.set());
        ASSERT_TRUE(recorder.start(path, header, RecordingWriter::Existing::Refuse, error, 8u << 20))
            << error.toStdString();
        // A first part that the file takes and flushes.
        for (; offered < 40; ++offered)
            recorder.spectrumFetched(viewOfRow(spectra, offered, header.firstPixel));
        // Waits for `flushed` rather than `recorded`, because the check for at least 40 readable
        // rows at the end rests on these having been flushed before the disk fills up.
        while (recorder.figures().flushed < 40)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Then more than the disk holds; paced, so that the queue is not what drops them: 32
        // spectra at a time, as many as wake the writer.
        while (offered < spectra.rows() && failures == 0) {
            // The group's end is cut to the number of rows. Groups start at 40, 72, 104 and so on,
            // so the last one would hold only the 8 rows from 1192.
            for (const uint64_t group = std::min<uint64_t>(offered + 32, spectra.rows()); offered < group; ++offered)
                recorder.spectrumFetched(viewOfRow(spectra, offered, header.firstPixel));
            // Goes on once each spectrum offered so far is either recorded or counted as not
            // stored. A failure also ends the wait, and then the outer loop.
            while (recorder.figures().recorded + recorder.figures().notStored < offered && failures == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // Spectra after the failure are counted, not queued.
        for (int more = 0; more < 5; ++more, ++offered)
            recorder.spectrumFetched(viewOfRow(spectra, offered, header.firstPixel));
        EXPECT_FALSE(recorder.finish(error));
        figures = recorder.figures();
    }
    ASSERT_EQ(failures, 1);
    const QString prefix = QStringLiteral("The recording %1 could not be written (").arg(path);
    EXPECT_TRUE(message.startsWith(prefix)) << message.toStdString();
    EXPECT_TRUE(message.endsWith(QStringLiteral(" failed; is the disk full?); recording stopped, the run goes on.")))
        << message.toStdString();
    // The signal, the result of `finish` and the figures have to carry the same text.
    EXPECT_EQ(error, message);
    EXPECT_EQ(figures.error, message);
    EXPECT_FALSE(figures.recording);
    // Measured against `offered`, not against all rows, since the loop above stops offering at the
    // failure.
    EXPECT_EQ(figures.recorded + figures.notStored, offered);
    EXPECT_GE(figures.notStored, 5u);

    RecordingReader reader;
    ASSERT_TRUE(reader.open(path)) << reader.error().toStdString();
    // At least, not exactly: rows written after the last successful flush may have reached the
    // file too.
    EXPECT_GE(reader.spectrumCount(), figures.flushed);
    EXPECT_GE(reader.spectrumCount(), 40u);
    expectRowsOfferedEarlier(reader, spectra, reader.spectrumCount());
    // Closed first, because the count below takes in each HDF5 object open in the process, the
    // reader's own included.
    reader.close();
    // The failed writer left nothing open in HDF5, which would otherwise close it at exit.
    EXPECT_EQ(H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_ALL), 0);
}

// The writer alone against a full disk, in batches that fill chunks of counts at once: the
// failure is reported, what was flushed stays readable, and HDF5 is left with nothing open (a
// file it could not close would be closed again at exit, from freed memory).
TEST(RecordingWriterFullDisk, AFailedWriteIsReportedAndLeavesNothingOpen)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("full.h5"));
    const SpectrumRows spectra = wholeSpectra(320, 3648);   // about 2.3 MB of counts
    const std::size_t pixels = spectra.pixels;
    QString error;
    uint64_t flushed = 0;
    {
        // At two bytes a count, a batch of 64 spectra takes 466,944 bytes. Two batches stay below
        // this 1 MiB and the third goes beyond it, so there is something flushed before the
        // failure.
        FileSizeLimit limit(1u << 20);
        ASSERT_TRUE(limit.set());
        // Declared after `limit` and therefore destroyed before it, so the writer has to close its
        // file while the disk still counts as full.
        auto writer = RecordingWriter::create(path, smallRunHeader(pixels), RecordingWriter::Existing::Refuse, error);
        ASSERT_TRUE(writer) << error.toStdString();
        bool failed = false;
        // The 320 rows are exactly five batches, so `append` is never handed a batch that runs
        // past the end of the vectors.
        for (std::size_t first = 0; first < spectra.rows() && !failed; first += 64) {
            failed = !writer->append(64, &spectra.values[first * pixels], &spectra.flags[first * pixels],
                                     &spectra.timeStamps[first], &spectra.sequence[first], &spectra.hostTimes[first]);
            // Moves on only after a successful flush, which makes `flushed` the least number of
            // rows the reader must find later.
            if (!failed && writer->flush(0))
                flushed = writer->rows();
        }
        ASSERT_TRUE(failed);
        EXPECT_TRUE(writer->error().endsWith(QStringLiteral("failed; is the disk full?); recording stopped, the run goes on.")))
            << writer->error().toStdString();
    }
    // Checked before the reader opens the file, whose handles would be counted as well.
    EXPECT_EQ(H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_ALL), 0);
    RecordingReader reader;
    ASSERT_TRUE(reader.open(path)) << reader.error().toStdString();
    EXPECT_GE(reader.spectrumCount(), flushed);
    // Needed besides the check above, which would hold for an empty file if no flush had
    // succeeded.
    EXPECT_GT(reader.spectrumCount(), 0u);
    expectRowsOfferedEarlier(reader, spectra, reader.spectrumCount());
}

// Gives an empty path when the recording could not be started or finished, so callers check it
// before use. The file lies in `folder`, which has to live as long as the file is read.
QString finishedRecording(const QTemporaryDir &folder, const SpectrumRows &spectra)
{
    const QString path = folder.filePath(QStringLiteral("outside.h5"));
    RunRecorder recorder;
    QString error;
    if (!recorder.start(path, smallRunHeader(spectra.pixels), RecordingWriter::Existing::Refuse, error))
        return {};
    for (std::size_t r = 0; r < spectra.rows(); ++r) {
        recorder.spectrumFetched(viewOfRow(spectra, r, 100));
        // Ends only when this spectrum is recorded; one that was refused would leave it waiting.
        // The header and the views therefore both take their width from `spectra.pixels`.
        while (recorder.figures().recorded < r + 1)   // nothing dropped: the rows below are exact
            std::this_thread::yield();
    }
    return recorder.finish(error) ? path : QString();
}

// An exit code of -1 stands for a program that did not start, crashed or ran longer than 60
// seconds. Standard error follows standard output in the text, so a warning also shows up where
// the output is compared exactly.
QString run(const QString &program, const QStringList &arguments, int &exitCode)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000)) {
        exitCode = -1;
        return {};
    }
    exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAllStandardOutput()) + QString::fromUtf8(process.readAllStandardError());
}

TEST(RecordingOutside, H5dumpReadsTheLayout)
{
    const QString h5dump = QStandardPaths::findExecutable(QStringLiteral("h5dump"));
    if (h5dump.isEmpty())
        GTEST_SKIP() << "h5dump is not installed";
    QTemporaryDir folder;
    const SpectrumRows spectra = wholeSpectra(7, 4);
    const QString path = finishedRecording(folder, spectra);
    ASSERT_FALSE(path.isEmpty());
    int code = 0;
    const QString header = run(h5dump, {QStringLiteral("-A"), path}, code);
    ASSERT_EQ(code, 0) << header.toStdString();
    // The dimensions show that the file can grow in spectra but not in pixels: 7 rows of 4 now,
    // without limit in the first dimension and fixed at 4 in the second.
    for (const char *expected : {"DATASET \"counts\"", "H5T_STD_U16LE", "( 7, 4 ) / ( H5S_UNLIMITED, 4 )",
                                 "\"NXentry\"", "\"NXdata\"", "\"NXdetector\"", "DATASET \"saturated\"",
                                 "DATASET \"StartPixel\"", "DATASET \"parameter_record\"", "H5T_STD_U8LE", "( 300 ) / ( 300 )"})
        EXPECT_TRUE(header.contains(QLatin1String(expected))) << expected;
    // `-y` leaves out the array indices and `-w0` lifts the line width, so the numbers stand in
    // one unbroken line that a plain text search can find.
    const QString sequence = run(h5dump, {QStringLiteral("-d"), QStringLiteral("/entry/data/sequence"),
                                          QStringLiteral("-y"), QStringLiteral("-w0"), path}, code);
    ASSERT_EQ(code, 0);
    EXPECT_TRUE(sequence.contains(QStringLiteral("1, 2, 3, 4, 5, 6, 7"))) << sequence.toStdString();
    // Selects from row 6, column 0, a block of 1 by 4 values: the last of the seven rows.
    const QString counts = run(h5dump, {QStringLiteral("-d"), QStringLiteral("/entry/data/counts[6,0;;1,4]"),
                                        QStringLiteral("-y"), QStringLiteral("-w0"), path}, code);
    ASSERT_EQ(code, 0);
    QStringList lastRow;
    for (std::size_t i = 0; i < 4; ++i)
        lastRow << QString::number(spectra.values[6 * 4 + i]);
    EXPECT_TRUE(counts.contains(lastRow.join(QStringLiteral(", ")))) << counts.toStdString();
}

TEST(RecordingOutside, H5pyReadsItAsTheReadmeShows)
{
    // The distribution's python3 first: h5py comes as its package.
    QString python;
    int code = 0;
    for (const QString &candidate : {QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")}),
                                     QStandardPaths::findExecutable(QStringLiteral("python3"))}) {
        // The comma runs the import for its effect on `code` and then tests that code. An empty
        // candidate is passed over before anything is started.
        if (!candidate.isEmpty() && (run(candidate, {QStringLiteral("-c"), QStringLiteral("import h5py")}, code), code == 0)) {
            python = candidate;
            break;
        }
    }
    if (python.isEmpty())
        GTEST_SKIP() << "python3 with h5py is not installed";
    QTemporaryDir folder;
    const SpectrumRows spectra = wholeSpectra(9, 16);
    const QString path = finishedRecording(folder, spectra);
    ASSERT_FALSE(path.isEmpty());
    const QString output = run(python, {QStringLiteral(RECORDING_READING_SCRIPT), path}, code);
    ASSERT_EQ(code, 0) << output.toStdString();
    double lastSum = 0;
    int saturated = 0;
    // Row 8 is the ninth and last spectrum, values 128 to 143, the one the script's second line
    // describes.
    for (std::size_t i = 0; i < 16; ++i) {
        lastSum += spectra.values[8 * 16 + i];
        saturated += spectra.flags[8 * 16 + i] != 0;
    }
    // Without a saturated pixel in this row, a script that ignored the flags would pass too.
    ASSERT_GT(saturated, 0);
    // 16 pixels from 200.00 to 203.75 nm are 15 steps of 0.25 nm. The 0 not stored rests on
    // `finishedRecording` waiting for each spectrum.
    const QString expected = QStringLiteral("9 spectra of 16 pixels, 200.00 to 203.75 nm, 0 not stored\n"
                                            "spectrum 9: sum %1, %2 saturated, time stamp 3960 x 10 us\n")
                                 .arg(qint64(lastSum))
                                 .arg(saturated);
    EXPECT_EQ(output, expected);
}

// The time is passed in, so the names are exact: parts of one digit are padded to two, a slash or
// space in the serial number becomes an underscore, and an empty serial number gives way to
// "recording".
TEST(RecordingName, SerialDateAndTime)
{
    const QDateTime time(QDate(2026, 12, 15), QTime(9, 5, 7));
    EXPECT_EQ(suggestedRecordingName(QStringLiteral("2301001U1"), time), QStringLiteral("2301001U1_2026-12-15_09-05-07.h5"));
    EXPECT_EQ(suggestedRecordingName(QStringLiteral("a/b c"), time), QStringLiteral("a_b_c_2026-12-15_09-05-07.h5"));
    EXPECT_EQ(suggestedRecordingName(QString(), time), QStringLiteral("recording_2026-12-15_09-05-07.h5"));
}

}  // namespace
