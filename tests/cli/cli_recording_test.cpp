// mx7730-cli's recordings end to end on the simulated library: record a counted run and read it
// back with show and with the reader, Ctrl+C closing the file in order, files that exist or cannot
// be written, and show over files that are not whole recordings.
#include "cli_process.h"
#include "qstring_printer.h"

#include "recording/recording_reader.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <csignal>

namespace {

// Text that does not parse is a non-fatal failure, so the caller goes on with an empty object,
// whose values read as 0, false or empty. A later check for 0 or false would then pass, and only
// the expectation in here fails the test.
QJsonObject jsonOf(const CliResult &result)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(result.out.toUtf8(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << result.out.toStdString() << result.err.toStdString();
    return document.object();
}

// An empty result stands both for an empty file and for one that cannot be opened.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The QFile is closed as the function returns, so a process started afterwards finds the bytes on
// disk and not in this object's buffer.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The CSV rows of one spectrum as show writes them: counts by row, after the header line.
std::vector<double> csvCounts(const QString &text, QStringList *comments = nullptr)
{
    std::vector<double> counts;
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Comments are taken out before the split, since one holding three commas would otherwise
        // pass for a row of four cells.
        if (line.startsWith(QLatin1String("# "))) {
            if (comments)
                *comments << line;
            continue;
        }
        // The row "0,200.0,1,0" gives 1, its third cell. Lines with another number of cells are
        // passed over without a failure, so callers have to compare the size or the values.
        const QStringList cells = line.split(QLatin1Char(','));
        if (cells.size() == 4 && cells[0] != QLatin1String("pixel"))
            counts.push_back(cells[2].toDouble());
    }
    return counts;
}

// Files made through path() lie in the fixture's temporary folder and go away with it, so tests
// can use the same names without meeting.
class CliRecording : public CliProcessTest {
protected:
    QString path(const char *name) const { return stateFolder.filePath(QLatin1String(name)); }
};

TEST_F(CliRecording, RecordsACountedRunThatShowAndTheReaderReadBack)
{
    const QString file = path("run.h5");
    // Both end pixels are recorded: 100 to 1123 gives 1123 - 100 + 1 = 1024 pixels, the width
    // checked below.
    const CliResult recorded = run({"record", Serial3648, file, "--scans", "25", "--integration-time", "2",
                                    "--start-pixel", "100", "--stop-pixel", "1123", "--json"});
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    const QJsonObject summary = jsonOf(recorded);
    EXPECT_EQ(summary.value("spectraRecorded").toInt(), 25);
    EXPECT_EQ(summary.value("spectraNotStored").toInt(), 0);
    EXPECT_EQ(summary.value("fileBytes").toInteger(), QFile(file).size());
    EXPECT_GT(summary.value("spectraPerSecond").toDouble(), 0.0);
    EXPECT_FALSE(summary.value("interrupted").toBool());

    RecordingReader reader;
    ASSERT_TRUE(reader.open(file)) << reader.error();
    EXPECT_FALSE(reader.endTime().isEmpty());   // closed in order
    ASSERT_EQ(reader.spectrumCount(), 25u);
    ASSERT_EQ(reader.pixels(), 1024u);
    EXPECT_EQ(reader.header().firstPixel, 100);
    EXPECT_EQ(reader.header().serialNumber, Serial3648);
    EXPECT_FLOAT_EQ(reader.header().settings.IntegrationTime, 2.0f);
    EXPECT_EQ(reader.header().parameterRecord.size(), 49664u);

    // An outside reader reads every dataset whole, the device's record as bytes.
    const CliResult outside = readEveryDataset({file});
    // The helper exists only where the build defines MX_READ_EVERY_DATASET, so this test file does
    // not compile without it. A timeout leaves the status at -1.
    ASSERT_EQ(outside.status, 0) << outside.err;
    EXPECT_TRUE(outside.out.contains(QStringLiteral(":entry/instrument/detector/parameter_record uint8 (49664,)"))) << outside.out;
    EXPECT_TRUE(outside.out.contains(QStringLiteral(":entry/data/counts uint16 (25, 1024)"))) << outside.out;

    // show's figures, and one spectrum as measure writes it, equal to the row in the file.
    const CliResult shown = run({"show", file, "--json"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    const QJsonObject figures = jsonOf(shown);
    EXPECT_EQ(figures.value("spectra").toInt(), 25);
    EXPECT_EQ(figures.value("numbersMissing").toInt(), 0);
    EXPECT_EQ(figures.value("serialNumber").toString(), Serial3648);
    EXPECT_EQ(figures.value("measurementSettings").toObject().value("StartPixel").toInt(), 100);
    // The run of spaces after the colon is matched loosely, so the column width may change, but
    // the line has to end right after 25.
    const CliResult text = run({"show", file});
    EXPECT_TRUE(text.out.contains(QRegularExpression("Spectra: +25\n"))) << text.out;

    RecordedSpectrum row;
    // The reader counts spectra from 0 and --spectrum counts from 1, so row 6 here is spectrum 7
    // below.
    ASSERT_TRUE(reader.read(6, row));
    const CliResult seventh = run({"show", file, "--spectrum", "7"});
    ASSERT_EQ(seventh.status, 0) << seventh.err;
    QStringList comments;
    // The doubles can be compared exactly because the counts are stored as uint16, and a double
    // holds those without rounding.
    EXPECT_EQ(csvCounts(seventh.out, &comments), row.counts);
    EXPECT_TRUE(comments.contains(QStringLiteral("# time stamp: %1 x 10 us").arg(row.timeStamp))) << comments.join('\n');
    // The leading line break ties "100," to the start of a row. Rows thus carry the pixel's own
    // number, beginning at --start-pixel, and not an index from 0.
    EXPECT_TRUE(seventh.out.contains(QLatin1String("\n100,"))) << "the first recorded pixel";

    const QString all = path("all.csv");
    ASSERT_EQ(run({"show", file, "--all", "-o", all}).status, 0);
    EXPECT_EQ(csvCounts(QString::fromUtf8(fileBytes(all))).size(), 25u * 1024u);
}

// The process is started with start() and not run(), which would wait for an end that --scans -1
// never brings by itself.
TEST_F(CliRecording, CtrlCEndsAnEndlessRecordingWithTheFileClosedInOrder)
{
    const QString file = path("endless.h5");
    QProcess process;
    start(process, {"record", Serial3648, file, "--scans", "-1", "--integration-time", "5", "--json"});
    // Until the file holds spectra: it is readable while it grows.
    uint64_t seen = 0;
    // Up to 600 polls of 50 ms allow at least 30 s. Each poll opens the file with a new reader,
    // and a file that is not there or does not open yet just leads to the next poll.
    for (int i = 0; i < 600 && seen < 3; ++i) {
        QThread::msleep(50);
        RecordingReader reader;
        if (QFile::exists(file) && reader.open(file))
            seen = reader.spectrumCount();
    }
    ASSERT_GE(seen, 3u);
    ::kill(pid_t(process.processId()), SIGINT);
    // The exit code is 128 plus the signal's number, as shells report it: SIGINT is 2, which gives
    // 130.
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 130);
    CliResult result;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    const QJsonObject summary = jsonOf(result);
    EXPECT_TRUE(summary.value("interrupted").toBool());

    RecordingReader reader;
    ASSERT_TRUE(reader.open(file)) << reader.error();
    EXPECT_FALSE(reader.endTime().isEmpty());
    // How many spectra were recorded depends on timing, so the file is held against the program's
    // own summary, and against the last poll as a lower bound.
    EXPECT_EQ(qint64(reader.spectrumCount()), summary.value("spectraRecorded").toInteger());
    EXPECT_GE(reader.spectrumCount(), seen);
    // The device is free again.
    EXPECT_EQ(run({"info", Serial3648}).status, 0);
}

TEST_F(CliRecording, AnExistingFileIsReplacedOnlyWithOverwrite)
{
    // The old file is plain text, so the refusal depends on its being there and not on its being a
    // recording.
    const QString file = path("kept.h5");
    ASSERT_TRUE(writeFile(file, "earlier work"));
    const CliResult refused = run({"record", Serial3648, file});
    EXPECT_EQ(refused.status, 3);
    EXPECT_EQ(refused.err, QStringLiteral("mx7730-cli: %1 exists; give --overwrite to replace it\n").arg(file));
    EXPECT_EQ(fileBytes(file), "earlier work");

    const CliResult replaced = run({"record", Serial3648, file, "--overwrite", "--scans", "2"});
    ASSERT_EQ(replaced.status, 0) << replaced.err;
    RecordingReader reader;
    ASSERT_TRUE(reader.open(file)) << reader.error();
    EXPECT_EQ(reader.spectrumCount(), 2u);
}

// The second process uses the other device and passes --overwrite, so neither a busy device nor
// the mere existence of the file can be what refuses it.
TEST_F(CliRecording, ARecordingBeingWrittenIsNotOverwrittenByAnother)
{
    const QString file = path("same.h5");
    QProcess first;
    start(first, {"record", Serial3648, file, "--scans", "-1", "--integration-time", "5"});
    uint64_t seen = 0;
    for (int i = 0; i < 600 && seen < 2; ++i) {
        QThread::msleep(50);
        RecordingReader reader;
        if (QFile::exists(file) && reader.open(file))
            seen = reader.spectrumCount();
    }
    // Spectra in the file prove that the first process is writing by now; without this wait the
    // second could get to the file first.
    ASSERT_GE(seen, 2u);
    const CliResult second = run({"record", Serial2048, file, "--overwrite", "--scans", "2"});
    EXPECT_EQ(second.status, 3);
    EXPECT_EQ(second.err, QStringLiteral("mx7730-cli: The recording %1 is being written by another program.\n").arg(file));
    ::kill(pid_t(first.processId()), SIGINT);
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitCode(), 130);

    {
        // The first device's serial number shows that the refused run left the file alone. The
        // block ends the reader's life before the last run replaces the file.
        RecordingReader reader;
        ASSERT_TRUE(reader.open(file)) << reader.error();
        EXPECT_EQ(reader.header().serialNumber, QLatin1String(Serial3648));
        EXPECT_GE(reader.spectrumCount(), seen);
    }
    // Once the first is done, the file may be replaced.
    const CliResult after = run({"record", Serial2048, file, "--overwrite", "--scans", "2"});
    EXPECT_EQ(after.status, 0) << after.err;
}

TEST_F(CliRecording, AFileThatCannotBeMadeIsReportedAndTheDeviceLetGo)
{
    // A plain file stands where the second path needs a folder, so that path fails for another
    // reason than the first, whose folders do not exist.
    ASSERT_TRUE(writeFile(path("plain"), "x"));
    for (const QString &file : {path("missing/folder/run.h5"), path("plain/run.h5")}) {
        const CliResult result = run({"record", Serial3648, file, "--scans", "2"});
        EXPECT_EQ(result.status, 3) << file;
        EXPECT_TRUE(result.err.startsWith(QLatin1String("mx7730-cli: "))) << result.err;
        EXPECT_TRUE(result.err.contains(file)) << result.err;
        EXPECT_FALSE(QFile::exists(file));
    }
    // Opening the device from a new process shows that the failed runs did not keep it.
    EXPECT_EQ(run({"info", Serial3648}).status, 0);
}

TEST_F(CliRecording, ShowRefusesWhatIsNotAWholeRecording)
{
    const QString good = path("good.h5");
    ASSERT_EQ(run({"record", Serial3648, good, "--scans", "3"}).status, 0);
    const QByteArray recording = fileBytes(good);
    // A scrambled file may still open in part; the others cannot.
    const struct {
        // With mayOpen false, show has to fail. With mayOpen true it may succeed, but if it fails,
        // the status and message have to be the same as for the others.
        const char *name;
        QByteArray bytes;
        bool mayOpen;
    } files[] = {
        {"empty.h5", QByteArray(), false},
        {"text.h5", QByteArray("pixel,wavelength_nm,counts,saturated\n0,200.0,1,0\n"), false},
        {"head.h5", recording.left(2048), false},
        {"half.h5", recording.left(recording.size() / 2), false},
        {"scrambled.h5", [&] {
             // The first 4096 bytes stay whole, then bytes 4096, 4193, 4290 and so on are changed.
             // XOR with a value other than 0 alters each byte it touches.
             QByteArray bytes = recording;
             for (qsizetype i = 4096; i < bytes.size(); i += 97)
                 bytes[i] = char(bytes[i] ^ 0x5a);
             return bytes;
         }(), true},
    };
    for (const auto &[name, bytes, mayOpen] : files) {
        const QString file = path(name);
        ASSERT_TRUE(writeFile(file, bytes));
        for (const QStringList &arguments : {QStringList{"show", file}, QStringList{"show", file, "--all"}}) {
            const CliResult result = run(arguments);
            EXPECT_TRUE(mayOpen || result.status != 0) << name;
            if (result.status != 0) {
                // run() gives -1 for a crash or a timeout, so a show that dies on the scrambled
                // file fails here although mayOpen is true.
                EXPECT_EQ(result.status, 3) << name << result.err;
                EXPECT_TRUE(result.err.startsWith(QLatin1String("mx7730-cli: ")) && result.err.contains(file))
                    << name << result.err;
            }
        }
    }
    const CliResult missing = run({"show", path("nothing.h5")});
    EXPECT_EQ(missing.status, 3);
    EXPECT_TRUE(missing.err.contains(QLatin1String("does not exist"))) << missing.err;
}

// Status 2 is for the command line and 3 for trouble with a file. The show lines name a file this
// test never makes, so 2 also means that the arguments are judged before the file is looked for.
TEST_F(CliRecording, BadCommandLinesAreUsageErrors)
{
    const QStringList lines[] = {
        {"record", Serial3648},
        {"record", Serial3648, "a.h5", "b.h5"},
        {"record", Serial3648, "a.h5", "--scans", "0"},
        {"record", Serial3648, "a.h5", "--from-eeprom", "--averages", "2"},
        {"show"},
        {"show", "a.h5", "--spectrum", "0"},
        {"show", "a.h5", "--spectrum", "1", "--all"},
        {"show", "a.h5", "-o", "b.csv"},
    };
    for (const QStringList &arguments : lines) {
        const CliResult result = run(arguments);
        EXPECT_EQ(result.status, 2) << arguments.join(' ') << result.err;
        EXPECT_FALSE(result.err.isEmpty());
    }
}

} // namespace

int main(int argc, char **argv)
{
    // The application object lives until the last test has run, so the QProcess objects in the
    // tests have one throughout.
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
