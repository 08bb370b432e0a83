/*
 * Answers the MXS_ calls from one Library object in memory, so that code under test runs without a
 * device. Each operation first records its call, then asks scripted() for a queued code, and falls
 * back to its default result if there is none. Many operations that fill buffers return at once on
 * a queued code, even 0, and leave those buffers untouched. State lasts until reset() replaces it,
 * so a test resets first, then sets up its data and scripts. The two post functions play the part
 * of library notifications.
 */
#include "fake_mx7730.h"

#include "U_Usb.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace fake {

// Codes are appended, so several script() calls for one operation add up to a single sequence.
void Library::script(const std::string &operation, std::initializer_list<int32_t> codes)
{
    auto &queue = results[operation];
    queue.insert(queue.end(), codes.begin(), codes.end());
}

std::vector<std::string> Library::callsOf(const std::string &operation) const
{
    std::vector<std::string> matching;
    // The opening parenthesis is part of the comparison, so the whole name must match: "MXS_Get"
    // does not find "MXS_GetList(0)".
    for (const auto &call : calls)
        if (call.compare(0, operation.size() + 1, operation + "(") == 0)
            matching.push_back(call);
    return matching;
}

// One instance serves the whole process, created at first use.
Library &library()
{
    static Library instance;
    return instance;
}

void reset(std::size_t recordSize)
{
    Library &lib = library();
    // Assigning into the existing object drops all queued codes and recorded calls, yet keeps
    // references obtained from library() valid.
    lib = Library{};
    // parameterFields() views these bytes as a DeviceParameters, so the buffer must never be
    // smaller than that structure.
    lib.parameters.assign(std::max(recordSize, sizeof(DeviceParameters)), 0);
    // The low byte of the index is mixed into the pattern, so neighbouring tail bytes differ and a
    // shifted or cleared tail shows up. An index ending in 0x10 gives 0xB5.
    for (std::size_t i = sizeof(DeviceParameters); i < lib.parameters.size(); ++i)
        lib.parameters[i] = static_cast<uint8_t>(0xA5 ^ i);
    // Taken after assign(), which may move the buffer and would leave an earlier reference
    // dangling.
    DeviceParameters &fields = parameterFields();
    // The cast keeps 16 bits, so the field matches the record's length up to 65535 bytes.
    fields.StructureLength = static_cast<uint16_t>(lib.parameters.size());
    fields.StructureVersion = 1;
    // Four different non-zero bytes reveal a write that clears or reorders them.
    std::memcpy(fields.Detector.Reserved, "\x11\x22\x33\x44", 4);
    fields.Detector.SensorType = 10;
    fields.Detector.NrOfPixels = 2048;
    fields.StandAlone.Meas.StartPixel = 0;
    fields.StandAlone.Meas.StopPixel = 2047;
    fields.StandAlone.Meas.IntegrationTime = 100.0f;
    fields.StandAlone.Meas.IntegrationDelay = 1;
    fields.StandAlone.Meas.NrOfAverages = 1;
    fields.StandAlone.Meas.Control.LaserWidth = 480;
    fields.StandAlone.Meas.Control.LaserWavelength = 785.0f;
    fields.StandAlone.NrOfMeasurements = -1;
    lib.wavelengths.resize(lib.pixelCount);
    // A straight line from 200.0 at pixel 0 to 200 + 0.45 * 2047 = 1121.15 at pixel 2047.
    for (std::size_t i = 0; i < lib.wavelengths.size(); ++i)
        lib.wavelengths[i] = 200.0 + 0.45 * static_cast<double>(i);
}

DeviceIdentity identity(const std::string &serial, uint8_t status)
{
    DeviceIdentity entry{};
    // The entry starts zeroed, so a shorter serial ends in a NUL; one that fills the field has
    // none, and a longer one is cut.
    std::memcpy(entry.SerialNumber, serial.data(), std::min(serial.size(), sizeof entry.SerialNumber));
    entry.Status = status;
    return entry;
}

// The reference points into the parameters vector, so fetch it again after a reset() or a resize.
DeviceParameters &parameterFields()
{
    return *reinterpret_cast<DeviceParameters *>(library().parameters.data());
}

// Does nothing until MXS_Measure has supplied a window. MXS_StopMeasure leaves that window in
// place, so a post after a stop still goes out, like a late message.
void postMeasurementReady(intptr_t wParam)
{
    MessageWindow *window = library().measureWindow;
    if (window)
        window->post(window, MeasurementReadyMessage, wParam, 0);
}

// The header travels as a bare address and is not copied here, so the caller keeps it alive until
// the message has been handled.
void postDeviceChange(intptr_t wParam, const DEV_BROADCAST_HDR *header)
{
    MessageWindow *window = library().registeredWindow;
    if (window)
        window->post(window, WM_DEVICECHANGE, wParam, reinterpret_cast<intptr_t>(header));
}

}  // namespace fake

namespace {

// Builds the text of a call, such as "MXS_Measure(7, -1)", and appends it to the shared list. The
// fold expression at the end formats the arguments from left to right; with no arguments it
// expands to nothing, which is why both lambdas are marked maybe_unused.
template <class... Args>
void record(const char *operation, Args... args)
{
    std::string text = operation;
    text += '(';
    bool first = true;
    [[maybe_unused]] auto append = [&](const std::string &part) {
        if (!first)
            text += ", ";
        text += part;
        first = false;
    };
    [[maybe_unused]] auto format = [](auto value) {
        if constexpr (std::is_floating_point_v<decltype(value)>) {
            char buffer[32];
            // %g keeps six significant digits, so a float 0.1f is recorded as "0.1" without its
            // rounding error.
            std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(value));
            return std::string(buffer);
        } else if constexpr (std::is_same_v<decltype(value), std::string>) {
            return value;
        } else {
            // Going through long long makes a uint8_t appear as a number instead of a character,
            // and keeps the sign of -1.
            return std::to_string(static_cast<long long>(value));
        }
    };
    (append(format(args)), ...);
    text += ')';
    fake::library().calls.push_back(std::move(text));
}

// The scripted result of the operation, if one is queued.
bool scripted(const char *operation, int32_t &result)
{
    // An operation without a script gets an empty queue here; result is then left alone, so the
    // caller's preset default stands.
    auto &queue = fake::library().results[operation];
    if (queue.empty())
        return false;
    result = queue.front();
    queue.pop_front();
    return true;
}

std::string serialOf(const DeviceIdentity &entry)
{
    // strnlen stops at the end of the field, since a serial of full length has no NUL.
    return std::string(entry.SerialNumber, strnlen(entry.SerialNumber, sizeof entry.SerialNumber));
}

}  // namespace

extern "C" {

int32_t MXS_Init(int16_t port)
{
    record("MXS_Init", port);
    int32_t result = 1;
    scripted("MXS_Init", result);
    return result;
}

int32_t MXS_Register(MessageWindow *window)
{
    record("MXS_Register");
    // The window is kept even when a scripted code makes the registration fail.
    fake::library().registeredWindow = window;
    int32_t result = 0;
    scripted("MXS_Register", result);
    return result;
}

int32_t MXS_Done(void)
{
    record("MXS_Done");
    int32_t result = 0;
    scripted("MXS_Done", result);
    return result;
}

int32_t MXS_GetNrOfDevices(void)
{
    record("MXS_GetNrOfDevices");
    int32_t result = static_cast<int32_t>(fake::library().devices.size());
    scripted("MXS_GetNrOfDevices", result);
    return result;
}

// Reports the size of the whole list but copies only the entries that fit. With three devices and
// room for two and a half entries, two are copied and requiredSize still covers three. A size of 0
// therefore serves as a size query. A scripted code replaces the return value alone; the copying
// has already happened.
int32_t MXS_GetList(uint32_t listSize, uint32_t *requiredSize, DeviceIdentity *list)
{
    record("MXS_GetList", listSize);
    const auto &devices = fake::library().devices;
    const uint32_t needed = static_cast<uint32_t>(devices.size() * sizeof(DeviceIdentity));
    if (requiredSize)
        *requiredSize = needed;
    const std::size_t fitting = std::min<std::size_t>(devices.size(), listSize / sizeof(DeviceIdentity));
    if (list)
        std::copy_n(devices.begin(), fitting, list);
    int32_t result = static_cast<int32_t>(fitting);
    scripted("MXS_GetList", result);
    return result;
}

int32_t MXS_Activate(DeviceIdentity *identity)
{
    record("MXS_Activate", identity ? serialOf(*identity) : std::string("null"));
    int32_t result = fake::library().activeHandle;
    // scripted() is asked first, so a queued code is used up even for a null identity. With any
    // queued code, a valid handle included, no device is marked as in use.
    if (!scripted("MXS_Activate", result) && identity) {
        // A successful activation marks the device as in use by this application.
        fake::library().activatedSerials[result] = serialOf(*identity);
        for (auto &device : fake::library().devices)
            if (serialOf(device) == serialOf(*identity))
                device.Status = StatusInUseByApplication;
    }
    return result;
}

int32_t MXS_Deactivate(int32_t handle)
{
    record("MXS_Deactivate", handle);
    int32_t result = 0;
    auto &activated = fake::library().activatedSerials;
    // An unknown handle changes nothing and still returns 0.
    if (!scripted("MXS_Deactivate", result) && activated.count(handle) != 0) {
        for (auto &device : fake::library().devices)
            if (serialOf(device) == activated[handle] && device.Status == StatusInUseByApplication)
                device.Status = StatusAvailable;
        activated.erase(handle);
    }
    return result;
}

int32_t MXS_GetVersionInfo(int32_t handle, char *fpga, char *firmware, char *library)
{
    record("MXS_GetVersionInfo", handle);
    int32_t result = 0;
    if (scripted("MXS_GetVersionInfo", result))
        return result;
    char *targets[3] = {fpga, firmware, library};
    for (int i = 0; i < 3; ++i) {
        const std::string &text = fake::library().versions[static_cast<std::size_t>(i)];
        // Clearing the field first pads a short text with NULs; a text of VersionTextLength
        // characters fills it without a terminator.
        std::memset(targets[i], 0, VersionTextLength);
        std::memcpy(targets[i], text.data(), std::min<std::size_t>(text.size(), VersionTextLength));
    }
    return result;
}

int32_t MXS_GetNumPixels(int32_t handle, uint16_t *pixels)
{
    record("MXS_GetNumPixels", handle);
    int32_t result = 0;
    if (scripted("MXS_GetNumPixels", result))
        return result;
    *pixels = fake::library().pixelCount;
    return result;
}

int32_t MXS_GetParameter(int32_t handle, uint32_t size, uint32_t *requiredSize, DeviceParameters *record)
{
    ::record("MXS_GetParameter", handle, size);
    const auto &bytes = fake::library().parameters;
    // The length is written before the script is consulted, so even a scripted failure reports it.
    if (requiredSize)
        *requiredSize = static_cast<uint32_t>(bytes.size());
    int32_t result = 0;
    if (scripted("MXS_GetParameter", result))
        return result;
    // This is the normal answer to a size query: size 0 yields ResultBufferTooSmall along with the
    // required length, and a second call of that length gets the bytes.
    if (size < bytes.size() || !record)
        return ResultBufferTooSmall;
    std::memcpy(record, bytes.data(), bytes.size());
    return result;
}

int32_t MXS_SetParameter(int32_t handle, const DeviceParameters *record)
{
    ::record("MXS_SetParameter", handle);
    int32_t result = 0;
    if (scripted("MXS_SetParameter", result))
        return result;
    auto &bytes = fake::library().parameters;
    // The call carries no length, so the caller's record must hold at least as many bytes as the
    // stored one.
    std::memcpy(bytes.data(), record, bytes.size());
    // Saved before alterStored runs: writtenParameters shows what was sent, while the next
    // MXS_GetParameter returns what the board kept.
    fake::library().writtenParameters.push_back(bytes);
    if (fake::library().alterStored)
        fake::library().alterStored(bytes);
    return result;
}

int32_t MXS_GetLambda(int32_t handle, double *wavelengths)
{
    record("MXS_GetLambda", handle);
    int32_t result = 0;
    if (scripted("MXS_GetLambda", result))
        return result;
    const auto &lambda = fake::library().wavelengths;
    // The smaller count wins, so a short test vector leaves the rest of the caller's buffer
    // unchanged.
    std::copy_n(lambda.begin(), std::min<std::size_t>(lambda.size(), fake::library().pixelCount), wavelengths);
    return result;
}

int32_t MXS_PrepareMeasure(int32_t handle, const MeasurementSettings *settings)
{
    record("MXS_PrepareMeasure", handle);
    // Settings are kept even if the scripted result is an error, so a test can inspect a rejected
    // preparation.
    fake::library().preparedSettings.push_back(*settings);
    int32_t result = 0;
    scripted("MXS_PrepareMeasure", result);
    return result;
}

int32_t MXS_Measure(int32_t handle, MessageWindow *window, int16_t count)
{
    record("MXS_Measure", handle, count);
    fake::library().measureWindow = window;
    int32_t result = 0;
    scripted("MXS_Measure", result);
    return result;
}

int32_t MXS_StopMeasure(int32_t handle)
{
    record("MXS_StopMeasure", handle);
    int32_t result = 0;
    scripted("MXS_StopMeasure", result);
    return result;
}

int32_t MXS_GetScopeData(int32_t handle, uint32_t *timeStamp, double *spectrum)
{
    record("MXS_GetScopeData", handle);
    int32_t result = 0;
    // A scripted failure leaves the queued spectra in place for the next call.
    if (scripted("MXS_GetScopeData", result))
        return result;
    auto &queue = fake::library().scopeData;
    if (queue.empty())
        return -19;   // nothing measured
    const fake::ScopeData &data = queue.front();
    *timeStamp = data.timeStamp;
    std::copy_n(data.values.begin(), std::min<std::size_t>(data.values.size(), fake::library().pixelCount), spectrum);
    // The entry is removed after copying, because data refers to it. With repeatLastScopeData and
    // three entries queued, successive calls deliver the first, second, third, third and so on.
    if (!(fake::library().repeatLastScopeData && queue.size() == 1))
        queue.pop_front();
    return result;
}

int32_t MXS_GetSaturatedPixels(int32_t handle, uint8_t *saturated)
{
    record("MXS_GetSaturatedPixels", handle);
    int32_t result = 0;
    if (scripted("MXS_GetSaturatedPixels", result))
        return result;
    const auto &flags = fake::library().saturation;
    std::copy_n(flags.begin(), std::min<std::size_t>(flags.size(), fake::library().pixelCount), saturated);
    return result;
}

int32_t MXS_SetPrescanMode(int32_t handle, bool on)
{
    record("MXS_SetPrescanMode", handle, on ? 1 : 0);
    int32_t result = 0;
    scripted("MXS_SetPrescanMode", result);
    return result;
}

int32_t MXS_SetDigOut(int32_t handle, uint8_t port, uint8_t value)
{
    record("MXS_SetDigOut", handle, port, value);
    int32_t result = 0;
    scripted("MXS_SetDigOut", result);
    return result;
}

int32_t MXS_SetPwmOut(int32_t handle, uint8_t port, uint32_t frequency, uint8_t duty)
{
    record("MXS_SetPwmOut", handle, port, frequency, duty);
    int32_t result = 0;
    scripted("MXS_SetPwmOut", result);
    return result;
}

// Ports 0 to 2 return the test's inputs; a higher port reads as 0.
int32_t MXS_GetDigIn(int32_t handle, uint8_t port, uint8_t *value)
{
    record("MXS_GetDigIn", handle, port);
    int32_t result = 0;
    if (scripted("MXS_GetDigIn", result))
        return result;
    *value = port < 3 ? fake::library().digitalInputs[port] : 0;
    return result;
}

int32_t MXS_SetAnalogOut(int32_t handle, uint8_t port, float value)
{
    record("MXS_SetAnalogOut", handle, port, value);
    int32_t result = 0;
    scripted("MXS_SetAnalogOut", result);
    return result;
}

// Ports 0 to 7 return the test's inputs; a higher port reads as 0.0.
int32_t MXS_GetAnalogIn(int32_t handle, uint8_t port, float *value)
{
    record("MXS_GetAnalogIn", handle, port);
    int32_t result = 0;
    if (scripted("MXS_GetAnalogIn", result))
        return result;
    *value = port < 8 ? fake::library().analogInputs[port] : 0.0f;
    return result;
}

}  // extern "C"
