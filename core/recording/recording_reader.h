// A recording opened for reading, also one still being written or left by a program that was
// killed: the header, and any spectrum by its row. Whatever the file holds, the reader answers
// with a clear error, never by reading past what the file declares.
#pragma once

#include "recording/hdf5_handle.h"
#include "recording/recording_layout.h"

#include <QString>

#include <cstdint>
#include <vector>

struct RecordedSpectrum {
    std::vector<double> counts;      // one per recorded pixel
    std::vector<uint8_t> saturated;  // the flag bytes as the library delivered them
    uint32_t timeStamp = 0;          // 10 us units
    uint32_t sequence = 0;
};

class RecordingReader {
public:
    // Opens `path`; false, with error(), when it is not a readable recording.
    bool open(const QString &path);
    void close();
    const QString &error() const { return m_error; }

    const RecordingHeader &header() const { return m_header; }
    QString endTime() const { return m_endTime; }    // empty while being written, or after a crash
    uint64_t notStored() const { return m_notStored; }
    bool countsAreWhole() const { return m_whole; }
    std::size_t pixels() const { return m_header.wavelengths.size(); }

    // Spectra readable now: rows present in every dataset. refresh() takes in what a writer
    // added since.
    uint64_t spectrumCount() const { return m_rows; }
    bool refresh();

    // Row `index`; false, with error(), beyond spectrumCount() or when the file fails.
    bool read(uint64_t index, RecordedSpectrum &spectrum);
    // Every time stamp and number at once, for statistics and gap checks.
    bool readTimeline(std::vector<uint32_t> &timeStamps, std::vector<uint32_t> &sequence);
    // The time stamps and numbers of rows `first` to spectrumCount(), at most `most` of them: a
    // file being written is followed by reading what came since.
    bool readTimeline(uint64_t first, std::size_t most, std::vector<uint32_t> &timeStamps,
                      std::vector<uint32_t> &sequence);

private:
    bool fail(const QString &why);
    bool readHeader();

    QString m_path;
    QString m_error;
    RecordingHeader m_header;
    QString m_endTime;
    uint64_t m_notStored = 0;
    bool m_whole = true;
    uint64_t m_rows = 0;
    Hdf5Handle m_file, m_counts, m_saturated, m_timestamps, m_sequence;
};
