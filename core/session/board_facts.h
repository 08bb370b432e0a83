// The MX7730 board's inputs and outputs as the library numbers them, and the wiring of the test
// connector: one description for the command line, the windows, the acceptance test and the
// simulated library. Plain constants, no Qt: the simulator includes it too.
#pragma once

#include <array>
#include <cstdint>

namespace mxboard {

constexpr uint8_t DigitalOutputCount = 10;   // DO1..DO10 are ports 0..9
constexpr uint8_t LastDigitalOutput = DigitalOutputCount - 1;
constexpr uint8_t DigitalInputCount = 3;
constexpr uint8_t AnalogOutputCount = 2;
constexpr uint8_t LastAnalogOutput = AnalogOutputCount - 1;
constexpr uint8_t AnalogInputCount = 8;
constexpr float MaximumAnalogOutput = 5.0f;   // V

// PWM: two groups of three outputs (ports 0-2 and 4-6), each group one frequency generator.
constexpr std::array<uint8_t, 6> PwmPorts = {0, 1, 2, 4, 5, 6};
constexpr uint32_t MinimumPwmFrequency = 500;      // Hz
constexpr uint32_t MaximumPwmFrequency = 300000;   // Hz
constexpr uint8_t MaximumDuty = 100;               // %

constexpr bool isPwmPort(unsigned port)
{
    for (uint8_t pwm : PwmPorts)
        if (pwm == port)
            return true;
    return false;
}

// The digital output that closes the shutter in front of the light while it is high, unless
// the bench is wired otherwise.
constexpr uint8_t ShutterOutput = 9;

// The test connector's loopback: digital input k reads digital output k (DI1..DI3 read
// DO1..DO3); analog input 5 (pin 9) reads analog output 0, analog input 4 (pin 18) output 1.
constexpr uint8_t LoopedDigitalOutputs = DigitalInputCount;
struct AnalogLoop {
    uint8_t output;
    uint8_t input;
};
constexpr std::array<AnalogLoop, 2> AnalogLoops = {{{0, 5}, {1, 4}}};

}  // namespace mxboard
