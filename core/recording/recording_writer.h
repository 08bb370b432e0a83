// One recording file as it is written: the header, then spectra appended in batches to datasets
// that grow along N, in HDF5's single-writer/multiple-reader mode so that readers can follow it.
// Used from one thread at a time (the recorder's writer thread).
#pragma once

#include "recording/hdf5_handle.h"
#include "recording/recording_layout.h"

#include <QString>
#include <QThreadPool>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class RecordingWriter {
public:
    enum class Existing { Refuse, Overwrite };

    // Creates `path` with the header and empty spectrum datasets. An existing file is replaced
    // only when `existing` says so. nullptr, with `error` saying why, when the file cannot be made.
    static std::unique_ptr<RecordingWriter> create(const QString &path, const RecordingHeader &header,
                                                   Existing existing, QString &error);
    ~RecordingWriter();

    std::size_t pixels() const { return m_pixels; }
    uint64_t rows() const { return m_rows; }
    // Whether `counts` is stored as uint16: every value so far a whole number in 0..65535.
    bool countsAreWhole() const { return m_whole; }
    uint64_t fileSize() const;
    const QString &error() const { return m_error; }

    // Appends `rows` spectra, each `pixels()` values and flag bytes, with their time stamps,
    // numbers and host times. False, with error(), when the file could not take them; the writer is then
    // closed and takes nothing more.
    bool append(std::size_t rows, const double *values, const uint8_t *flags, const uint32_t *timeStamps,
                const uint32_t *sequence, const int64_t *hostTimes);
    // Makes everything appended visible to readers and durable against a crash of the program.
    bool flush(uint64_t notStored);
    // Writes the end time and the final count of spectra not stored, and closes the file.
    bool finish(const QString &endTime, uint64_t notStored);

private:
    RecordingWriter() = default;
    bool openForAppending();
    bool appendWholeCounts(std::size_t rows, const double *values);
    std::size_t slotCells() const;
    uint16_t *slotAt(std::size_t slot);
    void sealChunk(std::size_t slot, std::size_t filledRows);
    bool writeChunk(std::size_t slot);
    bool storePendingChunk();
    void startWriteback();
    void stopWriteback();
    bool convertCountsToDouble();
    bool fail(const QString &what);
    void abandon();
    void closeAll();

    QString m_path;
    int m_lock = -1;   // the file held open with a write lock, so that no other writer truncates it
    std::size_t m_pixels = 0;
    uint64_t m_rows = 0;
    bool m_whole = true;
    bool m_open = false;
    QString m_error;
    std::size_t m_chunkRows = 1;
    // While the counts are whole: chunks of uint16 counts, each followed by room for its checksum,
    // the first one starting with the rows of a chunk not yet complete (rows() % m_chunkRows).
    std::vector<uint16_t> m_chunks;
    std::size_t m_bytesSinceWriteback = 0;
    std::optional<std::size_t> m_refusedChunk;   // the slot whose write the file refused
    int m_descriptor = -1;   // HDF5's own descriptor of the file, while it is open
    std::unique_ptr<QThreadPool> m_writeback;   // starts the system's writing to the disk
    Hdf5Handle m_file, m_entry, m_counts, m_saturated, m_timestamps, m_sequence, m_hostTimes;
};
