// "Read / Write Measurement Settings from / to EEPROM": the stand-alone set-up in the board's
// parameter record and the settings fields.
#include "measurement_window_fixture.h"

#include <cstddef>
#include <cstring>

// The records are packed: a unary + reads a field by value, where EXPECT_EQ would bind a
// misaligned reference to it.
namespace {

// Drives the two EEPROM buttons of the measurement window against a fake library and compares the
// edit fields with the board's parameter record. A read fills the fields from the record; a write
// reads the record first, puts the converted fields into it, stores it and reads it back. The
// tests cover the text formats, the codes behind the check boxes, the values kept for unedited
// fields, and library calls that fail. The record is shared state: a test changes it through
// stored(), and the window shows the change after a read.
class StandAloneSettingsTest : public MeasurementWindowTest {
protected:
    void read() { form->btnReadMeasFromEEProm->click(); }
    void write() { form->btnWriteMeasToEEProm->click(); }
    // Returns a reference into the fake's record, so an assignment through it changes what the
    // next read finds, and after a write it shows what was stored.
    static MeasurementSettings &stored() { return fake::parameterFields().StandAlone.Meas; }
};

TEST_F(StandAloneSettingsTest, ActivationLoadsTheStoredSetUp)
{
    // The fake's record holds the default set-up, shown in the read formats.
    EXPECT_EQ(form->edtIntegrationTime->text(), "100.00");
    EXPECT_EQ(form->edtIntegrationDelay->text(), "0");
    EXPECT_EQ(form->edtLaserWidth->text(), "10000");
    EXPECT_EQ(form->edtLaserWavelength->text(), "785.000");
    EXPECT_EQ(form->edtNrOfScans->text(), "-1");
}

TEST_F(StandAloneSettingsTest, ReadShowsEveryField)
{
    MeasurementSettings &s = stored();
    s.StartPixel = 12;
    // The largest 16-bit value must appear as 65535 and not as -1; the averages below, 4000000000,
    // do the same for 32 bits. The number of measurements is signed, hence its -300.
    s.StopPixel = 65535;
    s.IntegrationTime = 2.5f;
    // The integration delay is stored one count higher than the time it stands for, at 1000/48 =
    // 20.83 ns a count. A stored 0 is therefore shown as (0 - 1) * 20.83, rounded to -21.
    s.IntegrationDelay = 0;
    s.NrOfAverages = 4000000000u;
    s.SaturationDetection = 200;
    s.DarkCorrection = {1, 55};
    s.Smoothing.SmoothPix = 300;
    s.Smoothing.SmoothModel = 3;
    s.Control.FlashesPerScan = 9;
    // The laser delay has no such offset: 6 * 20.83 gives 125 ns, and a width of 480 gives 10000
    // ns.
    s.Control.LaserDelay = 6;
    s.Control.LaserWidth = 480;
    s.Control.LaserWavelength = 532.25f;
    s.Control.RamSpectra = 65535;
    fake::parameterFields().StandAlone.NrOfMeasurements = -300;
    read();

    const std::pair<QLineEdit *, const char *> expected[] = {
        {form->edtStartPixel, "12"},        {form->edtStopPixel, "65535"},
        {form->edtIntegrationTime, "2.50"}, {form->edtIntegrationDelay, "-21"},
        {form->edtNrOfAverages, "4000000000"}, {form->edtSaturationLevel, "200"},
        {form->edtDarkHist, "55"},          {form->edtSmoothPix, "300"},
        {form->edtSmoothModel, "3"},        {form->edtFlashesPerScan, "9"},
        {form->edtLaserDelay, "125"},       {form->edtLaserWidth, "10000"},
        {form->edtLaserWavelength, "532.250"}, {form->edtRamSpectra, "65535"},
        {form->edtNrOfScans, "-300"},
    };
    for (const auto &[field, text] : expected)
        EXPECT_EQ(field->text(), text) << field->objectName().toStdString();
    EXPECT_TRUE(form->chkEnableDarkCorrection->isChecked());
    EXPECT_TRUE(messages.texts.isEmpty());
}

TEST_F(StandAloneSettingsTest, TriggerCodesFollowThePairRule)
{
    // Mode, source and type all stored with `code`; the boxes that end checked.
    const struct {
        uint8_t code;
        bool hardware, external, edge;
    } cases[] = {
        {1, true, false, false}, {0, false, true, true}, {2, true, true, true}, {255, true, true, true},
    };
    for (const auto &c : cases) {
        stored().Trigger = {c.code, c.code, c.code};
        read();
        EXPECT_EQ(form->chkTrigModeHw->isChecked(), c.hardware) << int(c.code);
        EXPECT_EQ(form->chkTrigModeSw->isChecked(), !c.hardware) << int(c.code);
        EXPECT_EQ(form->chkTrigSourceExtHw->isChecked(), c.external) << int(c.code);
        EXPECT_EQ(form->chkTrigSourceSync->isChecked(), !c.external) << int(c.code);
        EXPECT_EQ(form->chkTrigTypeEdge->isChecked(), c.edge) << int(c.code);
        EXPECT_EQ(form->chkTrigTypeLevel->isChecked(), !c.edge) << int(c.code);
    }
}

TEST_F(StandAloneSettingsTest, DarkCorrectionShowsCheckedOnlyForOne)
{
    // The closing 1 shows that the box is checked again after codes that cleared it.
    const std::pair<uint8_t, bool> cases[] = {{1, true}, {2, false}, {0, false}, {1, true}};
    for (const auto &[code, checked] : cases) {
        stored().DarkCorrection.Enable = code;
        read();
        EXPECT_EQ(form->chkEnableDarkCorrection->isChecked(), checked) << int(code);
    }
}

TEST_F(StandAloneSettingsTest, AFailedReadChangesNoField)
{
    form->edtStartPixel->setText("33");
    lib().script("MXS_GetParameter", {-5});
    // The record and the field differ, 44 against 33, so a field filled in spite of the error
    // would show.
    stored().StartPixel = 44;
    read();
    EXPECT_EQ(messages.texts, QStringList{"Error in MXS_GetParameter, code -5"});
    EXPECT_EQ(form->edtStartPixel->text(), "33");
}

TEST_F(StandAloneSettingsTest, WriteThenReadGivesTheClockCountsBack)
{
    const struct {
        const char *delay;
        uint32_t counts;
        const char *readBack;
    } cases[] = {{"0", 1, "0"}, {"100", 6, "104"}, {"20.83", 2, "21"}};
    for (const auto &c : cases) {
        form->edtIntegrationDelay->setText(c.delay);
        write();
        EXPECT_EQ(+stored().IntegrationDelay, c.counts) << c.delay;
        // Spoils the field, so that the text compared below can come from the read alone.
        form->edtIntegrationDelay->setText("x");
        read();
        EXPECT_EQ(form->edtIntegrationDelay->text(), c.readBack) << c.delay;
    }
    EXPECT_EQ(+stored().Control.LaserWidth, 480u);
    EXPECT_EQ(form->edtLaserWidth->text(), "10000");
    EXPECT_TRUE(messages.texts.isEmpty());
}

TEST_F(StandAloneSettingsTest, WriteStoresTheFieldsAsTypedAndKeepsEveryOtherByte)
{
    DeviceParameters &p = fake::parameterFields();
    p.StandAlone.Enable = 1;
    // A copy of the whole record, taken before the write, for the byte comparison at the end.
    const std::vector<uint8_t> before = lib().parameters;
    form->edtNrOfScans->setText("-1");
    form->edtRamSpectra->setText("5");
    // Stored in 16 unsigned bits, -1 becomes 65535.
    form->edtStopPixel->setText("-1");
    form->chkTrigModeHw->setChecked(true);
    lib().calls.clear();
    write();

    EXPECT_TRUE(messages.texts.isEmpty());
    // The record is read before it is stored, which is how the bytes outside the set-up survive.
    // Each read takes two calls, one with size 0 and one with the full size.
    EXPECT_EQ(lib().calls, (std::vector<std::string>{"MXS_GetParameter(7, 0)", "MXS_GetParameter(7, 49620)",
                                                     "MXS_SetParameter(7)",
                                                     // the read-back that checks the write
                                                     "MXS_GetParameter(7, 0)", "MXS_GetParameter(7, 49620)"}));
    EXPECT_EQ(+p.StandAlone.NrOfMeasurements, -1);
    EXPECT_EQ(+p.StandAlone.Meas.Control.RamSpectra, 5);
    EXPECT_EQ(+p.StandAlone.Meas.StopPixel, 65535);
    EXPECT_EQ(+p.StandAlone.Meas.Trigger.Mode, 1);
    EXPECT_EQ(form->edtNrOfScans->text(), "-1");

    // Everything outside the set-up and its count is as it was, the tail included.
    const std::size_t first = offsetof(DeviceParameters, StandAlone.Meas);
    // The end is exclusive; the 2 steps over the two bytes of the count itself.
    const std::size_t last = offsetof(DeviceParameters, StandAlone.NrOfMeasurements) + 2;
    const std::vector<uint8_t> &after = lib().parameters;
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (i < first || i >= last) {
            ASSERT_EQ(after[i], before[i]) << "byte " << i;
        }
    }
}

TEST_F(StandAloneSettingsTest, UneditedFieldsKeepTheExactValuesReadForAWriteAndAStart)
{
    MeasurementSettings &s = stored();
    // Values whose text loses something: 0.004 is shown as 0.00, which would be written as 0, and
    // the codes of 2 are shown by boxes that stand for 0 or 1. Keeping them needs the values read,
    // not the texts.
    s.IntegrationTime = 0.004f;
    s.IntegrationDelay = 100;
    s.Control.LaserWavelength = 785.12345f;
    s.Control.LaserWidth = 481;
    s.Trigger = {2, 2, 2};
    s.DarkCorrection.Enable = 2;
    read();
    ASSERT_EQ(form->edtIntegrationTime->text(), "0.00");
    const std::vector<uint8_t> before = lib().parameters;
    // From here on the name read means this copy and hides the helper, so a further read() in this
    // test would not compile.
    const MeasurementSettings read = stored();

    write();
    EXPECT_EQ(lib().parameters, before);
    start();
    ASSERT_EQ(lib().preparedSettings.size(), 1u);
    // A byte comparison also covers the fields that have no check of their own here. The start has
    // to use the kept values just as the write does.
    EXPECT_EQ(std::memcmp(&lib().preparedSettings[0], &read, sizeof read), 0);
    form->btnStopMeasurement->click();

    // Edited fields are converted as typed, the trigger pair from the box that moved.
    form->edtIntegrationTime->setText("2.5");
    form->chkTrigModeSw->click();
    write();
    EXPECT_TRUE(messages.texts.isEmpty());
    EXPECT_EQ(+stored().IntegrationTime, 2.5f);
    EXPECT_EQ(+stored().Trigger.Mode, 0);
    // The click moved the mode pair alone, so mode becomes 0 while the source keeps its stored 2.
    EXPECT_EQ(+stored().Trigger.Source, 2);
    EXPECT_EQ(+stored().DarkCorrection.Enable, 2);
    EXPECT_EQ(+stored().IntegrationDelay, 100u);
    EXPECT_EQ(+stored().Control.LaserWidth, 481u);
    EXPECT_EQ(+stored().Control.LaserWavelength, 785.12345f);
}

TEST_F(StandAloneSettingsTest, NothingIsWrittenWhenAFieldDoesNotConvertOrTheReadFails)
{
    form->edtLaserWavelength->setText("green");
    write();
    // Mended before the next write, so that the second message is about the scan count alone.
    form->edtLaserWavelength->setText("785");
    form->edtNrOfScans->setText("all");
    write();
    EXPECT_EQ(messages.texts, (QStringList{"'green' is not a valid floating point value",
                                           "'all' is not a valid integer value"}));
    EXPECT_TRUE(lib().writtenParameters.empty());

    messages.texts.clear();
    // The scan count still holds 'all', yet the one message expected is the library's: the failed
    // read ends the write before the fields are converted.
    lib().script("MXS_GetParameter", {-8});
    write();
    EXPECT_EQ(messages.texts, QStringList{"Error in MXS_GetParameter, code -8"});
    EXPECT_TRUE(lib().callsOf("MXS_SetParameter").empty());
}

TEST_F(StandAloneSettingsTest, AFailedStoreIsReported)
{
    // The read succeeds here and the store fails, so the error must name MXS_SetParameter.
    lib().script("MXS_SetParameter", {-6});
    write();
    EXPECT_EQ(messages.texts, QStringList{"Error in MXS_SetParameter, code -6"});
}

} // namespace
