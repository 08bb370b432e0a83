// Opening communication, listing, activation, handles and argument checks.
#include "sim_test_support.h"

using namespace simtest;
using namespace mx7730sim;

namespace {

// The tests drive the simulated spectrometer library through its MXS_ functions and compare the
// codes it answers. This fixture starts with the board closed, for tests about MXS_Init and
// MXS_Done; the listing and activation tests use SimFixture, where the board is already open. The
// simulator's state belongs to the process and not to an object, so it is reset both before and
// after each test. Helpers such as setPort, setInUseByOther and forceListedStatus change the
// simulated world, and the MXS_ calls must then reflect it.
class ClosedBoard : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset();
        setStateFolder(m_folder.path());
    }
    void TearDown() override { reset(); }
    // As a member, the folder outlives TearDown, so the simulator is reset while its state folder
    // still exists.
    TempFolder m_folder;
};

// Every operation refuses to work on a closed board, before MXS_Init and after MXS_Done.
void expectEverythingRefused(int32_t handle)
{
    DeviceIdentity identity = identityFor(Serial3648);
    uint32_t required = 0;
    uint16_t pixels = 0;
    uint8_t byte = 0;
    float volts = 0;
    EXPECT_EQ(MXS_GetNrOfDevices(), CodeNotInitialised);
    // The null buffer, here and in MXS_GetParameter, shows that a closed board is reported ahead
    // of any complaint about arguments.
    EXPECT_EQ(MXS_GetList(0, &required, nullptr), CodeNotInitialised);
    // MXS_Activate returns a handle and not a code, so its refusal is the invalid handle.
    EXPECT_EQ(MXS_Activate(&identity), InvalidDeviceHandle);
    EXPECT_EQ(MXS_GetNumPixels(handle, &pixels), CodeNotInitialised);
    EXPECT_EQ(MXS_GetParameter(handle, 0, &required, nullptr), CodeNotInitialised);
    EXPECT_EQ(MXS_StopMeasure(handle), CodeNotInitialised);
    EXPECT_EQ(MXS_Deactivate(handle), CodeNotInitialised);
    EXPECT_EQ(MXS_SetDigOut(handle, 0, 1), CodeNotInitialised);
    EXPECT_EQ(MXS_GetDigIn(handle, 0, &byte), CodeNotInitialised);
    EXPECT_EQ(MXS_GetAnalogIn(handle, 0, &volts), CodeNotInitialised);
    EXPECT_EQ(MXS_Done(), CodeNotInitialised);
}

TEST_F(ClosedBoard, RefusesEveryOperationBeforeInitAndAfterDone)
{
    expectEverythingRefused(1);

    ASSERT_GT(MXS_Init(0), 0);
    DeviceIdentity identity = identityFor(Serial3648);
    const int32_t handle = MXS_Activate(&identity);
    ASSERT_NE(handle, InvalidDeviceHandle);
    ASSERT_EQ(MXS_Done(), 0);
    // This handle was good a moment ago, yet the answer must be "not initialised" and not "unknown
    // handle".
    expectEverythingRefused(handle);
}

// usbOpens says whether MXS_Init(0) should succeed, serialOpens the same for MXS_Init(-1).
struct PortCase {
    const char *name;
    Port port;
    bool usbOpens;
    bool serialOpens;
};

class InitPort : public ClosedBoard, public ::testing::WithParamInterface<PortCase> {};

TEST_P(InitPort, OpensOnlyTheConfiguredPort)
{
    // The port has to be chosen before MXS_Init, which is the call that tries it.
    setPort(GetParam().port);
    const int32_t usb = MXS_Init(0);
    EXPECT_EQ(usb > 0, GetParam().usbOpens);
    if (usb <= 0) {
        EXPECT_EQ(usb, CodeNoInterface);
        EXPECT_EQ(MXS_GetNrOfDevices(), CodeNotInitialised);
    }
    // The result is ignored, because after a failed MXS_Init there is nothing to close and this
    // call is refused as well.
    MXS_Done();
    const int32_t serial = MXS_Init(-1);
    EXPECT_EQ(serial > 0, GetParam().serialOpens);
    if (serial > 0) {
        EXPECT_EQ(MXS_GetNrOfDevices(), 2);
    }
}

// The last argument takes each test's name from the case, so a failure reads Usb, Serial or None
// instead of a number.
INSTANTIATE_TEST_SUITE_P(Ports, InitPort,
                         ::testing::Values(PortCase{"Usb", Port::Usb, true, false},
                                           PortCase{"Serial", Port::Serial, false, true},
                                           PortCase{"None", Port::None, false, false}),
                         [](const ::testing::TestParamInfo<PortCase> &c) { return std::string(c.param.name); });

using Listing = SimFixture;

TEST_F(Listing, ListsBothDefaultSpectrometersAsAvailable)
{
    ASSERT_EQ(MXS_GetNrOfDevices(), 2);
    const std::vector<DeviceIdentity> list = listDevices();
    ASSERT_EQ(list.size(), 2u);
    // A serial number may fill all ten bytes with no terminator, so the length is limited before
    // the text is built.
    EXPECT_EQ(std::string(list[0].SerialNumber, strnlen(list[0].SerialNumber, 10)), Serial3648);
    EXPECT_EQ(std::string(list[1].SerialNumber, strnlen(list[1].SerialNumber, 10)), Serial2048);
    for (const DeviceIdentity &entry : list) {
        EXPECT_EQ(entry.Status, StatusAvailable);
        EXPECT_NE(entry.UserText[0], '\0');
        EXPECT_NE(std::memchr(entry.UserText, '\0', sizeof(entry.UserText)), nullptr);
    }
}

TEST_F(Listing, TooSmallBufferAnswersMinusNineWithTheRequiredSize)
{
    uint32_t required = 0;
    DeviceIdentity one{};
    // Asking with size 0 and no buffer is how a caller learns the size; the short size is reported
    // before the null buffer is.
    EXPECT_EQ(MXS_GetList(0, &required, nullptr), CodeBufferTooSmall);
    EXPECT_EQ(required, 2 * sizeof(DeviceIdentity));
    // Cleared so that the next check proves the size was written again and not left from the first
    // call.
    required = 0;
    EXPECT_EQ(MXS_GetList(sizeof(one), &required, &one), CodeBufferTooSmall);
    EXPECT_EQ(required, 2 * sizeof(DeviceIdentity));
    // The size claims two records although the buffer holds one, so the call must refuse the null
    // pointer before it writes anything.
    EXPECT_EQ(MXS_GetList(2 * sizeof(DeviceIdentity), nullptr, &one), CodeNullPointer);
    EXPECT_EQ(MXS_GetList(2 * sizeof(DeviceIdentity), &required, nullptr), CodeNullPointer);
}

using Activation = SimFixture;

TEST_F(Activation, BySerialNumberMarksTheDeviceInUseUntilDeactivated)
{
    const int32_t handle = activate(Serial2048);
    ASSERT_NE(handle, InvalidDeviceHandle);
    EXPECT_EQ(activate(Serial2048), handle);   // the same application asking again

    std::vector<DeviceIdentity> list = listDevices();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].Status, StatusAvailable);
    EXPECT_EQ(list[1].Status, StatusInUseByApplication);

    uint16_t pixels = 0;
    ASSERT_EQ(MXS_GetNumPixels(handle, &pixels), 0);
    EXPECT_EQ(pixels, 2048);

    EXPECT_EQ(MXS_Deactivate(handle), 0);
    EXPECT_EQ(listDevices()[1].Status, StatusAvailable);
    EXPECT_EQ(MXS_GetNumPixels(handle, &pixels), CodeUnknownHandle);
    // Deactivating is not repeatable: the first call ends the handle, and the second finds it
    // unknown.
    EXPECT_EQ(MXS_Deactivate(handle), CodeUnknownHandle);

    // A new activation gets a new handle; the old one stays dead.
    const int32_t again = activate(Serial2048);
    EXPECT_NE(again, handle);
    EXPECT_EQ(MXS_GetNumPixels(handle, &pixels), CodeUnknownHandle);
}

TEST_F(Activation, FailsWithInvalidHandleForUnknownOrBusyDevices)
{
    EXPECT_EQ(activate("NOSUCH"), InvalidDeviceHandle);
    EXPECT_EQ(MXS_Activate(nullptr), InvalidDeviceHandle);

    ASSERT_TRUE(setInUseByOther(Serial3648, true));
    EXPECT_EQ(listDevices()[0].Status, StatusInUseByOther);
    EXPECT_EQ(activate(Serial3648), InvalidDeviceHandle);
    // Released first, so that the refusals that follow can only come from the forced status.
    ASSERT_TRUE(setInUseByOther(Serial3648, false));

    // A forced status is listed as it stands, even a number such as 7, and a device listed as
    // anything but available cannot be activated.
    ASSERT_TRUE(forceListedStatus(Serial3648, 7));
    EXPECT_EQ(listDevices()[0].Status, 7);
    EXPECT_EQ(activate(Serial3648), InvalidDeviceHandle);
    ASSERT_TRUE(forceListedStatus(Serial3648, StatusUnknown));
    EXPECT_EQ(activate(Serial3648), InvalidDeviceHandle);
    // Forcing -1 takes the override away, and the device's real status shows again.
    ASSERT_TRUE(forceListedStatus(Serial3648, -1));
    EXPECT_EQ(listDevices()[0].Status, StatusAvailable);
    // Success here also shows that the refused attempts left nothing behind that blocks the
    // device.
    EXPECT_NE(activate(Serial3648), InvalidDeviceHandle);
}

TEST_F(Activation, TenCharacterSerialNeedsNoTerminator)
{
    ASSERT_TRUE(attachDevice("ABCDEFGHIJ", 10, 2048));
    DeviceIdentity identity = identityFor("ABCDEFGHIJ");
    // UserText follows the serial number directly, so code that read on to a terminator would take
    // the X as an eleventh character and find no such device.
    identity.UserText[0] = 'X';   // the byte after the serial number is not a terminator
    const int32_t handle = MXS_Activate(&identity);
    ASSERT_NE(handle, InvalidDeviceHandle);
    const std::vector<DeviceIdentity> list = listDevices();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(std::memcmp(list[2].SerialNumber, "ABCDEFGHIJ", 10), 0);
    EXPECT_EQ(list[2].Status, StatusInUseByApplication);
}

TEST_F(Activation, VersionTextsEndWithinTheirSixteenBytes)
{
    const int32_t handle = activate(Serial3648);
    char fpga[16], firmware[16], library[16];
    // Filled with x beforehand, so a terminator found later must have been written by the call.
    std::memset(fpga, 'x', 16);
    std::memset(firmware, 'x', 16);
    std::memset(library, 'x', 16);
    ASSERT_EQ(MXS_GetVersionInfo(handle, fpga, firmware, library), 0);
    for (const char *text : {fpga, firmware, library}) {
        EXPECT_NE(std::memchr(text, '\0', 16), nullptr);
        EXPECT_GT(std::strlen(text), 0u);
    }
}

TEST_F(Activation, BadHandlesAndNullPointersGetErrorCodes)
{
    const int32_t handle = activate(Serial3648);
    ASSERT_NE(handle, InvalidDeviceHandle);
    uint16_t pixels = 0;
    uint32_t stamp = 0;
    double value = 0;
    char text[16];
    // The last value lies far from the one handle given out, so it stands for a plausible number
    // that was never issued.
    for (int32_t bad : {InvalidDeviceHandle, 0, -1, handle + 12345})
        EXPECT_EQ(MXS_GetNumPixels(bad, &pixels), CodeUnknownHandle) << bad;

    EXPECT_EQ(MXS_GetNumPixels(handle, nullptr), CodeNullPointer);
    // Only the middle pointer is null, so each of the three must be checked and not just the
    // first.
    EXPECT_EQ(MXS_GetVersionInfo(handle, text, nullptr, text), CodeNullPointer);
    EXPECT_EQ(MXS_GetParameter(handle, 0, nullptr, nullptr), CodeNullPointer);
    // The size given is ample, so it is the missing buffer that gets reported and not a buffer
    // that is too small.
    EXPECT_EQ(MXS_GetParameter(handle, 100000, &stamp, nullptr), CodeNullPointer);
    EXPECT_EQ(MXS_SetParameter(handle, nullptr), CodeNullPointer);
    EXPECT_EQ(MXS_GetLambda(handle, nullptr), CodeNullPointer);
    EXPECT_EQ(MXS_PrepareMeasure(handle, nullptr), CodeNullPointer);
    EXPECT_EQ(MXS_Measure(handle, nullptr, 1), CodeNullPointer);
    EXPECT_EQ(MXS_GetScopeData(handle, nullptr, &value), CodeNullPointer);
    EXPECT_EQ(MXS_GetScopeData(handle, &stamp, nullptr), CodeNullPointer);
    EXPECT_EQ(MXS_GetSaturatedPixels(handle, nullptr), CodeNullPointer);
    EXPECT_EQ(MXS_GetDigIn(handle, 0, nullptr), CodeNullPointer);
    EXPECT_EQ(MXS_GetAnalogIn(handle, 0, nullptr), CodeNullPointer);
    EXPECT_EQ(MXS_Register(nullptr), CodeNullPointer);
}

}  // namespace
