// The library's C entry points, the api over the engine: each one goes through entry(), which
// answers an injected fault keyed by the entry point's own name, then checks its arguments and
// hands the work to the board and the device of the handle. The work itself lives in the engine
// (board, device, acquisition, spectrum model, EEPROM image).
#include "board.h"
#include "mx7730.h"
#include "mx7730_sim_codes.h"

#include <cstring>

using namespace mx7730sim;

namespace {

constexpr char FpgaVersion[] = "012.004.000.000";
constexpr char FirmwareVersion[] = "002.007.001.000";
constexpr char LibraryVersion[] = "001.000.000-sim";
// sizeof counts the terminating zero, so the assertion holds only while each text and its
// terminator fit into VersionTextLength. Each text now takes 16 bytes: 15 characters and the zero.
static_assert(sizeof(FpgaVersion) <= VersionTextLength && sizeof(FirmwareVersion) <= VersionTextLength &&
              sizeof(LibraryVersion) <= VersionTextLength);

Board &board()
{
    return Board::instance();
}

// What an entry point does when a fault is injected into it.
enum class OnFault {
    Fail,               // answers the injected code and does nothing
    FailActivation,     // answers InvalidDeviceHandle and does nothing
    WorkThenFail,       // still does its work (the program relies on silence after stopping or
                        // releasing), then answers the injected code
};

// `function` is the entry point's __func__, so a fault injected as "MXS_X" or "X" reaches MXS_X.
template <OnFault onFault = OnFault::Fail, typename Work>
int32_t entry(const char *function, Work &&work)
{
    // The fault is taken before the work checks its arguments, so a call with a null pointer uses
    // one up as well.
    const auto injected = board().faults().take(function);
    if constexpr (onFault == OnFault::WorkThenFail) {
        // The work's own result is dropped when a fault is pending: with -5 injected the caller
        // gets -5 whether the work answered 0 or -4.
        const int32_t result = work();
        return injected ? *injected : result;
    } else {
        // Tests whether a fault is pending, not its value. Under Fail, an injected code 0
        // therefore skips the work and still answers 0.
        if (injected)
            return onFault == OnFault::FailActivation ? InvalidDeviceHandle : *injected;
        return work();
    }
}

// Fills all VersionTextLength bytes of target, so the caller's buffer must have that size however
// short the text is. The copy leaves out the terminator, which the zeros written before it supply.
void writeVersion(char *target, const char *text)
{
    std::memset(target, 0, VersionTextLength);
    std::memcpy(target, text, std::strlen(text));
}

}  // namespace

extern "C" {

int32_t MXS_Init(int16_t port)
{
    // __func__ has to be read out here: inside the lambda it would name the lambda's operator(),
    // and no fault injected for MXS_Init would match.
    return entry(__func__, [&] { return board().init(port); });
}

int32_t MXS_Register(MessageWindow *window)
{
    return entry(__func__, [&] {
        if (!window)
            return CodeNullPointer;
        return board().registerWindow(window);
    });
}

int32_t MXS_Done(void)
{
    return entry<OnFault::WorkThenFail>(__func__, [] { return board().done(); });
}

int32_t MXS_GetNrOfDevices(void)
{
    return entry(__func__, [] { return board().deviceCount(); });
}

int32_t MXS_GetList(uint32_t listSize, uint32_t *requiredSize, DeviceIdentity *list)
{
    return entry(__func__, [&] {
        // Only requiredSize is checked, since it is dereferenced here. The list pointer goes to
        // the board as it came, null included, together with the size the caller claims for it.
        if (!requiredSize)
            return CodeNullPointer;
        return board().list(listSize, *requiredSize, list);
    });
}

// Answers a handle and not a result code, so a null identity and an injected fault both give
// InvalidDeviceHandle. An injected -5, for example, never reaches the caller as -5.
int32_t MXS_Activate(DeviceIdentity *identity)
{
    return entry<OnFault::FailActivation>(__func__, [&] {
        if (!identity)
            return InvalidDeviceHandle;
        return board().activate(*identity);
    });
}

int32_t MXS_Deactivate(int32_t handle)
{
    return entry<OnFault::WorkThenFail>(__func__, [&] { return board().deactivate(handle); });
}

int32_t MXS_GetVersionInfo(int32_t handle, char *fpga, char *firmware, char *library)
{
    return entry(__func__, [&] {
        if (!fpga || !firmware || !library)
            return CodeNullPointer;
        // The texts are the same for every device, but writing them inside withDevice() leaves all
        // three buffers untouched when the handle gives no device.
        return board().withDevice(handle, [&](Device &) {
            writeVersion(fpga, FpgaVersion);
            writeVersion(firmware, FirmwareVersion);
            writeVersion(library, LibraryVersion);
            return CodeSuccess;
        });
    });
}

int32_t MXS_GetNumPixels(int32_t handle, uint16_t *pixels)
{
    return entry(__func__, [&] {
        if (!pixels)
            return CodeNullPointer;
        return board().withDevice(handle, [&](Device &device) {
            *pixels = device.pixels();
            return CodeSuccess;
        });
    });
}

// Serves as a size query too: with size 0 and a null record it writes RecordLength to requiredSize
// and answers CodeBufferTooSmall. For that the size must be checked before the record pointer. A
// larger size is accepted, but no more than RecordLength bytes are copied.
int32_t MXS_GetParameter(int32_t handle, uint32_t size, uint32_t *requiredSize, DeviceParameters *record)
{
    return entry(__func__, [&] {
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
    });
}

int32_t MXS_SetParameter(int32_t handle, const DeviceParameters *record)
{
    return entry(__func__, [&] {
        if (!record)
            return CodeNullPointer;
        return board().withDevice(handle, [&](Device &device) {
            // The call has no length argument, so the caller must pass a complete record; the
            // device receives it as plain bytes.
            return device.storeRecord(reinterpret_cast<const uint8_t *>(record));
        });
    });
}

// Evaluates the polynomial of the device's record anew on each call and keeps no table. The
// caller's array must hold one double per pixel, the number MXS_GetNumPixels reports.
int32_t MXS_GetLambda(int32_t handle, double *wavelengths)
{
    return entry(__func__, [&] {
        if (!wavelengths)
            return CodeNullPointer;
        return board().withDevice(handle, [&](Device &device) {
            const WavelengthPolynomial polynomial = storedWavelengthPolynomial(device.record());
            for (uint16_t pixel = 0; pixel < device.pixels(); ++pixel)
                wavelengths[pixel] = wavelengthAt(polynomial, pixel);
            return CodeSuccess;
        });
    });
}

int32_t MXS_PrepareMeasure(int32_t handle, const MeasurementSettings *settings)
{
    return entry(__func__, [&] {
        if (!settings)
            return CodeNullPointer;
        MeasurementSettings copy;
        // Copied before the device is looked up, so prepare() works on a local copy and not on the
        // caller's structure.
        std::memcpy(&copy, settings, sizeof(copy));
        return board().withDevice(handle, [&](Device &device) { return device.prepare(copy); });
    });
}

int32_t MXS_Measure(int32_t handle, MessageWindow *window, int16_t count)
{
    return entry(__func__, [&] {
        // Comes before the window check, so count 0 with a null window answers
        // CodeInvalidParameter, not CodeNullPointer. Of the negative counts only -1 passes.
        if (count == 0 || count < -1)
            return CodeInvalidParameter;
        if (!window)
            return CodeNullPointer;
        return board().measure(handle, window, count);
    });
}

int32_t MXS_StopMeasure(int32_t handle)
{
    return entry<OnFault::WorkThenFail>(__func__, [&] {
        return board().withDevice(handle, [](Device &device) {
            device.stopMeasurement();
            // Success is answered whether or not a measurement was running, since
            // stopMeasurement() is not asked for a result.
            return CodeSuccess;
        });
    });
}

int32_t MXS_GetScopeData(int32_t handle, uint32_t *timeStamp, double *spectrum)
{
    return entry(__func__, [&] {
        if (!timeStamp || !spectrum)
            return CodeNullPointer;
        return board().withDevice(handle, [&](Device &device) {
            // An injected fault returns before this point, so it takes no spectrum from the
            // acquisition.
            return device.acquisition().fetch(*timeStamp, spectrum);
        });
    });
}

int32_t MXS_GetSaturatedPixels(int32_t handle, uint8_t *saturated)
{
    return entry(__func__, [&] {
        if (!saturated)
            return CodeNullPointer;
        return board().withDevice(handle, [&](Device &device) { return device.acquisition().saturation(saturated); });
    });
}

int32_t MXS_SetPrescanMode(int32_t handle, bool on)
{
    return entry(__func__, [&] {
        return board().withDevice(handle, [&](Device &device) { return device.setPrescan(on); });
    });
}

int32_t MXS_SetDigOut(int32_t handle, uint8_t port, uint8_t value)
{
    return entry(__func__, [&] {
        // Port and level are passed on unchecked, because the IoPanel checks their ranges and
        // answers CodeInvalidPort or CodeInvalidValue.
        return board().withDevice(handle, [&](Device &device) { return device.io().setDigitalOut(port, value); });
    });
}

int32_t MXS_SetPwmOut(int32_t handle, uint8_t port, uint32_t frequency, uint8_t duty)
{
    return entry(__func__, [&] {
        return board().withDevice(handle,
                                  [&](Device &device) { return device.io().setPwmOut(port, frequency, duty); });
    });
}

int32_t MXS_GetDigIn(int32_t handle, uint8_t port, uint8_t *value)
{
    return entry(__func__, [&] {
        if (!value)
            return CodeNullPointer;
        // Goes through the board and not straight to io(), whose digitalIn() also needs the
        // board's clock to place a PWM level within its period.
        return board().digitalIn(handle, port, *value);
    });
}

int32_t MXS_SetAnalogOut(int32_t handle, uint8_t port, float value)
{
    return entry(__func__, [&] {
        return board().withDevice(handle, [&](Device &device) { return device.io().setAnalogOut(port, value); });
    });
}

int32_t MXS_GetAnalogIn(int32_t handle, uint8_t port, float *value)
{
    return entry(__func__, [&] {
        if (!value)
            return CodeNullPointer;
        return board().withDevice(handle, [&](Device &device) { return device.io().analogIn(port, *value); });
    });
}

}  // extern "C"
