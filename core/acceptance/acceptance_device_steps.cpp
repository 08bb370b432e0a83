// The steps that ask the device rather than measure light: opening it (or taking the active one),
// its record, the loopback of its inputs and outputs, and leaving it as the test found it.
#include "acceptance/acceptance_context.h"
#include "acceptance/acceptance_steps.h"

#include "acceptance/device_checks.h"
#include "acceptance/loopback_check.h"
#include "detector_names.h"
#include "session/device_session.h"
#include "session/device_status.h"
#include "session/library_use.h"
#include "text/number_format.h"

#include <QCryptographicHash>

#include <cstring>

namespace {

// The board's outputs the test drives besides the shutter: DO1-DO3 and AO1-AO2.
constexpr uint8_t LoopbackDigitalOutputs = 3;
constexpr uint8_t LoopbackAnalogOutputs = 2;

// Each step sets its flag in `steps`, so the communication check can tell how far the opening
// came. notOpened starts with a general reason that the known cases replace. Only a device that is
// absent or taken sets unreachable, which turns the verdict into not measured; a failed activation
// or read is left to be judged.
bool openDevice(AcceptanceContext &c, CommunicationSteps &steps)
{
    DeviceSession &session = c.session;
    c.notOpened = QStringLiteral("the device could not be opened");
    // Shared with the sessions of other devices tested at once (LibraryUse).
    steps.opened = LibraryUse::join(session);
    if (!steps.opened) {
        c.notOpened = QStringLiteral("the board could not be opened: check its cable and start again");
        c.unreachable = true;
        return false;
    }
    session.updateList();
    steps.listed = !session.devices().empty();
    // The list is looked up by serial number after the update above; a negative row means that the
    // device is not in it.
    const int row = session.rowOf(c.options.serialNumber);
    if (row < 0) {
        c.notOpened = QStringLiteral("no device %1 is attached: plug it in and start again").arg(c.options.serialNumber);
        c.unreachable = true;
        return false;
    }
    if (session.entry(row)->Status != StatusAvailable) {
        c.notOpened = session.entry(row)->Status == StatusInUseByOther
                          ? QStringLiteral("the device is in use by another program: close that program and start again")
                          : QStringLiteral("the device is not available (%1): start again when it is")
                                .arg(deviceStatusText(session.entry(row)->Status));
        c.unreachable = true;
        return false;
    }
    DeviceIdentity identity;
    steps.activated = session.activate(row, identity);
    if (!steps.activated)
        return false;
    const DeviceInformation information = session.readDeviceInformation();
    steps.versionsRead = information.versionsRead;
    steps.pixelCountRead = information.pixelCountRead;
    steps.recordRead = information.parametersRead;
    c.pixels = session.device().PixelCount;
    // The pixel count is tested first, so wavelengths are not read for a device whose count is
    // unknown or zero.
    return steps.pixelCountRead && c.pixels > 0 && session.readWavelengths();
}

// The counterpart of openDevice for a device that is already active: it opens nothing, but fills
// the same steps and also notes the state that leaveDevice gives back. That state has to be
// collected here, before the loopback and frame checks change the outputs and settings.
bool takeActiveDevice(AcceptanceContext &c, CommunicationSteps &steps)
{
    DeviceSession &session = c.session;
    if (session.activeHandle() == InvalidDeviceHandle) {
        c.notOpened = QStringLiteral("no device is active: activate the device to test, then start again");
        c.unreachable = true;
        return false;
    }
    // Without a serial number asked for, the active device is the one tested; a different number
    // is refused below, so that the report cannot name the wrong device.
    if (c.options.serialNumber.isEmpty())
        c.options.serialNumber = session.activeSerialNumber();
    if (c.options.serialNumber != session.activeSerialNumber()) {
        c.notOpened = QStringLiteral("the active device is %1, not %2").arg(session.activeSerialNumber(), c.options.serialNumber);
        c.unreachable = true;
        return false;
    }
    c.notOpened = QStringLiteral("the device could not be opened");
    // Opened, listed and activated by the window; what activation read is the session's, the
    // record is read now.
    steps.opened = steps.activated = true;
    steps.listed = session.rowOf(c.options.serialNumber) >= 0;
    const DeviceInformation &information = session.deviceInformation();
    steps.versionsRead = information.versionsRead;
    steps.pixelCountRead = information.pixelCountRead && session.device().PixelCountConfirmed;
    ParameterRecord record;
    steps.recordRead = session.readParameters(record).ok;
    c.pixels = session.device().PixelCount;

    c.found = AcceptanceContext::FoundState{};
    if (const MeasurementSettings *settings = session.acceptedSettings())
        c.found.settings = *settings;
    c.found.startPixel = session.device().CurrentStartPixel;
    c.found.stopPixel = session.device().CurrentStopPixel;
    c.found.prescan = session.prescanMode();
    std::vector<uint8_t> digital;
    for (uint8_t port = 0; port < LoopbackDigitalOutputs; ++port)
        digital.push_back(port);
    // A shutter on one of the first three ports is already in the list. On port 4, for example,
    // the list becomes 0, 1, 2, 4, so each port is restored once.
    if (c.options.shutterOutput && *c.options.shutterOutput >= LoopbackDigitalOutputs)
        digital.push_back(*c.options.shutterOutput);
    // An output the session never set is taken to be at rest: low, 0 V.
    for (uint8_t port : digital)
        c.found.digitalOutputs.emplace_back(port, session.digitalOutputLevel(port).value_or(0));
    for (uint8_t port = 0; port < LoopbackAnalogOutputs; ++port)
        c.found.analogOutputs.emplace_back(port, session.analogOutputValue(port).value_or(0.0f));

    // Wavelengths the session already holds are used when there is one for each pixel; otherwise
    // they are read from the device.
    const bool haveWavelengths = session.device().Wavelengths.size() == c.pixels || session.readWavelengths();
    return steps.pixelCountRead && c.pixels > 0 && haveWavelengths;
}

}  // namespace

namespace acceptance_steps {

// Must come first: it sets the pixel count, the limits and the report's identity, which the later
// checks use. False means the device cannot be tested, with the reason in notOpened, which
// skipWithoutDevice then gives to the remaining checks.
bool checkCommunication(AcceptanceContext &c)
{
    c.startCheck(QStringLiteral("communication"));
    CommunicationSteps steps;
    const bool opened = c.active ? takeActiveDevice(c, steps) : openDevice(c, steps);
    AcceptanceReport &report = c.report;
    report.serialNumber = c.options.serialNumber;
    const DeviceInformation &information = c.session.deviceInformation();
    report.detectorCode = information.sensorType;
    report.detectorName = information.parametersRead ? detectorName(information.sensorType) : QString();
    report.pixels = c.pixels;
    report.fpgaVersion = information.fpgaVersion;
    report.firmwareVersion = information.firmwareVersion;
    report.libraryVersion = information.libraryVersion;
    // The limits depend on the detector type, which is known only now. Later checks read c.limits,
    // not the limits in the options.
    c.limits = c.options.limits.forDetector(information.sensorType);
    CheckResult communication = communicationCheck(steps);
    // A record that was read means activation worked, so what failed was the pixel count or the
    // wavelengths; otherwise the reason from the opening is given.
    if (!opened)
        communication.note = steps.recordRead ? QStringLiteral("no wavelengths or pixel count") : c.notOpened;
    // A device that is not there or is another program's is not judged: nothing of it was tried.
    if (c.unreachable)
        communication = notMeasured(communication.id, c.notOpened);
    c.finishCheck(communication);
    return opened;
}

void skipWithoutDevice(AcceptanceContext &c)
{
    // The first id is skipped because checkCommunication has already finished that check; the
    // others each get a result, so the report stays complete.
    for (const QString &id : acceptanceCheckIds().mid(1))
        c.finishCheck(notMeasured(id, c.notOpened));
    // The active device is left alone: nothing was set on it yet.
    if (!c.active)
        LibraryUse::leave(c.session);
}

// Reads the record afresh, hashes its raw bytes for the report, and compares what it says with the
// device: its pixel count against the one in use, and the wavelengths its polynomial gives over
// the device's pixels.
void checkRecord(AcceptanceContext &c)
{
    c.startCheck(QStringLiteral("record"));
    RecordFacts facts;
    facts.devicePixels = c.pixels;
    ParameterRecord record;
    if (!c.session.readParameters(record).ok) {
        c.finishCheck(notMeasured(QStringLiteral("record"), QStringLiteral("the record could not be read")));
        return;
    }
    c.report.recordSha256 = QString::fromLatin1(
        QCryptographicHash::hash(QByteArray(reinterpret_cast<const char *>(record.bytes().data()), qsizetype(record.size())),
                                 QCryptographicHash::Sha256)
            .toHex());
    const DeviceParameters &fields = record.fields();
    facts.detectorCode = fields.Detector.SensorType;
    facts.recordPixels = fields.Detector.NrOfPixels;
    // The record is packed: its floats may lie at any address, so they are copied as bytes.
    float coefficients[5];
    // Ties the five floats to the size of the record's field: if either changes, the build stops
    // instead of the copy running past an end.
    static_assert(sizeof coefficients == sizeof fields.Detector.WaveLengthCalibration);
    std::memcpy(coefficients, &fields.Detector.WaveLengthCalibration, sizeof coefficients);
    facts.wavelengths = polynomialWavelengths(coefficients, c.pixels);
    c.finishCheck(recordCheck(facts, c.limits));
}

// The board's loopback wiring: DI1-DI3 read DO1-DO3, AI1 (input 5) reads AO1, AI2 (input 4) AO2.
void checkDigitalLoopback(AcceptanceContext &c)
{
    c.startCheck(QStringLiteral("digital-loopback"));
    std::vector<DigitalProbe> probes;
    // Three ports at two levels give six probes. High comes before low, so each output ends low. A
    // stop is looked for between ports, so a port once begun gets both levels.
    for (uint8_t port = 0; port < 3 && !c.stopRequested(); ++port) {
        for (uint8_t level : {uint8_t(1), uint8_t(0)}) {
            DigitalProbe probe;
            probe.output = probe.input = port;
            probe.levelSet = level;
            probe.code = c.session.setDigitalOutput(port, level);
            // The input is read only after the output was set; the code kept is that of the first
            // call to fail, and 0 means that both worked.
            if (probe.code == 0)
                probe.code = c.session.readDigitalInput(port, probe.levelRead);
            probes.push_back(probe);
        }
    }
    c.finishCheck(digitalLoopbackCheck(probes));
}

void checkAnalogLoopback(AcceptanceContext &c)
{
    c.startCheck(QStringLiteral("analog-loopback"));
    std::vector<AnalogProbe> probes;
    // Pairs of output and input, counted from zero: AO1 is port 0 and is read on input 5.
    const std::pair<uint8_t, uint8_t> wiring[] = {{0, 5}, {1, 4}};
    for (const auto &wire : wiring) {
        for (int step = 0; step <= 10 && !c.stopRequested(); ++step) {
            AnalogProbe probe;
            probe.output = wire.first;
            probe.input = wire.second;
            // Eleven steps from 0 to 5 V, such as step 3 at 1.5 V. The output stays at its last
            // voltage until leaveDevice sets it.
            probe.voltsSet = 0.5 * step;
            probe.code = c.session.setAnalogOutput(wire.first, float(probe.voltsSet));
            float read = 0;
            if (probe.code == 0)
                probe.code = c.session.readAnalogInput(wire.second, read);
            // Stays 0 when the output could not be set, so the voltage means something only with a
            // code of 0.
            probe.voltsRead = read;
            probes.push_back(probe);
        }
    }
    c.finishCheck(analogLoopbackCheck(probes, c.limits));
}

// Ends a test whose device was opened. A device the test opened itself is put to rest and the
// library is left; an active one gets back the state that takeActiveDevice noted and stays open
// for its owner. Return codes are not looked at, so one failed call does not keep the others from
// being tried.
void leaveDevice(AcceptanceContext &c)
{
    DeviceSession &session = c.session;
    if (!c.active) {
        for (uint8_t port = 0; port < LoopbackDigitalOutputs; ++port)
            session.setDigitalOutput(port, 0);
        for (uint8_t port = 0; port < LoopbackAnalogOutputs; ++port)
            session.setAnalogOutput(port, 0.0f);
        // Only with a shutter output, since without one setLight would ask the operator. It comes
        // after the loop above because the shutter may be on a port beyond the three.
        if (c.options.shutterOutput)
            c.setLight(true);
        if (c.prescanSupported)
            session.setPrescanMode(false);
        // Comes last: the calls above still need the device, and this pairs with the join in
        // openDevice.
        LibraryUse::leave(session);
        return;
    }
    for (const auto &[port, level] : c.found.digitalOutputs)
        session.setDigitalOutput(port, level);
    for (const auto &[port, volts] : c.found.analogOutputs)
        session.setAnalogOutput(port, volts);
    // Empty when the session did not know the mode; the device then keeps the mode the test left
    // it in.
    if (c.found.prescan)
        session.setPrescanMode(*c.found.prescan);
    // The device measures with what it was prepared with before; the plotted range with it.
    if (c.found.settings)
        session.prepareMeasurement(*c.found.settings);
    // Written after the preparation, so the range found at the start is the one that stands.
    session.device().CurrentStartPixel = c.found.startPixel;
    session.device().CurrentStopPixel = c.found.stopPixel;
}

}  // namespace acceptance_steps
