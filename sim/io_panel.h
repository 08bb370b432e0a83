// The board's digital and analog inputs and outputs, with the test wiring of the simulated
// connector: DI1..DI3 read DO1..DO3, and the connector's analog inputs read the analog outputs.
#pragma once

#include "defects.h"
#include "noise_source.h"
#include "session/board_facts.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace mx7730sim {

constexpr uint8_t DigitalOutputCount = mxboard::DigitalOutputCount;
constexpr uint8_t DigitalInputCount = mxboard::DigitalInputCount;
constexpr uint8_t AnalogOutputCount = mxboard::AnalogOutputCount;
constexpr uint8_t AnalogInputCount = mxboard::AnalogInputCount;
constexpr uint32_t MinPwmFrequency = mxboard::MinimumPwmFrequency;
constexpr uint32_t MaxPwmFrequency = mxboard::MaximumPwmFrequency;
constexpr uint8_t MaxDuty = mxboard::MaximumDuty;
constexpr float MaxAnalogOut = mxboard::MaximumAnalogOutput;

bool isPwmPort(uint8_t port);

class IoPanel {
public:
    // shutterOutput: the digital output wired to the shutter in front of the light.
    // defects: a stuck digital input and an offset of the analog inputs.
    IoPanel(uint64_t seed, uint8_t shutterOutput, const Defects &defects = {});

    int32_t setDigitalOut(uint8_t port, uint8_t level);
    // The three outputs of a PWM group (ports 0-2, 4-6) share one frequency generator: the last
    // frequency set applies to the whole group.
    int32_t setPwmOut(uint8_t port, uint32_t frequency, uint8_t duty);
    // seconds: the board's clock, which places a PWM input level within its period.
    int32_t digitalIn(uint8_t port, double seconds, uint8_t &level) const;
    int32_t setAnalogOut(uint8_t port, float volts);
    int32_t analogIn(uint8_t port, float &volts);

    // Whether the shutter is closed: its output is high (a PWM output counts as high at 100 %
    // duty only). Shared with the acquisition thread, which reads it for every spectrum.
    std::shared_ptr<const std::atomic<bool>> shutter() const { return m_shutterClosed; }

private:
    struct DigitalOutput {
        uint8_t level = 0;
        bool pwm = false;
        uint8_t duty = 0;
    };

    std::array<DigitalOutput, DigitalOutputCount> m_outputs{};
    std::array<uint32_t, 2> m_pwmFrequency{1000, 1000};
    std::array<float, AnalogOutputCount> m_analogOut{};
    NoiseSource m_noise;
    uint8_t m_shutterOutput;
    int m_stuckInput;
    double m_analogOffset;
    std::shared_ptr<std::atomic<bool>> m_shutterClosed = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace mx7730sim
