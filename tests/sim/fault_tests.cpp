// Injected errors, and the simulator's configuration from the environment.
#include "sim_test_support.h"

#include <algorithm>

#include <cstdlib>

using namespace simtest;
using namespace mx7730sim;
using namespace std::chrono_literals;

namespace {

using Faults = SimFixture;

// The last argument of injectError is the number of calls that fail. The entry point may be named
// with or without its MXS_ prefix.
TEST_F(Faults, InjectedCodeAnswersTheNextCallsOnly)
{
    const int32_t handle = activate(Serial3648);
    uint16_t pixels = 0;
    injectError("MXS_GetNumPixels", -77, 2);
    EXPECT_EQ(MXS_GetNumPixels(handle, &pixels), -77);
    EXPECT_EQ(MXS_GetNumPixels(handle, &pixels), -77);
    EXPECT_EQ(MXS_GetNumPixels(handle, &pixels), 0);

    injectError("Activate", -3, 1);
    // The helper returns a handle and not a code, so the injected -3 shows as InvalidDeviceHandle.
    // The fault is then used up and the same device activates.
    EXPECT_EQ(activate(Serial2048), InvalidDeviceHandle);
    EXPECT_NE(activate(Serial2048), InvalidDeviceHandle);

    // A count of 0 does not run out, so the loop makes more than one call to tell it from a count
    // of 1.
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
    // This name stands for a single measurement inside a run, not for an entry point, so
    // MXS_Measure below still answers 0 and the code arrives in a message.
    injectError("Measurement", -5, 1);
    ASSERT_EQ(MXS_Measure(handle, m_window.window(), 3), 0);
    std::vector<intptr_t> results;
    for (const Message &message : m_window.drain(100ms))
        results.push_back(message.wParam);
    // The failed measurement counts as one of the three requested, and the run goes on after it.
    EXPECT_EQ(results, (std::vector<intptr_t>{-5, 0, 0}));
    std::vector<double> spectrum(3648);
    uint32_t stamp = 0;
    // Only the two good measurements left a spectrum, so the third read finds none.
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
    // Waiting for one message makes sure that the run is under way before it is stopped.
    ASSERT_TRUE(m_window.next());
    injectError("StopMeasure", -33, 1);
    EXPECT_EQ(MXS_StopMeasure(handle), -33);
    // Messages posted before the stop may still wait in the queue. They are taken out first, or
    // the check below would mistake them for a run that goes on.
    m_window.drain(10ms);
    EXPECT_FALSE(m_window.next(50ms));
}

// Every entry point with valid arguments on an activated TCD1304, to be failed by a fault
// injected under the entry point's name.
struct EntryCase {
    // Serves both as the name under which the fault is injected and as the name of the test case.
    const char *name;
    // A plain function pointer, so the lambdas of the table must not capture; all they need comes
    // in through the two arguments.
    int32_t (*call)(int32_t handle, MessageWindow *window);
    bool answersInvalidHandle = false;   // MXS_Activate fails with InvalidDeviceHandle whatever the code
};

// GoogleTest prints a parameter with this operator when a test fails; without it the output would
// show the bytes of the struct.
std::ostream &operator<<(std::ostream &out, const EntryCase &c)
{
    return out << c.name;
}

// SimFixture already brings in the GoogleTest base class, so only the parameter interface is
// added; TestWithParam would bring in a second one.
class EntryFaults : public SimFixture, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(EntryFaults, FaultInjectedUnderTheEntryPointsNameAnswersItsNextCall)
{
    const EntryCase &c = GetParam();
    const int32_t handle = activate(Serial3648);
    constexpr int32_t Injected = -91;
    injectError(c.name, Injected, 1);
    EXPECT_EQ(c.call(handle, m_window.window()), c.answersInvalidHandle ? InvalidDeviceHandle : Injected);
    // The second call need not succeed, it only must not give the injected code again.
    // MXS_GetScopeData, for example, has no measurement to read from in this test.
    EXPECT_NE(c.call(handle, m_window.window()), Injected) << "the fault is used up";
}

std::vector<double> &spectrumBuffer()
{
    // Shared by the cases that need room for a spectrum of 3648 pixels. They check only the
    // returned code, so what an earlier case left in it does not matter.
    static std::vector<double> buffer(3648);
    return buffer;
}

INSTANTIATE_TEST_SUITE_P(
    EveryOperation, EntryFaults,
    ::testing::Values(
        EntryCase{"MXS_Init", [](int32_t, MessageWindow *) { return MXS_Init(0); }},
        EntryCase{"MXS_Register", [](int32_t, MessageWindow *window) { return MXS_Register(window); }},
        EntryCase{"MXS_Done", [](int32_t, MessageWindow *) { return MXS_Done(); }},
        EntryCase{"MXS_GetNrOfDevices", [](int32_t, MessageWindow *) { return MXS_GetNrOfDevices(); }},
        EntryCase{"MXS_GetList",
                  [](int32_t, MessageWindow *) {
                      uint32_t required = 0;
                      // With a size of 0 and no list, the call asks only for the size needed,
                      // which is a valid use.
                      return MXS_GetList(0, &required, nullptr);
                  }},
        EntryCase{"MXS_Activate",
                  [](int32_t, MessageWindow *) {
                      // The test body has already activated the 3648 pixel device, so this case
                      // takes the other one and ignores the handle.
                      DeviceIdentity identity = identityFor(Serial2048);
                      return MXS_Activate(&identity);
                  },
                  true},
        EntryCase{"MXS_Deactivate", [](int32_t handle, MessageWindow *) { return MXS_Deactivate(handle); }},
        EntryCase{"MXS_GetVersionInfo",
                  [](int32_t handle, MessageWindow *) {
                      char fpga[VersionTextLength], firmware[VersionTextLength], library[VersionTextLength];
                      return MXS_GetVersionInfo(handle, fpga, firmware, library);
                  }},
        EntryCase{"MXS_GetNumPixels",
                  [](int32_t handle, MessageWindow *) {
                      uint16_t pixels = 0;
                      return MXS_GetNumPixels(handle, &pixels);
                  }},
        EntryCase{"MXS_GetParameter",
                  [](int32_t handle, MessageWindow *) {
                      uint32_t required = 0;
                      return MXS_GetParameter(handle, 0, &required, nullptr);
                  }},
        EntryCase{"MXS_SetParameter",
                  [](int32_t handle, MessageWindow *) {
                      // The record just read from the board is written back unchanged, which makes
                      // it a valid argument.
                      const std::vector<uint8_t> record = readRecord(handle);
                      return MXS_SetParameter(handle, reinterpret_cast<const DeviceParameters *>(record.data()));
                  }},
        EntryCase{"MXS_GetLambda",
                  [](int32_t handle, MessageWindow *) { return MXS_GetLambda(handle, spectrumBuffer().data()); }},
        EntryCase{"MXS_PrepareMeasure",
                  [](int32_t handle, MessageWindow *) {
                      const MeasurementSettings s = quickSettings(3648);
                      return MXS_PrepareMeasure(handle, &s);
                  }},
        EntryCase{"MXS_Measure",
                  [](int32_t handle, MessageWindow *window) { return MXS_Measure(handle, window, 1); }},
        EntryCase{"MXS_StopMeasure", [](int32_t handle, MessageWindow *) { return MXS_StopMeasure(handle); }},
        EntryCase{"MXS_GetScopeData",
                  [](int32_t handle, MessageWindow *) {
                      uint32_t stamp = 0;
                      return MXS_GetScopeData(handle, &stamp, spectrumBuffer().data());
                  }},
        EntryCase{"MXS_GetSaturatedPixels",
                  [](int32_t handle, MessageWindow *) {
                      std::vector<uint8_t> flags(3648);
                      return MXS_GetSaturatedPixels(handle, flags.data());
                  }},
        EntryCase{"MXS_SetPrescanMode",
                  [](int32_t handle, MessageWindow *) { return MXS_SetPrescanMode(handle, true); }},
        EntryCase{"MXS_SetDigOut", [](int32_t handle, MessageWindow *) { return MXS_SetDigOut(handle, 0, 1); }},
        EntryCase{"MXS_SetPwmOut",
                  [](int32_t handle, MessageWindow *) { return MXS_SetPwmOut(handle, 0, 1000, 50); }},
        EntryCase{"MXS_GetDigIn",
                  [](int32_t handle, MessageWindow *) {
                      uint8_t level = 0;
                      return MXS_GetDigIn(handle, 0, &level);
                  }},
        EntryCase{"MXS_SetAnalogOut",
                  [](int32_t handle, MessageWindow *) { return MXS_SetAnalogOut(handle, 0, 1.0f); }},
        EntryCase{"MXS_GetAnalogIn",
                  [](int32_t handle, MessageWindow *) {
                      float volts = 0.0f;
                      return MXS_GetAnalogIn(handle, 0, &volts);
                  }}),
    [](const ::testing::TestParamInfo<EntryCase> &c) { return std::string(c.param.name); });

// Sets variables for one test and restores the defaults after it.
class Environment : public ::testing::Test {
protected:
    // Keeps the old value before it overwrites the variable. Only the pointer to the name is
    // stored, so the name must outlive the test, as a string literal does.
    void set(const char *name, const char *value)
    {
        const char *old = std::getenv(name);
        // The value is copied because a later setenv may invalidate the pointer from getenv.
        m_saved.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        ::setenv(name, value, 1);
    }
    void TearDown() override
    {
        // The order matters: the library is closed while the test's settings still hold, then the
        // variables go back, and only then does reset() read them again.
        MXS_Done();
        // Going backwards leaves the oldest value in place when a test sets a variable twice:
        // unset, then "1", then "2" is undone to "1" and then to unset.
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second)
                ::setenv(it->first, it->second->c_str(), 1);
            else
                ::unsetenv(it->first);
        }
        reset();
    }
    // An empty optional means that the variable did not exist, which differs from one that was set
    // to an empty text.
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
    // The variables take effect only here, so they all have to be set before this call.
    reset();
    EXPECT_EQ(stateFolder(), m_folder.path());
    // With the port set to serial, asking for port 0 finds no interface, while -1 below is
    // accepted.
    EXPECT_EQ(MXS_Init(0), CodeNoInterface);
    ASSERT_GT(MXS_Init(-1), 0);
    // The fault from the environment has a count of 1 and is used up by this call, so it cannot
    // disturb the listing that follows.
    EXPECT_EQ(MXS_GetNrOfDevices(), -50);
    const std::vector<DeviceIdentity> list = listDevices();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(std::string(list[0].SerialNumber), "AB12");
    EXPECT_EQ(list[0].Status, StatusInUseByOther);
    // The second entry gives only a serial number, and the blank before it is dropped; its status
    // and detector are defaults.
    EXPECT_EQ(list[1].Status, StatusAvailable);
    DeviceIdentity identity = identityFor("CD34");
    const int32_t handle = MXS_Activate(&identity);
    uint16_t pixels = 0;
    ASSERT_EQ(MXS_GetNumPixels(handle, &pixels), 0);
    EXPECT_EQ(pixels, 3648);   // a TCD1304 unless told otherwise
}

// The shutter follows the output the environment names, and only that one.
TEST_F(Environment, ShutterOutputIsConfigurable)
{
    set("MX7730_SIM_SHUTTER_DO", "3");
    set("MX7730_SIM_TIME_SCALE", "0.01");
    set("MX7730_SIM_STATE_DIR", m_folder.path().c_str());
    reset();
    ASSERT_GT(MXS_Init(0), 0);
    DeviceIdentity identity = identityFor(Serial3648);
    const int32_t handle = MXS_Activate(&identity);
    ASSERT_NE(handle, InvalidDeviceHandle);
    // At the time scale of 0.01, the 100 ms of integration take about 1 ms of real time.
    const MeasurementSettings settings = quickSettings(3648, 100.0f);
    ASSERT_EQ(MXS_PrepareMeasure(handle, &settings), 0);
    // This window belongs to the test body and is destroyed before TearDown runs, so the MXS_Done
    // there would come too late for it.
    QueueWindow window;
    // Takes one spectrum and returns its highest count. The settings prepared above serve for both
    // calls.
    const auto peak = [&] {
        EXPECT_EQ(MXS_Measure(handle, window.window(), 1), 0);
        const auto message = window.next();
        EXPECT_TRUE(message && message->wParam == 0);
        std::vector<double> counts(3648);
        uint32_t stamp = 0;
        EXPECT_EQ(MXS_GetScopeData(handle, &stamp, counts.data()), 0);
        return *std::max_element(counts.begin(), counts.end());
    };
    // Output 9 closes the shutter in the default configuration; here it must have no effect, so
    // the light still gives a high peak.
    ASSERT_EQ(MXS_SetDigOut(handle, 9, 1), 0);
    EXPECT_GT(peak(), 10000.0);
    // Level 1 on the configured output closes the shutter, which leaves only the dark signal.
    ASSERT_EQ(MXS_SetDigOut(handle, 3, 1), 0);
    EXPECT_LT(peak(), 2000.0);
    // The acquisition thread may still be posting its last message: the library lets go of the
    // window before the window goes.
    MXS_Done();
}

TEST_F(Environment, BadValuesAreReportedAndReplacedByDefaults)
{
    set("MX7730_SIM_DEVICES", "X:99");
    set("MX7730_SIM_PORT", "parallel");
    set("MX7730_SIM_TIME_SCALE", "-1");
    set("MX7730_SIM_SHUTTER_DO", "10");
    set("MX7730_SIM_STATE_DIR", m_folder.path().c_str());
    ::testing::internal::CaptureStderr();
    // The warnings are written during this call, so the capture of stderr has to surround it.
    reset();
    const std::string warnings = ::testing::internal::GetCapturedStderr();
    // Each variable has to be named, which shows that one bad value does not keep the others from
    // being checked.
    for (const char *name : {"MX7730_SIM_DEVICES", "MX7730_SIM_PORT", "MX7730_SIM_TIME_SCALE", "MX7730_SIM_SHUTTER_DO"})
        EXPECT_NE(warnings.find(name), std::string::npos) << name;
    // Port 0 opens and two devices are found, so the refused port and device list were replaced
    // and not left empty.
    ASSERT_GT(MXS_Init(0), 0);
    EXPECT_EQ(MXS_GetNrOfDevices(), 2);
}

}  // namespace
