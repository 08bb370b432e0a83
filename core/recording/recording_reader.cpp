#include "recording/recording_reader.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <utility>
#include <cstring>

namespace layout = recording_layout;

namespace {

// More than any device has pixels, and more text or record than a recording writes: larger
// sizes in a file are not believed, so no buffer is sized by them.
constexpr hsize_t MostPixels = 65536;
constexpr std::size_t MostTextBytes = 4096;
constexpr std::size_t MostRecordBytes = 1u << 20;
constexpr unsigned MetadataReadAttempts = 12;
constexpr uint64_t MostTimelineRows = uint64_t(1) << 26;
// The most spectra a recording is believed to hold, whatever its size: years of the fastest run.
constexpr uint64_t MostRows = uint64_t(1) << 36;
// A file being written may show rows whose bytes still wait in its writer: the chunk of counts
// it is filling, the chunk cache of its other datasets (2 MiB) and the batch. That much beyond
// the file's size is not damage.
constexpr uint64_t UnwrittenBytes = uint64_t(8) << 20;

// Whether every group on `path` and its last name exist, without HDF5 complaining about a
// missing middle group.
bool exists(hid_t file, const char *path)
{
    const QByteArray full(path);
    for (qsizetype slash = full.indexOf('/', 1); ; slash = full.indexOf('/', slash + 1)) {
        const QByteArray part = slash < 0 ? full : full.left(slash);
        if (H5Lexists(file, part.constData(), H5P_DEFAULT) <= 0)
            return false;
        if (slash < 0)
            return true;
    }
}

Hdf5Handle openDataset(hid_t file, const char *path)
{
    return exists(file, path) ? Hdf5Handle(H5Dopen2(file, path, H5P_DEFAULT)) : Hdf5Handle();
}

// The extent of a simple dataspace of `rank` dimensions; false for any other.
bool extentOf(hid_t set, int rank, hsize_t *dims)
{
    Hdf5Handle space(H5Dget_space(set));
    return space && H5Sget_simple_extent_type(space.get()) == H5S_SIMPLE
           && H5Sget_simple_extent_ndims(space.get()) == rank
           && H5Sget_simple_extent_dims(space.get(), dims, nullptr) == rank;
}

bool isScalar(hid_t set)
{
    Hdf5Handle space(H5Dget_space(set));
    return space && H5Sget_simple_extent_type(space.get()) == H5S_SCALAR;
}

H5T_class_t classOf(hid_t set)
{
    Hdf5Handle type(H5Dget_type(set));
    return type ? H5Tget_class(type.get()) : H5T_NO_CLASS;
}

bool isNumber(hid_t set)
{
    const H5T_class_t kind = classOf(set);
    return kind == H5T_INTEGER || kind == H5T_FLOAT;
}

// A scalar fixed-length string dataset; empty when it is missing or of another kind.
QString readText(hid_t parent, const char *path)
{
    Hdf5Handle set = openDataset(parent, path);
    if (!set || !isScalar(set.get()))
        return QString();
    Hdf5Handle stored(H5Dget_type(set.get()));
    if (!stored || H5Tget_class(stored.get()) != H5T_STRING || H5Tis_variable_str(stored.get()) != 0)
        return QString();
    const std::size_t size = H5Tget_size(stored.get());
    if (size == 0 || size > MostTextBytes)
        return QString();
    // As stored: HDF5 converts no text between its character sets.
    Hdf5Handle type(H5Tcopy(stored.get()));
    H5Tset_strpad(type.get(), H5T_STR_NULLPAD);
    std::vector<char> text(size + 1, '\0');
    if (H5Dread(set.get(), type.get(), H5S_ALL, H5S_ALL, H5P_DEFAULT, text.data()) < 0)
        return QString();
    return QString::fromUtf8(text.data(), qsizetype(std::strlen(text.data())));
}

template <class T>
bool readScalar(hid_t parent, const char *path, hid_t memoryType, T &value)
{
    Hdf5Handle set = openDataset(parent, path);
    return set && isScalar(set.get()) && isNumber(set.get())
           && H5Dread(set.get(), memoryType, H5S_ALL, H5S_ALL, H5P_DEFAULT, &value) >= 0;
}

bool readRowsOf(hid_t set, uint64_t first, std::size_t rows, std::size_t columns, hid_t memoryType, void *data)
{
    const int rank = columns > 0 ? 2 : 1;
    Hdf5Handle fileSpace(H5Dget_space(set));
    const hsize_t start[2] = {first, 0};
    const hsize_t count[2] = {rows, columns};
    if (!fileSpace || H5Sselect_hyperslab(fileSpace.get(), H5S_SELECT_SET, start, nullptr, count, nullptr) < 0)
        return false;
    Hdf5Handle memorySpace(H5Screate_simple(rank, count, nullptr));
    return H5Dread(set, memoryType, memorySpace.get(), fileSpace.get(), H5P_DEFAULT, data) >= 0;
}

}  // namespace

bool RecordingReader::fail(const QString &why)
{
    m_error = why;
    return false;
}

void RecordingReader::close()
{
    m_counts.reset();
    m_saturated.reset();
    m_timestamps.reset();
    m_sequence.reset();
    const hid_t file = m_file.release();
    if (file >= 0)
        H5Fclose(file);
    m_header = RecordingHeader();
    m_endTime.clear();
    m_notStored = 0;
    m_rows = 0;
}

bool RecordingReader::open(const QString &path)
{
    silenceHdf5Errors();
    close();
    m_path = path;
    m_error.clear();
    const QFileInfo info(path);
    if (!info.exists())
        return fail(QStringLiteral("The file %1 does not exist.").arg(path));
    if (!info.isFile() || !info.isReadable())
        return fail(QStringLiteral("The file %1 cannot be read.").arg(path));
    const QByteArray name = QFile::encodeName(path);
    if (H5Fis_hdf5(name.constData()) <= 0)
        return fail(QStringLiteral("%1 is not a recording.").arg(path));
    // As a reader beside a writer first (also what a killed writer left); a file in an older
    // format only opens without.
    Hdf5Handle access(H5Pcreate(H5P_FILE_ACCESS));
    // A reader beside a writer reads metadata again when its checksum fails, as it may while the
    // writer updates it; a damaged file fails every time, so it is not tried a hundred times.
    H5Pset_metadata_read_attempts(access.get(), MetadataReadAttempts);
    m_file = Hdf5Handle(H5Fopen(name.constData(), H5F_ACC_RDONLY | H5F_ACC_SWMR_READ, access.get()));
    if (!m_file)
        m_file = Hdf5Handle(H5Fopen(name.constData(), H5F_ACC_RDONLY, access.get()));
    if (!m_file)
        return fail(QStringLiteral("The recording %1 cannot be opened; it may be damaged.").arg(path));
    if (!readHeader()) {
        const QString why = m_error;
        close();
        return fail(why);
    }
    return true;
}

bool RecordingReader::readHeader()
{
    const hid_t file = m_file.get();
    const QString notARecording = QStringLiteral("%1 is not a recording, or it is damaged.").arg(m_path);
    if (!exists(file, layout::Entry) || !exists(file, layout::Detector) || !exists(file, layout::Data))
        return fail(notARecording);

    RecordingHeader &header = m_header;
    header.startTime = readText(file, "/entry/start_time");
    m_endTime = readText(file, "/entry/end_time");
    header.programName = readText(file, "/entry/program_name");
    header.serialNumber = readText(file, "/entry/instrument/detector/serial_number");
    header.detectorName = readText(file, "/entry/instrument/detector/detector_name");
    header.fpgaVersion = readText(file, "/entry/instrument/detector/fpga_version");
    header.firmwareVersion = readText(file, "/entry/instrument/detector/firmware_version");
    header.libraryVersion = readText(file, "/entry/instrument/detector/library_version");
    header.mode = readText(file, layout::Mode);
    readScalar(file, "/entry/instrument/detector/detector_code", H5T_NATIVE_UINT8, header.detectorCode);
    readScalar(file, "/entry/instrument/detector/pixel_count", H5T_NATIVE_UINT16, header.pixelCount);
    {
        Hdf5Handle program = openDataset(file, "/entry/program_name");
        if (program && H5Aexists(program.get(), "version") > 0) {
            Hdf5Handle attribute(H5Aopen(program.get(), "version", H5P_DEFAULT));
            Hdf5Handle stored(attribute ? H5Aget_type(attribute.get()) : H5I_INVALID_HID);
            if (stored && H5Tget_class(stored.get()) == H5T_STRING && H5Tis_variable_str(stored.get()) == 0
                && H5Tget_size(stored.get()) <= MostTextBytes) {
                std::vector<char> text(H5Tget_size(stored.get()) + 1, '\0');
                if (H5Aread(attribute.get(), stored.get(), text.data()) >= 0)
                    header.programVersion = QString::fromUtf8(text.data(), qsizetype(std::strlen(text.data())));
            }
        }
    }
    {
        Hdf5Handle entry(H5Gopen2(file, layout::Entry, H5P_DEFAULT));
        if (entry && H5Aexists(entry.get(), layout::NotStoredAttribute) > 0) {
            Hdf5Handle attribute(H5Aopen(entry.get(), layout::NotStoredAttribute, H5P_DEFAULT));
            Hdf5Handle space(attribute ? H5Aget_space(attribute.get()) : H5I_INVALID_HID);
            Hdf5Handle stored(attribute ? H5Aget_type(attribute.get()) : H5I_INVALID_HID);
            if (space && stored && H5Sget_simple_extent_type(space.get()) == H5S_SCALAR
                && H5Tget_class(stored.get()) == H5T_INTEGER)
                H5Aread(attribute.get(), H5T_NATIVE_UINT64, &m_notStored);
        }
    }

    // The settings: every field of the record, or the recording cannot say how it was made.
    auto *record = reinterpret_cast<unsigned char *>(&header.settings);
    for (const layout::SettingsField &field : layout::SettingsFields) {
        const QByteArray path = QByteArray(layout::Settings) + '/' + field.name;
        unsigned char *at = record + field.offset;
        bool ok = false;
        switch (field.type) {
        case layout::SettingsField::U8: {
            uint8_t v = 0;
            ok = readScalar(file, path.constData(), H5T_NATIVE_UINT8, v);
            std::memcpy(at, &v, sizeof v);
            break;
        }
        case layout::SettingsField::U16: {
            uint16_t v = 0;
            ok = readScalar(file, path.constData(), H5T_NATIVE_UINT16, v);
            std::memcpy(at, &v, sizeof v);
            break;
        }
        case layout::SettingsField::U32: {
            uint32_t v = 0;
            ok = readScalar(file, path.constData(), H5T_NATIVE_UINT32, v);
            std::memcpy(at, &v, sizeof v);
            break;
        }
        case layout::SettingsField::F32: {
            float v = 0;
            ok = readScalar(file, path.constData(), H5T_NATIVE_FLOAT, v);
            std::memcpy(at, &v, sizeof v);
            break;
        }
        }
        if (!ok)
            return fail(QStringLiteral("%1 has no readable measurement setting %2.").arg(m_path, QLatin1String(field.name)));
    }

    if (Hdf5Handle parameters = openDataset(file, "/entry/instrument/detector/parameter_record")) {
        Hdf5Handle stored(H5Dget_type(parameters.get()));
        const std::size_t size = stored ? H5Tget_size(stored.get()) : 0;
        hsize_t length = 0;
        if (isScalar(parameters.get()) && H5Tget_class(stored.get()) == H5T_OPAQUE && size > 0 && size <= MostRecordBytes) {
            // Written before the record was a byte array: one opaque value.
            header.parameterRecord.resize(size);
            if (H5Dread(parameters.get(), stored.get(), H5S_ALL, H5S_ALL, H5P_DEFAULT, header.parameterRecord.data()) < 0)
                header.parameterRecord.clear();
        } else if (H5Tget_class(stored.get()) == H5T_INTEGER && size == 1 && extentOf(parameters.get(), 1, &length) && length > 0 &&
                   length <= MostRecordBytes) {
            header.parameterRecord.resize(std::size_t(length));
            if (H5Dread(parameters.get(), H5T_NATIVE_UINT8, H5S_ALL, H5S_ALL, H5P_DEFAULT, header.parameterRecord.data()) < 0)
                header.parameterRecord.clear();
        }
    }

    // The pixels: wavelength and pixel number of each column of the spectra.
    Hdf5Handle wavelength = openDataset(file, layout::Wavelength);
    Hdf5Handle pixel = openDataset(file, layout::Pixel);
    hsize_t pixels = 0, pixelNumbers = 0;
    if (!wavelength || !pixel || !isNumber(wavelength.get()) || !isNumber(pixel.get())
        || !extentOf(wavelength.get(), 1, &pixels) || !extentOf(pixel.get(), 1, &pixelNumbers)
        || pixels != pixelNumbers || pixels == 0 || pixels > MostPixels)
        return fail(notARecording);
    header.wavelengths.resize(pixels);
    std::vector<uint16_t> numbers(pixels);
    if (H5Dread(wavelength.get(), H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, header.wavelengths.data()) < 0
        || H5Dread(pixel.get(), H5T_NATIVE_UINT16, H5S_ALL, H5S_ALL, H5P_DEFAULT, numbers.data()) < 0)
        return fail(notARecording);
    header.firstPixel = numbers[0];

    // The dark and reference in use, when the file has them; a damaged one is left out.
    for (const auto &[path, correction] : {std::pair{layout::Dark, &header.dark}, std::pair{layout::Reference, &header.reference}}) {
        Hdf5Handle set = openDataset(file, path);
        hsize_t length = 0;
        if (!set || !isNumber(set.get()) || !extentOf(set.get(), 1, &length) || length == 0 || length > MostPixels)
            continue;
        correction->counts.resize(length);
        if (H5Dread(set.get(), H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, correction->counts.data()) < 0) {
            correction->counts.clear();
            continue;
        }
        if (H5Aexists(set.get(), "first_pixel") > 0) {
            Hdf5Handle first(H5Aopen(set.get(), "first_pixel", H5P_DEFAULT));
            if (first)
                H5Aread(first.get(), H5T_NATIVE_UINT16, &correction->firstPixel);
        }
        if (H5Aexists(set.get(), "spectra_averaged") > 0) {
            Hdf5Handle spectra(H5Aopen(set.get(), "spectra_averaged", H5P_DEFAULT));
            if (spectra)
                H5Aread(spectra.get(), H5T_NATIVE_INT32, &correction->spectra);
        }
    }

    m_counts = openDataset(file, layout::Counts);
    m_saturated = openDataset(file, layout::Saturated);
    m_timestamps = openDataset(file, layout::Timestamp);
    m_sequence = openDataset(file, layout::Sequence);
    if (!m_counts || !m_saturated || !m_timestamps || !m_sequence || !isNumber(m_counts.get())
        || classOf(m_saturated.get()) != H5T_INTEGER || classOf(m_timestamps.get()) != H5T_INTEGER
        || classOf(m_sequence.get()) != H5T_INTEGER)
        return fail(notARecording);
    m_whole = classOf(m_counts.get()) == H5T_INTEGER;
    return refresh();
}

bool RecordingReader::refresh()
{
    if (!m_file)
        return fail(QStringLiteral("No recording is open."));
    // Only a reader beside a writer can refresh; a closed file has nothing new.
    H5Drefresh(m_counts.get());
    H5Drefresh(m_saturated.get());
    H5Drefresh(m_timestamps.get());
    H5Drefresh(m_sequence.get());
    hsize_t counts[2], flags[2], stamps[1], numbers[1];
    if (!extentOf(m_counts.get(), 2, counts) || !extentOf(m_saturated.get(), 2, flags)
        || !extentOf(m_timestamps.get(), 1, stamps) || !extentOf(m_sequence.get(), 1, numbers)
        || counts[1] != pixels() || flags[1] != pixels())
        return fail(QStringLiteral("%1 is not a recording, or it is damaged.").arg(m_path));
    // A row counts once every dataset holds it: a writer grows them one after the other.
    const uint64_t rows = std::min({counts[0], flags[0], stamps[0], numbers[0]});
    // The counts are stored uncompressed, so the file holds at least their bytes; a file that
    // declares more rows than it can hold is damaged, and its figure sizes nothing.
    Hdf5Handle type(H5Dget_type(m_counts.get()));
    const uint64_t rowBytes = uint64_t(pixels()) * std::max<std::size_t>(type ? H5Tget_size(type.get()) : 1, 1);
    const uint64_t fileBytes = uint64_t(std::max<qint64>(QFileInfo(m_path).size(), 0));
    if (rows > MostRows || rows > (fileBytes + UnwrittenBytes) / rowBytes)
        return fail(QStringLiteral("%1 declares %2 spectra, more than its %3 bytes can hold; it is damaged.")
                        .arg(m_path)
                        .arg(rows)
                        .arg(fileBytes));
    m_rows = rows;
    return true;
}

bool RecordingReader::read(uint64_t index, RecordedSpectrum &spectrum)
{
    if (!m_file)
        return fail(QStringLiteral("No recording is open."));
    if (index >= m_rows)
        return fail(QStringLiteral("The recording holds %1 spectra; there is no spectrum %2.").arg(m_rows).arg(index + 1));
    const std::size_t columns = pixels();
    spectrum.counts.assign(columns, 0.0);
    spectrum.saturated.assign(columns, 0);
    if (!readRowsOf(m_counts.get(), index, 1, columns, H5T_NATIVE_DOUBLE, spectrum.counts.data())
        || !readRowsOf(m_saturated.get(), index, 1, columns, H5T_NATIVE_UINT8, spectrum.saturated.data())
        || !readRowsOf(m_timestamps.get(), index, 1, 0, H5T_NATIVE_UINT32, &spectrum.timeStamp)
        || !readRowsOf(m_sequence.get(), index, 1, 0, H5T_NATIVE_UINT32, &spectrum.sequence))
        return fail(QStringLiteral("Spectrum %1 of %2 cannot be read; the file may be damaged.").arg(index + 1).arg(m_path));
    return true;
}

bool RecordingReader::readTimeline(std::vector<uint32_t> &timeStamps, std::vector<uint32_t> &sequence)
{
    if (m_file && m_rows > MostTimelineRows)
        return fail(QStringLiteral("%1 declares more spectra than can be read at once.").arg(m_path));
    return readTimeline(0, std::size_t(MostTimelineRows), timeStamps, sequence);
}

bool RecordingReader::readTimeline(uint64_t first, std::size_t most, std::vector<uint32_t> &timeStamps,
                                   std::vector<uint32_t> &sequence)
{
    if (!m_file)
        return fail(QStringLiteral("No recording is open."));
    const std::size_t rows = first >= m_rows ? 0 : std::size_t(std::min<uint64_t>({m_rows - first, most, MostTimelineRows}));
    timeStamps.assign(rows, 0);
    sequence.assign(rows, 0);
    if (rows == 0)
        return true;
    if (!readRowsOf(m_timestamps.get(), first, rows, 0, H5T_NATIVE_UINT32, timeStamps.data())
        || !readRowsOf(m_sequence.get(), first, rows, 0, H5T_NATIVE_UINT32, sequence.data()))
        return fail(QStringLiteral("The time stamps of %1 cannot be read; the file may be damaged.").arg(m_path));
    return true;
}
