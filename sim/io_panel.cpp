/*
 * Checks and stores the output settings, and derives the input readings from them at the moment
 * they are read. Digital input n follows output n, while analog inputs give a looped-back output
 * or a fixed voltage, plus offset and noise. Setting the shutter's output also updates the atomic
 * flag shared with the acquisition thread.
 */
#include "io_panel.h"

#include "mx7730_sim_codes.h"

#include <algorithm>
#include <cmath>

namespace mx7730sim {

namespace {

int pwmGroup(uint8_t port)
{
    return port < 3 ? 0 : 1;
}

// Volts on the on-board inputs: thermistor, 1.2 V supply, 5 V I/O, 5 V USB, (AI2), (AI1),
// NTC1, NTC2. With the factory calibration the sensors read about 25 C.
constexpr float OnBoardVolts[AnalogInputCount] = {1.08f, 1.198f, 4.98f, 5.02f, 0.0f, 0.0f, 2.50f, 2.47f};
constexpr double NoiseVolts = 0.001;

}  // namespace

bool isPwmPort(uint8_t port)
{
    return mxboard::isPwmPort(port);
}

IoPanel::IoPanel(uint64_t seed, uint8_t shutterOutput, const Defects &defects)
    : m_noise(seed),
      m_shutterOutput(shutterOutput),
      m_stuckInput(defects.stuckInput),
      m_analogOffset(defects.analogOffsetVolts)
{
}

int32_t IoPanel::setDigitalOut(uint8_t port, uint8_t level)
{
    if (port >= DigitalOutputCount)
        return CodeInvalidPort;
    if (level > 1)
        return CodeInvalidValue;
    // Replaces the whole entry, so setting a level also ends a PWM signal on that port.
    m_outputs[port] = {level, false, 0};
    if (port == m_shutterOutput)
        m_shutterClosed->store(level == 1);
    return CodeSuccess;
}

int32_t IoPanel::setPwmOut(uint8_t port, uint32_t frequency, uint8_t duty)
{
    if (port >= DigitalOutputCount || !isPwmPort(port))
        return CodeInvalidPort;
    if (frequency < MinPwmFrequency || frequency > MaxPwmFrequency || duty > MaxDuty)
        return CodeInvalidValue;
    m_outputs[port] = {1, true, duty};
    if (port == m_shutterOutput)
        m_shutterClosed->store(duty == MaxDuty);
    m_pwmFrequency[pwmGroup(port)] = frequency;
    return CodeSuccess;
}

int32_t IoPanel::digitalIn(uint8_t port, double seconds, uint8_t &level) const
{
    if (port >= DigitalInputCount)
        return CodeInvalidPort;
    if (port == m_stuckInput) {
        level = 0;
        return CodeSuccess;
    }
    const DigitalOutput &out = m_outputs[port];
    if (!out.pwm) {
        level = out.level;
        return CodeSuccess;
    }
    // The fraction of the current period decides the level. At 1000 Hz and 0.00025 s the phase is
    // 0.25, so a duty of 50 reads 1 and a duty of 25 reads 0.
    const double cycles = seconds * m_pwmFrequency[pwmGroup(port)];
    const double phase = cycles - std::floor(cycles);
    level = phase * 100.0 < out.duty ? 1 : 0;
    return CodeSuccess;
}

int32_t IoPanel::setAnalogOut(uint8_t port, float volts)
{
    if (port >= AnalogOutputCount)
        return CodeInvalidPort;
    // NaN would pass both range comparisons, hence the separate finiteness test.
    if (!std::isfinite(volts) || volts < 0.0f || volts > MaxAnalogOut)
        return CodeInvalidValue;
    m_analogOut[port] = volts;
    return CodeSuccess;
}

int32_t IoPanel::analogIn(uint8_t port, float &volts)
{
    if (port >= AnalogInputCount)
        return CodeInvalidPort;
    double value = OnBoardVolts[port];
    for (const mxboard::AnalogLoop loop : mxboard::AnalogLoops)
        if (port == loop.input)
            value = m_analogOut[loop.output];
    // Offset and noise apply to looped-back and fixed inputs alike. The noise can take an input at
    // 0 V below zero, so the sum is clamped.
    value += m_analogOffset + NoiseVolts * m_noise.gaussian();
    volts = static_cast<float>(std::max(0.0, value));
    return CodeSuccess;
}

}  // namespace mx7730sim
