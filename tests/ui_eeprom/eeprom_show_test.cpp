// Showing the parameter window: every showing reads the record afresh and fills the controls;
// a failed read leaves them as they were.
#include "eeprom_window_fixture.h"

#include <QScrollBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTimer>

#include <functional>
#include <limits>

namespace {

// Checks the parameter window against a device record held by the fake library. A test typically
// changes fields through record(), calls show() or showWindow(), and compares texts, check states
// or selections with what the stored values should give. That order matters: the window takes its
// values at the moment of showing, so a later change to the record stays unseen until the next
// one. Two parameterized tests run the same steps over tables, one for text formats and one for
// failed reads. Scripted results make the fake library fail, and the captured messages hold what
// the operator is told.
TEST_F(EEpromWindowTest, StartsEmptyWithTheDetectorPageAndTimerOff)
{
    EXPECT_EQ(window.objectName(), QStringLiteral("frmEEprom"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("EEprom Settings"));
    // Before the first showing a line edit or memo gives an empty text, a check box "off" and a
    // combo box "-1". edtRamSpectra is left out of this check.
    for (const auto &[name, state] : controlStates()) {
        if (name == "edtRamSpectra")
            continue;
        EXPECT_TRUE(state.isEmpty() || state == "off" || state == "-1") << name << " " << state.toStdString();
    }
    auto *pages = control<QTabWidget>(&window, "pcEEprom");
    ASSERT_EQ(pages->count(), 7);
    const QStringList titles = {"Detector", "StandAlone", "Irradiance Calibration", "Reflectance Calibration",
                                "Spectrum Correction", "Temperature Sensors", "Tec Control"};
    for (int i = 0; i < pages->count(); ++i)
        EXPECT_EQ(pages->tabText(i), titles[i]);
    EXPECT_EQ(pages->currentIndex(), 0);
    // The timer is found by its object name, so renaming it in the window breaks this lookup and
    // the time stamp tests.
    auto *timer = window.findChild<QTimer *>(QStringLiteral("Timer1"));
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 2000);
    EXPECT_FALSE(timer->isActive());
    EXPECT_TRUE(edit("edtLength")->isReadOnly());
    EXPECT_TRUE(edit("edtVersion")->isReadOnly());
    EXPECT_EQ(edit("edtUserFriendly")->maxLength(), 64);
    EXPECT_EQ(edit("edtFileRootName")->maxLength(), 6);
    EXPECT_TRUE(window.btnSaveToEEProm->isDefault());
    EXPECT_FALSE(edit("edtRamSpectra")->isEnabled());
    EXPECT_EQ(control<QComboBox>(&window, "cbDetectorType")->count(), 18);
}

// One row of the format table. The store function runs on top of the fixture's awkward record, so
// a row sets just the fields it is about and the others keep their awkward values.
struct ShownCase {
    const char *name;
    std::function<void(DeviceParameters &)> store;
    std::vector<std::pair<const char *, QString>> shown;   // control, text
};
// GoogleTest finds this by argument-dependent lookup and prints a failing case by its name.
// Without it the parameter would be printed as raw bytes.
void PrintTo(const ShownCase &tested, std::ostream *out)
{
    *out << tested.name;
}


// Joins the window fixture with WithParamInterface instead of TestWithParam, because the fixture
// already derives from testing::Test and a second Test base would make the class ambiguous.
class EEpromShownTextTest : public EEpromWindowTest, public ::testing::WithParamInterface<ShownCase> {};

TEST_P(EEpromShownTextTest, ShowsTheFieldInItsFormat)
{
    // The field has to be stored before show(), which is when the texts are made.
    GetParam().store(record());
    window.show();
    // An empty list shows that the read succeeded, so a wrong text below comes from the formatting
    // and not from a failed showing.
    EXPECT_TRUE(messages.texts.isEmpty());
    for (const auto &[name, text] : GetParam().shown)
        EXPECT_EQ(edit(name)->text(), text) << name;
}

const float NaN = std::numeric_limits<float>::quiet_NaN();
const float Infinity = std::numeric_limits<float>::infinity();

// Delays and widths are stored in ticks of 1000/48 ns, about 20.83 ns. The integration delay
// counts from one: 100 gives 99 * 1000/48 = 2062.5, shown as 2063, so a half goes up and not to
// the even 2062. A stored 0 therefore gives -20.83, shown as -21.
INSTANTIATE_TEST_SUITE_P(
    Fields, EEpromShownTextTest,
    ::testing::Values(
        ShownCase{"IntegrationDelayOneIsZero", [](auto &p) { p.StandAlone.Meas.IntegrationDelay = 1; },
                  {{"edtIntegrationDelay", "0"}}},
        ShownCase{"IntegrationDelayZeroIsMinus21", [](auto &p) { p.StandAlone.Meas.IntegrationDelay = 0; },
                  {{"edtIntegrationDelay", "-21"}}},
        ShownCase{"HalfNanosecondRoundsUp", [](auto &p) { p.StandAlone.Meas.IntegrationDelay = 100; },
                  {{"edtIntegrationDelay", "2063"}}},
        ShownCase{"LaserTimesInNanoseconds",
                  [](auto &p) {
                      // The laser fields have no offset of one, unlike the integration delay: 480
                      // ticks are exactly 10000 ns, and 481 are 10020.83 ns, shown as 10021.
                      p.StandAlone.Meas.Control.LaserDelay = 480;
                      p.StandAlone.Meas.Control.LaserWidth = 481;
                  },
                  {{"edtLaserDelay", "10000"}, {"edtLaserWidth", "10021"}}},
        ShownCase{"TenMillionNanosecondsInExponentForm",
                  [](auto &p) {
                      // 480001 less one is 480000 ticks, exactly 10000000 ns, the first value too
                      // long for seven digits, so it turns into 1E7. The largest width, 4294967295
                      // ticks, is about 89478485312.5 ns and keeps seven significant digits,
                      // 8.947849E10.
                      p.StandAlone.Meas.IntegrationDelay = 480001;
                      p.StandAlone.Meas.Control.LaserWidth = 0xFFFFFFFFu;
                  },
                  {{"edtIntegrationDelay", "1E7"}, {"edtLaserWidth", "8.947849E10"}}},
        ShownCase{"NotANumberAndInfinity",
                  [](auto &p) {
                      // Values that are not finite must still give a text, whatever the number of
                      // decimals of their field; the sign of an infinity is kept.
                      p.Detector.Gain[0] = NaN;
                      p.Detector.ExtOffset = -Infinity;
                      p.TecControl.SetPoint = Infinity;
                  },
                  {{"edtGain1", "NAN"}, {"edtExtOffset", "-INF"}, {"edtSetPoint", "INF"}}},
        ShownCase{"FixedAndScientificByField",
                  [](auto &p) {
                      // The format belongs to the field and not to the size of the value. The
                      // first wavelength coefficient is fixed with six decimals, while the third
                      // is scientific with seven: 3.662109375e-4 becomes 3.6621094E-4. Gain has
                      // two decimals, so 1.234 shows as 1.23.
                      p.Detector.WaveLengthCalibration[0] = 200.5f;
                      p.Detector.WaveLengthCalibration[2] = 3.662109375e-4f;   // 3 * 2^-13
                      p.Detector.NLCalibration[7] = -0.5;
                      p.Detector.Gain[1] = 1.234f;
                      // An integral value keeps the decimals of its field, here 60000.00.
                      p.Detector.HiCounts = 60000;
                      p.StandAlone.Meas.IntegrationTime = 100;
                      p.StandAlone.Meas.Control.LaserWavelength = 785;
                      p.TemperatureSensors[2][4] = 1;
                      p.TecControl.SetPoint = -5.5f;
                      p.TecControl.DacCoefficients[1] = 2;
                  },
                  {{"edtWLX0", "200.500000"},
                   {"edtWLX2", "3.6621094E-4"},
                   {"edtNLX7", "-5.0000000E-1"},
                   {"edtGain2", "1.23"},
                   {"edtNLHigh", "60000.00"},
                   {"edtIntegrationTime", "100.00"},
                   {"edtLaserWavelength", "785.000"},
                   {"edtThermistorX4", "1.0000000E+0"},
                   {"edtSetPoint", "-5.5"},
                   {"edtTecX1", "2.000"}}},
        ShownCase{"IntegersSignedAndUnsigned",
                  [](auto &p) {
                      // Values at the edge of their types, to catch a conversion through the wrong
                      // one. Read as signed 32-bit numbers, 4000000000 would show as -294967296
                      // and 0xFFFFFFFF as -1.
                      p.StructureVersion = 65535;
                      p.StandAlone.NrOfMeasurements = -2;
                      p.StandAlone.Meas.NrOfAverages = 4000000000u;
                      p.Irradiance.FiberDiameter = 0xFFFFFFFFu;
                      // An 8-bit field has to be shown as a number; printed as a character type it
                      // would give a single character.
                      p.StandAlone.Meas.SaturationDetection = 255;
                  },
                  {{"edtLength", QString::number(TestRecordSize)},
                   {"edtVersion", "65535"},
                   {"edtNrOfMeas", "-2"},
                   {"edtNrOfAverages", "4000000000"},
                   {"edtIrradFiberDiameter", "4294967295"},
                   {"edtSaturationLevel", "255"}}},
        ShownCase{"RamSpectraAlwaysZero", [](auto &p) { p.StandAlone.Meas.Control.RamSpectra = 7; },
                  {{"edtRamSpectra", "0"}}},
        ShownCase{"NamesUpToTheirNulOrWhole",
                  [](auto &p) {
                      // The 13 bytes are "Lab 3", its NUL and "garbage"; the rest of the field
                      // still holds the fixture's N's. The text must end at the NUL.
                      std::memcpy(p.UserFriendlyName, "Lab 3\0garbage", 13);
                      // Six characters fill this field and leave no room for a NUL, so the reader
                      // has to stop at the field's size or it would run into the bytes that
                      // follow.
                      std::memcpy(p.SDCard.FileRootName, "ABCDEF", 6);
                  },
                  {{"edtUserFriendly", "Lab 3"}, {"edtFileRootName", "ABCDEF"}}},
        ShownCase{"SixtyFourCharacterName", [](auto &p) { std::memset(p.UserFriendlyName, 'x', 64); },
                  {{"edtUserFriendly", QString(64, QLatin1Char('x'))}}},
        ShownCase{"DateAndTimeInParts",
                  [](auto &p) {
                      // The date packs the day in the low five bits, the month from bit 5 and the
                      // years since 1980 from bit 9: 17 + 160 + 22528 = 22705.
                      p.SDCard.TimeStamp.DateNr = 17 + 5 * 32 + 44 * 512;
                      // The time packs the seconds in the low five bits, the minutes from bit 5
                      // and the hours from bit 11: 15 + 1440 + 26624 = 28079. The seconds part
                      // shows as stored, 15, and is not doubled.
                      p.SDCard.TimeStamp.TimeNr = 15 + 45 * 32 + 13 * 2048;
                  },
                  {{"edtDateNr", QString::number(17 + 5 * 32 + 44 * 512)},
                   {"edtDays", "17"},
                   {"edtMonths", "5"},
                   {"edtYears", "44"},
                   {"edtTimeNr", QString::number(15 + 45 * 32 + 13 * 2048)},
                   {"edtHours", "13"},
                   {"edtMinutes", "45"},
                   {"edtSeconds", "15"}}}),
    CaseName());

TEST_F(EEpromWindowTest, ChecksShowOneAsCheckedZeroAsUncheckedAndOtherCodesPartly)
{
    // The flags are bytes, so codes other than 0 and 1 can be stored. The partly checked state
    // keeps them apart from a plain 1, which a checked box would hide.
    record().Detector.NLEnable = 2;
    record().StandAlone.Enable = 0;
    record().StandAlone.Meas.DarkCorrection.Enable = 2;
    record().SDCard.Enable = 255;
    record().TecControl.Enable = 1;
    window.show();
    EXPECT_EQ(box("chkEnableNL")->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(box("chkEnableStandAlone")->checkState(), Qt::Unchecked);
    EXPECT_EQ(box("chkEnableDarkCorrection")->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(box("chkEnableSDCard")->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(box("chkEnableTec")->checkState(), Qt::Checked);

    // The next showing of 0 or 1 makes them two-state boxes again.
    record().Detector.NLEnable = 0;
    record().StandAlone.Meas.DarkCorrection.Enable = 1;
    showWindow();
    EXPECT_EQ(box("chkEnableNL")->checkState(), Qt::Unchecked);
    EXPECT_EQ(box("chkEnableDarkCorrection")->checkState(), Qt::Checked);
    // A box left in three-state mode would let the operator click it into the partly checked state
    // even though the record holds an ordinary 1.
    EXPECT_FALSE(box("chkEnableDarkCorrection")->isTristate());
}

TEST_F(EEpromWindowTest, MemosHoldEveryEntryWhateverThePixelCount)
{
    // The pixel count is set far below the table length, so a memo cut to the detector's pixels
    // would have 256 lines and fail the count of 4096.
    record().Detector.NrOfPixels = 256;
    // The last of the 30 entries, with the largest 16-bit value, shows that the list runs to its
    // end and is read as unsigned.
    record().Detector.DefectivePixels[29] = 65535;
    record().Irradiance.Conversion[0] = 1.0f;
    record().Reflectance.Conversion[4095] = -1.2345e-4f;
    record().SpectrumCorrection[1] = 0;
    window.show();

    const QStringList pixels = memo("mmDefPixels")->toPlainText().split('\n');
    // An assertion and not an expectation, because pixels[29] would be out of range in a shorter
    // list.
    ASSERT_EQ(pixels.size(), 30);
    EXPECT_EQ(pixels[0], "1000");
    EXPECT_EQ(pixels[29], "65535");
    for (const char *name : {"mmIrradConversion", "mmReflectanceConversion", "mmCorrection"})
        EXPECT_EQ(memo(name)->document()->blockCount(), 4096) << name;
    // The blocks are read from the document, which avoids splitting a text of 4096 lines for each
    // memo.
    EXPECT_EQ(memo("mmIrradConversion")->document()->firstBlock().text(), "1.000000E+0");
    EXPECT_EQ(memo("mmReflectanceConversion")->document()->lastBlock().text(), "-1.234500E-4");
    EXPECT_EQ(memo("mmCorrection")->document()->findBlockByNumber(1).text(), "0.000000E+0");
}

TEST_F(EEpromWindowTest, NextShowingReplacesEditedMemosAndStartsAtTheTop)
{
    window.show();
    auto *corrections = memo("mmCorrection");
    auto *pixels = memo("mmDefPixels");
    // The expected text is taken from the window itself. The corrections in the record stay as
    // they are, so the next showing has to give the same text once the edit is gone.
    const QString shown = corrections->toPlainText();
    corrections->moveCursor(QTextCursor::End);
    corrections->insertPlainText("\n1.5");
    pixels->moveCursor(QTextCursor::End);   // left as shown, cursor moved

    // The two memos test different things: the corrections were edited over an unchanged record,
    // while the pixels were left alone over a changed one. The second entry stays at the fixture's
    // 1000 + 7 * 1 = 1007.
    record().Detector.DefectivePixels[0] = 4;
    showWindow();
    EXPECT_EQ(corrections->toPlainText(), shown);
    EXPECT_TRUE(pixels->toPlainText().startsWith("4\n1007\n"));
    for (QPlainTextEdit *memo : {corrections, pixels, memo("mmIrradConversion")}) {
        EXPECT_EQ(memo->textCursor().position(), 0) << memo->objectName();
        // With undo still available, the operator could step back from the fresh values to those
        // of an earlier showing.
        EXPECT_FALSE(memo->document()->isUndoAvailable()) << memo->objectName();
    }
}

// The defective pixels, longer than the memo, open on their first line in sight, the first
// showing included.
TEST_F(EEpromWindowTest, TheDefectivePixelsOpenAtTheirTop)
{
    auto *pixels = memo("mmDefPixels");
    for (int showing = 0; showing < 2; ++showing) {
        if (showing == 0)
            window.show();
        else
            showWindow();
        // Runs the pending layout and scroll events, so that the scroll bar has its final range
        // and position before they are checked.
        QCoreApplication::processEvents();
        // With a maximum of 0 everything would fit in the memo, and the position below would be 0
        // without proving anything.
        ASSERT_GT(pixels->verticalScrollBar()->maximum(), 0) << "the memo must be too short for its lines";
        EXPECT_EQ(pixels->verticalScrollBar()->value(), 0) << showing;
        // Asks which line is really drawn at the top left corner, besides the value the scroll bar
        // reports.
        EXPECT_EQ(pixels->cursorForPosition(QPoint(2, 2)).blockNumber(), 0) << showing;
        // Moves the view to the end, so that the second round starts from a scrolled memo and the
        // showing has to bring it back.
        pixels->moveCursor(QTextCursor::End);   // the operator looked at the last ones
    }
}

TEST_F(EEpromWindowTest, DetectorCodeSelectsItsEntryAndUnknownCodesKeepTheSelection)
{
    auto *list = control<QComboBox>(&window, "cbDetectorType");
    // Code 0 is no detector. In a new window there is no earlier selection to keep, so the list
    // stays at -1.
    record().Detector.SensorType = 0;
    window.show();
    EXPECT_EQ(list->currentIndex(), -1);

    record().Detector.SensorType = 18;
    showWindow();
    EXPECT_EQ(list->currentText(), "SU512LDB");

    // The codes just outside 1 to 18, and the largest byte. Each leaves the entry chosen by the
    // last known code in place.
    for (uint8_t unknown : {0, 19, 255}) {
        record().Detector.SensorType = unknown;
        showWindow();
        EXPECT_EQ(list->currentText(), "SU512LDB") << int(unknown);
    }
    // A known code after the unknown ones selects again, and the lowest code gives the other end
    // of the range.
    record().Detector.SensorType = 1;
    showWindow();
    EXPECT_EQ(list->currentText(), "HAMS8378_256");
}

// Each pair: the box checked for 1, the box checked for 0, and which of them is the first box.
struct TriggerPair {
    const char *oneBox;
    const char *zeroBox;
    bool oneBoxFirst;
    // A pointer to member lets one loop read the table and set Mode, Source or Type without a
    // branch for each pair.
    uint8_t TriggerType::*value;
};

const TriggerPair triggerPairs[] = {
    {"chkTrigModeHw", "chkTrigModeSw", true, &TriggerType::Mode},
    {"chkTrigSourceSync", "chkTrigSourceExtHw", false, &TriggerType::Source},
    {"chkTrigTypeLevel", "chkTrigTypeEdge", false, &TriggerType::Type},
};

TEST_F(EEpromWindowTest, TriggerBoxesShowTheirPairsValue)
{
    for (const TriggerPair &pair : triggerPairs) {
        SCOPED_TRACE(pair.oneBox);
        const char *first = pair.oneBoxFirst ? pair.oneBox : pair.zeroBox;
        const char *second = pair.oneBoxFirst ? pair.zeroBox : pair.oneBox;
        auto setValue = [&](uint8_t value) {
            // Changes a copy and stores it whole, so the pair's own member takes the value and the
            // others keep theirs.
            TriggerType trigger = record().StandAlone.Meas.Trigger;
            // The dot in pair.value binds tighter than .*, so this applies the member pointer held
            // in the pair to trigger.
            trigger.*pair.value = value;
            record().StandAlone.Meas.Trigger = trigger;
        };

        // Other values: both boxes partly checked, at the first showing and after one.
        ParameterWindow fresh{session};
        setValue(2);
        fresh.show();
        EXPECT_EQ(control<QCheckBox>(&fresh, first)->checkState(), Qt::PartiallyChecked);
        EXPECT_EQ(control<QCheckBox>(&fresh, second)->checkState(), Qt::PartiallyChecked);

        // The boxes are driven from 1 to 0, then to 7 and back to 1, so the pair has to leave the
        // partly checked state as well as enter it.
        setValue(1);
        showWindow();
        EXPECT_EQ(box(pair.oneBox)->checkState(), Qt::Checked);
        EXPECT_EQ(box(pair.zeroBox)->checkState(), Qt::Unchecked);
        setValue(0);
        showWindow();
        EXPECT_EQ(box(pair.oneBox)->checkState(), Qt::Unchecked);
        EXPECT_EQ(box(pair.zeroBox)->checkState(), Qt::Checked);
        setValue(7);
        showWindow();
        EXPECT_EQ(box(first)->checkState(), Qt::PartiallyChecked);
        EXPECT_EQ(box(second)->checkState(), Qt::PartiallyChecked);
        setValue(1);   // and back: an ordinary pair
        showWindow();
        EXPECT_EQ(box(pair.oneBox)->checkState(), Qt::Checked);
        EXPECT_EQ(box(pair.zeroBox)->checkState(), Qt::Unchecked);
    }
}

TEST_F(EEpromWindowTest, EachTriggerBoxGivesItsPartnerTheOppositeState)
{
    window.show();
    for (const TriggerPair &pair : triggerPairs) {
        SCOPED_TRACE(pair.oneBox);
        // The fixture stores Mode 1, Source 0 and Type 1, so this click unchecks the box in the
        // first and third pairs and checks it in the second. Only the opposite states are
        // compared, which holds for both starts.
        box(pair.oneBox)->click();
        EXPECT_NE(box(pair.oneBox)->isChecked(), box(pair.zeroBox)->isChecked());
        box(pair.zeroBox)->click();
        EXPECT_NE(box(pair.oneBox)->isChecked(), box(pair.zeroBox)->isChecked());
        // Set from code, as the showing does.
        box(pair.oneBox)->setChecked(true);
        EXPECT_FALSE(box(pair.zeroBox)->isChecked());
        // The box is checked by now in every round, so this is a real change of state and has to
        // reach the partner.
        box(pair.oneBox)->setChecked(false);
        EXPECT_TRUE(box(pair.zeroBox)->isChecked());
    }
}

TEST_F(EEpromWindowTest, EveryShowingReadsTheRecordAfresh)
{
    window.show();
    // Each showing makes two calls: one with size 0 to learn the record's length, then one with
    // that length to fetch the bytes. Two showings therefore make four calls.
    EXPECT_EQ(fake::library().callsOf("MXS_GetParameter"),
              (std::vector<std::string>{"MXS_GetParameter(7, 0)", "MXS_GetParameter(7, " + std::to_string(TestRecordSize) + ")"}));
    record().StandAlone.Meas.StartPixel = 321;
    showWindow();
    EXPECT_EQ(edit("edtStartPixel")->text(), "321");
    EXPECT_EQ(fake::library().callsOf("MXS_GetParameter").size(), 4u);
}

// One way for a read to fail: the results the fake library gives to the calls in turn, and the one
// message expected from them.
struct FailedShowing {
    const char *name;
    std::vector<int32_t> results;   // of the two MXS_GetParameter calls
    QString message;
};
void PrintTo(const FailedShowing &tested, std::ostream *out)
{
    *out << tested.name;
}


// Runs the same failed showing for each row of the table, on the window fixture.
class EEpromFailedShowingTest : public EEpromWindowTest, public ::testing::WithParamInterface<FailedShowing> {};

TEST_P(EEpromFailedShowingTest, ReportsTheCodeAndKeepsTheEarlierShowing)
{
    window.show();
    const auto firstShowing = controlStates();
    auto *pages = control<QTabWidget>(&window, "pcEEprom");
    // A page other than the first, so that a showing that went back to page 0 would be noticed.
    // controlStates() does not cover the pages.
    pages->setCurrentIndex(4);

    fillAwkwardRecord(record());
    // The start pixel was 10 and the detector code 10 at the first showing. Values that differ
    // make any control filled in spite of the failure show up in the comparison.
    record().StandAlone.Meas.StartPixel = 999;
    record().Detector.SensorType = 3;
    // Queued after the first showing, which needed real results, and used up in order by the calls
    // of the next one.
    for (int32_t result : GetParam().results)
        fake::library().script("MXS_GetParameter", {result});
    showWindow();

    // Comparing the whole list also proves that the failure is reported once and not for each
    // call.
    EXPECT_EQ(messages.texts, QStringList{GetParam().message});
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(controlStates(), firstShowing);
    EXPECT_EQ(pages->currentIndex(), 4);
}

// ResultBufferTooSmall is the ordinary answer to the size query, so in the second row it must pass
// without a message and the -12 of the fetch is what gets reported.
INSTANTIATE_TEST_SUITE_P(
    Reads, EEpromFailedShowingTest,
    ::testing::Values(FailedShowing{"SizeQuery", {-5}, "Error in MXS_GetParameter, code -5"},
                      FailedShowing{"SecondCall", {ResultBufferTooSmall, -12}, "Error in MXS_GetParameter, code -12"}),
    CaseName());

TEST_F(EEpromWindowTest, FailedFirstShowingLeavesEverythingEmpty)
{
    // Fails the size query of the very first showing, when there are no earlier values for the
    // controls to keep.
    fake::library().script("MXS_GetParameter", {-3});
    window.show();
    EXPECT_EQ(messages.texts, QStringList{"Error in MXS_GetParameter, code -3"});
    EXPECT_TRUE(edit("edtVersion")->text().isEmpty());
    EXPECT_TRUE(memo("mmCorrection")->toPlainText().isEmpty());
    EXPECT_EQ(control<QComboBox>(&window, "cbDetectorType")->currentIndex(), -1);
}

TEST_F(EEpromWindowTest, NumbersFollowTheLocalesSeparator)
{
    // The fixture built the window before this line, so the comma can appear only if the locale is
    // looked up at the showing and not at construction.
    DefaultLocale comma(commaLocale());
    record().Detector.Gain[0] = 1.5f;
    window.show();
    EXPECT_EQ(edit("edtGain1")->text(), "1,50");
    // The stored value is -1/3 * 1.000000123456789, about -0.33333337, which also puts the comma
    // into the scientific format.
    EXPECT_EQ(edit("edtNLX1")->text(), "-3,3333337E-1");
}

}  // namespace
