// Measurements on the simulated library, driven through the main window's controls: a counted
// run, a run through the board's RAM, and the stand-alone set-up surviving the program's end.
#include "main_window.h"
#include "session/message_window.h"
#include "mx7730_sim.h"
#include "qstring_printer.h"
#include "simulated_board.h"

#include "chart_widget.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <memory>

namespace {

class MeasurementEndToEnd : public SimulatedBoardTest {
protected:
    MeasurementEndToEnd() : SimulatedBoardTest("MEAS2048:10:2048", "3") {}
    void SetUp() override
    {
        SimulatedBoardTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(mx7730sim::setTimeScale(0.05));
        openAndActivate();
    }

    void TearDown() override
    {
        form.reset();
        SimulatedBoardTest::TearDown();
    }

    void openAndActivate()
    {
        form = std::make_unique<MainWindow>();
        form->btnCommunication->click();
        form->sgShowList->setCurrentCell(0, 0);
        form->btnActivate->click();
        ASSERT_NE(form->session().device().ActiveHandle, InvalidDeviceHandle);
        ASSERT_TRUE(form->btnStartMeasurement->isEnabled());
    }

    void setFullRange(const char *integrationTime)
    {
        form->edtStartPixel->setText("0");
        form->edtStopPixel->setText("2047");
        form->edtIntegrationTime->setText(integrationTime);
        form->edtNrOfAverages->setText("1");
    }

    std::unique_ptr<MainWindow> form;
};

TEST_F(MeasurementEndToEnd, ACountedRunDeliversEverySpectrumAndGivesStartBack)
{
    // At the device's own pace (0.2 s for the run): the board keeps its clock like real hardware,
    // so a shorter time scale lets a stall of a loaded machine overflow its 64 unread spectra.
    ASSERT_TRUE(mx7730sim::setTimeScale(1.0));
    setFullRange("2");
    form->edtRamSpectra->setText("0");
    form->edtNrOfScans->setText("100");
    form->btnStartMeasurement->click();
    EXPECT_EQ(form->StatusBar1Panel1->text(), "Meas.Status: pending");

    ASSERT_TRUE(waitFor([&] { return form->btnStartMeasurement->isEnabled(); }))
        << form->edtPerformedScans->text().toStdString();
    EXPECT_EQ(form->edtPerformedScans->text(), "100");
    EXPECT_EQ(form->edtFailures->text(), "0");
    EXPECT_EQ(form->StatusBar1Panel1->text(), "Meas.Status: success");
    EXPECT_FALSE(form->edtLastScanTime->text().isEmpty());
    ASSERT_EQ(form->Chart1->series()->count(), 2048);
    EXPECT_DOUBLE_EQ(form->Chart1->series()->x(2047), form->session().device().Wavelengths[2047]);
    // What an export names: the device, its detector, the integration time and the time stamp.
    const SpectrumInfo &info = form->Chart1->spectrumInfo();
    EXPECT_EQ(info.serialNumber, "MEAS2048");
    EXPECT_EQ(info.detector, "ILX511");
    EXPECT_EQ(info.integrationTime, "2.00 ms");   // as accepted, in the field's format
    EXPECT_FALSE(info.timeStamp.isEmpty());
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join('|').toStdString();
}

TEST_F(MeasurementEndToEnd, AStopWhileSpectraPourInLeavesNoBacklogAndNoSpectrumUnfetched)
{
    // About a thousand spectra a second, which the window keeps up with, graph on.
    ASSERT_TRUE(mx7730sim::setTimeScale(1.0));
    setFullRange("1");
    form->edtRamSpectra->setText("0");
    form->edtNrOfScans->setText("-1");
    const int64_t emptyBefore = mx7730sim::emptyFetches("MEAS2048");
    form->btnStartMeasurement->click();
    DeviceSession &session = form->session();
    ASSERT_TRUE(waitFor([&] { return session.run().ScanCount >= 300; }));

    form->btnStopMeasurement->click();
    // The library posts nothing once the stop has returned; what waits is at most what arrived
    // since the last batch, never more than the library keeps for the window.
    EXPECT_LE(session.messageQueue().waiting(MeasurementReadyMessage), 64u);
    ASSERT_TRUE(waitFor([&] { return session.messageQueue().waiting() == 0; }));

    EXPECT_EQ(mx7730sim::emptyFetches("MEAS2048") - emptyBefore, 0) << "a message found no spectrum";
    EXPECT_EQ(mx7730sim::droppedSpectra("MEAS2048"), 0) << "spectra were lost unread";
    EXPECT_EQ(form->StatusBar1Panel1->text(), "Meas.Status: success");
    EXPECT_EQ(form->edtPerformedScans->text(), QString::number(session.run().ScanCount));
    EXPECT_EQ(form->edtFailures->text(), "0");
    ASSERT_EQ(form->Chart1->series()->count(), 2048);
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join('|').toStdString();
}

TEST_F(MeasurementEndToEnd, ARamRunReadsTheStoredSpectraBack)
{
    setFullRange("2");
    form->edtRamSpectra->setText("5");
    form->edtNrOfScans->setText("-1");
    form->btnStartMeasurement->click();
    EXPECT_EQ(messages.texts.size(), 1);   // the count is set to 1
    EXPECT_EQ(form->edtNrOfScans->text(), "1");

    ASSERT_TRUE(waitFor([&] { return form->StatusBar1Panel1->text() == "Finished Reading RAM"; }))
        << form->StatusBar1Panel1->text().toStdString();
    EXPECT_TRUE(form->btnStartMeasurement->isEnabled());
    EXPECT_EQ(form->edtPerformedScans->text(), "5");
    EXPECT_FALSE(form->edtAvgTimePerScan->text().isEmpty());
    EXPECT_EQ(form->Chart1->series()->count(), 2048);
}

TEST_F(MeasurementEndToEnd, TheStandAloneSetUpOutlivesTheProgram)
{
    form->edtStartPixel->setText("10");
    form->edtStopPixel->setText("1000");
    form->edtIntegrationTime->setText("12.5");
    form->edtIntegrationDelay->setText("100");
    form->edtLaserWidth->setText("10000");
    form->edtRamSpectra->setText("3");
    form->edtNrOfScans->setText("7");
    form->chkTrigModeHw->setChecked(true);
    form->chkEnableDarkCorrection->setChecked(true);
    form->btnWriteMeasToEEProm->click();
    ASSERT_TRUE(messages.texts.isEmpty()) << messages.texts.join('|').toStdString();

    form->close();   // deactivates and releases the library
    form.reset();
    openAndActivate();   // activation reads the stand-alone set-up into the fields

    EXPECT_EQ(form->edtStartPixel->text(), "10");
    EXPECT_EQ(form->edtStopPixel->text(), "1000");
    EXPECT_EQ(form->edtIntegrationTime->text(), "12.50");
    EXPECT_EQ(form->edtIntegrationDelay->text(), "104");
    EXPECT_EQ(form->edtLaserWidth->text(), "10000");
    EXPECT_EQ(form->edtRamSpectra->text(), "3");
    EXPECT_EQ(form->edtNrOfScans->text(), "7");
    EXPECT_TRUE(form->chkTrigModeHw->isChecked());
    EXPECT_FALSE(form->chkTrigModeSw->isChecked());
    EXPECT_TRUE(form->chkEnableDarkCorrection->isChecked());
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join('|').toStdString();
}

} // namespace
