// The library's C entry points: injected faults first, then argument checks, then the board
// and the device of the handle. The work itself lives in the engine (board, device,
// acquisition, spectrum model, EEPROM image).
#include "board.h"
#include "mx7730.h"
#include "mx7730_sim_codes.h"

#include <cstring>
#include <optional>

using namespace mx7730sim;

namespace {

constexpr char FpgaVersion[] = "012.004.000.000";
constexpr char FirmwareVersion[] = "002.007.001.000";
constexpr char LibraryVersion[] = "001.000.000-sim";
static_assert(sizeof(FpgaVersion) <= VersionTextLength && sizeof(FirmwareVersion) <= VersionTextLength &&
              sizeof(LibraryVersion) <= VersionTextLength);

Board &board()
{
    return Board::instance();
}

std::optional<int32_t> injected(const char *operation)
{
    return board().faults().take(operation);
}

void writeVersion(char *target, const char *text)
{
    std::memset(target, 0, VersionTextLength);
    std::memcpy(target, text, std::strlen(text));
}

}  // namespace

extern "C" {

int32_t MXS_Init(int16_t port)
{
    if (const auto code = injected("Init"))
        return *code;
    return board().init(port);
}

int32_t MXS_Register(MessageWindow *window)
{
    if (const auto code = injected("Register"))
        return *code;
    if (!window)
        return CodeNullPointer;
    return board().registerWindow(window);
}

int32_t MXS_Done(void)
{
    // Releasing always happens: the program relies on silence after this call.
    const auto code = injected("Done");
    const int32_t result = board().done();
    return code ? *code : result;
}

int32_t MXS_GetNrOfDevices(void)
{
    if (const auto code = injected("GetNrOfDevices"))
        return *code;
    return board().deviceCount();
}

int32_t MXS_GetList(uint32_t listSize, uint32_t *requiredSize, DeviceIdentity *list)
{
    if (const auto code = injected("GetList"))
        return *code;
    if (!requiredSize)
        return CodeNullPointer;
    return board().list(listSize, *requiredSize, list);
}

int32_t MXS_Activate(DeviceIdentity *identity)
{
    if (injected("Activate") || !identity)
        return InvalidDeviceHandle;
    return board().activate(*identity);
}

int32_t MXS_Deactivate(int32_t handle)
{
    const auto code = injected("Deactivate");
    const int32_t result = board().deactivate(handle);
    return code ? *code : result;
}

int32_t MXS_GetVersionInfo(int32_t handle, char *fpga, char *firmware, char *library)
{
    if (const auto code = injected("GetVersionInfo"))
        return *code;
    if (!fpga || !firmware || !library)
        return CodeNullPointer;
    return board().withDevice(handle, [&](Device &) {
        writeVersion(fpga, FpgaVersion);
        writeVersion(firmware, FirmwareVersion);
        writeVersion(library, LibraryVersion);
        return CodeSuccess;
    });
}

int32_t MXS_GetNumPixels(int32_t handle, uint16_t *pixels)
{
    if (const auto code = injected("GetNumPixels"))
        return *code;
    if (!pixels)
        return CodeNullPointer;
    return board().withDevice(handle, [&](Device &device) {
        *pixels = device.pixels();
        return CodeSuccess;
    });
}

int32_t MXS_GetParameter(int32_t handle, uint32_t size, uint32_t *requiredSize, DeviceParameters *record)
{
    if (const auto code = injected("GetParameter"))
        return *code;
    if (!requiredSize)
        return CodeNullPointer;
    return board().withDevice(handle, [&](Device &device) {
        *requiredSize = RecordLength;
        if (size < RecordLength)
            return CodeBufferTooSmall;
        if (!record)
            return CodeNullPointer;
        std::memcpy(record, device.record().data(), RecordLength);
        return CodeSuccess;
    });
}

int32_t MXS_SetParameter(int32_t handle, const DeviceParameters *record)
{
    if (const auto code = injected("SetParameter"))
        return *code;
    if (!record)
        return CodeNullPointer;
    return board().withDevice(handle, [&](Device &device) {
        return device.storeRecord(reinterpret_cast<const uint8_t *>(record));
    });
}

int32_t MXS_GetLambda(int32_t handle, double *wavelengths)
{
    if (const auto code = injected("GetLambda"))
        return *code;
    if (!wavelengths)
        return CodeNullPointer;
    return board().withDevice(handle, [&](Device &device) {
        const WavelengthPolynomial polynomial = storedWavelengthPolynomial(device.record());
        for (uint16_t pixel = 0; pixel < device.pixels(); ++pixel)
            wavelengths[pixel] = wavelengthAt(polynomial, pixel);
        return CodeSuccess;
    });
}

int32_t MXS_PrepareMeasure(int32_t handle, const MeasurementSettings *settings)
{
    if (const auto code = injected("PrepareMeasure"))
        return *code;
    if (!settings)
        return CodeNullPointer;
    MeasurementSettings copy;
    std::memcpy(&copy, settings, sizeof(copy));
    return board().withDevice(handle, [&](Device &device) { return device.prepare(copy); });
}

int32_t MXS_Measure(int32_t handle, MessageWindow *window, int16_t count)
{
    if (const auto code = injected("Measure"))
        return *code;
    if (count == 0 || count < -1)
        return CodeInvalidParameter;
    if (!window)
        return CodeNullPointer;
    return board().measure(handle, window, count);
}

int32_t MXS_StopMeasure(int32_t handle)
{
    // Stopping always happens: no message follows the return of this call.
    const auto code = injected("StopMeasure");
    const int32_t result = board().withDevice(handle, [](Device &device) {
        device.stopMeasurement();
        return CodeSuccess;
    });
    return code ? *code : result;
}

int32_t MXS_GetScopeData(int32_t handle, uint32_t *timeStamp, double *spectrum)
{
    if (const auto code = injected("GetScopeData"))
        return *code;
    if (!timeStamp || !spectrum)
        return CodeNullPointer;
    return board().withDevice(handle, [&](Device &device) {
        return device.acquisition().fetch(*timeStamp, spectrum);
    });
}

int32_t MXS_GetSaturatedPixels(int32_t handle, uint8_t *saturated)
{
    if (const auto code = injected("GetSaturatedPixels"))
        return *code;
    if (!saturated)
        return CodeNullPointer;
    return board().withDevice(handle, [&](Device &device) { return device.acquisition().saturation(saturated); });
}

int32_t MXS_SetPrescanMode(int32_t handle, bool on)
{
    if (const auto code = injected("SetPrescanMode"))
        return *code;
    return board().withDevice(handle, [&](Device &device) { return device.setPrescan(on); });
}

int32_t MXS_SetDigOut(int32_t handle, uint8_t port, uint8_t value)
{
    if (const auto code = injected("SetDigOut"))
        return *code;
    return board().withDevice(handle, [&](Device &device) { return device.io().setDigitalOut(port, value); });
}

int32_t MXS_SetPwmOut(int32_t handle, uint8_t port, uint32_t frequency, uint8_t duty)
{
    if (const auto code = injected("SetPwmOut"))
        return *code;
    return board().withDevice(handle,
                              [&](Device &device) { return device.io().setPwmOut(port, frequency, duty); });
}

int32_t MXS_GetDigIn(int32_t handle, uint8_t port, uint8_t *value)
{
    if (const auto code = injected("GetDigIn"))
        return *code;
    if (!value)
        return CodeNullPointer;
    return board().digitalIn(handle, port, *value);
}

int32_t MXS_SetAnalogOut(int32_t handle, uint8_t port, float value)
{
    if (const auto code = injected("SetAnalogOut"))
        return *code;
    return board().withDevice(handle, [&](Device &device) { return device.io().setAnalogOut(port, value); });
}

int32_t MXS_GetAnalogIn(int32_t handle, uint8_t port, float *value)
{
    if (const auto code = injected("GetAnalogIn"))
        return *code;
    if (!value)
        return CodeNullPointer;
    return board().withDevice(handle, [&](Device &device) { return device.io().analogIn(port, *value); });
}

}  // extern "C"
