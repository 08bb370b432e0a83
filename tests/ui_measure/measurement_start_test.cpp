// "Start Measurement", "Stop Measurement", the trigger pairs and the prescan box, driven through
// the main window's controls.
#include "measurement_window_fixture.h"

#include <cstring>
#include <string>
#include <vector>

// The records are packed: a unary + reads a field by value, where EXPECT_EQ would bind a
// misaligned reference to it.
namespace {

// Drives the main window's controls and compares what reaches the fake library, the status panel,
// the message boxes and the session's run and device state. The fixture activates a device on
// handle 7 and clears the call log, so a test can compare the whole log with its own calls. A
// start prepares the settings first and then measures; tests script a return code before the click
// that consumes it. Between two starts they click Stop, since a started run leaves the Start
// button disabled and Qt ignores clicks on a disabled button.
std::vector<uint8_t> bytesOf(const MeasurementSettings &settings)
{
    std::vector<uint8_t> bytes(sizeof settings);
    std::memcpy(bytes.data(), &settings, sizeof settings);
    return bytes;
}

TEST_F(MeasurementWindowTest, DefaultFieldsStartAnEndlessRunWithTheKnownRecord)
{
    // The fields as a new window shows them, before activation loads a stored set-up.
    form = std::make_unique<MainWindow>();
    // This window never went through activation, so the handle is set by hand. The click handler
    // is called directly below, which keeps the test independent of whether the button is enabled
    // at this point.
    form->session().device().ActiveHandle = 7;
    form->edtAvgTimePerScan->setText("12.00");
    tick = 4242;
    // Replacing the window may log calls of its own; clearing here lets the comparison below cover
    // the start alone.
    lib().calls.clear();
    form->btnStartMeasurementClick();

    ASSERT_EQ(lib().preparedSettings.size(), 1u);
    const std::vector<uint8_t> expected = {
        0x00, 0x00, 0xFF, 0x07, 0x00, 0x00, 0xC8, 0x42, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00,
        0x00, 0x00, 0x00, 0x64, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0xE0, 0x01, 0x00, 0x00, 0x00, 0x40, 0x44, 0x44, 0x00, 0x00};
    // Comparing vectors checks the length too, so a record that grows or shrinks fails as surely
    // as a changed byte.
    EXPECT_EQ(bytesOf(lib().preparedSettings[0]), expected);
    EXPECT_EQ(lib().calls, (std::vector<std::string>{"MXS_PrepareMeasure(7)", "MXS_Measure(7, -1)"}));
    EXPECT_EQ(lib().measureWindow, form->messageWindow());
    EXPECT_EQ(status(), "Meas.Status: pending");
    EXPECT_TRUE(messages.texts.isEmpty());
    EXPECT_FALSE(form->btnStartMeasurement->isEnabled());
    EXPECT_EQ(form->session().run().StartTick, 4242u);
    EXPECT_EQ(form->session().device().CurrentStartPixel, 0);
    EXPECT_EQ(form->session().device().CurrentStopPixel, 2047);
    for (QLineEdit *field : {form->edtTotalTime, form->edtPerformedScans, form->edtFailures})
        EXPECT_EQ(field->text(), "0");
    // The time per scan is the one field the start leaves alone: it keeps the 12.00 set above
    // while the other three go back to 0.
    EXPECT_EQ(form->edtAvgTimePerScan->text(), "12.00");
}

TEST_F(MeasurementWindowTest, StartResetsTheCountersButNotTheLastTimeStamp)
{
    form->session().run().ScanCount = 9;
    form->session().run().FailureCount = 4;
    // A value no start would produce, so finding 777 afterwards shows that it was left untouched.
    form->session().run().LastTimeStamp = 777;
    start();
    EXPECT_EQ(form->session().run().ScanCount, 0u);
    EXPECT_EQ(form->session().run().FailureCount, 0u);
    EXPECT_EQ(form->session().run().LastTimeStamp, 777u);
}

TEST_F(MeasurementWindowTest, RamSpectraForceASingleMeasurementAndTheTickIsTakenAfterTheBox)
{
    form->edtRamSpectra->setText("5");
    tick = 1000;
    // The sink runs while the box is up and moves the tick from 1000 to 9000. A StartTick of 9000
    // therefore proves the tick is read after the box returns; read before it, the time spent on
    // the box would count as measuring time.
    const MessageSink capture = setMessageSink([this](const QString &text) {
        messages.texts << text;
        tick = 9000;   // the operator reads the box for a while
    });
    start();
    setMessageSink(capture);

    EXPECT_EQ(messages.texts, QStringList{"5 scans will be stored to RAM \rThe number of measurements "
                                          "(a_Nmsr in MXS_Measure) has been set to 1"});
    // value(0) gives an empty string when no box came up, so these checks fail instead of indexing
    // past the end.
    EXPECT_EQ(messages.texts.value(0).count(QLatin1Char('\r')), 1);
    EXPECT_FALSE(messages.texts.value(0).contains(QLatin1Char('\n')));
    EXPECT_EQ(form->edtNrOfScans->text(), "1");
    EXPECT_EQ(lib().callsOf("MXS_Measure"), std::vector<std::string>{"MXS_Measure(7, 1)"});
    EXPECT_EQ(form->session().run().StartTick, 9000u);
}

TEST_F(MeasurementWindowTest, TheRamRuleLeavesASingleMeasurementOrNoRamSpectraAlone)
{
    // The rule needs both RAM spectra above 0 and a scan count other than 1. Each row misses one
    // of these, so the count goes through unchanged and no box appears.
    const struct {
        const char *ram;
        const char *scans;
        const char *measure;
    } cases[] = {
        {"5", "1", "MXS_Measure(7, 1)"},
        {"0", "-1", "MXS_Measure(7, -1)"},
        {"0", "32767", "MXS_Measure(7, 32767)"},
        {"65535", "1", "MXS_Measure(7, 1)"},
    };
    for (const auto &c : cases) {
        lib().calls.clear();
        form->edtRamSpectra->setText(c.ram);
        form->edtNrOfScans->setText(c.scans);
        start();
        EXPECT_EQ(lib().callsOf("MXS_Measure"), std::vector<std::string>{c.measure}) << c.ram << " " << c.scans;
        EXPECT_EQ(form->edtNrOfScans->text(), c.scans);
        form->btnStopMeasurement->click();
    }
    EXPECT_TRUE(messages.texts.isEmpty());
}

TEST_F(MeasurementWindowTest, ARejectedPreparationIsReportedAndTheRunStillStartsOverTheRangeLastGiven)
{
    // Read from the session, not written as numbers, because the range comes from the activation
    // in SetUp.
    const uint16_t activationStart = form->session().device().CurrentStartPixel;
    const uint16_t activationStop = form->session().device().CurrentStopPixel;
    form->edtStartPixel->setText("10");
    form->edtStopPixel->setText("20");
    lib().script("MXS_PrepareMeasure", {-12});
    start();
    EXPECT_EQ(messages.texts, QStringList{"error in MXS_PrepareMeasData, code -12"});
    EXPECT_EQ(lib().callsOf("MXS_Measure"), std::vector<std::string>{"MXS_Measure(7, -1)"});
    EXPECT_EQ(status(), "Meas.Status: pending");
    EXPECT_EQ(form->session().device().CurrentStartPixel, activationStart);
    EXPECT_EQ(form->session().device().CurrentStopPixel, activationStop);

    // The last accepted start's range stays over a later rejection.
    form->btnStopMeasurement->click();
    // Nothing is scripted for this start, so it is accepted and 10 to 20 becomes the current
    // range. The rejected 30 to 40 below must then leave 10 and 20 in place.
    start();
    form->btnStopMeasurement->click();
    form->edtStartPixel->setText("30");
    form->edtStopPixel->setText("40");
    lib().script("MXS_PrepareMeasure", {-7});
    start();
    EXPECT_EQ(form->session().device().CurrentStartPixel, 10);
    EXPECT_EQ(form->session().device().CurrentStopPixel, 20);
}

TEST_F(MeasurementWindowTest, AFailedStartShowsItsCodeAndOnlyStopEnablesStartAgain)
{
    // Only -1 has a text of its own. Any other code here is shown as a number, and the positive 3
    // counts as a failure as well.
    const std::pair<int32_t, const char *> cases[] = {
        {-1, "Meas.Status: invalid parameter"},
        {-7, "Meas.Status: start failed, code: -7"},
        {3, "Meas.Status: start failed, code: 3"},
    };
    for (const auto &[code, text] : cases) {
        lib().script("MXS_Measure", {code});
        start();
        EXPECT_EQ(status(), text);
        EXPECT_FALSE(form->btnStartMeasurement->isEnabled());
        form->btnStopMeasurement->click();
        EXPECT_TRUE(form->btnStartMeasurement->isEnabled());
    }
    EXPECT_TRUE(messages.texts.isEmpty());
}

TEST_F(MeasurementWindowTest, StopReportsItsErrorAndEnablesStartAnyway)
{
    start();
    // Scripted after the start, so that only the stop fails. The status stays pending because a
    // failed stop reports through the box alone.
    lib().script("MXS_StopMeasure", {-4});
    form->btnStopMeasurement->click();
    EXPECT_EQ(messages.texts, QStringList{"error in MXS_StopMeasure, code -4"});
    EXPECT_TRUE(form->btnStartMeasurement->isEnabled());
    EXPECT_EQ(status(), "Meas.Status: pending");
}

TEST_F(MeasurementWindowTest, ASettingsFieldThatDoesNotConvertSendsNothingAndStartComesBack)
{
    // The settings are converted before the first library call, so one bad field leaves the call
    // log empty.
    form->edtLaserWidth->setText("wide");
    start();
    EXPECT_EQ(messages.texts, QStringList{"'wide' is not a valid floating point value"});
    EXPECT_TRUE(lib().calls.empty());
    EXPECT_TRUE(form->btnStartMeasurement->isEnabled());   // nothing was started
}

TEST_F(MeasurementWindowTest, ABadScanCountPreparesButDoesNotStart)
{
    form->edtNrOfScans->setText("many");
    // The scan count is converted only after the preparation succeeded. The range is thus already
    // taken over, and 10 shows up in the session although no run starts.
    form->edtStartPixel->setText("10");
    start();
    EXPECT_EQ(messages.texts, QStringList{"'many' is not a valid integer value"});
    EXPECT_EQ(lib().calls, std::vector<std::string>{"MXS_PrepareMeasure(7)"});
    EXPECT_EQ(form->session().device().CurrentStartPixel, 10);
    EXPECT_TRUE(form->btnStartMeasurement->isEnabled());
}

TEST_F(MeasurementWindowTest, TriggerPairsStayOppositeAndReachTheRecord)
{
    QCheckBox *pairs[][2] = {{form->chkTrigModeHw, form->chkTrigModeSw},
                             {form->chkTrigSourceExtHw, form->chkTrigSourceSync},
                             {form->chkTrigTypeEdge, form->chkTrigTypeLevel}};
    for (auto &pair : pairs)
        EXPECT_NE(pair[0]->isChecked(), pair[1]->isChecked());

    form->chkTrigModeSw->click();        // checked: unchecks it and checks Hardware
    form->chkTrigSourceSync->click();    // unchecked: checks it and unchecks External
    // setChecked emits toggled but not clicked, so pairing tied to clicks alone would leave both
    // boxes checked here.
    form->chkTrigTypeLevel->setChecked(true);   // from code, as a read does
    EXPECT_TRUE(form->chkTrigModeHw->isChecked());
    EXPECT_FALSE(form->chkTrigModeSw->isChecked());
    EXPECT_FALSE(form->chkTrigSourceExtHw->isChecked());
    EXPECT_TRUE(form->chkTrigSourceSync->isChecked());
    EXPECT_FALSE(form->chkTrigTypeEdge->isChecked());

    start();
    ASSERT_EQ(lib().preparedSettings.size(), 1u);
    // Hardware, Sync and Level are the checked boxes now, and each puts a 1 in its field.
    EXPECT_EQ(+lib().preparedSettings[0].Trigger.Mode, 1);
    EXPECT_EQ(+lib().preparedSettings[0].Trigger.Source, 1);
    EXPECT_EQ(+lib().preparedSettings[0].Trigger.Type, 1);

    form->chkTrigModeHw->click();
    EXPECT_TRUE(form->chkTrigModeSw->isChecked());
}

TEST_F(MeasurementWindowTest, ThePrescanBoxSwitchesTheDeviceAndReportsAFailure)
{
    form->chkPreScan->setChecked(true);
    // Scripted between the two changes: switching on succeeds and switching off fails, yet the box
    // stays unchecked.
    lib().script("MXS_SetPrescanMode", {-3});
    form->chkPreScan->setChecked(false);
    EXPECT_EQ(lib().calls, (std::vector<std::string>{"MXS_SetPrescanMode(7, 1)", "MXS_SetPrescanMode(7, 0)"}));
    EXPECT_EQ(messages.texts, QStringList{"Error in MXS_SetPreScanMode, code -3"});
    EXPECT_FALSE(form->chkPreScan->isChecked());
}

} // namespace
