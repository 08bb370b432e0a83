// Digital and analog inputs and outputs, read back through the simulated connector wiring.
#include "sim_test_support.h"

#include <cmath>

using namespace simtest;
using namespace mx7730sim;

namespace {

class InputsOutputs : public SimFixture {
protected:
    void SetUp() override
    {
        // The base class has to set up the library first, or there would be no device to activate.
        SimFixture::SetUp();
        m_handle = activate(Serial3648);
        ASSERT_NE(m_handle, InvalidDeviceHandle);
    }

    uint8_t digitalIn(uint8_t port)
    {
        // Neither 0 nor 1, so a call that reports success without writing the level fails the
        // comparison in the test.
        uint8_t level = 0xEE;
        // The ASSERT macros return without a value and cannot be used in a function that returns
        // one, so a failure is recorded and the test goes on.
        EXPECT_EQ(MXS_GetDigIn(m_handle, port, &level), 0);
        return level;
    }

    float analogIn(uint8_t port)
    {
        // Lies outside the 0 to 5 V of the outputs, so a value that was not written cannot pass
        // for a reading.
        float volts = -1.0f;
        EXPECT_EQ(MXS_GetAnalogIn(m_handle, port, &volts), 0);
        return volts;
    }

    int32_t m_handle = InvalidDeviceHandle;
};

TEST_F(InputsOutputs, DigitalInputsReadTheFirstThreeOutputs)
{
    for (uint8_t port = 0; port < 3; ++port) {
        EXPECT_EQ(digitalIn(port), 0);
        ASSERT_EQ(MXS_SetDigOut(m_handle, port, 1), 0);
        EXPECT_EQ(digitalIn(port), 1) << int(port);
        ASSERT_EQ(MXS_SetDigOut(m_handle, port, 0), 0);
        EXPECT_EQ(digitalIn(port), 0) << int(port);
    }
    // Outputs 3 to 9 accept a level, but no digital input reads them back, so only the code is
    // checked.
    for (uint8_t port = 3; port < 10; ++port)
        EXPECT_EQ(MXS_SetDigOut(m_handle, port, 1), 0) << int(port);
}

TEST_F(InputsOutputs, PwmOutputReadsAsItsDutyCycle)
{
    // At 100 % and 0 % duty the level is constant, so a single read is enough to check it.
    ASSERT_EQ(MXS_SetPwmOut(m_handle, 1, 1000, 100), 0);
    EXPECT_EQ(digitalIn(1), 1);
    ASSERT_EQ(MXS_SetPwmOut(m_handle, 1, 1000, 0), 0);
    EXPECT_EQ(digitalIn(1), 0);
    // At 50 % a read gives the level of the moment, 0 or 1, so many reads are needed to see both.
    ASSERT_EQ(MXS_SetPwmOut(m_handle, 1, 300000, 50), 0);
    int high = 0;
    for (int i = 0; i < 400; ++i)
        high += digitalIn(1);
    // About 200 of the 400 reads should be high. The bounds are wide, 10 % and 90 %, because the
    // reads are not synchronised with the signal.
    EXPECT_GT(high, 40);
    EXPECT_LT(high, 360);
    ASSERT_EQ(MXS_SetDigOut(m_handle, 1, 0), 0);   // a plain level ends the PWM
    EXPECT_EQ(digitalIn(1), 0);
}

struct IoCase {
    const char *name;
    int32_t (*call)(int32_t handle);
    int32_t code;
};

// Takes the activated device from InputsOutputs and adds the parameter, so each case starts with a
// fresh fixture.
class IoArguments : public InputsOutputs, public ::testing::WithParamInterface<IoCase> {};

TEST_P(IoArguments, AnswerTheirCode)
{
    EXPECT_EQ(GetParam().call(m_handle), GetParam().code);
}

// Supplies the output argument, so that a case differs only in its port; the level itself is not
// looked at.
int32_t readDigital(int32_t handle, uint8_t port)
{
    uint8_t level = 0;
    return MXS_GetDigIn(handle, port, &level);
}

int32_t readAnalog(int32_t handle, uint8_t port)
{
    float volts = 0;
    return MXS_GetAnalogIn(handle, port, &volts);
}

// The cases sit on both sides of each limit: 500 and 300000 Hz are accepted, 499 and 300001
// refused. NaN has its own case because it compares false with both voltage limits.
// AnalogOutLimits adds two codes, and as success is 0, one failing call is enough to change the
// sum.
INSTANTIATE_TEST_SUITE_P(
    Cases, IoArguments,
    ::testing::Values(
        IoCase{"DigOutPort10", [](int32_t h) { return MXS_SetDigOut(h, 10, 1); }, CodeInvalidPort},
        IoCase{"DigOutLevel2", [](int32_t h) { return MXS_SetDigOut(h, 0, 2); }, CodeInvalidValue},
        IoCase{"PwmOnPlainPort3", [](int32_t h) { return MXS_SetPwmOut(h, 3, 1000, 50); }, CodeInvalidPort},
        IoCase{"PwmOnPlainPort7", [](int32_t h) { return MXS_SetPwmOut(h, 7, 1000, 50); }, CodeInvalidPort},
        IoCase{"PwmPort10", [](int32_t h) { return MXS_SetPwmOut(h, 10, 1000, 50); }, CodeInvalidPort},
        IoCase{"PwmSlowest", [](int32_t h) { return MXS_SetPwmOut(h, 4, 500, 50); }, CodeSuccess},
        IoCase{"PwmFastest", [](int32_t h) { return MXS_SetPwmOut(h, 6, 300000, 50); }, CodeSuccess},
        IoCase{"PwmTooSlow", [](int32_t h) { return MXS_SetPwmOut(h, 0, 499, 50); }, CodeInvalidValue},
        IoCase{"PwmTooFast", [](int32_t h) { return MXS_SetPwmOut(h, 0, 300001, 50); }, CodeInvalidValue},
        IoCase{"PwmDuty101", [](int32_t h) { return MXS_SetPwmOut(h, 5, 1000, 101); }, CodeInvalidValue},
        IoCase{"DigInPort3", [](int32_t h) { return readDigital(h, 3); }, CodeInvalidPort},
        IoCase{"AnalogOutPort2", [](int32_t h) { return MXS_SetAnalogOut(h, 2, 1.0f); }, CodeInvalidPort},
        IoCase{"AnalogOutAbove5V", [](int32_t h) { return MXS_SetAnalogOut(h, 0, 5.01f); }, CodeInvalidValue},
        IoCase{"AnalogOutNegative", [](int32_t h) { return MXS_SetAnalogOut(h, 1, -0.1f); }, CodeInvalidValue},
        IoCase{"AnalogOutNaN", [](int32_t h) { return MXS_SetAnalogOut(h, 0, std::nanf("")); }, CodeInvalidValue},
        IoCase{"AnalogOutLimits", [](int32_t h) { return MXS_SetAnalogOut(h, 0, 0.0f) + MXS_SetAnalogOut(h, 1, 5.0f); },
               CodeSuccess},
        IoCase{"AnalogInPort8", [](int32_t h) { return readAnalog(h, 8); }, CodeInvalidPort}),
    [](const ::testing::TestParamInfo<IoCase> &c) { return std::string(c.param.name); });

// The wiring crosses the numbers: output port 0 is read at input port 5, and output port 1 at
// input port 4.
TEST_F(InputsOutputs, ConnectorInputsReadTheAnalogOutputs)
{
    ASSERT_EQ(MXS_SetAnalogOut(m_handle, 0, 1.5f), 0);
    ASSERT_EQ(MXS_SetAnalogOut(m_handle, 1, 3.25f), 0);
    EXPECT_NEAR(analogIn(5), 1.5f, 0.01f);    // AI1 reads AO1
    EXPECT_NEAR(analogIn(4), 3.25f, 0.01f);   // AI2 reads AO2
    // Only one output changes, so the last check shows that the other input keeps its voltage.
    ASSERT_EQ(MXS_SetAnalogOut(m_handle, 0, 4.0f), 0);
    EXPECT_NEAR(analogIn(5), 4.0f, 0.01f);
    EXPECT_NEAR(analogIn(4), 3.25f, 0.01f);
}

TEST_F(InputsOutputs, OnBoardInputsReadPlausibleVoltages)
{
    EXPECT_NEAR(analogIn(1), 1.2f, 0.05f);
    EXPECT_NEAR(analogIn(2), 5.0f, 0.1f);
    EXPECT_NEAR(analogIn(3), 5.0f, 0.1f);
    // These inputs are held only to a wide range, 0.5 to 4.5 V, which still catches a reading
    // stuck at either end of 0 to 5 V.
    for (uint8_t sensor : {0, 6, 7}) {
        const float volts = analogIn(sensor);
        EXPECT_GT(volts, 0.5f) << int(sensor);
        EXPECT_LT(volts, 4.5f) << int(sensor);
    }
}

}  // namespace
