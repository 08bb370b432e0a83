// The Python module mx7730: the bindings of the Spectrometer, its spectra as numpy arrays, and
// the library's failures as Python exceptions.
// Python's headers before Qt's, whose `slots` would otherwise rename one of Python's members.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "device_errors.h"
#include "numpy_arrays.h"
#include "spectrometer.h"
#include "detector_names.h"
#include "eeprom_access.h"
#include "recording_file.h"
#include "parameters/record_paths.h"
#include "spectrum/spectrum_modes.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include <cmath>
#include <memory>

namespace py = pybind11;

namespace {

// The application the session's message queue needs; one made here lives as long as the process.
void ensureApplication()
{
    // Qt allows one application object per process, so one that the host program has already made
    // is used as it is.
    if (QCoreApplication::instance())
        return;
    // Static because QCoreApplication keeps a reference to argc and the argv pointer for as long
    // as it lives; locals would be gone when this function returns.
    static int argc = 1;
    static char name[] = "mx7730";
    static char *argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

// A measured set of spectra; the arrays own the buffers they were measured into.
struct Spectra {
    // counts and saturated are two-dimensional, rows by pixels; timestamps and sequence hold one
    // entry per row.
    py::array counts, saturated, timestamps, sequence;
};

Spectra spectraOf(std::unique_ptr<SpectraBuffers> buffers)
{
    const auto rows = py::ssize_t(buffers->rows), pixels = py::ssize_t(buffers->pixels);
    // Makes the length of each vector agree with the shape given to numpy below: 3 rows of 2048
    // pixels need 6144 counts and 6144 flags, but 3 time stamps and 3 sequence numbers.
    buffers->counts.resize(buffers->rows * buffers->pixels);
    buffers->saturated.resize(buffers->rows * buffers->pixels);
    buffers->timestamps.resize(buffers->rows);
    buffers->sequence.resize(buffers->rows);
    Spectra spectra;
    spectra.counts = arrayOwning(std::move(buffers->counts), {rows, pixels});
    // bool is named where the other calls leave the type to be deduced, so that Python gets a
    // boolean array, which can serve as a mask on counts.
    spectra.saturated = arrayOwning<bool>(std::move(buffers->saturated), {rows, pixels});
    spectra.timestamps = arrayOwning(std::move(buffers->timestamps), {rows});
    spectra.sequence = arrayOwning(std::move(buffers->sequence), {rows});
    return spectra;
}

py::array storedValues(const StoredSpectrum &spectrum)
{
    // The caller keeps its spectrum, so the array gets a copy of its own, and writing to it from
    // Python leaves the stored spectrum unchanged.
    std::vector<double> values = spectrum.values;
    // The length comes from the untouched original: the order in which arguments are evaluated is
    // open, and the copy may already have been moved from.
    return arrayOwning(std::move(values), {py::ssize_t(spectrum.values.size())});
}

// A spectrum, or each row of spectra, in a mode of the core against a dark and a reference of
// the same pixels.
py::array inMode(SpectrumMode mode, const py::array_t<double, py::array::c_style | py::array::forcecast> &spectra,
                 const py::array_t<double, py::array::c_style | py::array::forcecast> &dark,
                 const py::array_t<double, py::array::c_style | py::array::forcecast> &reference)
{
    // The parameter types have already made contiguous rows of doubles out of whatever Python
    // passed, which the pointer steps below rely on. What remains to be checked is the shape.
    if (spectra.ndim() < 1 || spectra.ndim() > 2)
        throw py::value_error("a spectrum is one row of counts, spectra are rows of them");
    // The last dimension is the pixel axis in both forms: 2048 for the shape (2048) as well as for
    // (5, 2048).
    const py::ssize_t pixels = spectra.shape(spectra.ndim() - 1);
    if (dark.ndim() != 1 || reference.ndim() != 1 || dark.shape(0) != pixels || reference.shape(0) != pixels)
        throw py::value_error("the dark and the reference must be one row each, of as many pixels as the spectrum");
    StoredSpectrum storedDark, storedReference;
    storedDark.values.assign(dark.data(), dark.data() + pixels);
    storedReference.values.assign(reference.data(), reference.data() + pixels);
    // One NaN or infinity in the dark or the reference would reach its pixel in every row, so it
    // is refused here. The spectra themselves are not tested.
    for (const StoredSpectrum *stored : {&storedDark, &storedReference})
        for (double value : stored->values)
            if (!std::isfinite(value))
                throw py::value_error("the dark and the reference must hold finite counts");
    SpectrumProcessor processor;
    processor.setStored(storedDark, storedReference);
    // Takes the shape of the input, so a single row gives a single row back and not a table with
    // one row.
    py::array_t<double> result(std::vector<py::ssize_t>(spectra.shape(), spectra.shape() + spectra.ndim()));
    // A 5 by 2048 array has 10240 values and gives 5 rows; a single row gives 2048 / 2048 = 1. The
    // divisor is at least 1, so an input without pixels gives 0 / 1 = 0 rows instead of a division
    // by zero, and the loop is skipped.
    const py::ssize_t rows = spectra.size() / std::max<py::ssize_t>(pixels, 1);
    for (py::ssize_t row = 0; row < rows; ++row) {
        SeriesView raw;
        raw.y = spectra.data() + row * pixels;
        raw.x = raw.y;   // not read by the modes
        raw.count = std::size_t(pixels);
        const SeriesView out = processor.process(raw, mode);
        // Copied out before the next process() call, so the result does not depend on how long the
        // processor keeps the memory behind its view.
        std::copy(out.y, out.y + pixels, result.mutable_data() + row * pixels);
    }
    return std::move(result);
}

// Empty until the module's initialization fills it with the namedtuple class; list_devices() calls
// it to build its entries.
py::object deviceInfoType;

py::object pythonOf(const QJsonObject &object)
{
    // The detour over JSON text lets Python's own parser build the nested dicts, lists and None
    // values, so no conversion of each Qt type is needed here.
    return py::module_::import("json").attr("loads")(QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString());
}

// A recording as mx7730.open_recording gives it: its arrays and what its header says.
struct Recording {
    // counts and saturated have one row per spectrum; wavelength has one entry for each of their
    // columns.
    py::array counts, wavelength, timestamp, sequence, saturated;
    py::dict settings, device;
};

// Takes an rvalue because the large arrays are moved into numpy, not copied. The header is left in
// place, so the reference to it stays usable down to the last line.
Recording recordingOf(RecordingContents &&contents)
{
    const RecordingHeader &header = contents.header;
    // The column count comes from the header's wavelengths, so the counts and the flags must each
    // hold rows times that many values.
    const auto rows = py::ssize_t(contents.rows), pixels = py::ssize_t(header.wavelengths.size());
    Recording recording;
    recording.counts = arrayOwning(std::move(contents.counts), {rows, pixels});
    recording.saturated = arrayOwning<bool>(std::move(contents.saturated), {rows, pixels});
    recording.timestamp = arrayOwning(std::move(contents.timestamps), {rows});
    recording.sequence = arrayOwning(std::move(contents.sequence), {rows});
    recording.wavelength = readOnlyCopy(header.wavelengths);
    const MeasurementSettings &settings = header.settings;
    // The dict is flat: a nested field gets a dotted key such as Trigger.Mode, not a dict of its
    // own.
    recording.settings["StartPixel"] = settings.StartPixel;
    recording.settings["StopPixel"] = settings.StopPixel;
    recording.settings["IntegrationTime"] = settings.IntegrationTime;
    recording.settings["IntegrationDelay"] = settings.IntegrationDelay;
    recording.settings["NrOfAverages"] = settings.NrOfAverages;
    recording.settings["DarkCorrection.Enable"] = settings.DarkCorrection.Enable;
    recording.settings["DarkCorrection.HistPercent"] = settings.DarkCorrection.HistPercent;
    recording.settings["Smoothing.SmoothPix"] = settings.Smoothing.SmoothPix;
    recording.settings["Smoothing.SmoothModel"] = settings.Smoothing.SmoothModel;
    recording.settings["SaturationDetection"] = settings.SaturationDetection;
    recording.settings["Trigger.Mode"] = settings.Trigger.Mode;
    recording.settings["Trigger.Source"] = settings.Trigger.Source;
    recording.settings["Trigger.Type"] = settings.Trigger.Type;
    recording.device["serial_number"] = header.serialNumber.toStdString();
    // The same pair of name and code as Spectrometer.detector, but with the name the file holds
    // instead of one looked up from the code.
    recording.device["detector"] = py::make_tuple(header.detectorName.toStdString(), header.detectorCode);
    recording.device["pixels"] = header.pixelCount;
    recording.device["first_pixel"] = header.firstPixel;
    recording.device["versions"] = py::dict(py::arg("fpga") = header.fpgaVersion.toStdString(),
                                            py::arg("firmware") = header.firmwareVersion.toStdString(),
                                            py::arg("library") = header.libraryVersion.toStdString());
    return recording;
}

// `for s in spectrometer.stream():` one spectrum's counts after the other; the measurement stops
// when the loop is left and this goes, or when the spectrometer measures otherwise.
struct StreamIterator {
    py::object owner;   // the Spectrometer, kept alive while this iterates
    // What startStream() returned for this stream. Handing it back lets the spectrometer tell this
    // iterator from one that belongs to another stream.
    uint64_t number = 0;

    StreamIterator(py::object spectrometer, uint64_t streamNumber) : owner(std::move(spectrometer)), number(streamNumber) {}
    // The destructor below would suppress the implicit move, and declaring this one rules out
    // copies, of which each would try to stop the stream. A moved-from iterator has an empty
    // owner.
    StreamIterator(StreamIterator &&) = default;
    Spectrometer &spectrometer() { return owner.cast<Spectrometer &>(); }
    ~StreamIterator()
    {
        try {
            // The owner is empty after a move. Asking for the number keeps an old iterator that
            // Python drops late from stopping a stream that was started after it.
            if (owner && spectrometer().streaming(number))
                spectrometer().stopStream();
        } catch (...) {
            // A Ctrl+C while it stops is not raised out of a destructor; the stop is made anyway.
        }
    }
    py::object next()
    {
        // An empty optional means that this stream has ended; it becomes Python's StopIteration,
        // which ends a for loop quietly.
        std::optional<StreamedSpectrum> spectrum = spectrometer().nextStreamed(number);
        if (!spectrum)
            throw py::stop_iteration();
        // Read before the vector is moved into the array on the next line.
        const auto pixels = py::ssize_t(spectrum->counts.size());
        return arrayOwning(std::move(spectrum->counts), {pixels});
    }
};

// A record value as Python holds it: an integer or a float where the text is one, else the text.
py::object valueOf(const QString &text)
{
    bool ok = false;
    // Integers are tried first so that they stay integers: 42 becomes an int, 42.5 fails here and
    // becomes a float below, and a serial number with letters stays a str.
    const qlonglong integer = text.toLongLong(&ok);
    if (ok)
        return py::int_(integer);
    // This also takes exponents and the words nan and inf, so 1e3 gives the float 1000.0.
    const double number = text.toDouble(&ok);
    if (ok)
        return py::float_(number);
    return py::str(text.toStdString());
}

// `spectrometer.eeprom`: the parameter record by its paths.
struct Eeprom { py::object owner; };

// `spectrometer.io`: the board's inputs and outputs by index.
struct DigitalOutputs { py::object owner; };
struct AnalogOutputs { py::object owner; };
// One type serves both kinds of input; the flag chooses which of them an index reads.
struct Inputs { py::object owner; bool analog; };
// Like the structs above, it holds a reference to the Python spectrometer, so a script that keeps
// only the io object still keeps the spectrometer alive.
struct BoardIo { py::object owner; };

} // namespace

// Runs when Python imports the module. The exceptions come first, and in this order, because
// NoSpectrum needs the finished DeviceError class as its base.
PYBIND11_MODULE(mx7730, m)
{
    m.doc() = "Spectrometers of the MX7730 board: settings, spectra as numpy arrays, inputs and outputs";
    // Done at import, so an application exists before a script can create a session through
    // Spectrometer or list_devices().
    ensureApplication();

    py::register_exception<DeviceInUse>(m, "DeviceInUse", PyExc_RuntimeError);
    // Static because the translator below uses it long after this function has returned, and a
    // translator is a plain function pointer that cannot capture anything.
    static py::exception<DeviceError> deviceError(m, "DeviceError", PyExc_RuntimeError);
    // In Python, except DeviceError therefore catches NoSpectrum too, although the C++ classes are
    // unrelated. A NoSpectrum does not get the operation, code and meaning attributes that the
    // translator below sets.
    py::register_exception<NoSpectrum>(m, "NoSpectrum", deviceError.ptr());
    // pybind11 tries the translator registered last first. An exception that matches no catch here
    // leaves the function again and is offered to the earlier ones, which is how DeviceInUse and
    // NoSpectrum still reach theirs.
    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            if (thrown)
                std::rethrow_exception(thrown);
        } catch (const DeviceError &error) {
            // An instance is made by calling the class, because the three attributes have to sit
            // on the very object that is raised; PyErr_SetString would take a message alone.
            py::object exception = py::handle(deviceError.ptr())(error.what());
            exception.attr("operation") = error.operation();
            exception.attr("code") = error.code();
            exception.attr("meaning") = error.meaning();
            PyErr_SetObject(deviceError.ptr(), exception.ptr());
        } catch (const SettingError &error) {
            PyErr_SetString(PyExc_ValueError, error.what());
        } catch (const FileError &error) {
            // FileError derives from std::runtime_error and would arrive as RuntimeError without
            // this branch.
            PyErr_SetString(PyExc_OSError, error.what());
        }
    });

    // A namedtuple lets a script read an entry by name or unpack it as serial, status.
    deviceInfoType = py::module_::import("collections").attr("namedtuple")("DeviceInfo", "serial_number status");
    m.attr("DeviceInfo") = deviceInfoType;

    // Registered before Spectrometer, so that the signatures of its trigger property show the
    // Python name of this type.
    py::enum_<Trigger>(m, "Trigger", "What starts a measurement")
        .value("SOFTWARE", Trigger::Software)
        .value("EXTERNAL_EDGE", Trigger::ExternalEdge)
        .value("EXTERNAL_LEVEL", Trigger::ExternalLevel)
        .value("SYNCHRONIZED_EDGE", Trigger::SynchronizedEdge)
        .value("SYNCHRONIZED_LEVEL", Trigger::SynchronizedLevel);

    // Read-only concerns the attributes: a script cannot put another array in place of counts, and
    // reading it twice gives the same array object.
    py::class_<Spectra>(m, "Spectra", "Spectra measured one after the other")
        .def_readonly("counts", &Spectra::counts, "counts, one row per spectrum over the pixel range")
        .def_readonly("saturated", &Spectra::saturated, "the pixels that saturated, as counts")
        .def_readonly("timestamps", &Spectra::timestamps, "the device's time stamps, in 10 us units")
        .def_readonly("sequence", &Spectra::sequence, "each measurement's number within its run, from 1")
        .def("__len__", [](const Spectra &s) { return s.counts.shape(0); });

    py::class_<Recording>(m, "Recording", "A recording as the program wrote it")
        .def_readonly("counts", &Recording::counts)
        .def_readonly("wavelength", &Recording::wavelength)
        .def_readonly("timestamp", &Recording::timestamp, "the device's time stamps, in 10 us units")
        .def_readonly("sequence", &Recording::sequence)
        .def_readonly("saturated", &Recording::saturated)
        .def_readonly("settings", &Recording::settings, "the measurement settings, named as in the record")
        .def_readonly("device", &Recording::device);
    m.def("open_recording", [](const std::string &path) {
        return recordingOf(readRecording(QString::fromStdString(path)));
    }, py::arg("path"), "Reads a recording whole; OSError for a file that is not one");

    m.def("list_devices", [] {
        py::list devices;
        // A static call, so the devices can be listed before any Spectrometer exists, and a serial
        // number picked from the list for its constructor.
        for (const ListedDevice &device : Spectrometer::listDevices())
            devices.append(deviceInfoType(device.serialNumber.toStdString(), device.status.toStdString()));
        return devices;
    }, "The board's spectrometers as the library lists them");

    // forcecast lets a script pass integer arrays or lists too; they are converted to doubles on
    // the way in. Shapes that do not fit raise ValueError from inMode().
    m.def("transmittance", [](const py::array_t<double, py::array::c_style | py::array::forcecast> &s,
                              const py::array_t<double, py::array::c_style | py::array::forcecast> &dark,
                              const py::array_t<double, py::array::c_style | py::array::forcecast> &reference) {
        return inMode(SpectrumMode::Transmittance, s, dark, reference);
    }, py::arg("spectrum"), py::arg("dark"), py::arg("reference"), "Transmittance in %, NaN where a pixel has none");
    m.def("absorbance", [](const py::array_t<double, py::array::c_style | py::array::forcecast> &s,
                           const py::array_t<double, py::array::c_style | py::array::forcecast> &dark,
                           const py::array_t<double, py::array::c_style | py::array::forcecast> &reference) {
        // Differs from transmittance in the mode alone; the checks and the shape of the result are
        // the same.
        return inMode(SpectrumMode::Absorbance, s, dark, reference);
    }, py::arg("spectrum"), py::arg("dark"), py::arg("reference"), "Absorbance, NaN where a pixel has none");

    // __iter__ must return this very object by reference: the type cannot be copied, and a for
    // loop has to advance the stream that was started.
    py::class_<StreamIterator>(m, "SpectrumStream", "Spectra as they come")
        .def("__iter__", [](StreamIterator &it) -> StreamIterator & { return it; }, py::return_value_policy::reference)
        .def("__next__", &StreamIterator::next)
        .def("close", [](StreamIterator &it) { it.spectrometer().stopStream(); });

    // An assignment by index, such as digital_out[3] = 1, ends up here. There is no __getitem__,
    // so an output can be set through this object but not read back.
    py::class_<DigitalOutputs>(m, "DigitalOutputs")
        .def("__setitem__", [](DigitalOutputs &o, int port, int level) {
            o.owner.cast<Spectrometer &>().setDigitalOutput(port, level);
        });
    py::class_<AnalogOutputs>(m, "AnalogOutputs")
        .def("__setitem__", [](AnalogOutputs &o, int port, double volts) {
            o.owner.cast<Spectrometer &>().setAnalogOutput(port, volts);
        });
    py::class_<Inputs>(m, "Inputs").def("__getitem__", [](Inputs &in, int port) -> py::object {
        Spectrometer &s = in.owner.cast<Spectrometer &>();
        // Analog inputs give a float, digital ones an int. Both are widened to py::object because
        // the two branches of the conditional need a common type.
        return in.analog ? py::object(py::float_(s.analogInput(port))) : py::object(py::int_(s.digitalInput(port)));
    });
    py::class_<Eeprom>(m, "Eeprom", "The device's parameter record, by record path")
        .def("__getitem__", [](Eeprom &e, const std::string &path) -> py::object {
            // Checked here so that an unknown path raises KeyError, as a dict would;
            // eepromValues() alone would raise SettingError, which Python sees as ValueError.
            if (record_paths::fieldsOfPath(QString::fromStdString(path)).empty())
                throw py::key_error(path);
            const QStringList values = eepromValues(e.owner.cast<Spectrometer &>(), QString::fromStdString(path));
            // What decides is whether the path itself names a field, not how many values came
            // back. An array named without its indices thus gives a list even if it had a single
            // entry.
            if (record_paths::findField(QString::fromStdString(path)))
                return valueOf(values.front());
            py::list list;
            for (const QString &value : values)
                list.append(valueOf(value));
            return std::move(list);
        })
        .def("update", [](Eeprom &e, const py::dict &fields) {
            std::vector<std::pair<QString, QString>> texts;
            // str() lets a script pass plain numbers: 5 goes on as the text 5 and 0.25 as 0.25.
            // All pairs are collected first, so they go into one guarded write and not one for
            // each field.
            for (const auto &[path, value] : fields)
                texts.emplace_back(QString::fromStdString(py::str(path)), QString::fromStdString(py::str(value)));
            return updateEeprom(e.owner.cast<Spectrometer &>(), texts).toStdString();
        }, py::arg("fields"), "Writes {path: value} through the guarded write; returns the backup's path")
        .def("export_json", [](Eeprom &e, const std::string &file) {
            exportEeprom(e.owner.cast<Spectrometer &>(), QString::fromStdString(file));
        }, py::arg("file"))
        .def("diff", [](Eeprom &e, const std::string &file) {
            py::dict differences;
            // An empty dict means that the comparison found no difference.
            for (const EepromDifference &d : diffEeprom(e.owner.cast<Spectrometer &>(), QString::fromStdString(file)))
                differences[py::str(d.path.toStdString())] = py::make_tuple(d.inFile.toStdString(), d.onDevice.toStdString());
            return differences;
        }, py::arg("file"), "{path: (value in the file, value on the device)} of the fields that differ");

    // Each property makes a small new object that shares the owner, so digital_out can be kept in
    // a variable and used after the io object is gone.
    py::class_<BoardIo>(m, "BoardIo", "The board's inputs and outputs")
        .def_property_readonly("digital_out", [](BoardIo &io) { return DigitalOutputs{io.owner}; })
        .def_property_readonly("analog_out", [](BoardIo &io) { return AnalogOutputs{io.owner}; })
        .def_property_readonly("digital_in", [](BoardIo &io) { return Inputs{io.owner, false}; })
        .def_property_readonly("analog_in", [](BoardIo &io) { return Inputs{io.owner, true}; })
        .def("pwm", [](BoardIo &io, int port, long long hz, int duty) {
            io.owner.cast<Spectrometer &>().setPwm(port, hz, duty);
        }, py::arg("port"), py::arg("hz"), py::arg("duty"));

    // dynamic_attr gives the object a __dict__; without it wavelengths() could not keep its array
    // in _wavelengths.
    py::class_<Spectrometer> spectrometer(m, "Spectrometer", py::dynamic_attr(), "One spectrometer, active while the object is open");
    // A with block closes the spectrometer when it is left, and since __exit__ returns false, an
    // exception raised inside goes on to the caller. The pointer from from_first_available() is
    // handed over with take_ownership, so Python deletes that object like one made by the
    // constructor.
    spectrometer
        .def(py::init([](const std::string &serial) { return new Spectrometer(QString::fromStdString(serial)); }),
             py::arg("serial_number"))
        .def_static("from_first_available", [] { return new Spectrometer(Spectrometer::firstAvailable()); },
                    py::return_value_policy::take_ownership)
        .def("close", &Spectrometer::close)
        .def("__enter__", [](Spectrometer &s) -> Spectrometer & { return s; }, py::return_value_policy::reference)
        .def("__exit__", [](Spectrometer &s, py::args) { s.close(); return false; })
        .def_property_readonly("serial_number", [](const Spectrometer &s) { return s.serialNumber().toStdString(); })
        .def_property_readonly("detector", [](const Spectrometer &s) {
            return py::make_tuple(detectorName(s.detectorCode()).toStdString(), s.detectorCode());
        }, "(name, code)")
        .def_property_readonly("pixels", &Spectrometer::pixels)
        .def_property_readonly("versions", [](const Spectrometer &s) {
            const DeviceInformation &info = s.information();
            py::dict versions;
            versions["fpga"] = info.fpgaVersion.toStdString();
            versions["firmware"] = info.firmwareVersion.toStdString();
            versions["library"] = info.libraryVersion.toStdString();
            return versions;
        })
        .def("wavelengths", [](py::object self) {
            // Copied on the first call and then kept on the object, so later calls return the same
            // array. It is read-only because all callers share it. calibrate() removes it when the
            // axis on the device has been written.
            if (!py::hasattr(self, "_wavelengths"))
                self.attr("_wavelengths") = readOnlyCopy(self.cast<Spectrometer &>().wavelengths());
            return self.attr("_wavelengths");
        }, "nm, one per pixel of the device; read-only")
        .def_property("integration_time_ms", [](const Spectrometer &s) { return double(s.settings().IntegrationTime); },
                      &Spectrometer::setIntegrationTime)
        .def_property("averages", [](const Spectrometer &s) { return s.settings().NrOfAverages; }, &Spectrometer::setAverages)
        .def_property("pixel_range", [](const Spectrometer &s) {
            // Both ends count, so (0, 2047) stands for 2048 pixels.
            return py::make_tuple(s.settings().StartPixel, s.settings().StopPixel);
        }, [](Spectrometer &s, const std::pair<long long, long long> &range) { s.setPixelRange(range.first, range.second); },
                      "(start, stop), both included")
        .def_property("trigger", &Spectrometer::trigger, &Spectrometer::setTrigger)
        .def_property("dark_correction", [](const Spectrometer &s) -> py::object {
            const DarkCorrectionType &dark = s.settings().DarkCorrection;
            // The stored percent is shown only while the correction is on. None therefore means
            // off, which differs from a correction that is on with 0 percent.
            if (!dark.Enable)
                return py::none();
            return py::int_(dark.HistPercent);
        }, [](Spectrometer &s, py::object value) {
            // bool has to be told apart before the cast to a number, since Python's bool is a kind
            // of int: False would become 0 percent and True 1 percent. Instead, False turns the
            // correction off and True takes the percent from the darkHist field.
            if (value.is_none() || (py::isinstance<py::bool_>(value) && !value.cast<bool>()))
                s.setDarkCorrection(std::nullopt);
            else if (py::isinstance<py::bool_>(value))
                s.setDarkCorrection(s.fields().texts.darkHist.toLongLong());
            else
                s.setDarkCorrection(value.cast<long long>());
        }, "None when off, else the percent of the dark level removed; True turns it on")
        .def_property("smoothing", [](const Spectrometer &s) { return s.settings().Smoothing.SmoothPix; },
                      &Spectrometer::setSmoothing, "pixels averaged on either side; 0 is off")
        .def("intensities", [](Spectrometer &s) -> py::object {
            Spectra one = spectraOf(s.measure(1));
            // Row 0 of a one-row table, so Python gets a one-dimensional array. It is a view that
            // keeps the memory of the table alive after the local is gone.
            return one.counts[py::int_(0)];
        }, "One spectrum over the pixel range")
        .def("saturated", [](Spectrometer &s) -> py::object {
            // Makes a measurement of its own, so these flags do not belong to the counts of an
            // earlier intensities() call. measure() gives both for the same spectra.
            Spectra one = spectraOf(s.measure(1));
            return one.saturated[py::int_(0)];
        }, "The saturated pixels of one spectrum")
        .def("measure", [](Spectrometer &s, long long count) {
            // Tested while the number is still signed: cast to std::size_t, -1 would become the
            // largest count there is. 0 is let through.
            if (count < 0)
                throw py::value_error("the number of spectra is 0 or more");
            return spectraOf(s.measure(std::size_t(count)));
        }, py::arg("n"))
        .def("dark", [](Spectrometer &s, int count, std::optional<int> shutter) {
            // Left out, shutter_output is 9; None from Python arrives as an empty optional.
            return storedValues(s.takeDark(count, shutter));
        }, py::arg("n"), py::arg("shutter_output") = 9, "The mean of n spectra in the dark, kept as the dark")
        .def("stream", [](py::object self) {
            // self is taken as a Python object because the iterator has to hold a reference to it.
            // startStream() runs in this call, not at the first step of the loop.
            return StreamIterator{self, self.cast<Spectrometer &>().startStream()};
        }, "Spectra as they come, until the loop is left")
        .def_property_readonly("io", [](py::object self) { return BoardIo{self}; })
        .def_property_readonly("eeprom", [](py::object self) { return Eeprom{self}; })
        .def("calibrate", [](py::object self, int order, bool write) {
            py::object fit = pythonOf(self.cast<Spectrometer &>().calibrate(order, write));
            // Without write the kept axis stays. The hasattr test is needed because deleting an
            // attribute that wavelengths() has not set yet would raise AttributeError. Arrays
            // handed out earlier keep the old values; the next wavelengths() call makes a new one.
            if (write && py::hasattr(self, "_wavelengths"))
                py::delattr(self, "_wavelengths");   // the axis was read afresh
            return fit;
        }, py::arg("order") = 3, py::arg("write") = false,
             "Fits the wavelength axis to the known lines; the fit as `calibrate --json` gives it")
        .def("record", [](Spectrometer &s, const std::string &path, long long count, bool overwrite) {
            // As in measure(), tested before the cast to an unsigned size.
            if (count < 0)
                throw py::value_error("the number of spectra is 0 or more");
            return pythonOf(s.record(QString::fromStdString(path), std::size_t(count), overwrite));
        }, py::arg("path"), py::arg("n"), py::arg("overwrite") = false,
             "Records n spectra into an HDF5 file; the summary as `record --json` prints it")
        .def("reference", [](Spectrometer &s, int count) { return storedValues(s.takeReference(count)); }, py::arg("n"),
             "The mean of n spectra, kept as the reference");
}
