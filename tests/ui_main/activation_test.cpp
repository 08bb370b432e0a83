// Activation and deactivation of a listed device, and the information shown for it.
#include "main_window_fixture.h"

#include "chart_widget.h"

#include <QCheckBox>
#include <QFont>
#include <QGroupBox>
#include <QLineEdit>

namespace {

// Clicks through device activation and deactivation on a real main window backed by a fake
// library, then compares the library calls recorded with the fields, buttons and chart axis the
// window ends up with. The fake's devices, parameter block and scripted answers are set up before
// the click that reads them. Scripted answers are used up in order, after which the fake answers
// normally again. Where a test judges a single step, it empties the call record just before it.
// Handle 7 stands for the first active device throughout.
TEST_F(MainWindowTest, ActivationShowsTheDeviceAndFixesTheAxisToItsPixelRange)
{
    attach("SN1");
    // These must be in place before activation, because that is when the window copies the stored
    // range into its session.
    fake::parameterFields().StandAlone.Meas.StartPixel = 100;
    fake::parameterFields().StandAlone.Meas.StopPixel = 1000;
    activateFirst();

    EXPECT_EQ(lib().callsOf("MXS_Activate"), std::vector<std::string>{"MXS_Activate(SN1)"});
    EXPECT_EQ(form->session().device().ActiveHandle, 7);
    EXPECT_EQ(cell(0, 1), "IN_USE_BY_APPLICATION");
    EXPECT_EQ(deviceButtonStates(), InUseButtons);

    EXPECT_EQ(form->edtFPGAver->text(), "FPGA 1.0");
    EXPECT_EQ(form->edtFWver->text(), "FW 2.1");
    EXPECT_EQ(form->edtDLLver->text(), "DLL 3.2");
    EXPECT_EQ(form->edtNrOfPixels->text(), "2048");
    EXPECT_EQ(form->edtDetectorname->text(), "ILX511");
    EXPECT_TRUE(form->chkPreScan->isHidden());

    std::vector<std::string> reads = lib().callsOf("MXS_GetParameter");
    // resize() would pad a shorter list with empty strings, so the length is settled first.
    ASSERT_GE(reads.size(), 2u);
    reads.resize(2);   // the settings load that ends activation reads once more
    EXPECT_EQ(reads, (std::vector<std::string>{"MXS_GetParameter(7, 0)", "MXS_GetParameter(7, 49620)"}));

    EXPECT_EQ(form->session().device().PixelCount, 2048);
    EXPECT_EQ(form->session().device().CurrentStartPixel, 100);
    EXPECT_EQ(form->session().device().CurrentStopPixel, 1000);
    ASSERT_EQ(form->session().device().Wavelengths.size(), 2048u);
    // The last index, 2047 for 2048 pixels, shows that the buffer was filled to its end.
    EXPECT_EQ(form->session().device().Wavelengths[2047], lib().wavelengths[2047]);
    EXPECT_FALSE(form->Chart1->isBottomAxisAutomatic());
    // The limits are wavelengths, not pixel numbers: pixel 100 gives 200 + 45 = 245 and pixel 1000
    // gives 200 + 450 = 650.
    EXPECT_DOUBLE_EQ(form->Chart1->bottomAxisMinimum(), 200.0 + 0.45 * 100);
    EXPECT_DOUBLE_EQ(form->Chart1->bottomAxisMaximum(), 200.0 + 0.45 * 1000);
    EXPECT_TRUE(messages.texts.isEmpty());
}

// Ten characters leave no room for a terminating zero byte, so the serial has to be bounded by its
// length.
TEST_F(MainWindowTest, ATenCharacterSerialIsActivatedWhole)
{
    attach("ABCDEFGHIJ");
    activateFirst();
    EXPECT_EQ(lib().callsOf("MXS_Activate"), std::vector<std::string>{"MXS_Activate(ABCDEFGHIJ)"});
}

TEST_F(MainWindowTest, AFailedActivationLeavesTheEarlierDeviceAsItWas)
{
    attach("SN1");
    attach("SN2");
    activateFirst();
    // One scripted answer makes only the next activation fail; SN1 was activated before this and
    // keeps handle 7.
    lib().script("MXS_Activate", {InvalidDeviceHandle});
    lib().calls.clear();
    form->sgShowList->setCurrentCell(1, 0);
    form->btnActivate->click();

    EXPECT_EQ(messages.texts, QStringList{"Error opening device SN2"});
    // Comparing the whole record also proves that SN1 was not deactivated and that no information
    // was queried for SN2.
    EXPECT_EQ(lib().calls, std::vector<std::string>{"MXS_Activate(SN2)"});
    EXPECT_EQ(form->session().device().ActiveHandle, 7);
    EXPECT_EQ(form->edtFPGAver->text(), "FPGA 1.0");
    EXPECT_EQ(form->edtDetectorname->text(), "ILX511");
    EXPECT_EQ(form->session().device().Wavelengths.size(), 2048u);
}

TEST_F(MainWindowTest, ASecondActivationGivesTheFirstDeviceBack)
{
    attach("SN1");
    attach("SN2");
    activateFirst();
    // A different handle for the second device lets the checks tell which of the two is given back
    // and which is kept.
    lib().activeHandle = 8;
    lib().calls.clear();
    form->sgShowList->setCurrentCell(1, 0);
    form->btnActivate->click();

    // The new device is activated before the old one is released. Turning these round would lose
    // the working device whenever the new activation fails, which the preceding test rules out.
    const std::vector<std::string> expectedStart = {"MXS_Activate(SN2)", "MXS_Deactivate(7)", "MXS_GetNrOfDevices()"};
    // The iterator begin() + 3 below is valid only with at least three calls; the ones after the
    // list refresh are not compared here.
    ASSERT_GE(lib().calls.size(), expectedStart.size());
    EXPECT_EQ(std::vector<std::string>(lib().calls.begin(), lib().calls.begin() + 3), expectedStart);
    EXPECT_EQ(lib().callsOf("MXS_Deactivate").size(), 1u);
    EXPECT_EQ(form->session().device().ActiveHandle, 8);
    EXPECT_EQ(cell(0, 1), "AVAILABLE");
    EXPECT_EQ(cell(1, 1), "IN_USE_BY_APPLICATION");
    // The buttons follow the selected row, so the released device has to be selected again to see
    // that it can be activated once more.
    form->sgShowList->setCurrentCell(0, 0);
    EXPECT_EQ(deviceButtonStates(), ActivateOnly);
}

TEST_F(MainWindowTest, DetectorCodesOutsideTheTableShowQuestionMarks)
{
    // The known codes run from 1 to 18. The cases take both ends of that range, its direct
    // neighbours 0 and 19, and the largest byte value.
    const struct {
        uint8_t code;
        const char *name;
    } cases[] = {{0, "???????"}, {19, "???????"}, {255, "???????"}, {1, "HAMS8378_256"},
                 {11, "HAMS10420_2048x64"}, {18, "SU512LDB"}};
    attach("SN1");
    openCommunication();
    for (const auto &c : cases) {
        fake::parameterFields().Detector.SensorType = c.code;
        // After the first pass the device is in use and the button is disabled, and click() does
        // nothing on a disabled button.
        form->btnActivate->setEnabled(true);
        form->btnActivate->click();
        // Without the cast a uint8_t would be streamed as a character instead of a number.
        EXPECT_EQ(form->edtDetectorname->text(), c.name) << int(c.code);
    }
}

TEST_F(MainWindowTest, AFailedParameterReadClearsTheInformationButKeepsTheDeviceActive)
{
    attach("SN1");
    // This detector code makes the prescan box appear, so that its disappearance after the failed
    // read can be observed.
    fake::parameterFields().Detector.SensorType = 5;
    activateFirst();
    ASSERT_FALSE(form->chkPreScan->isHidden());
    form->btnDeactivate->click();

    // The script follows a successful activation and deactivation, so the failure meets a window
    // that has already shown a device.
    lib().script("MXS_GetParameter", {-5});
    lib().calls.clear();
    form->btnActivate->click();

    EXPECT_EQ(form->session().device().ActiveHandle, 7);
    for (QLineEdit *field : {form->edtDetectorname, form->edtNrOfPixels, form->edtFPGAver, form->edtFWver, form->edtDLLver})
        EXPECT_EQ(field->text(), "") << field->objectName().toStdString();
    EXPECT_TRUE(form->chkPreScan->isHidden());
    EXPECT_TRUE(form->session().device().Wavelengths.empty());
    EXPECT_TRUE(lib().callsOf("MXS_GetLambda").empty());
    // Deactivation set the axis to 0..0, and an activation without parameters leaves it there.
    EXPECT_EQ(form->Chart1->bottomAxisMaximum(), 0.0);
    // Activation itself succeeded, so the device must stay releasable although nothing is known
    // about it.
    EXPECT_EQ(deviceButtonStates(), InUseButtons);
}

// Each query fails on its own: a missing version leaves only the version fields empty, and missing
// wavelengths leave only the axis alone.
TEST_F(MainWindowTest, FailedQueriesKeepTheirFieldsAndTheAxis)
{
    attach("SN1");
    lib().script("MXS_GetVersionInfo", {-1});
    lib().script("MXS_GetLambda", {-1});
    activateFirst();

    EXPECT_EQ(form->edtFPGAver->text(), "");
    EXPECT_EQ(form->edtNrOfPixels->text(), "2048");
    EXPECT_EQ(form->edtDetectorname->text(), "ILX511");
    EXPECT_TRUE(form->Chart1->isBottomAxisAutomatic());
}

// Without a pixel count from this device the wavelength buffer's size is unknown: the library
// is not asked to fill it.
TEST_F(MainWindowTest, AnUnknownPixelCountSkipsTheWavelengths)
{
    attach("SN1");
    lib().script("MXS_GetNumPixels", {-1});
    activateFirst();

    EXPECT_EQ(form->edtNrOfPixels->text(), "");
    EXPECT_EQ(form->edtFPGAver->text(), "FPGA 1.0");
    EXPECT_EQ(form->edtDetectorname->text(), "ILX511");
    EXPECT_TRUE(lib().callsOf("MXS_GetLambda").empty());
    EXPECT_TRUE(form->Chart1->isBottomAxisAutomatic());

    // Also when an earlier device left a count behind.
    form->btnDeactivate->click();
    // The 0..0 range left by deactivation is the baseline for the last check; any axis update
    // would replace the zero.
    ASSERT_EQ(form->Chart1->bottomAxisMaximum(), 0.0);
    lib().pixelCount = 4000;   // what the library would write
    lib().wavelengths.assign(4000, 500.0);
    form->btnActivate->click();
    // Deactivation keeps this count, so the next activation starts with a stale 4000 in the
    // session.
    ASSERT_EQ(form->session().device().PixelCount, 4000);
    form->btnDeactivate->click();
    lib().script("MXS_GetNumPixels", {-1});
    // A buffer sized by the stale count would hold 4000 values while the library writes 4096,
    // running 96 past its end.
    lib().pixelCount = 4096;
    lib().wavelengths.assign(4096, 600.0);
    form->btnActivate->click();
    // The record was not emptied in this test, so the single call belongs to the middle
    // activation, the one with a known count.
    EXPECT_EQ(lib().callsOf("MXS_GetLambda").size(), 1u);
    EXPECT_EQ(form->Chart1->bottomAxisMaximum(), 0.0);
}

TEST_F(MainWindowTest, AStoredRangeBeyondThePixelsLeavesTheAxisUnchanged)
{
    const struct {
        uint16_t start;
        // With 2048 pixels the valid indexes are 0 to 2047. The cases put the stop one too far,
        // then the start, then both at the 16-bit maximum.
        uint16_t stop;
    } ranges[] = {{0, 2048}, {2048, 10}, {65535, 65535}};
    for (const auto &range : ranges) {
        fake::reset();
        // Only a window that has not yet fixed its axis still has an automatic one, so each range
        // gets a new window.
        form = std::make_unique<MainWindow>();
        attach("SN1");
        fake::parameterFields().StandAlone.Meas.StartPixel = range.start;
        fake::parameterFields().StandAlone.Meas.StopPixel = range.stop;
        activateFirst();
        // The range is carried into the session unclamped; it is just not used to index the
        // wavelengths.
        EXPECT_EQ(form->session().device().CurrentStopPixel, range.stop);
        EXPECT_EQ(lib().callsOf("MXS_GetLambda").size(), 1u);
        EXPECT_TRUE(form->Chart1->isBottomAxisAutomatic()) << range.start << ".." << range.stop;
    }
}

TEST_F(MainWindowTest, PrescanDetectorShowsAndSwitchesOnThePrescanBox)
{
    attach("SN1");
    fake::parameterFields().Detector.SensorType = 5;
    activateFirst();

    EXPECT_EQ(form->edtDetectorname->text(), "TCD1304");
    EXPECT_FALSE(form->chkPreScan->isHidden());
    EXPECT_TRUE(form->chkPreScan->isChecked());
    // Once by the box's own handler as it becomes checked, once by activation.
    EXPECT_EQ(lib().callsOf("MXS_SetPrescanMode"),
              (std::vector<std::string>{"MXS_SetPrescanMode(7, 1)", "MXS_SetPrescanMode(7, 1)"}));

    // Deactivation hides nothing; the second activation finds the box checked already.
    form->btnDeactivate->click();
    EXPECT_FALSE(form->chkPreScan->isHidden());
    lib().calls.clear();
    form->btnActivate->click();
    EXPECT_EQ(lib().callsOf("MXS_SetPrescanMode"), std::vector<std::string>{"MXS_SetPrescanMode(7, 1)"});

    // Another detector hides it again.
    form->btnDeactivate->click();
    fake::parameterFields().Detector.SensorType = 3;
    form->btnActivate->click();
    EXPECT_TRUE(form->chkPreScan->isHidden());
}

TEST_F(MainWindowTest, DeactivationReleasesTheDeviceAndClearsItsInformation)
{
    attach("SN1");
    activateFirst();
    lib().calls.clear();
    form->btnDeactivate->click();

    ASSERT_FALSE(lib().calls.empty());
    // Only the first call is pinned down, since the list is refreshed afterwards to show the
    // device as available.
    EXPECT_EQ(lib().calls.front(), "MXS_Deactivate(7)");
    EXPECT_EQ(lib().callsOf("MXS_StopMeasure").size(), 0u);
    EXPECT_EQ(cell(0, 1), "AVAILABLE");
    EXPECT_EQ(deviceButtonStates(), ActivateOnly);
    EXPECT_EQ(form->session().device().ActiveHandle, InvalidDeviceHandle);
    for (QLineEdit *field : {form->edtDetectorname, form->edtNrOfPixels, form->edtFPGAver, form->edtFWver, form->edtDLLver})
        EXPECT_EQ(field->text(), "") << field->objectName().toStdString();
    EXPECT_TRUE(form->session().device().Wavelengths.empty());
    EXPECT_EQ(form->session().device().PixelCount, 2048);   // kept until the next activation
    EXPECT_FALSE(form->Chart1->isBottomAxisAutomatic());
    // The axis is fixed at 0..0 rather than returned to automatic scaling.
    EXPECT_EQ(form->Chart1->bottomAxisMinimum(), 0.0);
    EXPECT_EQ(form->Chart1->bottomAxisMaximum(), 0.0);
}

} // namespace

// In the desktop's font, whatever its size, the settings read at activation show in full, from
// their start.
TEST(MainWindowFontTest, SettingsFieldsShowTheirWholeTextsAtTheirStart)
{
    for (const int points : {9, 12}) {
        // This test runs without the fixture, so it clears the shared fake itself before each font
        // size.
        fake::reset();
        fake::library().devices.push_back(fake::identity("SN1", StatusAvailable));
        MeasurementSettings &meas = fake::parameterFields().StandAlone.Meas;
        meas.IntegrationTime = 99999.99f;
        meas.IntegrationDelay = 4800000;        // 99999979 ns
        meas.NrOfAverages = 99999999;
        meas.Control.LaserDelay = 4799999;
        meas.Control.LaserWidth = 4799999;      // 99999979 ns
        meas.Control.LaserWavelength = 9999.999f;
        MainWindow form;
        QFont font = form.font();
        font.setPointSize(points);
        // The font is set before the window is shown, so that the fields are laid out for the size
        // under test.
        form.setFont(font);
        form.show();
        form.btnCommunication->click();
        form.btnActivate->click();
        // 99999979 rounded to seven significant digits is 9.999998E7. Checking it first ensures
        // that the long values really reached the fields before their fit is judged.
        ASSERT_EQ(form.edtLaserWidth->text(), "9.999998E7");
        for (QLineEdit *field : form.findChildren<QLineEdit *>()) {
            if (field->text().isEmpty())
                continue;
            // A cursor left at the end of a long text can scroll its beginning out of view, hence
            // the position check for the settings.
            if (form.gbPrepareMeasSettings->isAncestorOf(field) || field == form.edtNrOfScans) {
                EXPECT_EQ(field->cursorPosition(), 0) << field->objectName() << " at " << points << " pt";
            }
            EXPECT_TRUE(showsWholeText(field)) << field->objectName() << " " << field->text() << " at " << points << " pt";
        }
    }
}
