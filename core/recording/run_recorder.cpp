#include "recording/run_recorder.h"

#include "detector_names.h"
#include "session/device_session.h"
#include "session/system_clock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Readers see new spectra, and a crash loses at most, this much of the run.
constexpr auto FlushInterval = std::chrono::milliseconds(500);
// The writer thread's nice value: below the fetching thread's share of the processor.
constexpr int WriterNiceness = 10;
// The writer is woken once this many spectra wait, not for each: at 10,000 spectra a second a
// wake-up per spectrum cost the fetching thread a system call each time and the writer a write
// of one row. Fewer wait no longer than its own look at the queue, twice per flush interval.
constexpr std::size_t WriterWakeRows = 32;
// A batch written at once: large enough for sequential writes, small enough to flush on time.
constexpr std::size_t MostRowsPerBatch = 512;
constexpr std::size_t FewestQueueSlots = 16;

// Has the kernel map the pages of `bytes` from `memory` on, contents unchanged, so that the
// fetching thread's first copy into each queue slot does not wait for a fresh page. Best effort: a
// kernel without it maps them on first use.
void mapPagesAhead(void *memory, std::size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    const auto page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t first = (uintptr_t(memory) + page - 1) / page * page;
    const uintptr_t end = (uintptr_t(memory) + bytes) / page * page;
    if (end > first)
        madvise(reinterpret_cast<void *>(first), end - first, MADV_POPULATE_WRITE);
#else
    (void)memory;
    (void)bytes;
#endif
}

QString isoTime(const QDateTime &local)
{
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

}  // namespace

RecordedCorrection recordedCorrectionOf(const StoredSpectrum &spectrum)
{
    RecordedCorrection correction;
    if (spectrum.empty())
        return correction;
    correction.counts = spectrum.values;
    correction.firstPixel = uint16_t(spectrum.firstPixel);
    correction.spectra = spectrum.spectra;
    correction.taken = isoTime(spectrum.taken);
    return correction;
}

RecordingHeader recordingHeaderOf(const DeviceSession &session)
{
    RecordingHeader header;
    header.programName = QCoreApplication::applicationName();
    header.programVersion = QCoreApplication::applicationVersion();
    header.startTime = isoTime(localDateTime());
    header.serialNumber = session.activeSerialNumber();
    const DeviceInformation &information = session.deviceInformation();
    header.detectorCode = information.sensorType;
    header.detectorName = information.parametersRead ? detectorName(information.sensorType) : QString();
    header.fpgaVersion = information.fpgaVersion;
    header.firmwareVersion = information.firmwareVersion;
    header.libraryVersion = information.libraryVersion;
    header.parameterRecord = information.parameterRecord;
    const ActiveDeviceState &device = session.device();
    header.pixelCount = device.PixelCount;
    if (const MeasurementSettings *settings = session.acceptedSettings())
        header.settings = *settings;
    // The range the session hands over, clipped as it clips it.
    const std::size_t buffer = device.PixelCountConfirmed ? device.PixelCount : 0;
    const SpectrumPlotRange range = spectrumPlotRange(device.CurrentStartPixel, device.CurrentStopPixel, buffer,
                                                      device.Wavelengths.size());
    header.firstPixel = uint16_t(range.start);
    const auto first = device.Wavelengths.begin() + std::ptrdiff_t(std::min(range.start, device.Wavelengths.size()));
    header.wavelengths.assign(first, first + std::ptrdiff_t(range.count));
    return header;
}

QString suggestedRecordingName(const QString &serialNumber, const QDateTime &localTime)
{
    // Only characters that every file system takes.
    QString serial;
    for (const QChar c : serialNumber)
        serial += c.isLetterOrNumber() || c == QLatin1Char('-') ? c : QLatin1Char('_');
    if (serial.isEmpty())
        serial = QStringLiteral("recording");
    return serial + localTime.toString(QStringLiteral("_yyyy-MM-dd_HH-mm-ss")) + QStringLiteral(".h5");
}

RunRecorder::RunRecorder(QObject *parent) : QObject(parent) {}

RunRecorder::~RunRecorder()
{
    QString ignored;
    finish(ignored);
}

bool RunRecorder::start(const QString &path, const RecordingHeader &header, RecordingWriter::Existing existing,
                        QString &error, std::size_t queueBytes)
{
    if (m_started) {
        error = QStringLiteral("A recording is already running.");
        return false;
    }
    m_writer = RecordingWriter::create(path, header, existing, error);
    if (!m_writer)
        return false;
    m_path = path;
    m_pixels = m_writer->pixels();
    m_firstPixel = header.firstPixel;
    const std::size_t slotBytes = m_pixels * (sizeof(double) + sizeof(uint8_t)) + 2 * sizeof(uint32_t) + sizeof(int64_t);
    m_capacity = std::max(FewestQueueSlots, queueBytes / slotBytes);
    m_values.reset(new double[m_capacity * m_pixels]);
    m_flags.reset(new uint8_t[m_capacity * m_pixels]);
    // Mapped now, before the run starts: mapped by the writer while the first spectra came, the
    // pages cost the fetching thread so much that the library dropped spectra in the run's first
    // tenth of a second.
    mapPagesAhead(m_values.get(), m_capacity * m_pixels * sizeof(double));
    mapPagesAhead(m_flags.get(), m_capacity * m_pixels);
    m_timeStamps.assign(m_capacity, 0);
    m_sequence.assign(m_capacity, 0);
    m_hostTimes.assign(m_capacity, 0);
    m_head = m_tail = m_queued = 0;
    m_stopping = false;
    m_recorded = 0;
    m_flushed = 0;
    m_notStored = 0;
    m_failed = false;
    m_error.clear();
    m_fileBytes = m_writer->fileSize();
    m_started = true;
    m_thread = std::thread([this] { writeLoop(); });
    return true;
}

void RunRecorder::spectrumFetched(const FetchedSpectrum &spectrum)
{
    if (!m_started)
        return;
    if (spectrum.count != m_pixels || spectrum.firstPixel != m_firstPixel || m_failed.load(std::memory_order_relaxed)) {
        m_notStored.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    std::size_t slot;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_queued == m_capacity) {
            m_notStored.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        slot = m_tail;
    }
    // The slot is outside the writer's part until it is counted in below.
    std::memcpy(&m_values[slot * m_pixels], spectrum.values, m_pixels * sizeof(double));
    std::memcpy(&m_flags[slot * m_pixels], spectrum.saturated, m_pixels);
    m_timeStamps[slot] = spectrum.timeStamp;
    m_sequence[slot] = spectrum.sequence;
    m_hostTimes[slot] = spectrum.hostTime;
    bool wake;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_tail = (m_tail + 1) % m_capacity;
        ++m_queued;
        wake = m_queued == std::min(WriterWakeRows, m_capacity / 2);
    }
    if (wake)
        m_wake.notify_one();
}

void RunRecorder::writeLoop()
{
    // The writer has the whole queue to catch up in, the thread that fetches only the library's
    // 64 unread spectra (6 ms at 10,000 a second): where both want the processor, the fetch goes
    // first. Raising a thread's nice value needs no privilege; refused, the writer runs as it is.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), WriterNiceness);
    silenceHdf5Errors();   // a write that fails is reported through recordingFailed
    auto lastFlush = std::chrono::steady_clock::now();
    bool unflushed = false;
    for (;;) {
        std::size_t head, rows;
        bool stopping;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait_for(lock, FlushInterval / 2, [this] { return m_queued > 0 || m_stopping; });
            head = m_head;
            rows = std::min({m_queued, m_capacity - m_head, MostRowsPerBatch});
            stopping = m_stopping;
        }
        if (rows > 0) {
            if (!m_failed.load()) {
                const bool written = m_writer->append(rows, &m_values[head * m_pixels], &m_flags[head * m_pixels],
                                                      &m_timeStamps[head], &m_sequence[head], &m_hostTimes[head]);
                if (written) {
                    m_recorded.fetch_add(rows);
                    unflushed = true;
                } else {
                    m_notStored.fetch_add(rows);
                    m_failed = true;
                    {
                        std::lock_guard<std::mutex> lock(m_mutex);
                        m_error = m_writer->error();
                    }
                    emit recordingFailed(m_writer->error());
                }
            } else {
                m_notStored.fetch_add(rows);
            }
            std::lock_guard<std::mutex> lock(m_mutex);
            m_head = (m_head + rows) % m_capacity;
            m_queued -= rows;
        }
        const auto now = std::chrono::steady_clock::now();
        if (unflushed && !m_failed.load() && now - lastFlush >= FlushInterval) {
            if (m_writer->flush(m_notStored.load())) {
                m_fileBytes = m_writer->fileSize();
                m_flushed = m_writer->rows();
            } else {
                m_failed = true;
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_error = m_writer->error();
                }
                emit recordingFailed(m_writer->error());
            }
            lastFlush = now;
            unflushed = false;
        }
        if (stopping && rows == 0)
            return;
    }
}

bool RunRecorder::finish(QString &error)
{
    if (!m_started)
        return true;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
    m_started = false;
    bool ok = !m_failed.load();
    if (ok) {
        ok = m_writer->finish(isoTime(localDateTime()), m_notStored.load());
        if (ok) {
            m_fileBytes = uint64_t(QFileInfo(m_path).size());
            m_flushed = m_recorded.load();
        }
        else
            m_error = m_writer->error();
    }
    if (!ok)
        error = m_error;
    m_writer.reset();
    // The queue's memory goes back at once; a recorder lives as long as its window.
    m_values.reset();
    m_flags.reset();
    return ok;
}

RecorderFigures RunRecorder::figures() const
{
    RecorderFigures figures;
    figures.recording = m_started && !m_failed.load();
    figures.recorded = m_recorded.load();
    figures.flushed = m_flushed.load();
    figures.notStored = m_notStored.load();
    figures.fileBytes = m_fileBytes.load();
    std::lock_guard<std::mutex> lock(m_mutex);
    figures.error = m_error;
    return figures;
}
