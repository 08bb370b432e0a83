// Records every spectrum the session fetches during a run into one file (recording_writer.h).
// The window thread only copies each spectrum into a free slot of a bounded queue; a writer thread
// of its own empties the queue into the file and flushes it at least twice a second. When the
// queue is full (the disk cannot keep up) or the file cannot take more, spectra are counted as
// not stored: in figures(), in the file's `spectra_not_stored`, and as a gap in `sequence`.
#pragma once

#include "recording/recording_layout.h"
#include "spectrum/stored_spectrum.h"
#include "recording/recording_writer.h"
#include "session/spectrum_listener.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class DeviceSession;

// The header of a recording of the session's next run, from what the session already knows:
// the active device, its wavelengths and the settings the device last accepted. Needs no library
// call; empty wavelengths when the session has nothing to record.
RecordingHeader recordingHeaderOf(const DeviceSession &session);

// A dark or reference in use, as the recording keeps it; empty for an empty spectrum.
RecordedCorrection recordedCorrectionOf(const StoredSpectrum &spectrum);

// A file name suggested for a recording: serial number, local date and time.
QString suggestedRecordingName(const QString &serialNumber, const QDateTime &localTime);

struct RecorderFigures {
    bool recording = false;       // a file is open and takes spectra
    uint64_t recorded = 0;        // spectra in the file
    uint64_t flushed = 0;         // of these, the ones that a crash of the program would keep
    uint64_t notStored = 0;       // spectra of this run that the file does not hold
    uint64_t fileBytes = 0;
    QString error;                // why recording stopped, when it did
};

class RunRecorder : public QObject, public SpectrumListener {
    Q_OBJECT

public:
    // The queue holds at most this many bytes of spectra (and at least a few spectra).
    static constexpr std::size_t DefaultQueueBytes = 128u << 20;

    // A queue that holds `spectra` spectra of `pixels` whole, and no more than the default: a
    // short run need not have the default's pages cleared for it.
    static std::size_t queueBytesFor(std::size_t spectra, std::size_t pixels)
    {
        const std::size_t bytes = (spectra + 1) * (pixels * (sizeof(double) + sizeof(uint8_t)) + 16);
        return spectra > 0 && bytes < DefaultQueueBytes ? bytes : DefaultQueueBytes;
    }

    explicit RunRecorder(QObject *parent = nullptr);
    ~RunRecorder() override;

    // Opens `path` for a run with `header` and starts the writer thread. False, with `error`,
    // when the file cannot be made (an existing one is refused unless `existing` is Overwrite).
    bool start(const QString &path, const RecordingHeader &header, RecordingWriter::Existing existing,
               QString &error, std::size_t queueBytes = DefaultQueueBytes);
    bool isRecording() const { return m_started; }
    const QString &path() const { return m_path; }

    // From the session, on the window thread: copied into the queue, or counted as not stored.
    void spectrumFetched(const FetchedSpectrum &spectrum) override;

    // Writes what waits in the queue, the end time and the counts, and closes the file. False,
    // with `error`, when the file could not hold the whole run.
    bool finish(QString &error);

    RecorderFigures figures() const;

signals:
    // The file stopped taking spectra; emitted on the writer thread.
    void recordingFailed(const QString &message);

private:
    void writeLoop();

    std::unique_ptr<RecordingWriter> m_writer;
    QString m_path;
    bool m_started = false;
    std::size_t m_pixels = 0;
    std::size_t m_firstPixel = 0;

    // A ring of `m_capacity` slots; the window thread fills at m_tail, the writer empties from
    // m_head. Only the counts change hands under the lock; a slot's bytes belong to one side.
    std::size_t m_capacity = 0;
    // Not filled when made, only mapped (start()): mapping takes a fraction of what a zero fill of
    // the whole queue takes, and happens before the library posts its first spectrum.
    std::unique_ptr<double[]> m_values;
    std::unique_ptr<uint8_t[]> m_flags;
    std::vector<uint32_t> m_timeStamps;
    std::vector<uint32_t> m_sequence;
    std::vector<int64_t> m_hostTimes;
    std::size_t m_head = 0;
    std::size_t m_tail = 0;
    std::size_t m_queued = 0;
    bool m_stopping = false;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_thread;

    std::atomic<uint64_t> m_recorded{0};
    std::atomic<uint64_t> m_flushed{0};
    std::atomic<uint64_t> m_notStored{0};
    std::atomic<uint64_t> m_fileBytes{0};
    std::atomic<bool> m_failed{false};
    QString m_error;   // under m_mutex
};
