#include "recording/recording_writer.h"

#include "files/file_target.h"
#include "recording/hdf5_fletcher32.h"
#include "recording/whole_counts.h"

#include <QFile>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace layout = recording_layout;

namespace {

// A chunk of about 256 KiB of counts: large enough for fast sequential writes, small enough that
// a reader following the file sees it grow in steps well under a second at the device's rate.
constexpr std::size_t ChunkBytes = 256 * 1024;
constexpr std::size_t ScalarChunkRows = 4096;
// Room for two chunks of float64 counts, so that a chunk being filled stays in memory.
constexpr std::size_t ChunkCacheBytes = 4 * ChunkBytes * 2;
// Counts written between two starts of the system's writing to the disk.
constexpr std::size_t WritebackBytes = 8 << 20;

std::size_t chunkRows(std::size_t pixels)
{
    return std::clamp<std::size_t>(ChunkBytes / (2 * std::max<std::size_t>(pixels, 1)), 1, 4096);
}

Hdf5Handle stringType(std::size_t length)
{
    Hdf5Handle type(H5Tcopy(H5T_C_S1));
    H5Tset_size(type.get(), std::max<std::size_t>(length, 1));
    H5Tset_strpad(type.get(), H5T_STR_NULLPAD);
    H5Tset_cset(type.get(), H5T_CSET_UTF8);
    return type;
}

bool writeString(hid_t parent, const char *name, const QString &text, std::size_t fixedLength = 0)
{
    const QByteArray bytes = text.toUtf8();
    const std::size_t length = std::max<std::size_t>(fixedLength, std::size_t(bytes.size()));
    QByteArray padded = bytes;
    padded.resize(qsizetype(std::max<std::size_t>(length, 1)), '\0');
    Hdf5Handle type = stringType(length);
    Hdf5Handle space(H5Screate(H5S_SCALAR));
    Hdf5Handle set(H5Dcreate2(parent, name, type.get(), space.get(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT));
    return set && H5Dwrite(set.get(), type.get(), H5S_ALL, H5S_ALL, H5P_DEFAULT, padded.constData()) >= 0;
}

bool writeStringAttribute(hid_t object, const char *name, const char *text)
{
    const std::size_t length = std::strlen(text);
    Hdf5Handle type = stringType(length);
    Hdf5Handle space(H5Screate(H5S_SCALAR));
    Hdf5Handle attribute(H5Acreate2(object, name, type.get(), space.get(), H5P_DEFAULT, H5P_DEFAULT));
    return attribute && H5Awrite(attribute.get(), type.get(), text) >= 0;
}

template <class T>
bool writeScalar(hid_t parent, const char *name, hid_t type, T value)
{
    Hdf5Handle space(H5Screate(H5S_SCALAR));
    Hdf5Handle set(H5Dcreate2(parent, name, type, space.get(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT));
    return set && H5Dwrite(set.get(), type, H5S_ALL, H5S_ALL, H5P_DEFAULT, &value) >= 0;
}

template <class T>
bool writeVector(hid_t parent, const char *name, hid_t type, const std::vector<T> &values, const char *units)
{
    const hsize_t length = values.size();
    Hdf5Handle space(H5Screate_simple(1, &length, nullptr));
    Hdf5Handle set(H5Dcreate2(parent, name, type, space.get(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT));
    if (!set || (length > 0 && H5Dwrite(set.get(), type, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()) < 0))
        return false;
    return units == nullptr || writeStringAttribute(set.get(), "units", units);
}

Hdf5Handle makeGroup(hid_t parent, const char *name, const char *nxClass)
{
    Hdf5Handle group(H5Gcreate2(parent, name, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT));
    if (group && !writeStringAttribute(group.get(), "NX_class", nxClass))
        return Hdf5Handle();
    return group;
}

enum class Filter { None, Deflate, Checksum };

// An empty dataset of `columns` per row (none: one value per row) that grows along its rows.
Hdf5Handle makeGrowing(hid_t parent, const char *name, hid_t type, std::size_t columns, Filter filter)
{
    const int rank = columns > 0 ? 2 : 1;
    const hsize_t dims[2] = {0, columns};
    const hsize_t maxDims[2] = {H5S_UNLIMITED, columns};
    const hsize_t chunk[2] = {columns > 0 ? chunkRows(columns) : ScalarChunkRows, columns};
    Hdf5Handle space(H5Screate_simple(rank, dims, maxDims));
    Hdf5Handle properties(H5Pcreate(H5P_DATASET_CREATE));
    H5Pset_chunk(properties.get(), rank, chunk);
    // The flags are nearly all zero; deflate keeps them from costing as much as the counts.
    if (filter == Filter::Deflate && H5Zfilter_avail(H5Z_FILTER_DEFLATE) > 0)
        H5Pset_deflate(properties.get(), 1);
    // The counts are the measurement: a bit flipped on the disk is reported when read, not
    // taken for a value.
    if (filter == Filter::Checksum)
        H5Pset_fletcher32(properties.get());
    return Hdf5Handle(H5Dcreate2(parent, name, type, space.get(), H5P_DEFAULT, properties.get(), H5P_DEFAULT));
}

Hdf5Handle openGrowing(hid_t file, const char *path)
{
    Hdf5Handle access(H5Pcreate(H5P_DATASET_ACCESS));
    H5Pset_chunk_cache(access.get(), 521, ChunkCacheBytes, 1.0);
    return Hdf5Handle(H5Dopen2(file, path, access.get()));
}

// A dataset of `columns` per row (none: one value per row) grown to `rows`.
bool growTo(hid_t set, uint64_t rows, std::size_t columns)
{
    const hsize_t size[2] = {rows, columns};
    return H5Dset_extent(set, size) >= 0;
}

// Rows `first`.. of a dataset grown to hold them, written from `data` of `memoryType`.
bool appendRows(hid_t set, uint64_t first, std::size_t rows, std::size_t columns, hid_t memoryType, const void *data)
{
    const int rank = columns > 0 ? 2 : 1;
    if (!growTo(set, first + rows, columns))
        return false;
    Hdf5Handle fileSpace(H5Dget_space(set));
    const hsize_t start[2] = {first, 0};
    const hsize_t count[2] = {rows, columns};
    if (H5Sselect_hyperslab(fileSpace.get(), H5S_SELECT_SET, start, nullptr, count, nullptr) < 0)
        return false;
    Hdf5Handle memorySpace(H5Screate_simple(rank, count, nullptr));
    return H5Dwrite(set, memoryType, memorySpace.get(), fileSpace.get(), H5P_DEFAULT, data) >= 0;
}

Hdf5Handle latestFormatAccess()
{
    Hdf5Handle access(H5Pcreate(H5P_FILE_ACCESS));
    H5Pset_libver_bounds(access.get(), H5F_LIBVER_LATEST, H5F_LIBVER_LATEST);
    return access;
}

// Whether any of `cells` flags is set; one pass without a branch per flag.
bool anyFlagSet(const uint8_t *flags, std::size_t cells)
{
    uint8_t any = 0;
    for (std::size_t i = 0; i < cells; ++i)
        any |= flags[i];
    return any != 0;
}

bool writeHeader(hid_t file, const RecordingHeader &header)
{
    bool ok = writeStringAttribute(file, "default", "entry");
    Hdf5Handle entry = makeGroup(file, "entry", "NXentry");
    if (!entry)
        return false;
    ok = ok && writeStringAttribute(entry.get(), "default", "data");
    ok = ok && writeString(entry.get(), "start_time", header.startTime);
    ok = ok && writeString(entry.get(), "end_time", QString(), layout::TimeTextLength);
    ok = ok && writeString(entry.get(), "program_name", header.programName);
    if (ok) {
        Hdf5Handle program(H5Dopen2(entry.get(), "program_name", H5P_DEFAULT));
        ok = writeStringAttribute(program.get(), "version", header.programVersion.toUtf8().constData());
    }
    {
        const uint64_t none = 0;
        Hdf5Handle space(H5Screate(H5S_SCALAR));
        Hdf5Handle attribute(H5Acreate2(entry.get(), layout::NotStoredAttribute, H5T_STD_U64LE, space.get(),
                                        H5P_DEFAULT, H5P_DEFAULT));
        ok = ok && attribute && H5Awrite(attribute.get(), H5T_NATIVE_UINT64, &none) >= 0;
    }

    Hdf5Handle instrument = makeGroup(entry.get(), "instrument", "NXinstrument");
    Hdf5Handle detector = instrument ? makeGroup(instrument.get(), "detector", "NXdetector") : Hdf5Handle();
    if (!ok || !detector)
        return false;
    const hid_t d = detector.get();
    ok = writeString(d, "serial_number", header.serialNumber) && writeString(d, "detector_name", header.detectorName)
         && writeScalar(d, "detector_code", H5T_STD_U8LE, header.detectorCode)
         && writeScalar(d, "pixel_count", H5T_STD_U16LE, header.pixelCount)
         && writeString(d, "fpga_version", header.fpgaVersion)
         && writeString(d, "firmware_version", header.firmwareVersion)
         && writeString(d, "library_version", header.libraryVersion);
    if (!ok)
        return false;

    if (!header.mode.isEmpty() && !writeString(instrument.get(), "mode", header.mode))
        return false;
    for (const auto &[name, correction] : {std::pair{"dark", &header.dark}, std::pair{"reference", &header.reference}}) {
        if (correction->counts.empty())
            continue;
        if (!writeVector(instrument.get(), name, H5T_IEEE_F64LE, correction->counts, "counts"))
            return false;
        Hdf5Handle set(H5Dopen2(instrument.get(), name, H5P_DEFAULT));
        Hdf5Handle scalar(H5Screate(H5S_SCALAR));
        Hdf5Handle first(H5Acreate2(set.get(), "first_pixel", H5T_STD_U16LE, scalar.get(), H5P_DEFAULT, H5P_DEFAULT));
        Hdf5Handle spectra(H5Acreate2(set.get(), "spectra_averaged", H5T_STD_I32LE, scalar.get(), H5P_DEFAULT, H5P_DEFAULT));
        if (!first || H5Awrite(first.get(), H5T_NATIVE_UINT16, &correction->firstPixel) < 0 || !spectra
            || H5Awrite(spectra.get(), H5T_NATIVE_INT32, &correction->spectra) < 0
            || !writeStringAttribute(set.get(), "taken", correction->taken.toUtf8().constData()))
            return false;
    }

    Hdf5Handle settings = makeGroup(d, "measurement_settings", "NXcollection");
    if (!settings)
        return false;
    const auto *record = reinterpret_cast<const unsigned char *>(&header.settings);
    for (const layout::SettingsField &field : layout::SettingsFields) {
        const unsigned char *at = record + field.offset;
        uint8_t u8;
        uint16_t u16;
        uint32_t u32;
        float f32;
        switch (field.type) {
        case layout::SettingsField::U8:
            std::memcpy(&u8, at, sizeof u8);
            ok = ok && writeScalar(settings.get(), field.name, H5T_STD_U8LE, u8);
            break;
        case layout::SettingsField::U16:
            std::memcpy(&u16, at, sizeof u16);
            ok = ok && writeScalar(settings.get(), field.name, H5T_STD_U16LE, u16);
            break;
        case layout::SettingsField::U32:
            std::memcpy(&u32, at, sizeof u32);
            ok = ok && writeScalar(settings.get(), field.name, H5T_STD_U32LE, u32);
            break;
        case layout::SettingsField::F32:
            std::memcpy(&f32, at, sizeof f32);
            ok = ok && writeScalar(settings.get(), field.name, H5T_IEEE_F32LE, f32);
            break;
        }
    }
    if (!ok)
        return false;

    if (!header.parameterRecord.empty()) {
        // Bytes, one uint8 each, as long as the record: every reader takes them whole (an opaque
        // value has no conversion an outside reader knows); the layout is the device's, named in
        // the dataset's description.
        const hsize_t length = header.parameterRecord.size();
        Hdf5Handle space(H5Screate_simple(1, &length, nullptr));
        Hdf5Handle set(H5Dcreate2(d, "parameter_record", H5T_STD_U8LE, space.get(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT));
        if (!set || H5Dwrite(set.get(), H5T_NATIVE_UINT8, H5S_ALL, H5S_ALL, H5P_DEFAULT, header.parameterRecord.data()) < 0 ||
            !writeStringAttribute(set.get(), "description", "DeviceParameters record, little-endian, packed"))
            return false;
    }

    Hdf5Handle data = makeGroup(entry.get(), "data", "NXdata");
    if (!data)
        return false;
    const hid_t g = data.get();
    const std::size_t pixels = header.wavelengths.size();
    std::vector<uint16_t> pixelNumbers(pixels);
    for (std::size_t i = 0; i < pixels; ++i)
        pixelNumbers[i] = uint16_t(header.firstPixel + i);
    ok = writeStringAttribute(g, "signal", "counts")
         && writeVector(g, "wavelength", H5T_IEEE_F64LE, header.wavelengths, "nm")
         && writeVector(g, "pixel", H5T_STD_U16LE, pixelNumbers, nullptr);
    {
        // axes = [".", "wavelength"]: N is an index, the pixels lie along the wavelength.
        const char axes[2][11] = {".", "wavelength"};
        Hdf5Handle type = stringType(sizeof axes[0]);
        const hsize_t two = 2;
        Hdf5Handle space(H5Screate_simple(1, &two, nullptr));
        Hdf5Handle attribute(H5Acreate2(g, "axes", type.get(), space.get(), H5P_DEFAULT, H5P_DEFAULT));
        ok = ok && attribute && H5Awrite(attribute.get(), type.get(), axes) >= 0;
        const int32_t wavelengthIndex = 1;
        Hdf5Handle scalar(H5Screate(H5S_SCALAR));
        Hdf5Handle indices(H5Acreate2(g, "wavelength_indices", H5T_STD_I32LE, scalar.get(), H5P_DEFAULT,
                                      H5P_DEFAULT));
        ok = ok && indices && H5Awrite(indices.get(), H5T_NATIVE_INT32, &wavelengthIndex) >= 0;
    }
    Hdf5Handle counts = makeGrowing(g, "counts", H5T_STD_U16LE, pixels, Filter::Checksum);
    Hdf5Handle saturated = makeGrowing(g, "saturated", H5T_STD_U8LE, pixels, Filter::Deflate);
    Hdf5Handle stamps = makeGrowing(g, "timestamp", H5T_STD_U32LE, 0, Filter::None);
    Hdf5Handle sequence = makeGrowing(g, "sequence", H5T_STD_U32LE, 0, Filter::None);
    Hdf5Handle hostTimes = makeGrowing(g, "host_time", H5T_STD_I64LE, 0, Filter::None);
    return ok && counts && saturated && stamps && sequence && hostTimes
           && writeStringAttribute(counts.get(), "units", "counts")
           && writeStringAttribute(stamps.get(), "units", layout::TimestampUnit)
           && writeStringAttribute(hostTimes.get(), "units", layout::HostTimeUnit);
}

}  // namespace

void silenceHdf5Errors()
{
    // HDF5 built thread-safe keeps this setting for each thread.
    thread_local const bool silenced = [] {
        H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
        return true;
    }();
    (void)silenced;
}

std::unique_ptr<RecordingWriter> RecordingWriter::create(const QString &path, const RecordingHeader &header,
                                                         Existing existing, QString &error)
{
    silenceHdf5Errors();
    if (header.wavelengths.empty()) {
        error = QStringLiteral("The recording has no pixels to record.");
        return nullptr;
    }
    // Made by the system first, for its own reason when it cannot be, and never replacing a file
    // unless told to; HDF5 then writes into it. Opened without truncating or waiting: only a
    // regular file is replaced, and only once this program holds its lock.
    const WriteTarget target = writeTarget(path);
    if (!target.ok()) {
        error = QStringLiteral("The recording %1 cannot be created: %2.").arg(path, target.error);
        return nullptr;
    }
    const QByteArray name = QFile::encodeName(target.path);
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | (existing == Existing::Refuse ? O_EXCL : 0);
    const int descriptor = ::open(name.constData(), flags, 0666);
    if (descriptor < 0) {
        const int cause = errno;
        error = cause == EEXIST ? QStringLiteral("The file %1 exists already.").arg(path)
                                : QStringLiteral("The recording %1 cannot be created: %2.").arg(path, systemMessage(cause));
        return nullptr;
    }
    std::unique_ptr<RecordingWriter> writer(new RecordingWriter);
    writer->m_lock = descriptor;
    struct stat status = {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        error = QStringLiteral("The recording %1 cannot be created: it is not a regular file.").arg(path);
        return nullptr;
    }
    // HDF5 gives up its own lock once readers may follow the file, so a second writer would
    // truncate the file under the first. This lock lasts as long as the writer; an open file
    // description's lock, so HDF5 closing its own descriptors of the file leaves it in place.
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(descriptor, F_OFD_SETLK, &lock) != 0) {
        const int cause = errno;
        error = cause == EAGAIN || cause == EACCES
                    ? QStringLiteral("The recording %1 is being written by another program.").arg(path)
                    : QStringLiteral("The recording %1 cannot be created: %2.").arg(path, systemMessage(cause));
        return nullptr;
    }

    writer->m_path = path;
    writer->m_pixels = header.wavelengths.size();
    writer->m_chunkRows = chunkRows(writer->m_pixels);
    Hdf5Handle access = latestFormatAccess();
    writer->m_file = Hdf5Handle(H5Fcreate(name.constData(), H5F_ACC_TRUNC, H5P_DEFAULT, access.get()));
    if (!writer->m_file || !writeHeader(writer->m_file.get(), header) || !writer->openForAppending()) {
        writer->closeAll();
        QFile::remove(QFile::decodeName(name));   // no half-made recording is left behind
        error = QStringLiteral("The recording %1 cannot be written.").arg(path);
        return nullptr;
    }
    return writer;
}

RecordingWriter::~RecordingWriter()
{
    closeAll();
    if (m_lock >= 0)
        ::close(m_lock);
}

bool RecordingWriter::openForAppending()
{
    // Readers may follow from here on; no object is created after this.
    if (H5Fstart_swmr_write(m_file.get()) < 0)
        return false;
    const hid_t file = m_file.get();
    m_entry = Hdf5Handle(H5Gopen2(file, layout::Entry, H5P_DEFAULT));
    m_counts = openGrowing(file, layout::Counts);
    m_saturated = openGrowing(file, layout::Saturated);
    m_timestamps = openGrowing(file, layout::Timestamp);
    m_sequence = openGrowing(file, layout::Sequence);
    m_hostTimes = openGrowing(file, layout::HostTime);
    m_open = m_entry && m_counts && m_saturated && m_timestamps && m_sequence && m_hostTimes;
    void *handle = nullptr;
    m_descriptor = m_open && H5Fget_vfd_handle(file, H5P_DEFAULT, &handle) >= 0 && handle != nullptr
                       ? *static_cast<int *>(handle)
                       : -1;
    return m_open;
}

void RecordingWriter::closeAll()
{
    m_open = false;
    stopWriteback();
    m_counts.reset();
    m_saturated.reset();
    m_timestamps.reset();
    m_hostTimes.reset();
    m_sequence.reset();
    m_entry.reset();
    const hid_t file = m_file.release();
    if (file >= 0)
        H5Fclose(file);
}

bool RecordingWriter::fail(const QString &what)
{
    m_error = QStringLiteral("The recording %1 could not be written (%2); recording stopped, the run goes on.")
                  .arg(m_path, what);
    abandon();
    return false;
}

void RecordingWriter::abandon()
{
    // After a failed write, closing would write metadata that points past what the disk took,
    // and the file would no longer open. The file is left as the last flush made it, as a
    // killed program leaves it: HDF5 closes onto a descriptor that discards what it writes (one
    // that refused the writes would leave HDF5's objects half closed).
    void *handle = nullptr;
    if (m_file && H5Fget_vfd_handle(m_file.get(), H5P_DEFAULT, &handle) >= 0 && handle != nullptr) {
        const int descriptor = *static_cast<int *>(handle);
        const int discard = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (discard >= 0) {
            ::dup2(discard, descriptor);
            ::close(discard);
        }
        // HDF5 gave a chunk whose write failed room at the file's end; closing would cut the file
        // back to that end, which the discarding descriptor refuses, and the file would stay half
        // closed. Written again, to nowhere, the chunk takes the file's end that far.
        if (m_refusedChunk)
            writeChunk(*m_refusedChunk);
    }
    closeAll();
}

uint64_t RecordingWriter::fileSize() const
{
    hsize_t size = 0;
    if (m_file.valid() && H5Fget_filesize(m_file.get(), &size) >= 0)
        return size;
    return 0;
}

bool RecordingWriter::append(std::size_t rows, const double *values, const uint8_t *flags, const uint32_t *timeStamps,
                             const uint32_t *sequence, const int64_t *hostTimes)
{
    if (!m_open)
        return false;
    if (rows == 0)
        return true;
    bool ok = m_whole ? appendWholeCounts(rows, values)
                      : appendRows(m_counts.get(), m_rows, rows, m_pixels, H5T_NATIVE_DOUBLE, values);
    if (!m_open)
        return false;
    // A spectrum without a saturated pixel leaves its flags to the fill value (0): no chunk of
    // the flags is written while none is set.
    ok = ok && (anyFlagSet(flags, rows * m_pixels) ? appendRows(m_saturated.get(), m_rows, rows, m_pixels, H5T_NATIVE_UINT8, flags)
                                                   : growTo(m_saturated.get(), m_rows + rows, m_pixels));
    ok = ok && appendRows(m_timestamps.get(), m_rows, rows, 0, H5T_NATIVE_UINT32, timeStamps)
         && appendRows(m_sequence.get(), m_rows, rows, 0, H5T_NATIVE_UINT32, sequence)
         && appendRows(m_hostTimes.get(), m_rows, rows, 0, H5T_NATIVE_INT64, hostTimes);
    if (!ok)
        return fail(QStringLiteral("a write failed; is the disk full?"));
    m_rows += rows;
    return true;
}

// The counts are narrowed into chunks laid out as the file stores them, and each complete chunk
// goes to the file with its checksum as it is (HDF5's direct chunk write): HDF5 copying each
// row into its chunk cache and summing the chunk one word at a time cost more than the disk.
bool RecordingWriter::appendWholeCounts(std::size_t rows, const double *values)
{
    const std::size_t pending = std::size_t(m_rows % m_chunkRows);
    const std::size_t filled = pending + rows;
    const std::size_t held = (filled + m_chunkRows - 1) / m_chunkRows;
    const std::size_t complete = filled / m_chunkRows;
    m_chunks.resize(held * slotCells());
    // Each slot's rows of the batch narrowed, each complete chunk sealed.
    bool whole = true;
    for (std::size_t slot = 0; slot < held; ++slot) {
        const std::size_t from = slot == 0 ? pending : 0;
        const std::size_t to = std::min(m_chunkRows, filled - slot * m_chunkRows);
        const std::size_t batchRow = slot * m_chunkRows + from - pending;
        whole = toWholeCounts(values + batchRow * m_pixels, (to - from) * m_pixels, slotAt(slot) + from * m_pixels);
        if (!whole)
            break;   // the batch goes to the float64 counts whole
        if (slot < complete)
            sealChunk(slot, m_chunkRows);
    }
    if (!whole) {
        if (!convertCountsToDouble())
            return fail(QStringLiteral("counts not converted"));
        return appendRows(m_counts.get(), m_rows, rows, m_pixels, H5T_NATIVE_DOUBLE, values);
    }
    if (!growTo(m_counts.get(), m_rows + rows, m_pixels))
        return false;
    for (std::size_t slot = 0; slot < complete; ++slot) {
        if (!writeChunk(slot))
            return false;
    }
    // The rows of a chunk not yet complete move to the first slot, to wait for the next batch.
    const std::size_t left = filled % m_chunkRows;
    if (complete > 0 && left > 0)
        std::memmove(slotAt(0), slotAt(complete), left * m_pixels * sizeof(uint16_t));
    return true;
}

std::size_t RecordingWriter::slotCells() const
{
    return m_chunkRows * m_pixels + 2;   // the checksum's 4 bytes after the chunk
}

uint16_t *RecordingWriter::slotAt(std::size_t slot)
{
    return &m_chunks[slot * slotCells()];
}

// Slot `slot` made a whole chunk as the file stores it: after its first `filledRows` rows, zeros
// (rows beyond the dataset's end are never read, but the file gets no stray memory), then the
// checksum HDF5's filter would have appended, little-endian.
void RecordingWriter::sealChunk(std::size_t slot, std::size_t filledRows)
{
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "chunks are stored as they lie in memory: uint16 little-endian");
    const std::size_t chunkCells = m_chunkRows * m_pixels;
    uint16_t *chunk = slotAt(slot);
    std::fill(chunk + filledRows * m_pixels, chunk + chunkCells, uint16_t(0));
    const uint32_t checksum = hdf5Fletcher32(chunk, chunkCells * sizeof(uint16_t));
    const unsigned char checksumBytes[4] = {uint8_t(checksum), uint8_t(checksum >> 8), uint8_t(checksum >> 16),
                                            uint8_t(checksum >> 24)};
    std::memcpy(chunk + chunkCells, checksumBytes, sizeof checksumBytes);
}

// Sealed slot `slot` written as the file's chunk of the rows from m_rows - m_rows % m_chunkRows
// + slot * m_chunkRows on.
bool RecordingWriter::writeChunk(std::size_t slot)
{
    const hsize_t offset[2] = {m_rows - m_rows % m_chunkRows + slot * m_chunkRows, 0};
    const std::size_t bytes = slotCells() * sizeof(uint16_t);
    if (H5Dwrite_chunk(m_counts.get(), H5P_DEFAULT, 0, offset, bytes, slotAt(slot)) < 0) {
        m_refusedChunk = slot;
        return false;
    }
    m_bytesSinceWriteback += bytes;
    if (m_bytesSinceWriteback >= WritebackBytes) {
        m_bytesSinceWriteback = 0;
        startWriteback();
    }
    return true;
}

// The chunk not yet complete, as far as it is filled; written again once it is complete.
bool RecordingWriter::storePendingChunk()
{
    const std::size_t pending = std::size_t(m_rows % m_chunkRows);
    if (!m_whole || pending == 0)
        return true;
    sealChunk(0, pending);
    return writeChunk(0);
}

// Has the system start writing what the file holds to the disk: the disk works while more
// spectra come, rather than all at once when the file is made durable, and the cache does not
// fill with hundreds of megabytes that a later write would have to wait for. The system does
// part of that work in the calling thread, so a thread of the writer's own calls it, and this one
// goes on writing.
void RecordingWriter::startWriteback()
{
    if (m_descriptor < 0)
        return;
    if (!m_writeback) {
        m_writeback = std::make_unique<QThreadPool>();
        m_writeback->setMaxThreadCount(1);
        m_writeback->setExpiryTimeout(-1);
    }
    m_writeback->start([descriptor = m_descriptor] {
        ::sync_file_range(descriptor, 0, 0, SYNC_FILE_RANGE_WRITE);   // a hint: its failure changes nothing
    });
}

// Waits for a start of the system's writing still under way: HDF5's descriptor is about to close.
void RecordingWriter::stopWriteback()
{
    if (m_writeback)
        m_writeback->waitForDone();
    m_descriptor = -1;
}

bool RecordingWriter::flush(uint64_t notStored)
{
    if (!m_open)
        return false;
    if (!storePendingChunk())
        return fail(QStringLiteral("a write failed; is the disk full?"));
    Hdf5Handle attribute(H5Aopen(m_entry.get(), layout::NotStoredAttribute, H5P_DEFAULT));
    // Datasets first, then the file: a reader sees rows only once their data is on disk.
    const bool ok = attribute && H5Awrite(attribute.get(), H5T_NATIVE_UINT64, &notStored) >= 0
                    && H5Dflush(m_counts.get()) >= 0 && H5Dflush(m_saturated.get()) >= 0
                    && H5Dflush(m_timestamps.get()) >= 0 && H5Dflush(m_sequence.get()) >= 0
                    && H5Dflush(m_hostTimes.get()) >= 0
                    && H5Fflush(m_file.get(), H5F_SCOPE_LOCAL) >= 0;
    return ok || fail(QStringLiteral("a flush failed; is the disk full?"));
}

bool RecordingWriter::finish(const QString &endTime, uint64_t notStored)
{
    if (!m_open)
        return false;
    bool ok = flush(notStored);
    if (ok) {
        Hdf5Handle set(H5Dopen2(m_entry.get(), "end_time", H5P_DEFAULT));
        QByteArray text = endTime.toUtf8();
        text.resize(qsizetype(layout::TimeTextLength), '\0');
        Hdf5Handle type = stringType(layout::TimeTextLength);
        ok = set && H5Dwrite(set.get(), type.get(), H5S_ALL, H5S_ALL, H5P_DEFAULT, text.constData()) >= 0;
        set.reset();
        if (!ok)
            return fail(QStringLiteral("the end time was not written"));
    }
    if (!ok)
        return false;
    m_counts.reset();
    m_saturated.reset();
    m_timestamps.reset();
    m_hostTimes.reset();
    m_sequence.reset();
    m_entry.reset();
    m_open = false;
    stopWriteback();
    const bool closed = H5Fclose(m_file.release()) >= 0;
    if (!closed)
        m_error = QStringLiteral("The recording %1 could not be closed; is the disk full?").arg(m_path);
    return closed;
}

bool RecordingWriter::convertCountsToDouble()
{
    // The layout changes once: SWMR mode allows no new object, so the file is closed, `counts`
    // is copied into a float64 dataset that takes its name (uint16 to double is exact), and SWMR
    // mode starts again. A reader following the file must open it again after this.
    if (!storePendingChunk())
        return false;
    m_chunks.clear();
    m_chunks.shrink_to_fit();
    closeAll();
    const QByteArray name = QFile::encodeName(m_path);
    Hdf5Handle access = latestFormatAccess();
    m_file = Hdf5Handle(H5Fopen(name.constData(), H5F_ACC_RDWR, access.get()));
    if (!m_file)
        return false;
    {
        Hdf5Handle data(H5Gopen2(m_file.get(), layout::Data, H5P_DEFAULT));
        Hdf5Handle whole(H5Dopen2(data.get(), "counts", H5P_DEFAULT));
        Hdf5Handle converted = makeGrowing(data.get(), "counts_float64", H5T_IEEE_F64LE, m_pixels, Filter::Checksum);
        if (!data || !whole || !converted || !writeStringAttribute(converted.get(), "units", "counts"))
            return false;
        const std::size_t block = chunkRows(m_pixels);
        std::vector<double> rows(block * m_pixels);
        for (uint64_t first = 0; first < m_rows; first += block) {
            const std::size_t count = std::size_t(std::min<uint64_t>(block, m_rows - first));
            Hdf5Handle fileSpace(H5Dget_space(whole.get()));
            const hsize_t start[2] = {first, 0};
            const hsize_t size[2] = {count, m_pixels};
            H5Sselect_hyperslab(fileSpace.get(), H5S_SELECT_SET, start, nullptr, size, nullptr);
            Hdf5Handle memorySpace(H5Screate_simple(2, size, nullptr));
            if (H5Dread(whole.get(), H5T_NATIVE_DOUBLE, memorySpace.get(), fileSpace.get(), H5P_DEFAULT,
                        rows.data()) < 0
                || !appendRows(converted.get(), first, count, m_pixels, H5T_NATIVE_DOUBLE, rows.data()))
                return false;
        }
        whole.reset();
        converted.reset();
        if (H5Ldelete(data.get(), "counts", H5P_DEFAULT) < 0
            || H5Lmove(data.get(), "counts_float64", data.get(), "counts", H5P_DEFAULT, H5P_DEFAULT) < 0)
            return false;
    }
    m_whole = false;
    return openForAppending();
}
