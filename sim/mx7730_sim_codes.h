// Result codes of the simulated MX7730 library.
//
// 0 is success. -1 and -9 are the codes the program relies on (mx7730.h); every other failure
// has a negative code of its own from this list. The list only grows: a code keeps its number
// and meaning once released, so a log or a test written against it stays true.
#pragma once

#include <cstdint>

namespace mx7730sim {

constexpr int32_t CodeSuccess = 0;
constexpr int32_t CodeInvalidParameter = -1;      // MXS_Measure: count 0 or below -1
constexpr int32_t CodeNotInitialised = -2;        // communication is not open
constexpr int32_t CodeNoInterface = -3;           // MXS_Init: no board answers on that port
constexpr int32_t CodeUnknownHandle = -4;         // not a handle of an active device
constexpr int32_t CodeDeviceGone = -5;            // the device was unplugged
constexpr int32_t CodeNullPointer = -6;           // a required pointer argument is null
constexpr int32_t CodeInvalidPixelRange = -7;     // start above stop, or beyond the detector
constexpr int32_t CodeMeasurementRunning = -8;    // not allowed while a measurement runs
constexpr int32_t CodeBufferTooSmall = -9;        // the required size has been written
constexpr int32_t CodeNoData = -10;               // no new spectrum to hand out
constexpr int32_t CodeInvalidPort = -11;          // port id out of range or without that function
constexpr int32_t CodeInvalidValue = -12;         // level, frequency, duty or voltage out of range
constexpr int32_t CodeInvalidIntegrationTime = -13;
constexpr int32_t CodeInvalidAverages = -14;      // 0, or above MaxAverages
constexpr int32_t CodeNotPrepared = -15;          // MXS_Measure before a successful preparation
constexpr int32_t CodeNotSupported = -16;         // the detector lacks the function (prescan)
constexpr int32_t CodeInvalidRecord = -17;        // StructureLength is not the record's length
constexpr int32_t CodeStorageFailed = -18;        // the EEPROM image could not be written
constexpr int32_t CodeRamCapacity = -19;          // RamSpectra beyond the board's spectrum RAM
constexpr int32_t CodeInvalidSetting = -20;       // another measurement setting out of range

}  // namespace mx7730sim
