// Injected errors, and the simulator's configuration from the environment.
#include "sim_test_support.h"

#include <cstdlib>

using namespace simtest;
using namespace mx7730sim;
using namespace std::chrono_literals;

namespace {

using Faults = SimFixture;

TEST_F(Faults, InjectedCodeAnswersTheNextCallsOnly)
{
    const int32_t handle = activate(Serial3648);
    uint16_t pixels = 0;
    injectError("MXS_GetNumPixels", -77, 2);
    EXPECT_EQ(MXS_GetNumPixels(handle, &pixels), -77);
    EXPECT_EQ(MXS_GetNumPixels(handle, &pixels), -77);
    EXPECT_EQ(MXS_GetNumPixels(handle, &pixels), 0);

    injectError("Activate", -3, 1);
    EXPECT_EQ(activate(Serial2048), InvalidDeviceHandle);
    EXPECT_NE(activate(Serial2048), InvalidDeviceHandle);

    injectError("GetNrOfDevices", -60, 0);   // until cleared
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(MXS_GetNrOfDevices(), -60);
    clearInjectedErrors();
    EXPECT_EQ(MXS_GetNrOfDevices(), 2);
}

TEST_F(Faults, InjectedMeasurementFailureIsReportedInTheRun)
{
    const int32_t handle = activate(Serial3648);
    MeasurementSettings s = quickSettings(3648, 1.0f);
    ASSERT_EQ(MXS_PrepareMeasure(handle, &s), 0);
    injectError("Measurement", -5, 1);
    ASSERT_EQ(MXS_Measure(handle, m_window.window(), 3), 0);
    std::vector<intptr_t> results;
    for (const Message &message : m_window.drain(100ms))
        results.push_back(message.wParam);
    EXPECT_EQ(results, (std::vector<intptr_t>{-5, 0, 0}));
    std::vector<double> spectrum(3648);
    uint32_t stamp = 0;
    EXPECT_EQ(MXS_GetScopeData(handle, &stamp, spectrum.data()), 0);
    EXPECT_EQ(MXS_GetScopeData(handle, &stamp, spectrum.data()), 0);
    EXPECT_EQ(MXS_GetScopeData(handle, &stamp, spectrum.data()), CodeNoData);
}

TEST_F(Faults, FailingStopStillStops)
{
    const int32_t handle = activate(Serial3648);
    MeasurementSettings s = quickSettings(3648, 1.0f);
    ASSERT_EQ(MXS_PrepareMeasure(handle, &s), 0);
    ASSERT_EQ(MXS_Measure(handle, m_window.window(), -1), 0);
    ASSERT_TRUE(m_window.next());
    injectError("StopMeasure", -33, 1);
    EXPECT_EQ(MXS_StopMeasure(handle), -33);
    m_window.drain(10ms);
    EXPECT_FALSE(m_window.next(50ms));
}

// Sets variables for one test and restores the defaults after it.
class Environment : public ::testing::Test {
protected:
    void set(const char *name, const char *value)
    {
        const char *old = std::getenv(name);
        m_saved.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        ::setenv(name, value, 1);
    }
    void TearDown() override
    {
        MXS_Done();
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second)
                ::setenv(it->first, it->second->c_str(), 1);
            else
                ::unsetenv(it->first);
        }
        reset();
    }
    std::vector<std::pair<const char *, std::optional<std::string>>> m_saved;
    TempFolder m_folder;
};

TEST_F(Environment, ConfiguresDevicesPortAndFaults)
{
    set("MX7730_SIM_DEVICES", "AB12:10:2048:other, CD34");
    set("MX7730_SIM_PORT", "serial");
    set("MX7730_SIM_FAULTS", "GetNrOfDevices:-50:1");
    set("MX7730_SIM_STATE_DIR", m_folder.path().c_str());
    set("MX7730_SIM_TIME_SCALE", "0.5");
    reset();
    EXPECT_EQ(stateFolder(), m_folder.path());
    EXPECT_EQ(MXS_Init(0), CodeNoInterface);
    ASSERT_GT(MXS_Init(-1), 0);
    EXPECT_EQ(MXS_GetNrOfDevices(), -50);
    const std::vector<DeviceIdentity> list = listDevices();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(std::string(list[0].SerialNumber), "AB12");
    EXPECT_EQ(list[0].Status, StatusInUseByOther);
    EXPECT_EQ(list[1].Status, StatusAvailable);
    DeviceIdentity identity = identityFor("CD34");
    const int32_t handle = MXS_Activate(&identity);
    uint16_t pixels = 0;
    ASSERT_EQ(MXS_GetNumPixels(handle, &pixels), 0);
    EXPECT_EQ(pixels, 3648);   // a TCD1304 unless told otherwise
}

TEST_F(Environment, BadValuesAreReportedAndReplacedByDefaults)
{
    set("MX7730_SIM_DEVICES", "X:99");
    set("MX7730_SIM_PORT", "parallel");
    set("MX7730_SIM_TIME_SCALE", "-1");
    set("MX7730_SIM_STATE_DIR", m_folder.path().c_str());
    ::testing::internal::CaptureStderr();
    reset();
    const std::string warnings = ::testing::internal::GetCapturedStderr();
    for (const char *name : {"MX7730_SIM_DEVICES", "MX7730_SIM_PORT", "MX7730_SIM_TIME_SCALE"})
        EXPECT_NE(warnings.find(name), std::string::npos) << name;
    ASSERT_GT(MXS_Init(0), 0);
    EXPECT_EQ(MXS_GetNrOfDevices(), 2);
}

}  // namespace
