/*
 * Drives one spectrometer for Python: checks are made on the calling thread, and session work is
 * handed to the device thread through `m_thread.call`. Settings live as field texts and checks in
 * `m_fields`; each setter edits a copy and sends it through `applyFields`, which converts it,
 * prepares the device and keeps it on success. Measuring, recording and calibrating use those
 * prepared settings and stop a running stream first, since stream and run share one session.
 * Darks, references and calibration build on `measure`. After `close` the session pointer is null
 * and `requireOpen` refuses further work.
 */
#include "spectrometer.h"

#include "device_errors.h"
#include "session/library_use.h"
#include "run_waiting.h"
#include "calibration/calibration_json.h"
#include "calibration/known_lines.h"
#include "calibration/wavelength_calibration.h"
#include "recording/run_recorder.h"
#include "session/device_status.h"
#include "detector_names.h"
#include "text/json_vocabulary.h"
#include "text/number_format.h"
#include "text/text_conversion.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// MXS_Measure counts in a signed 16-bit number; a longer run is one until stopped.
constexpr std::size_t LongestCountedRun = 32767;

// 32767 is passed on as it is, while 32768 becomes -1, an open-ended run. The caller's listener
// must then stop the run once it has its spectra, since the device will not.
int16_t runCount(std::size_t count)
{
    return count <= LongestCountedRun ? int16_t(count) : int16_t(-1);
}

// Throws when joining fails, so a caller that gets past this owes one `LibraryUse::leave` for the
// same session.
void joinLibrary(DeviceSession &session)
{
    if (!LibraryUse::join(session))
        throw DeviceError("MXS_Init", 0, "Open communication failed");
}

// A session for one call on the calling thread: the device list.
struct ListingSession {
    DeviceSession session;
    // If joining throws here the destructor does not run, so a session that never joined does not
    // leave.
    ListingSession() { joinLibrary(session); }
    ~ListingSession() { LibraryUse::leave(session); }
};

} // namespace

// The entries are turned into texts while the listing session still exists; the result does not
// depend on it afterwards.
std::vector<ListedDevice> Spectrometer::listDevices()
{
    ListingSession listing;
    listing.session.updateList();
    std::vector<ListedDevice> devices;
    for (const DeviceIdentity &entry : listing.session.devices())
        devices.push_back({textOfField(entry.SerialNumber, sizeof entry.SerialNumber), deviceStatusText(entry.Status)});
    return devices;
}

// Returns the serial number of the first entry in list order whose status is available, and throws
// when the list is empty or holds none.
QString Spectrometer::firstAvailable()
{
    ListingSession listing;
    listing.session.updateList();
    for (const DeviceIdentity &entry : listing.session.devices())
        if (entry.Status == StatusAvailable)
            return textOfField(entry.SerialNumber, sizeof entry.SerialNumber);
    throw DeviceError("MXS_GetList", 0, QStringLiteral("No available device"));
}

// Opens the device with the given serial number on the device thread: join the library, find the
// row, check that it is available, activate it, then read its information and wavelength axis.
// Each step needs the one before it, and any failure throws.
Spectrometer::Spectrometer(const QString &serial) : m_serial(serial)
{
    m_thread.call([this] {
        auto session = std::make_unique<DeviceSession>();
        session->setGraphDisabled(true);   // nothing is shown: the fetch buffers are not handed on
        joinLibrary(*session);
        try {
            session->updateList();
            const int row = session->rowOf(m_serial);
            if (row < 0)
                throw DeviceError("MXS_GetList", 0, QStringLiteral("No device with serial number %1").arg(m_serial));
            // Looked at before activating, so that a device in use is reported with its status
            // text and not just as a failed activation.
            const uint8_t status = session->entry(row)->Status;
            if (status != StatusAvailable)
                throw DeviceInUse(QStringLiteral("Device %1 is in use: %2").arg(m_serial, deviceStatusText(status)));
            DeviceIdentity identity;
            if (!session->activate(row, identity))
                throw DeviceInUse(QStringLiteral("Error in MXS_Activate: device %1 was not activated").arg(m_serial));
            m_information = session->readDeviceInformation();
            if (!m_information.pixelCountRead)
                throw DeviceError("MXS_GetNumPixels", 0, QStringLiteral("Error in MXS_GetNumPixels"));
            // `applyFields` checks pixel numbers against this count, so it has to be known before
            // the starting fields are applied.
            m_pixels = session->device().PixelCount;
            if (!session->readWavelengths())
                throw DeviceError("MXS_GetLambda", 0, QStringLiteral("Error in MXS_GetLambda"));
            m_wavelengths = session->device().Wavelengths;
        } catch (...) {
            // The session must leave the library while it still exists; the unique_ptr deletes it
            // as the exception passes on.
            LibraryUse::leave(*session);
            throw;
        }
        // From here the raw pointer owns the session, and `close` deletes it on the device thread
        // where it was made.
        m_session = session.release();
    });
    // The starting fields go through the same path as later changes, so `m_settings` is filled and
    // the device prepared before the first measurement.
    m_fields.texts = startingFieldTexts(m_pixels);
    applyFields(m_fields);
}

Spectrometer::~Spectrometer()
{
    close();
}

// May be called repeatedly: a second call, or the destructor after an explicit close, finds no
// session and returns.
void Spectrometer::close()
{
    if (!m_session)
        return;
    // Not interruptible: the device must be given back whatever the caller does meanwhile.
    DeviceSession *session = m_session;
    // Cleared before the device thread is asked, so that `requireOpen` and `nextStreamed` see the
    // spectrometer as closed from now on.
    m_session = nullptr;
    m_streaming = false;
    m_thread.call([this, session] {
        // The stream uses the session, so it stops first; the session then leaves the library, and
        // is deleted last.
        m_stream.stop();
        LibraryUse::leave(*session);
        delete session;
    });
}

void Spectrometer::requireOpen() const
{
    if (!m_session)
        throw DeviceError("", 0, QStringLiteral("The spectrometer %1 is closed").arg(m_serial));
}

// Checks and converts the fields, prepares the device with them, and stores them last. A refusal
// at any stage throws with `m_fields` and `m_settings` still holding the previous values, which is
// why setters work on a copy.
void Spectrometer::applyFields(const MeasurementFields &fields)
{
    requireOpen();
    // Pixels and averages as typed: the conversion keeps a field's low bits, which would turn a
    // pixel beyond the device into another one inside it.
    const auto pixelOf = [this](const QString &text) {
        bool ok = false;
        const int pixel = text.toInt(&ok);
        if (!ok || pixel < 0 || pixel >= m_pixels)
            throw SettingError(QStringLiteral("'%1' is not a pixel of the device (0 to %2)").arg(text).arg(m_pixels - 1));
        return pixel;
    };
    // Equal pixels are allowed and give a range of one. `measure` relies on this order when it
    // computes its row length.
    if (pixelOf(fields.texts.startPixel) > pixelOf(fields.texts.stopPixel))
        throw SettingError(QStringLiteral("The start pixel %1 is beyond the stop pixel %2")
                               .arg(fields.texts.startPixel, fields.texts.stopPixel));
    MeasurementSettings settings;
    try {
        settings = measurementSettingsFromFields(fields);
    } catch (const FieldConversionError &error) {
        throw SettingError(QLatin1String(error.control()) + QStringLiteral(": ") + error.message());
    }
    const int32_t code = m_thread.call([this, &settings] {
        // A running stream measures with the new settings from its next spectrum on.
        const bool streaming = m_stream.running();
        // The session is prepared with the stream halted, and the stream is started again whatever
        // code came back, so refused settings do not end it.
        m_stream.stop();
        const int32_t prepared = m_session->prepareMeasurement(settings);
        if (streaming)
            m_stream.start(*m_session);
        return prepared;
    });
    // The library's refusal is worded by DeviceError but thrown as SettingError, so scripts see
    // one kind of error for settings that are not accepted.
    if (code != 0)
        throw SettingError(DeviceError("MXS_PrepareMeasure", code, QString()).what());
    m_fields = fields;
    m_settings = settings;
}

void Spectrometer::setIntegrationTime(double ms)
{
    MeasurementFields fields = m_fields;
    // Seventeen significant digits are enough for a double to survive the way through text and
    // back unchanged.
    fields.texts.integrationTime = QString::number(ms, 'g', 17);
    applyFields(fields);
}

void Spectrometer::setAverages(long long averages)
{
    // Refused here by its own message, since `applyFields` itself checks the pixel fields but not
    // this one.
    if (averages < 1)
        throw SettingError(QStringLiteral("averages: '%1' is not a number from 1 on").arg(averages));
    MeasurementFields fields = m_fields;
    fields.texts.nrOfAverages = QString::number(averages);
    applyFields(fields);
}

void Spectrometer::setPixelRange(long long start, long long stop)
{
    MeasurementFields fields = m_fields;
    fields.texts.startPixel = QString::number(start);
    fields.texts.stopPixel = QString::number(stop);
    applyFields(fields);
}

// Spreads the one choice over three check boxes. SynchronizedLevel sets all three, ExternalEdge
// sets just the hardware one, and Software clears them all. `trigger` reads the same encoding
// back, so the two must change together.
void Spectrometer::setTrigger(Trigger trigger)
{
    MeasurementFields fields = m_fields;
    fields.checks.triggerHardware = trigger != Trigger::Software;
    fields.checks.triggerSynchronized = trigger == Trigger::SynchronizedEdge || trigger == Trigger::SynchronizedLevel;
    fields.checks.triggerLevel = trigger == Trigger::ExternalLevel || trigger == Trigger::SynchronizedLevel;
    applyFields(fields);
}

Trigger Spectrometer::trigger() const
{
    const MeasurementFieldChecks &checks = m_fields.checks;
    // Without the hardware check the other two have no say, whatever they hold.
    if (!checks.triggerHardware)
        return Trigger::Software;
    if (checks.triggerSynchronized)
        return checks.triggerLevel ? Trigger::SynchronizedLevel : Trigger::SynchronizedEdge;
    return checks.triggerLevel ? Trigger::ExternalLevel : Trigger::ExternalEdge;
}

// An empty value switches the correction off but leaves the percentage text as it was; a number
// switches it on and replaces the text.
void Spectrometer::setDarkCorrection(std::optional<long long> percent)
{
    MeasurementFields fields = m_fields;
    fields.checks.darkCorrection = percent.has_value();
    if (percent)
        fields.texts.darkHist = QString::number(*percent);
    applyFields(fields);
}

void Spectrometer::setSmoothing(long long pixels)
{
    MeasurementFields fields = m_fields;
    fields.texts.smoothPix = QString::number(pixels);
    applyFields(fields);
}

// Takes `count` spectra with the present settings into buffers sized beforehand, and returns them
// only when all rows are filled. The spectra are copied by a listener on the device thread while
// this call waits. A stream that was running is ended and not resumed.
std::unique_ptr<SpectraBuffers> Spectrometer::measure(std::size_t count)
{
    requireOpen();
    auto buffers = std::make_unique<SpectraBuffers>();
    // Both ends belong to the range: pixels 10 to 19 make 10 values. The cast comes first, so the
    // arithmetic is done in size_t.
    const std::size_t pixels = std::size_t(m_settings.StopPixel) - m_settings.StartPixel + 1;
    buffers->pixels = pixels;
    buffers->counts.resize(count * pixels);
    buffers->saturated.resize(count * pixels);
    buffers->timestamps.resize(count);
    buffers->sequence.resize(count);
    // Zero spectra give empty buffers with the pixel count set, without touching the device or a
    // running stream.
    if (count == 0)
        return buffers;
    SpectraBuffers &out = *buffers;
    m_streaming = false;
    // Copies each spectrum of the range asked for into its row, until there are enough.
    struct RowTaker : SpectrumListener {
        SpectraBuffers &out;
        std::size_t wanted;
        std::function<void()> enough;
        RowTaker(SpectraBuffers &buffers, std::size_t count) : out(buffers), wanted(count) {}
        void spectrumFetched(const FetchedSpectrum &spectrum) override
        {
            // A spectrum of another length than the range asked for is not one of these.
            if (out.rows >= wanted || spectrum.count != out.pixels)
                return;
            // Takes the next free row, so `rows` is also the number of spectra stored. Row r
            // begins at r * pixels in both flat arrays.
            const std::size_t row = out.rows++;
            std::memcpy(&out.counts[row * out.pixels], spectrum.values, out.pixels * sizeof(double));
            std::transform(spectrum.saturated, spectrum.saturated + out.pixels, &out.saturated[row * out.pixels],
                           [](uint8_t flag) { return uint8_t(flag != 0); });
            out.timestamps[row] = spectrum.timeStamp;
            out.sequence[row] = spectrum.sequence;
            if (out.rows == wanted)
                enough();
        }
    };
    const auto [outcome, counts] = m_thread.call([&] {
        m_stream.stop();
        MeasurementRun run(*m_session);
        RowTaker taker(out, count);
        // Ends the run as soon as the last row is filled. A run longer than the 16-bit counter has
        // no other regular end.
        taker.enough = [&run] { run.stop(); };
        SpectrumRegistration registration = run.listen(taker);
        if (const int32_t code = run.start(runCount(count)); code != 0)
            throw DeviceError("MXS_Measure", code, QString());
        const MeasurementRun::Outcome ended = waitForRun(run, [this] { return m_thread.cancelled(); });
        // The taker is unregistered before the queue is worked off, so leftover messages reach
        // neither it nor the next run.
        registration.reset();
        workOffQueue(*m_session);
        return std::make_pair(ended, run.counts());
    });
    // A failed run is reported as such before the shortfall is looked at. The message below names
    // the larger of two figures: with 1 measurement counted as missing but 7 of 10 rows filled, it
    // says 3.
    checkOutcome(outcome);
    // Fewer spectra than asked for is not a result a script may trust.
    if (counts.missing > 0 || out.rows < count)
        throw NoSpectrum(QStringLiteral("%1 measurements delivered no spectrum (MXS_GetScopeData had none); %2 of %3 spectra taken")
                             .arg(std::max<uint64_t>(counts.missing, count - out.rows))
                             .arg(out.rows)
                             .arg(count));
    return buffers;
}

// Records `count` spectra to a file and returns the figures of the run. The recorder and a counter
// listen to the same run: one stores the spectra, the other stops the run at the count. An
// interrupted run is not an error here; its file is finished and the result says so.
QJsonObject Spectrometer::record(const QString &path, std::size_t count, bool overwrite)
{
    requireOpen();
    // Before anything is measured: an existing file is not a thing to find out after the run.
    const QFileInfo target(path);
    if (target.exists() && !overwrite)
        throw FileError(QStringLiteral("%1 exists; give overwrite=True to replace it").arg(path));
    // Reached with `overwrite` set as well, since a directory cannot be replaced by a recording.
    if (target.exists() && !target.isFile())
        throw FileError(QStringLiteral("%1 is not a file").arg(path));
    m_streaming = false;
    // Counts the spectra the recorder was handed and ends the run at `count`.
    struct Counter : SpectrumListener {
        std::size_t seen = 0, wanted = 0;
        std::function<void()> enough;
        void spectrumFetched(const FetchedSpectrum &) override
        {
            // Equality makes this fire once, at the spectrum that completes the count; any that
            // still arrive do not stop the run again.
            if (++seen == wanted)
                enough();
        }
    };
    return m_thread.call([&] {
        m_stream.stop();
        RunRecorder recorder;
        QString error;
        // The recorder is started before the run, so a file that cannot be created is reported
        // without a measurement having been made.
        if (!recorder.start(path, recordingHeaderOf(*m_session),
                            overwrite ? RecordingWriter::Existing::Overwrite : RecordingWriter::Existing::Refuse, error))
            throw FileError(error);
        MeasurementRun run(*m_session);
        Counter counter;
        counter.wanted = count;
        counter.enough = [&run] { run.stop(); };
        SpectrumRegistration recording = run.listen(recorder);
        SpectrumRegistration counting = run.listen(counter);
        QString recordingError;
        // On the writer thread: the run hears of it through its queue.
        QObject::connect(&recorder, &RunRecorder::recordingFailed, &run, [&](const QString &message) {
            recordingError = message;
            run.stop();
        }, Qt::QueuedConnection);
        QElapsedTimer clock;
        clock.start();
        // With a count of 0 this outcome stands: nothing is measured, but the file is still
        // started and finished.
        MeasurementRun::Outcome outcome{MeasurementRun::End::Done, 0, {}};
        if (count > 0) {
            if (const int32_t code = run.start(runCount(count)); code != 0) {
                // Finishes the file before throwing; the start's code is reported, not the outcome
                // of finishing.
                recorder.finish(error);
                throw DeviceError("MXS_Measure", code, QString());
            }
            outcome = waitForRun(run, [this] { return m_thread.cancelled(); });
        }
        // Both listeners are taken off before the queue is worked off, so the figures do not
        // change while leftover messages are handled.
        recording.reset();
        counting.reset();
        workOffQueue(*m_session);
        const double seconds = double(clock.elapsed()) / 1000.0;
        QString finishError;
        // The file is finished before the outcome is checked, so it is closed even when the run
        // failed and `checkOutcome` throws.
        const bool closed = recorder.finish(finishError);
        checkOutcome(outcome);
        // Read after finishing, so that they describe the file as it was left. If writing failed
        // during the run, that message goes before one from closing, being the earlier cause.
        const RecorderFigures figures = recorder.figures();
        if (!recordingError.isEmpty() || !closed)
            throw FileError((recordingError.isEmpty() ? finishError : recordingError)
                            + QStringLiteral("; the file keeps the %1 spectra written before").arg(figures.recorded));
        return QJsonObject{{QStringLiteral("serialNumber"), m_serial},
                           {QStringLiteral("file"), path},
                           {QStringLiteral("spectraRecorded"), qint64(figures.recorded)},
                           {QStringLiteral("spectraNotStored"), qint64(figures.notStored)},
                           {QStringLiteral("measurementsWithoutSpectrum"), qint64(run.counts().missing)},
                           {QStringLiteral("durationSeconds"), seconds},
                           {QStringLiteral("spectraPerSecond"), seconds > 0 ? double(figures.recorded) / seconds : 0.0},
                           {QStringLiteral("fileBytes"), qint64(figures.fileBytes)},
                           {QStringLiteral("interrupted"), outcome.end == MeasurementRun::End::Interrupted}};
    });
}

// Reads the present polynomial, measures one spectrum, fits the known lines, and with `write`
// stores the new polynomial in the device. The JSON describes the result in either case.
QJsonObject Spectrometer::calibrate(int order, bool write)
{
    requireOpen();
    if (order < 1 || order > 4)
        throw SettingError(QStringLiteral("The order is 1 to 4, not %1").arg(order));
    // The order and the line list are checked first, so a bad argument or an unreadable list costs
    // no measurement.
    const KnownLineStore::Loaded known = KnownLineStore().load();
    if (!known.error.isEmpty())
        throw FileError(known.error);
    ParameterRecord record;
    if (const ParameterRecord::ReadResult read = m_thread.call([&] { return m_session->readParameters(record); }); !read.ok)
        throw DeviceError("MXS_GetParameter", read.code, parameterReadErrorText(read.code));
    // The polynomial now in the device is what the fit is handed as its current calibration.
    WavelengthPolynomial current{};
    for (std::size_t i = 0; i < current.size(); ++i)
        current[i] = record.fields().Detector.WaveLengthCalibration[i];

    // Measured with the present settings, so a narrowed pixel range narrows what the fit sees.
    // Like any measurement, this ends a running stream.
    const std::unique_ptr<SpectraBuffers> spectrum = measure(1);
    CalibrationSettings settings;
    settings.order = order;
    // The view points into the buffers of `spectrum`, which must outlive it. Their first value
    // belongs to the start pixel, not to pixel 0, so that offset goes along.
    const SeriesView view{nullptr, spectrum->counts.data(), spectrum->saturated.data(), spectrum->pixels,
                          m_settings.StartPixel};
    const Calibration result = calibrateWavelengths(view, m_pixels, current, known.lines, settings);
    QJsonObject json = calibrationJson(result, m_serial);
    // The shared keys of the command line's calibrate: the device, the pixels measured and their
    // wavelengths (on the axis as written, after a write), the mode.
    const auto putRange = [&] {
        json_vocabulary::putPixelRange(json, m_settings.StartPixel, m_settings.StopPixel);
        // One comparison covers both lookups, because `applyFields` never keeps a start beyond the
        // stop.
        if (m_settings.StopPixel < m_wavelengths.size())
            json_vocabulary::putWavelengthRange(json, m_wavelengths[m_settings.StartPixel], m_wavelengths[m_settings.StopPixel]);
    };
    json_vocabulary::putDetector(json, m_information.parametersRead ? detectorName(m_information.sensorType) : QString(),
                                 m_information.sensorType);
    json_vocabulary::putPixels(json, m_pixels);
    json.insert(QStringLiteral("mode"), QStringLiteral("counts"));
    putRange();
    // A fit that did not succeed is a result, not an exception: the JSON carries its error, has no
    // `written` key, and nothing goes to the device.
    if (!result.ok) {
        json.insert(QStringLiteral("error"), result.error);
        return json;
    }
    if (write) {
        const auto [update, wavelengths] = m_thread.call([&] {
            const ParameterUpdateResult written = m_session->updateParameters([&](DeviceParameters &fields) {
                for (std::size_t i = 0; i < result.after.size(); ++i)
                    fields.Detector.WaveLengthCalibration[i] = static_cast<float>(result.after[i]);
            });
            // The axis as every reader gets it from now on: from the library.
            const bool read = written.ok() && m_session->readWavelengths();
            // An empty axis stands for one that could not be read back. The update is checked
            // first below, so there an empty axis means that the write worked and the reading did
            // not.
            return std::make_pair(written, read ? m_session->device().Wavelengths : std::vector<double>());
        });
        if (!update.ok())
            throw DeviceError("MXS_SetParameter", update.code, update.errorText());
        if (wavelengths.empty())
            throw DeviceError("MXS_GetLambda", 0, QStringLiteral("Error in MXS_GetLambda"));
        m_wavelengths = wavelengths;
        json.insert(QStringLiteral("backup"), update.backupPath);
        // Put again because the first range came from the old axis, which has just been replaced.
        putRange();
    }
    json.insert(QStringLiteral("written"), write);
    return json;
}

// Starts the stream afresh and returns its number. A reader that still holds 1 after a second
// start returned 2 gets no more spectra, so two readers do not share one stream.
uint64_t Spectrometer::startStream()
{
    requireOpen();
    m_thread.call([this] {
        m_stream.stop();
        m_stream.start(*m_session);
    });
    m_streaming = true;
    return ++m_streamNumber;
}

// Needs no open device: the flag ends waiting readers, and the device thread is asked only while
// there is a session.
void Spectrometer::stopStream()
{
    m_streaming = false;
    if (m_session)
        m_thread.call([this] { m_stream.stop(); });
}

// Waits for the next spectrum of stream `number` and returns nothing once that stream is over.
// Must be called with the GIL held, as it is released for each wait and taken again afterwards.
std::optional<StreamedSpectrum> Spectrometer::nextStreamed(uint64_t number)
{
    for (;;) {
        // Looked at anew in each round, since another Python thread can stop, restart or close the
        // stream while the GIL is released.
        if (number != m_streamNumber || !m_streaming || !m_session)
            return std::nullopt;
        std::optional<StreamedSpectrum> spectrum;
        {
            pybind11::gil_scoped_release release;
            // Waits in short stretches, so that a quiet stream still lets the loop come round to
            // the checks for its end and for signals.
            spectrum = m_stream.next(int(DeviceThread::SignalLook.count()));
        }
        if (spectrum)
            return spectrum;
        // Ctrl+C shows up here: Python has already set the exception, and this carries it through
        // the C++ frames.
        if (PyErr_CheckSignals() != 0)
            throw pybind11::error_already_set();
    }
}

// Measures `count` spectra and averages them row by row. `measure` throws if any is absent, so the
// mean rests on the full number.
StoredSpectrum Spectrometer::averageOf(int count)
{
    if (count < 1)
        throw SettingError(QStringLiteral("'%1' is not a number of spectra from 1 on").arg(count));
    const std::unique_ptr<SpectraBuffers> spectra = measure(std::size_t(count));
    SpectrumAverager averager;
    for (std::size_t row = 0; row < spectra->rows; ++row)
        averager.add(&spectra->counts[row * spectra->pixels], &spectra->saturated[row * spectra->pixels],
                     spectra->pixels, m_settings.StartPixel);
    return averager.mean(m_wavelengths, conditionsOf(m_settings), QDateTime::currentDateTime());
}

// Averages a dark spectrum, holding the shutter output at 1 meanwhile if one is given. The
// returned reference is to the member, so the next dark changes what it shows.
const StoredSpectrum &Spectrometer::takeDark(int count, std::optional<int> shutterOutput)
{
    requireOpen();
    if (shutterOutput)
        setDigitalOutput(*shutterOutput, 1);
    StoredSpectrum dark;
    try {
        dark = averageOf(count);
    } catch (...) {
        // The output goes back to 0 after a failed measurement too, before the error is passed on.
        if (shutterOutput)
            setDigitalOutput(*shutterOutput, 0);
        throw;
    }
    if (shutterOutput)
        setDigitalOutput(*shutterOutput, 0);
    // Replaced only after the measurement succeeded, so a failed attempt keeps the previous dark.
    m_dark = std::move(dark);
    return m_dark;
}

const StoredSpectrum &Spectrometer::takeReference(int count)
{
    requireOpen();
    // As with the dark, an exception in `averageOf` leaves the previous reference in place.
    m_reference = averageOf(count);
    return m_reference;
}

namespace {

// A port number as the library takes it: within a byte, or refused before the call.
uint8_t portOf(int port)
{
    // Checked before narrowing: 256 would otherwise become port 0 and address another output.
    if (port < 0 || port > 255)
        throw SettingError(QStringLiteral("'%1' is not a port of the board").arg(port));
    return uint8_t(port);
}

} // namespace

void Spectrometer::setDigitalOutput(int port, int level)
{
    requireOpen();
    // Level and port are both checked before the device thread is asked, so a refused value never
    // reaches the session.
    if (level != 0 && level != 1)
        throw SettingError(QStringLiteral("A digital output is 0 or 1, not %1").arg(level));
    const uint8_t p = portOf(port);
    checkCode("MXS_SetDigOut", m_thread.call([&] { return m_session->setDigitalOutput(p, uint8_t(level)); }));
}

void Spectrometer::setPwm(int port, long long frequency, int duty)
{
    requireOpen();
    // The wide parameter type lets too large a value arrive intact and be refused; 4294967296 cast
    // to 32 bits would be 0.
    if (frequency < 0 || frequency > std::numeric_limits<uint32_t>::max())
        throw SettingError(QStringLiteral("'%1' is not a frequency in Hz").arg(frequency));
    if (duty < 0 || duty > 100)
        throw SettingError(QStringLiteral("The duty cycle is 0 to 100 %, not %1").arg(duty));
    const uint8_t p = portOf(port);
    checkCode("MXS_SetPwmOut",
              m_thread.call([&] { return m_session->setPwmOutput(p, uint32_t(frequency), uint8_t(duty)); }));
}

void Spectrometer::setAnalogOutput(int port, double volts)
{
    requireOpen();
    const uint8_t p = portOf(port);
    checkCode("MXS_SetAnalogOut", m_thread.call([&] { return m_session->setAnalogOutput(p, float(volts)); }));
}

int Spectrometer::digitalInput(int port)
{
    requireOpen();
    const uint8_t p = portOf(port);
    uint8_t level = 0;
    // `level` is filled through the reference on the device thread; `call` hands back the code
    // after that, so the value is ready when it is returned.
    checkCode("MXS_GetDigIn", m_thread.call([&] { return m_session->readDigitalInput(p, level); }));
    return level;
}

double Spectrometer::analogInput(int port)
{
    requireOpen();
    const uint8_t p = portOf(port);
    float value = 0;
    checkCode("MXS_GetAnalogIn", m_thread.call([&] { return m_session->readAnalogInput(p, value); }));
    return value;
}
