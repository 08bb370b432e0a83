// A scripted stand-in for the device library, for window and unit tests. It implements every
// MXS_ operation, records each call with its arguments in order, and answers what a test
// scripts; without a script it behaves like a small, well-behaved board.
#pragma once

#include "mx7730.h"
#include "U_Usb.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace fake {

struct ScopeData {
    uint32_t timeStamp = 0;
    std::vector<double> values;   // written from element 0 on
};

struct Library {
    // Every call in order with its value arguments, pointers left out: "MXS_Init(0)",
    // "MXS_Done()", "MXS_Activate(SN1)", "MXS_GetParameter(7, 0)", "MXS_Measure(7, -1)",
    // "MXS_SetPwmOut(7, 4, 2000, 25)", "MXS_SetAnalogOut(7, 0, 1.5)".
    std::vector<std::string> calls;

    // Results queued per operation name ("MXS_Init"); each call takes the front one. With
    // nothing queued the operation does its default work and returns 0 (MXS_Init returns 1,
    // MXS_GetNrOfDevices the device count, MXS_GetList the entries written, MXS_Activate
    // activeHandle).
    std::map<std::string, std::deque<int32_t>> results;
    void script(const std::string &operation, std::initializer_list<int32_t> codes);

    // Device list and activation.
    std::vector<DeviceIdentity> devices;
    int32_t activeHandle = 7;
    std::map<int32_t, std::string> activatedSerials;   // by handle, until deactivated

    // Device information.
    std::array<std::string, 3> versions = {"FPGA 1.0", "FW 2.1", "DLL 3.2"};
    uint16_t pixelCount = 2048;
    std::vector<double> wavelengths;              // at most pixelCount are written
    std::vector<uint8_t> parameters;              // the record, at its full length
    std::vector<std::vector<uint8_t>> writtenParameters;   // each MXS_SetParameter, whole
    // A board that keeps something other than what it was given: applied to the record it
    // stores after each MXS_SetParameter.
    std::function<void(std::vector<uint8_t> &stored)> alterStored;

    // Measurement.
    std::vector<MeasurementSettings> preparedSettings;
    MessageWindow *registeredWindow = nullptr;
    MessageWindow *measureWindow = nullptr;
    std::deque<ScopeData> scopeData;               // one per MXS_GetScopeData
    bool repeatLastScopeData = false;              // keep handing out the last one
    std::vector<uint8_t> saturation;               // at most pixelCount are written

    // Inputs.
    std::array<uint8_t, 3> digitalInputs{};
    std::array<float, 8> analogInputs{};

    // Calls of one operation, in order.
    std::vector<std::string> callsOf(const std::string &operation) const;
};

Library &library();

// Back to an empty list, no calls, default answers, and a default parameter record of
// `recordSize` bytes (StructureLength set, tail bytes filled with a recognisable pattern).
void reset(std::size_t recordSize = MinimumParameterRecordSize + 64);

// A DeviceIdentity with the given serial (up to 10 characters, no NUL when 10) and status.
DeviceIdentity identity(const std::string &serial, uint8_t status);

// Posts to the window given to MXS_Measure / MXS_Register, as the library's thread would.
void postMeasurementReady(intptr_t wParam);
void postDeviceChange(intptr_t wParam, const DEV_BROADCAST_HDR *header);

// The known fields of the current record.
DeviceParameters &parameterFields();

}  // namespace fake
