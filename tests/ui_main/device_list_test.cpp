// Opening communication, the device grid, the row selection and device-change messages.
#include "main_window_fixture.h"

#include "U_Usb.h"

#include <QApplication>
#include <QLabel>

namespace {

// Opens communication against the fake library and follows its device list into the grid, the
// selection and the buttons. The calls recorded by the fake show the order of start, registration
// and release, while the grid cells show the result. Opening, "Update List" and device-change
// messages all refill the same rows, and the status of the selected row then decides the buttons.
// This helper narrows a record to the start, registration and release calls, keeping their order.
std::vector<std::string> initAndDoneCalls(const std::vector<std::string> &calls)
{
    std::vector<std::string> picked;
    for (const std::string &call : calls)
        if (call.rfind("MXS_Init", 0) == 0 || call.rfind("MXS_Done", 0) == 0 || call.rfind("MXS_Register", 0) == 0)
            picked.push_back(call);
    return picked;
}

TEST_F(MainWindowTest, OpeningOverUsbListsTheDevicesAndDecidesTheButtonsAtOnce)
{
    attach("SN1");
    openCommunication();

    EXPECT_EQ(initAndDoneCalls(lib().calls), (std::vector<std::string>{"MXS_Init(0)", "MXS_Register()"}));
    EXPECT_EQ(lib().registeredWindow, form->messageWindow());
    EXPECT_EQ(form->StatusBar1Panel0->text(), "Connected: USB");
    EXPECT_TRUE(form->btnUpdateList->isEnabled());
    EXPECT_EQ(header(0), "SerialNr");
    EXPECT_EQ(header(1), "Status");
    EXPECT_EQ(cell(0, 0), "SN1");
    EXPECT_EQ(cell(0, 1), "AVAILABLE");
    // The requested size is 75 bytes for each counted device, here one.
    EXPECT_EQ(lib().callsOf("MXS_GetList"), std::vector<std::string>{"MXS_GetList(75)"});
    // The first row has been selected since start-up.
    EXPECT_EQ(deviceButtonStates(), ActivateOnly);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(messages.texts.isEmpty());
}

TEST_F(MainWindowTest, FallsBackToTheSecondAttemptAfterReleasingTheLibrary)
{
    attach("SN1");
    // Only the first attempt is scripted to fail, and zero already counts as failure; the second
    // gets the fake's normal answer.
    lib().script("MXS_Init", {0});
    openCommunication();

    // The library is released before it is started again. Registration is not repeated for the
    // second attempt.
    const std::vector<std::string> expected = {"MXS_Init(0)", "MXS_Register()", "MXS_Done()", "MXS_Init(-1)"};
    EXPECT_EQ(initAndDoneCalls(lib().calls), expected);
    EXPECT_EQ(form->StatusBar1Panel0->text(), "Connected RS-232");
    EXPECT_TRUE(form->btnUpdateList->isEnabled());
    EXPECT_EQ(header(0), "SerialNr");
    EXPECT_EQ(cell(0, 1), "AVAILABLE");
}

TEST_F(MainWindowTest, BothAttemptsFailingReleasesTwiceAndChangesNothingElse)
{
    attach("SN1");
    // Zero and a negative answer are both failures.
    lib().script("MXS_Init", {0, -2});
    openCommunication();

    const std::vector<std::string> expected = {"MXS_Init(0)", "MXS_Register()", "MXS_Done()", "MXS_Init(-1)", "MXS_Done()"};
    // The whole record is compared, so no device count or list may be requested after a failed
    // opening.
    EXPECT_EQ(lib().calls, expected);
    EXPECT_EQ(form->StatusBar1Panel0->text(), "Open communication failed");
    EXPECT_FALSE(form->btnUpdateList->isEnabled());
    EXPECT_EQ(header(0), "");
    EXPECT_EQ(cell(0, 0), "");
    EXPECT_TRUE(messages.texts.isEmpty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(MainWindowTest, AFailedReopeningKeepsTheEarlierListAndUpdateList)
{
    attach("SN1");
    openCommunication();
    lib().script("MXS_Init", {-1, -1});
    // With the devices gone, a refill would empty the first row; SN1 still standing there proves
    // that none took place.
    lib().devices.clear();
    openCommunication();

    EXPECT_EQ(form->StatusBar1Panel0->text(), "Open communication failed");
    EXPECT_TRUE(form->btnUpdateList->isEnabled());
    EXPECT_EQ(header(1), "Status");
    EXPECT_EQ(cell(0, 0), "SN1");
    EXPECT_EQ(lib().callsOf("MXS_Register").size(), 2u);   // once per opening
}

// A full-length serial is followed by a short one, so reading past the first entry's ten
// characters would show up in its cell.
TEST_F(MainWindowTest, SerialNumbersStopAtTheirZeroByteOrFillAllTenCharacters)
{
    attach("ABCDEFGHIJ");
    attach("SN2");
    openCommunication();
    EXPECT_EQ(cell(0, 0), "ABCDEFGHIJ");
    EXPECT_EQ(cell(1, 0), "SN2");
    EXPECT_EQ(cell(2, 0), "");
}

struct StatusCase {
    uint8_t status;
    const char *text;
    std::vector<bool> buttons;
};

class RowSelection : public MainWindowTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(RowSelection, StatusTextDecidesTheNineButtons)
{
    const StatusCase &c = GetParam();
    attach("FIRST", StatusAvailable);
    attach("SECOND", c.status);
    openCommunication();
    // The first row is selected from the start and gives a known button state, so the change below
    // is due to the move to the second row.
    ASSERT_EQ(deviceButtonStates(), ActivateOnly);

    form->sgShowList->setCurrentCell(1, 0);   // as a user's click or arrow key would
    EXPECT_EQ(cell(1, 1), c.text);
    EXPECT_EQ(deviceButtonStates(), c.buttons);

    form->sgShowList->setCurrentCell(2, 1);   // an empty row
    EXPECT_EQ(deviceButtonStates(), NoDeviceButtons);
}

// Codes 0 to 3 have their own texts; 4 is the first beyond them and 255 the largest a byte can
// hold. Only 1 and 2 enable any device buttons.
INSTANTIATE_TEST_SUITE_P(
    Statuses, RowSelection,
    ::testing::Values(StatusCase{0, "UNKNOWN", NoDeviceButtons}, StatusCase{1, "AVAILABLE", ActivateOnly},
                      StatusCase{2, "IN_USE_BY_APPLICATION", InUseButtons},
                      StatusCase{3, "IN_USE_BY_OTHER", NoDeviceButtons}, StatusCase{4, "??????", NoDeviceButtons},
                      StatusCase{7, "??????", NoDeviceButtons}, StatusCase{255, "??????", NoDeviceButtons}));

TEST_F(MainWindowTest, ARefillKeepsTheSelectedRowAndFollowsItsNewDevice)
{
    attach("SN1");
    attach("SN2", StatusInUseByOther);
    openCommunication();
    form->sgShowList->setCurrentCell(1, 0);
    ASSERT_EQ(deviceButtonStates(), NoDeviceButtons);

    // The selection does not move here, so the buttons must be decided again by the refill itself
    // and not only by a row change.
    lib().devices[1].Status = StatusInUseByApplication;
    form->btnUpdateList->click();
    EXPECT_EQ(form->sgShowList->currentRow(), 1);
    EXPECT_EQ(deviceButtonStates(), InUseButtons);

    // A refresh during a run brings "Start Measurement" back.
    form->btnStartMeasurement->setEnabled(false);
    form->btnUpdateList->click();
    EXPECT_TRUE(form->btnStartMeasurement->isEnabled());

    // The selected row stays selected when its device disappears and now counts as empty.
    lib().devices.pop_back();
    form->btnUpdateList->click();
    EXPECT_EQ(cell(1, 0), "");
    EXPECT_EQ(deviceButtonStates(), NoDeviceButtons);
}

TEST_F(MainWindowTest, MoreThanTwentyFourDevicesShowTheFirstTwentyFour)
{
    for (int i = 0; i < 30; ++i)
        attach("D" + std::to_string(i));
    openCommunication();
    // Space is requested for all 30 devices, 30 * 75 = 2250 bytes, though the grid shows only rows
    // 0 to 23.
    EXPECT_EQ(lib().callsOf("MXS_GetList"), std::vector<std::string>{"MXS_GetList(2250)"});
    EXPECT_EQ(cell(0, 0), "D0");
    EXPECT_EQ(cell(23, 0), "D23");
    EXPECT_EQ(cell(23, 1), "AVAILABLE");
}

// The library's answers are not trusted beyond the buffer it was given or the grid's rows.
TEST_F(MainWindowTest, ListAnswersBeyondTheCountOrTheBufferStayInBounds)
{
    const struct {
        std::vector<int32_t> count;     // scripted answers; none: the real count, 2
        std::vector<int32_t> written;
        int filledRows;
        bool listRequested;
    } cases[] = {
        {{}, {50}, 2, true},                          // more written than counted: the count holds
        {{3}, {3}, 3, true},                          // beyond the real list: zeroed entries
        {{-4}, {}, 0, false},                         // a failing count: no list request
        {{}, {-9}, 0, true},                          // a failing list request
        {{2000000000}, {2000000000}, 24, true},       // an absurd count is not allocated
    };
    for (const auto &c : cases) {
        // The window is shared by all cases while the fake is reset. The failing count comes right
        // after a case with three rows, so its expected 0 also shows that old rows are emptied.
        fake::reset();
        attach("SN1");
        attach("SN2");
        // With nothing queued for a function, the fake gives its real answer.
        for (int32_t answer : c.count)
            lib().results["MXS_GetNrOfDevices"].push_back(answer);
        for (int32_t answer : c.written)
            lib().results["MXS_GetList"].push_back(answer);
        // Communication is never opened in this test, so the button would still be disabled and
        // its click ignored.
        form->btnUpdateList->setEnabled(true);
        form->btnUpdateList->click();

        const std::string name = c.count.empty() ? "2" : std::to_string(c.count.front());
        int filled = 0;
        for (int row = 0; row < DeviceListRows; ++row)
            if (!cell(row, 1).isEmpty())
                ++filled;
        EXPECT_EQ(filled, c.filledRows) << "count " << name;
        EXPECT_EQ(lib().callsOf("MXS_GetList").size(), c.listRequested ? 1u : 0u) << "count " << name;
    }
}

class DeviceChange : public MainWindowTest {
protected:
    // Events are processed before returning, so callers can check the window at once, and the
    // header only has to live as long as this call.
    void post(intptr_t wParam, const DEV_BROADCAST_HDR *header)
    {
        MessageWindow *window = form->messageWindow();
        window->post(window, WM_DEVICECHANGE, wParam, reinterpret_cast<intptr_t>(header));
        processPostedEvents();
    }
    // The two headers differ only in their device type, which is what decides whether a message
    // refreshes the list.
    DEV_BROADCAST_HDR deviceInterface{12, DBT_DEVTYP_DEVICEINTERFACE, 0};
    DEV_BROADCAST_HDR volume{12, 2, 0};
};

TEST_F(DeviceChange, ArrivalAndRemovalOfADeviceInterfaceRefreshTheList)
{
    openCommunication();
    ASSERT_EQ(cell(0, 0), "");

    attach("SN1");
    post(DBT_DEVICEARRIVAL, &deviceInterface);
    EXPECT_EQ(form->StatusBar1Panel1->text(), "Device arrival");
    EXPECT_EQ(cell(0, 0), "SN1");
    EXPECT_EQ(deviceButtonStates(), ActivateOnly);

    lib().devices.clear();
    post(DBT_DEVICEREMOVECOMPLETE, &deviceInterface);
    EXPECT_EQ(form->StatusBar1Panel1->text(), "Device removed");
    EXPECT_EQ(cell(0, 0), "");
    EXPECT_EQ(deviceButtonStates(), NoDeviceButtons);
}

TEST_F(DeviceChange, OtherNotificationsChangeNothing)
{
    attach("SN1");
    openCommunication();
    // SN1 stays in the grid only if no refresh happens, since the library no longer lists it.
    lib().devices.clear();
    lib().calls.clear();

    post(DBT_DEVICEARRIVAL, &volume);
    // A removal may carry no header at all, so the pointer has to be checked before its type is
    // read.
    post(DBT_DEVICEREMOVECOMPLETE, nullptr);
    post(0x0007, &deviceInterface);   // a configuration change, neither arrival nor removal

    EXPECT_TRUE(lib().calls.empty());
    EXPECT_EQ(form->StatusBar1Panel1->text(), "");
    EXPECT_EQ(cell(0, 0), "SN1");
}

TEST_F(DeviceChange, ArrivalBeforeCommunicationRefreshesRowsButNotTheHeader)
{
    attach("SN1");
    post(DBT_DEVICEARRIVAL, &deviceInterface);

    EXPECT_EQ(lib().callsOf("MXS_GetNrOfDevices").size(), 1u);
    EXPECT_EQ(cell(0, 0), "SN1");
    // Column titles and "Update List" come with a successful opening, not with a refill of the
    // rows.
    EXPECT_EQ(header(0), "");
    EXPECT_EQ(header(1), "");
    EXPECT_FALSE(form->btnUpdateList->isEnabled());
}

} // namespace
