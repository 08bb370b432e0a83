// The main window on the simulated library: open, list, activate, deactivate, close.
#include "main_window.h"
#include "mx7730_sim.h"
#include "simulated_board.h"

#include "chart_widget.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

namespace {

// Drives a real MainWindow against the simulated library with two configured devices and checks
// what the operator would see. SetUp prepares the board before it builds the window, and TearDown
// goes in the reverse order. One test takes the first device through activation, deactivation and
// a close while active; the other plugs a third device in and out while communication is open.
// Both begin by clicking btnCommunication, after which cell() can read the devices from the grid.
class MainWindowEndToEnd : public SimulatedBoardTest {
protected:
    // The order of the entries is the order of the grid rows: the first, with 3648 pixels, lands
    // in row 0 and is the one the test activates.
    MainWindowEndToEnd() : SimulatedBoardTest("E2E3648:5:3648,E2E2048:10:2048") {}
    void SetUp() override
    {
        SimulatedBoardTest::SetUp();
        form = std::make_unique<MainWindow>();
    }
    void TearDown() override
    {
        form.reset();
        SimulatedBoardTest::TearDown();
    }

    // The item is dereferenced unchecked, so a cell must hold an item even in a row without a
    // device, as row 2 does once LATE1 is gone.
    QString cell(int row, int column) const { return form->sgShowList->item(row, column)->text(); }

    std::unique_ptr<MainWindow> form;
};

TEST_F(MainWindowEndToEnd, ActivatesThePrescanDeviceAndReleasesItOnClose)
{
    form->btnCommunication->click();
    EXPECT_EQ(form->StatusBar1Panel0->text().toStdString(), "Connected: USB");
    EXPECT_EQ(cell(0, 0).toStdString(), "E2E3648");
    EXPECT_EQ(cell(0, 1).toStdString(), "AVAILABLE");
    EXPECT_EQ(cell(1, 0).toStdString(), "E2E2048");
    ASSERT_TRUE(form->btnActivate->isEnabled());

    form->btnActivate->click();
    EXPECT_NE(form->session().device().ActiveHandle, InvalidDeviceHandle);
    EXPECT_EQ(cell(0, 1).toStdString(), "IN_USE_BY_APPLICATION");
    EXPECT_TRUE(form->btnDeactivate->isEnabled());
    EXPECT_FALSE(form->edtFPGAver->text().isEmpty());
    EXPECT_FALSE(form->edtFWver->text().isEmpty());
    EXPECT_FALSE(form->edtDLLver->text().isEmpty());
    EXPECT_EQ(form->edtNrOfPixels->text().toStdString(), "3648");
    EXPECT_EQ(form->edtDetectorname->text().toStdString(), "TCD1304");
    EXPECT_FALSE(form->chkPreScan->isHidden());
    EXPECT_TRUE(form->chkPreScan->isChecked());
    ASSERT_EQ(form->session().device().Wavelengths.size(), 3648u);
    EXPECT_FALSE(form->Chart1->isBottomAxisAutomatic());
    EXPECT_LT(form->Chart1->bottomAxisMinimum(), form->Chart1->bottomAxisMaximum());

    form->btnDeactivate->click();
    EXPECT_EQ(form->session().device().ActiveHandle, InvalidDeviceHandle);
    EXPECT_EQ(cell(0, 1).toStdString(), "AVAILABLE");
    EXPECT_TRUE(form->edtDetectorname->text().isEmpty());
    EXPECT_TRUE(form->edtFPGAver->text().isEmpty());

    // Activated again and left active: closing stops and releases it without complaint.
    form->btnActivate->click();
    // Fatal check: with no active device the close below would have nothing to stop or release,
    // and an empty message list would prove little.
    ASSERT_NE(form->session().device().ActiveHandle, InvalidDeviceHandle);
    form->close();
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join(" | ").toStdString();
}

TEST_F(MainWindowEndToEnd, PluggedAndUnpluggedDevicesAppearAndVanish)
{
    form->btnCommunication->click();
    ASSERT_TRUE(mx7730sim::attachDevice("LATE1", 10, 2048));
    // The grid may change only after attachDevice() has returned, so the check waits. Rows 0 and 1
    // hold the two configured devices, which makes row 2 the next free one.
    EXPECT_TRUE(waitFor([&] { return cell(2, 0) == QLatin1String("LATE1"); }));
    EXPECT_EQ(form->StatusBar1Panel1->text().toStdString(), "Device arrival");

    ASSERT_TRUE(mx7730sim::detachDevice("LATE1"));
    EXPECT_TRUE(waitFor([&] { return cell(2, 0).isEmpty(); }));
    EXPECT_EQ(form->StatusBar1Panel1->text().toStdString(), "Device removed");
}

} // namespace
