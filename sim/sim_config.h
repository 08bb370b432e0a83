// The simulator's own settings, read from MX7730_SIM_* environment variables (README.md).
#pragma once

#include "defects.h"
#include "mx7730_sim.h"
#include "session/board_facts.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mx7730sim {

struct DeviceDescription {
    std::string serial;
    uint8_t detectorCode = 5;
    uint16_t pixels = 3648;
    bool inUseByOther = false;
};

// The digital output that closes the shutter in front of the light while it is high.
constexpr uint8_t DefaultShutterOutput = mxboard::ShutterOutput;

struct FaultSpec {
    std::string operation;
    int32_t code = 0;
    int calls = 1;       // 0: every call
};

struct SimConfig {
    std::vector<DeviceDescription> devices;
    Port port = Port::Usb;
    std::string stateFolder;
    double timeScale = 1.0;
    double triggerHz = 10.0;
    std::optional<uint64_t> seed;
    std::vector<FaultSpec> faults;
    uint8_t shutterOutput = DefaultShutterOutput;
    Defects defects;
};

constexpr double DefaultTriggerHz = 10.0;
constexpr double MaxTimeScale = 1000.0;

// Serial numbers double as file names: 1 to 10 of A-Z a-z 0-9 _ -.
bool isValidSerial(const std::string &serial);
bool isValidTimeScale(double scale);

// "SERIAL[:CODE[:PIXELS[:other]]],..." ; an empty text is no device. False with `error` set on
// the first bad entry.
bool parseDeviceList(const std::string &text, std::vector<DeviceDescription> &devices, std::string &error);
// "OPERATION:CODE[:CALLS],..."
bool parseFaultList(const std::string &text, std::vector<FaultSpec> &faults, std::string &error);

// The built-in defaults overridden by the environment; bad values are reported on stderr and
// replaced by their defaults.
SimConfig configFromEnvironment();

}  // namespace mx7730sim
