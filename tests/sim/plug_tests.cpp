// Devices arriving and leaving while the program runs.
#include "sim_test_support.h"

#include <thread>

using namespace simtest;
using namespace mx7730sim;
using namespace std::chrono_literals;

namespace {

// Checks one plug message in full: that it came, its kind, whether it reports an arrival or a
// removal, and the header its LParam points to. The two assertions protect the dereferences after
// them. The plug tests pass it messages in the order they were posted, so a missing or extra one
// shows at the next call.
void expectDeviceChange(const std::optional<Message> &message, intptr_t event)
{
    ASSERT_TRUE(message);
    EXPECT_EQ(message->message, WM_DEVICECHANGE);
    EXPECT_EQ(message->wParam, event);
    ASSERT_NE(message->lParam, 0);
    const auto *header = reinterpret_cast<const DEV_BROADCAST_HDR *>(message->lParam);
    EXPECT_EQ(header->dbch_devicetype, DBT_DEVTYP_DEVICEINTERFACE);
    EXPECT_EQ(header->dbch_size, sizeof(DEV_BROADCAST_HDR));
}

using Plugging = SimFixture;

TEST_F(Plugging, UnpluggedDeviceEndsItsMeasurementWithOneFailureAndCanComeBack)
{
    const int32_t handle = activate(Serial3648);
    ASSERT_NE(handle, InvalidDeviceHandle);
    MeasurementSettings s = quickSettings(3648, 1.0f);
    ASSERT_EQ(MXS_PrepareMeasure(handle, &s), 0);
    ASSERT_EQ(MXS_Measure(handle, m_window.window(), -1), 0);
    // Five messages show that the endless run is really under way before the device is pulled.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(m_window.next());

    ASSERT_TRUE(detachDevice(Serial3648));
    std::vector<Message> messages = m_window.drain(50ms);
    // The last two messages must be the failure of the run and the removal, in this order, which
    // is why the failure is looked up from the end.
    ASSERT_GE(messages.size(), 2u);
    // Successes up to the failure, then the removal; nothing after.
    const Message failure = messages[messages.size() - 2];
    EXPECT_EQ(failure.message, MeasurementReadyMessage);
    EXPECT_EQ(failure.wParam, CodeDeviceGone);
    // Written as i + 2 < size so that the unsigned size is never reduced below zero.
    for (std::size_t i = 0; i + 2 < messages.size(); ++i)
        EXPECT_EQ(messages[i].wParam, 0);
    expectDeviceChange(messages.back(), DBT_DEVICEREMOVECOMPLETE);

    uint16_t pixels = 0;
    EXPECT_EQ(MXS_GetNumPixels(handle, &pixels), CodeDeviceGone);
    EXPECT_EQ(MXS_PrepareMeasure(handle, &s), CodeDeviceGone);
    ASSERT_EQ(MXS_GetNrOfDevices(), 1);
    // The device has left the list, so it can be neither activated nor detached a second time.
    EXPECT_EQ(activate(Serial3648), InvalidDeviceHandle);
    EXPECT_FALSE(detachDevice(Serial3648));

    ASSERT_TRUE(attachDevice(Serial3648, 5, 3648));
    expectDeviceChange(m_window.next(), DBT_DEVICEARRIVAL);
    EXPECT_EQ(MXS_GetNrOfDevices(), 2);
    const int32_t again = activate(Serial3648);
    ASSERT_NE(again, InvalidDeviceHandle);
    // The returning device gets a new handle. The old one stays dead and does not start to refer
    // to the new arrival.
    EXPECT_NE(again, handle);
    EXPECT_EQ(MXS_GetNumPixels(again, &pixels), 0);
    EXPECT_EQ(MXS_GetNumPixels(handle, &pixels), CodeDeviceGone);
    EXPECT_EQ(MXS_Deactivate(handle), 0);   // the dead handle can still be given back
}

TEST_F(Plugging, ListingLeavesARunningMeasurementAlone)
{
    const int32_t handle = activate(Serial2048);
    MeasurementSettings s = quickSettings(2048, 1.0f);
    ASSERT_EQ(MXS_PrepareMeasure(handle, &s), 0);
    ASSERT_EQ(MXS_Measure(handle, m_window.window(), 30), 0);
    // Listing 200 times overlaps with the run. The status comes from the activation, so it remains
    // the same even after the 30 spectra are done.
    for (int i = 0; i < 200; ++i) {
        const std::vector<DeviceIdentity> list = listDevices();
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[1].Status, StatusInUseByApplication);
    }
    for (int i = 0; i < 30; ++i) {
        const auto message = m_window.next();
        ASSERT_TRUE(message);
        // A run disturbed by the listing would show here as a missing message or a WParam other
        // than 0.
        EXPECT_EQ(message->wParam, 0);
    }
    EXPECT_TRUE(m_window.drain(30ms).empty());
}

TEST(PluggingSerial, RegistrationBeforeTheSecondAttemptCarriesOver)
{
    TempFolder folder;
    QueueWindow window;
    reset();
    setStateFolder(folder.path());
    setPort(Port::Serial);
    // On the serial port the first attempt finds nothing. The window is registered after this
    // failure and before MXS_Done, and both must leave the registration standing for the second
    // attempt.
    EXPECT_LE(MXS_Init(0), 0);
    MXS_Register(window.window());
    MXS_Done();
    ASSERT_GT(MXS_Init(-1), 0);
    ASSERT_TRUE(attachDevice("SER1", 10, 2048));
    expectDeviceChange(window.next(), DBT_DEVICEARRIVAL);

    // Closed, the board tells nobody.
    ASSERT_EQ(MXS_Done(), 0);
    // Detaching still works on a closed board. It returns true, but no message follows, although
    // the window was registered.
    ASSERT_TRUE(detachDevice("SER1"));
    EXPECT_FALSE(window.next(30ms));
    reset();
}

// Code and pixels are plain ints here and are narrowed only at the call, so the table can be
// written without casts.
struct AttachCase {
    const char *name;
    const char *serial;
    int code;
    int pixels;
};

class AttachArguments : public SimFixture, public ::testing::WithParamInterface<AttachCase> {};

TEST_P(AttachArguments, AreRefused)
{
    EXPECT_FALSE(attachDevice(GetParam().serial, static_cast<uint8_t>(GetParam().code),
                              static_cast<uint16_t>(GetParam().pixels)));
    // The fixture starts with two devices. A refused attachment must neither add to them nor
    // announce an arrival.
    EXPECT_EQ(MXS_GetNrOfDevices(), 2);
    EXPECT_FALSE(m_window.next(10ms));
}

// Each case breaks one rule and is otherwise acceptable. For instance 4097 pixels is one more than
// the 4096 that can be attached, and the last case repeats the serial of a device already present.
INSTANTIATE_TEST_SUITE_P(Bad, AttachArguments,
                         ::testing::Values(AttachCase{"EmptySerial", "", 5, 3648},
                                           AttachCase{"ElevenCharacters", "ELEVENCHARS", 5, 3648},
                                           AttachCase{"SlashInSerial", "a/b", 5, 3648},
                                           AttachCase{"DetectorCode0", "OK1", 0, 3648},
                                           AttachCase{"DetectorCode19", "OK1", 19, 3648},
                                           AttachCase{"NoPixels", "OK1", 5, 0},
                                           AttachCase{"MorePixelsThanTables", "OK1", 5, 4097},
                                           AttachCase{"SerialAlreadyAttached", Serial2048, 10, 2048}),
                         [](const ::testing::TestParamInfo<AttachCase> &c) { return std::string(c.param.name); });

}  // namespace
