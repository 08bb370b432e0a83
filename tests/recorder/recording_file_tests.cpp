// The recording file without a device: what goes in comes back bit for bit, the counts' storage
// follows the values, files are never replaced unasked, and damaged files get a clear error.
#include "recording_fixture.h"
#include "recording/recording_writer.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <limits>

namespace {

// A failed create is reported here but only as a non-fatal EXPECT, since a function that returns a
// value cannot use ASSERT. The caller gets a null pointer then, so it must check the writer before
// using it.
std::unique_ptr<RecordingWriter> createRecording(const QString &path, const RecordingHeader &header,
                                                 RecordingWriter::Existing existing = RecordingWriter::Existing::Refuse)
{
    QString error;
    auto writer = RecordingWriter::create(path, header, existing, error);
    EXPECT_TRUE(writer) << error.toStdString();
    return writer;
}

// Appends the rows from `from` up to but not including `to`. The default SIZE_MAX is cut down to
// the number of rows, so appendAll(writer, spectra, 300) on 301 rows appends just row 300. Values
// and flags lie row after row, so their start is `from` times the pixel count, while the other
// arrays hold one entry per row. `from` must be below rows(), because the subtraction is unsigned
// and the first element of each part is addressed.
bool appendAll(RecordingWriter &writer, const SpectrumRows &spectra, std::size_t from = 0, std::size_t to = SIZE_MAX)
{
    to = std::min(to, spectra.rows());
    const std::size_t p = spectra.pixels;
    return writer.append(to - from, &spectra.values[from * p], &spectra.flags[from * p], &spectra.timeStamps[from],
                         &spectra.sequence[from], &spectra.hostTimes[from]);
}

TEST(RecordingFile, HeaderReadsBackAsWritten)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("run.h5"));
    const RecordingHeader header = smallRunHeader();
    const SpectrumRows spectra = wholeSpectra(5, 16);
    auto writer = createRecording(path, header);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(appendAll(*writer, spectra));
    ASSERT_TRUE(writer->finish(QStringLiteral("2026-12-15T10:00:05.250+01:00"), 3));

    RecordingReader reader;
    ASSERT_TRUE(reader.open(path)) << reader.error().toStdString();
    const RecordingHeader &read = reader.header();
    EXPECT_EQ(read.programName, header.programName);
    EXPECT_EQ(read.programVersion, header.programVersion);
    EXPECT_EQ(read.startTime, header.startTime);
    EXPECT_EQ(reader.endTime(), QStringLiteral("2026-12-15T10:00:05.250+01:00"));
    EXPECT_EQ(read.serialNumber, header.serialNumber);
    EXPECT_EQ(read.detectorName, header.detectorName);
    EXPECT_EQ(read.detectorCode, header.detectorCode);
    EXPECT_EQ(read.pixelCount, header.pixelCount);
    EXPECT_EQ(read.fpgaVersion, header.fpgaVersion);
    EXPECT_EQ(read.firmwareVersion, header.firmwareVersion);
    EXPECT_EQ(read.libraryVersion, header.libraryVersion);
    // Compares the whole structure byte by byte, with the fields the fixture leaves at zero. This
    // works because smallRunHeader clears the structure before filling it.
    EXPECT_EQ(0, std::memcmp(&read.settings, &header.settings, sizeof header.settings));
    EXPECT_EQ(read.parameterRecord, header.parameterRecord);
    EXPECT_EQ(read.firstPixel, header.firstPixel);
    ASSERT_EQ(read.wavelengths.size(), header.wavelengths.size());
    EXPECT_TRUE(sameBits(read.wavelengths.data(), header.wavelengths.data(), header.wavelengths.size()));
    // The 3 is the number handed to finish() above, not something counted from the five spectra.
    EXPECT_EQ(reader.notStored(), 3u);
    EXPECT_TRUE(reader.countsAreWhole());
    expectRecorded(path, spectra);
}

TEST(RecordingFile, KeepsTheDarkAndReferenceInUse)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("corrected.h5"));
    RecordingHeader header = smallRunHeader(4);
    // Four counts for the four pixels of this header. All are exact in binary, so the vectors can
    // be compared with ==. No spectrum is appended: the dark has to reach the file through the
    // header alone.
    header.dark = {{100.5, 101.25, 99.75, 100}, 100, 10, QStringLiteral("2026-12-15T09:59:00.000+01:00")};
    auto writer = createRecording(path, header);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->finish(QStringLiteral("2026-12-15T10:00:05.250+01:00"), 0));

    RecordingReader reader;
    ASSERT_TRUE(reader.open(path)) << reader.error().toStdString();
    EXPECT_EQ(reader.header().dark.counts, header.dark.counts);
    EXPECT_EQ(reader.header().dark.firstPixel, 100);
    EXPECT_EQ(reader.header().dark.spectra, 10);
    // None used: none written.
    EXPECT_TRUE(reader.header().reference.counts.empty());
}

// Rows appended in batches; the last batch may hold a value that uint16 cannot keep.
struct CountsCase {
    // Becomes the end of the test's name, so it must be unique in the list and made of letters and
    // digits.
    const char *name;
    double lastValue;
    // The answer expected from countsAreWhole(), both from the writer after the last batch and
    // from the reader afterwards.
    bool staysWhole;
};

class RecordingCounts : public ::testing::TestWithParam<CountsCase> {};

// 300 rows of whole numbers go in first, then one more row that carries the case's value at pixel
// 7. Whatever storage the writer ends up with, expectRecorded demands the same bits for all 301
// rows.
TEST_P(RecordingCounts, KeepEveryValueExactly)
{
    const CountsCase &c = GetParam();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("counts.h5"));
    SpectrumRows spectra = wholeSpectra(300, 16);
    // The last row also holds both ends of the uint16 range, 0 and 65535, so the case's value is
    // stored beside them. Time stamp and number continue the earlier rows, whose last ones are
    // 111630 and 300.
    std::vector<double> last(16, 65535.0);
    last[0] = 0.0;
    last[7] = c.lastValue;
    spectra.add(last, 999999, 301);
    auto writer = createRecording(path, smallRunHeader(16));
    ASSERT_TRUE(writer);
    // Three batches, so that rows stored as uint16 before the switch must survive it.
    ASSERT_TRUE(appendAll(*writer, spectra, 0, 120));
    ASSERT_TRUE(appendAll(*writer, spectra, 120, 300));
    ASSERT_TRUE(writer->flush(0));
    ASSERT_TRUE(appendAll(*writer, spectra, 300));
    // Asked before finish(), so the writer must have decided while appending. The reader is asked
    // the same below, which ties the writer's answer to what is really in the file.
    EXPECT_EQ(writer->countsAreWhole(), c.staysWhole);
    ASSERT_TRUE(writer->finish(QStringLiteral("end"), 0));

    RecordingReader reader;
    ASSERT_TRUE(reader.open(path));
    EXPECT_EQ(reader.countsAreWhole(), c.staysWhole);
    expectRecorded(path, spectra);
}

// Each false case would change in a uint16: 65536 needs a 17th bit, 1234.5 would lose its half,
// and 5e-324, the smallest positive double, would become 0. Negative zero equals 0 in a
// comparison, so a test by value alone would take it for whole and lose its sign bit.
INSTANTIATE_TEST_SUITE_P(
    Values, RecordingCounts,
    ::testing::Values(CountsCase{"LargestWhole", 65535.0, true}, CountsCase{"Zero", 0.0, true},
                      CountsCase{"Fraction", 1234.5, false}, CountsCase{"NegativeZero", -0.0, false},
                      CountsCase{"AboveUint16", 65536.0, false}, CountsCase{"Negative", -1.0, false},
                      CountsCase{"NotANumber", std::numeric_limits<double>::quiet_NaN(), false},
                      CountsCase{"Infinite", std::numeric_limits<double>::infinity(), false},
                      CountsCase{"Tiny", 5e-324, false}),
    [](const ::testing::TestParamInfo<CountsCase> &param) { return std::string(param.param.name); });

// Spectra of a whole detector in batches of several chunks, one flushed with its last chunk part
// filled, the last batch with one value uint16 cannot keep in its first or its last spectrum, or
// none; a batch without a saturated pixel among them.
struct LargeBatchCase {
    const char *name;
    // Counted from the start of the last batch, which is rows 140 to 239 of the 240: 0 means row
    // 140 and 99 means row 239.
    std::size_t notWholeRow;   // in the last batch; SIZE_MAX: none
};

class RecordingLargeBatches : public ::testing::TestWithParam<LargeBatchCase> {};

// The batches hold 50, 47, 43 and 100 spectra. The first 50 come from the dim formula, whose
// largest value is 49 * 31 + 3647 * 7 = 27048; that is below the 60000 at which SpectrumRows sets
// a flag, so the first batch has no saturated pixel.
TEST_P(RecordingLargeBatches, KeepEveryValueExactly)
{
    constexpr std::size_t Pixels = 3648;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("large.h5"));
    SpectrumRows spectra;
    for (std::size_t r = 0; r < 50; ++r) {
        std::vector<double> dim(Pixels);
        for (std::size_t i = 0; i < Pixels; ++i)
            dim[i] = double((r * 31 + i * 7) % 50000);
        spectra.add(dim, uint32_t(10 * r), uint32_t(r + 1));
    }
    const SpectrumRows bright = wholeSpectra(190, Pixels);
    for (std::size_t r = 0; r < bright.rows(); ++r)
        spectra.add({&bright.values[r * Pixels], &bright.values[(r + 1) * Pixels]}, uint32_t(1000 + r), uint32_t(51 + r));
    const std::size_t lastBatch = 140;
    // Overwrites the value after add() has made the flags. The counts replaced are 58162 in row
    // 140 and 23813 in row 239, both below 60000, so their flags are 0 and fit the new value too.
    if (GetParam().notWholeRow != SIZE_MAX)
        spectra.values[(lastBatch + GetParam().notWholeRow) * Pixels + 1000] = 1234.5;

    auto writer = createRecording(path, smallRunHeader(Pixels));
    ASSERT_TRUE(writer);
    ASSERT_TRUE(appendAll(*writer, spectra, 0, 50));
    ASSERT_TRUE(appendAll(*writer, spectra, 50, 97));
    ASSERT_TRUE(writer->flush(0));   // a chunk written part filled, then whole
    ASSERT_TRUE(appendAll(*writer, spectra, 97, lastBatch));
    ASSERT_TRUE(appendAll(*writer, spectra, lastBatch));
    EXPECT_EQ(writer->countsAreWhole(), GetParam().notWholeRow == SIZE_MAX);
    ASSERT_TRUE(writer->finish(QStringLiteral("end"), 0));
    expectRecorded(path, spectra);
}

INSTANTIATE_TEST_SUITE_P(Values, RecordingLargeBatches,
                         ::testing::Values(LargeBatchCase{"AllWhole", SIZE_MAX}, LargeBatchCase{"FirstSpectrumNot", 0},
                                           LargeBatchCase{"LastSpectrumNot", 99}),
                         [](const ::testing::TestParamInfo<LargeBatchCase> &param) { return std::string(param.param.name); });

// The file made first is plain text, not a recording, so Refuse must go by the file being there
// and not by what it holds. Its bytes are read back to show that the refused attempt left them
// alone.
TEST(RecordingFile, ExistingFileIsReplacedOnlyWhenAsked)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("kept.h5"));
    {
        // The inner scope closes the file, which brings the text to the disk before create() looks
        // at the path.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("earlier work");
    }
    QString error;
    EXPECT_FALSE(RecordingWriter::create(path, smallRunHeader(), RecordingWriter::Existing::Refuse, error));
    EXPECT_EQ(error, QStringLiteral("The file %1 exists already.").arg(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("earlier work"));
    file.close();

    auto writer = createRecording(path, smallRunHeader(), RecordingWriter::Existing::Overwrite);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->finish(QStringLiteral("end"), 0));
    RecordingReader reader;
    EXPECT_TRUE(reader.open(path)) << reader.error().toStdString();
    // A run that ended before its first spectrum still leaves a recording that opens, with zero
    // rows.
    EXPECT_EQ(reader.spectrumCount(), 0u);
}

// Two paths that the system itself refuses: a folder that does not exist, and a plain file used as
// a folder. Overwrite is passed so that the Existing rule cannot be what refuses. The reasons are
// the system's English error texts, and nothing may be left at the path.
TEST(RecordingFile, FileThatCannotBeMadeSaysWhy)
{
    QTemporaryDir folder;
    QFile plain(folder.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const struct {
        QString path;
        const char *reason;
    } cases[] = {
        {folder.filePath(QStringLiteral("missing/run.h5")), "No such file or directory"},
        {folder.filePath(QStringLiteral("plain/run.h5")), "Not a directory"},
    };
    for (const auto &c : cases) {
        QString error;
        EXPECT_FALSE(RecordingWriter::create(c.path, smallRunHeader(), RecordingWriter::Existing::Overwrite, error));
        EXPECT_EQ(error, QStringLiteral("The recording %1 cannot be created: %2.").arg(c.path, QLatin1String(c.reason)));
        EXPECT_FALSE(QFileInfo::exists(c.path));
    }
}

// A finished recording of a few spectra, as bytes, to damage.
QByteArray recordingBytes(const QTemporaryDir &folder)
{
    // The file stays in the folder as source.h5 after the bytes are returned, and later tests copy
    // it or open it by that name. It holds 40 spectra of 16 pixels. On failure the result is
    // empty, which callers must check.
    const QString path = folder.filePath(QStringLiteral("source.h5"));
    auto writer = createRecording(path, smallRunHeader(16), RecordingWriter::Existing::Overwrite);
    const SpectrumRows spectra = wholeSpectra(40, 16);
    if (!writer || !appendAll(*writer, spectra) || !writer->finish(QStringLiteral("end"), 0))
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Changes a recording with HDF5 itself: a structure a recording never has.
void alterRecording(const QString &path, void (*change)(hid_t file))
{
    silenceHdf5Errors();
    Hdf5Handle file(H5Fopen(QFile::encodeName(path).constData(), H5F_ACC_RDWR, H5P_DEFAULT));
    // A failure here ends only this helper; the calling test goes on with the file unchanged.
    ASSERT_TRUE(file);
    change(file.get());
    // `change` must have closed every dataset, type and space it opened by now, because HDF5 keeps
    // a file open behind H5Fclose while identifiers of its objects are still in use.
    H5Fclose(file.release());
}

// The record as recordings before it was a byte array stored it, one opaque value: still read.
TEST(RecordingFile, ARecordStoredAsOneOpaqueValueIsStillRead)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("old.h5"));
    const RecordingHeader header = smallRunHeader();
    auto writer = createRecording(path, header);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(appendAll(*writer, wholeSpectra(2, 16)));
    ASSERT_TRUE(writer->finish(QStringLiteral("end"), 0));
    // The writer is destroyed before HDF5 opens the same file again for writing.
    writer.reset();
    // Static, because alterRecording takes a plain function pointer and a lambda that captures
    // cannot become one. The value is assigned on a separate line so that it is set on every run
    // of the test, not just the first.
    static std::vector<uint8_t> record;
    record = header.parameterRecord;
    // An opaque type needs a size above zero, so an empty record could not be stored this way.
    ASSERT_FALSE(record.empty());
    alterRecording(path, [](hid_t f) {
        // The name has to be free before a dataset can be created under it again. The new one is a
        // scalar whose single element is as large as the whole record, 300 bytes here.
        H5Ldelete(f, "/entry/instrument/detector/parameter_record", H5P_DEFAULT);
        Hdf5Handle type(H5Tcreate(H5T_OPAQUE, record.size()));
        H5Tset_tag(type.get(), "DeviceParameters record, little-endian, packed");
        Hdf5Handle space(H5Screate(H5S_SCALAR));
        Hdf5Handle set(H5Dcreate2(f, "/entry/instrument/detector/parameter_record", type.get(), space.get(), H5P_DEFAULT,
                                  H5P_DEFAULT, H5P_DEFAULT));
        H5Dwrite(set.get(), type.get(), H5S_ALL, H5S_ALL, H5P_DEFAULT, record.data());
    });
    RecordingReader reader;
    ASSERT_TRUE(reader.open(path)) << reader.error().toStdString();
    EXPECT_EQ(reader.header().parameterRecord, header.parameterRecord);
}

TEST(RecordingReaderInput, BadFilesGiveAClearError)
{
    QTemporaryDir folder;
    const QByteArray good = recordingBytes(folder);
    ASSERT_FALSE(good.isEmpty());
    const struct {
        const char *name;
        QByteArray bytes;
        // Applied to the file after the bytes are written; null leaves them as they are.
        void (*change)(hid_t);
        // Null asks only for some error text, as for the files cut short, where the wording is
        // left open.
        const char *error;   // %1 is the path
    } cases[] = {
        {"empty", QByteArray(), nullptr, "%1 is not a recording."},
        {"text", QByteArray("time,counts\n1,2\n"), nullptr, "%1 is not a recording."},
        {"header only", good.left(512), nullptr, nullptr},
        {"half", good.left(good.size() / 2), nullptr, nullptr},
        {"all but the end", good.left(good.size() - 100), nullptr, nullptr},
        {"no data group", good, [](hid_t f) { H5Ldelete(f, "/entry/data", H5P_DEFAULT); },
         "%1 is not a recording, or it is damaged."},
        {"no setting", good,
         [](hid_t f) { H5Ldelete(f, "/entry/instrument/detector/measurement_settings/NrOfAverages", H5P_DEFAULT); },
         "%1 has no readable measurement setting NrOfAverages."},
        {"wavelengths of another length", good,
         [](hid_t f) {
             H5Ldelete(f, "/entry/data/wavelength", H5P_DEFAULT);
             // One more than the 16 pixels of the counts, so the set is readable in itself and
             // only disagrees with the others.
             const hsize_t length = 17;
             Hdf5Handle space(H5Screate_simple(1, &length, nullptr));
             Hdf5Handle set(H5Dcreate2(f, "/entry/data/wavelength", H5T_IEEE_F64LE, space.get(), H5P_DEFAULT,
                                       H5P_DEFAULT, H5P_DEFAULT));
         },
         "%1 is not a recording, or it is damaged."},
        {"counts as text", good,
         [](hid_t f) {
             H5Ldelete(f, "/entry/data/counts", H5P_DEFAULT);
             Hdf5Handle type(H5Tcopy(H5T_C_S1));
             // The same 40 x 16 shape as the real counts, which leaves the element type as the
             // only thing wrong.
             const hsize_t dims[2] = {40, 16};
             Hdf5Handle space(H5Screate_simple(2, dims, nullptr));
             Hdf5Handle set(H5Dcreate2(f, "/entry/data/counts", type.get(), space.get(), H5P_DEFAULT, H5P_DEFAULT,
                                       H5P_DEFAULT));
         },
         "%1 is not a recording, or it is damaged."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(QStringLiteral("bad.h5"));
        QFile::remove(path);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        if (c.change)
            alterRecording(path, c.change);
        RecordingReader reader;
        EXPECT_FALSE(reader.open(path));
        if (c.error)
            EXPECT_EQ(reader.error(), QString::fromLatin1(c.error).arg(path));
        else
            EXPECT_FALSE(reader.error().isEmpty());
        RecordedSpectrum spectrum;
        // After a refused open() even row 0 must be refused, not read from a half-opened file.
        EXPECT_FALSE(reader.read(0, spectrum));
    }
}

// A file's figures are believed only as far as its bytes can hold them, and a flipped bit in the
// counts is reported when they are read, not taken for a value.
TEST(RecordingReaderInput, SizesBeyondTheFileAreRefusedAndDamagedCountsReported)
{
    QTemporaryDir folder;
    const QByteArray good = recordingBytes(folder);
    ASSERT_FALSE(good.isEmpty());
    const QString path = folder.filePath(QStringLiteral("claims.h5"));
    // 2^31 does not fit a signed 32-bit number and 2^40 does not fit 32 bits at all, so a row
    // count narrowed on the way would show in the message.
    for (const hsize_t claimed : {hsize_t(1) << 31, hsize_t(1) << 40}) {
        SCOPED_TRACE(claimed);
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(folder.filePath(QStringLiteral("source.h5")), path));
        static hsize_t rows;
        // Assigned in each round, since the initializer of a static would run only once. The
        // lambda cannot capture `claimed`.
        rows = claimed;
        alterRecording(path, [](hid_t f) {
            for (const char *name : {"/entry/data/counts", "/entry/data/saturated", "/entry/data/timestamp", "/entry/data/sequence"}) {
                Hdf5Handle set(H5Dopen2(f, name, H5P_DEFAULT));
                // H5Dset_extent reads as many entries as the dataset has dimensions, so one array
                // serves both the sets with a row of pixels and those with one value per row.
                const hsize_t dims[2] = {rows, 16};
                ASSERT_GE(H5Dset_extent(set.get(), dims), 0) << name;
            }
        });
        RecordingReader reader;
        EXPECT_FALSE(reader.open(path));
        EXPECT_EQ(reader.error(), QStringLiteral("%1 declares %2 spectra, more than its %3 bytes can hold; it is damaged.")
                                      .arg(path)
                                      .arg(rows)
                                      .arg(QFileInfo(path).size()));
    }

    // One bit of the first row's counts flipped on the disk.
    QByteArray bytes = good;
    {
        Hdf5Handle file(H5Fopen(QFile::encodeName(folder.filePath(QStringLiteral("source.h5"))).constData(), H5F_ACC_RDONLY, H5P_DEFAULT));
        Hdf5Handle counts(H5Dopen2(file.get(), "/entry/data/counts", H5P_DEFAULT));
        Hdf5Handle space(H5Dget_space(counts.get()));
        hsize_t offset[2] = {0, 0};
        unsigned mask = 0;
        haddr_t address = 0;
        hsize_t size = 0;
        // Asks HDF5 where the first stored chunk lies in the file. source.h5 has the same bytes as
        // `good`, so the address is also an index into `bytes`.
        ASSERT_GE(H5Dget_chunk_info(counts.get(), space.get(), 0, offset, &mask, &address, &size), 0);
        ASSERT_LT(address + 3, hsize_t(bytes.size()));
        bytes[qsizetype(address) + 2] = char(bytes[qsizetype(address) + 2] ^ 0x04);
    }
    QFile::remove(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    RecordingReader reader;
    // Opening still succeeds, because only stored counts were touched and not the structure around
    // them. The damage has to come out in read().
    ASSERT_TRUE(reader.open(path)) << reader.error().toStdString();
    RecordedSpectrum spectrum;
    EXPECT_FALSE(reader.read(0, spectrum));
    EXPECT_EQ(reader.error(), QStringLiteral("Spectrum 1 of %1 cannot be read; the file may be damaged.").arg(path));
}

TEST(RecordingReaderInput, MissingFileAndRowsBeyondTheEnd)
{
    QTemporaryDir folder;
    RecordingReader reader;
    const QString missing = folder.filePath(QStringLiteral("none.h5"));
    EXPECT_FALSE(reader.open(missing));
    EXPECT_EQ(reader.error(), QStringLiteral("The file %1 does not exist.").arg(missing));

    ASSERT_FALSE(recordingBytes(folder).isEmpty());
    const QString path = folder.filePath(QStringLiteral("source.h5"));
    ASSERT_TRUE(reader.open(path));
    RecordedSpectrum spectrum;
    EXPECT_TRUE(reader.read(39, spectrum));
    EXPECT_FALSE(reader.read(40, spectrum));
    // Rows count from 0 in the code and from 1 in messages: row 39 is the last of 40, and row 40
    // is reported as spectrum 41.
    EXPECT_EQ(reader.error(), QStringLiteral("The recording holds 40 spectra; there is no spectrum 41."));
    // The largest row number wraps to 0 when 1 is added, so a range check written as row + 1 <=
    // count would let it through.
    EXPECT_FALSE(reader.read(UINT64_MAX, spectrum));
}

// Bytes changed all through a recording: the reader may refuse it or read it, never crash or
// read past what it declares (the sanitizers watch).
TEST(RecordingReaderInput, DamagedBytesNeverCrashTheReader)
{
    QTemporaryDir folder;
    const QByteArray good = recordingBytes(folder);
    ASSERT_FALSE(good.isEmpty());
    const QString path = folder.filePath(QStringLiteral("damaged.h5"));
    int opened = 0;
    for (int step = 0; step < 64; ++step) {
        QByteArray bytes = good;
        // Step 0 changes bytes 40, 549, 1058 and so on, and each later step starts one byte
        // further. The first 40 bytes stay as they are, which keeps the HDF5 signature. The mask
        // runs from 0x5a to 0x99 and is never zero, so each chosen byte really changes.
        for (qsizetype at = 40 + step; at < bytes.size(); at += 509)
            bytes[at] = char(bytes[at] ^ (0x5a + step));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        RecordingReader reader;
        if (!reader.open(path)) {
            EXPECT_FALSE(reader.error().isEmpty());
            continue;
        }
        ++opened;
        RecordedSpectrum spectrum;
        // The count comes from a damaged file, so the loop is capped; 50 still goes past the 40
        // rows of the undamaged recording.
        for (uint64_t row = 0; row < std::min<uint64_t>(reader.spectrumCount(), 50); ++row)
            if (reader.read(row, spectrum)) {
                EXPECT_EQ(spectrum.counts.size(), reader.pixels());
            }
        std::vector<uint32_t> stamps, numbers;
        // The result is ignored on purpose: success and failure are both allowed here.
        reader.readTimeline(stamps, numbers);
    }
    // Goes into the test report as information; no number of opened files is demanded.
    RecordProperty("opened", opened);
}

}  // namespace
