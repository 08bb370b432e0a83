// Saving the parameter window: read afresh, apply the edited controls, write; nothing the
// operator did not edit changes, and a save that stops keeps the window open with every edit.
#include "eeprom_window_fixture.h"

#include <QTabWidget>
#include <QTextBlock>

#include <functional>

namespace {

// The baseline for the tests that follow: a record read, shown and saved must come back byte for
// byte, even where a control shows a rounded or unusual value.
TEST_F(EEpromWindowTest, SavingWithoutAnEditWritesTheRecordBackUnchanged)
{
    const std::vector<uint8_t> original = fake::library().parameters;
    window.show();
    // Showing the window reads the record too; clearing the log here leaves the save's calls alone
    // in it.
    fake::library().calls.clear();
    save();

    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join('|').toStdString();
    // A record is read in two calls: one with size 0 to learn the length, then one with a buffer
    // of that length. The first pair is the fresh read before the write.
    EXPECT_EQ(fake::library().calls,
              (std::vector<std::string>{"MXS_GetParameter(7, 0)",
                                        "MXS_GetParameter(7, " + std::to_string(TestRecordSize) + ")",
                                        "MXS_SetParameter(7)",
                                        // the read-back that checks the write
                                        "MXS_GetParameter(7, 0)",
                                        "MXS_GetParameter(7, " + std::to_string(TestRecordSize) + ")"}));
    // Rounded displays (gains, nanoseconds, 7-digit memo values), NaN and infinity, flags other
    // than 0 and 1, the tail and the four bytes at 180: all as the device returned them.
    EXPECT_TRUE(equalOutside(original, written(), {}));
    // The window closes with Accepted after the write has been read back; a save that stops leaves
    // it open.
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.result(), QDialog::Accepted);
}

TEST_F(EEpromWindowTest, SavingStoresNoRamSpectraAndKeepsAnUntouchedDetectorCode)
{
    // RamSpectra is the one field that a save changes without an edit: 7 is stored as 0. Detector
    // code 0 has no entry in the list, whose index 17 stands for code 18, so it must survive the
    // save untouched.
    record().StandAlone.Meas.Control.RamSpectra = 7;
    record().Detector.SensorType = 0;
    const std::vector<uint8_t> original = fake::library().parameters;
    window.show();
    save();

    const std::vector<uint8_t> bytes = written();
    EXPECT_TRUE(equalOutside(original, bytes, {RECORD_FIELD(StandAlone.Meas.Control.RamSpectra)}));
    EXPECT_EQ(fieldAt<uint16_t>(bytes, offsetof(DeviceParameters, StandAlone.Meas.Control.RamSpectra)), 0);
    EXPECT_EQ(bytes[offsetof(DeviceParameters, Detector.SensorType)], 0);

    // An unknown code leaves the earlier device's selection in the list; saving a name edit must
    // not turn the detector into that one.
    record().Detector.SensorType = 5;
    // Code 5 is shown first so that the list has a real selection, which the unknown code 25 then
    // leaves standing.
    showWindow();
    record().Detector.SensorType = 25;
    showWindow();
    edit("edtUserFriendly")->setText(QStringLiteral("renamed"));
    save();
    // This is the second save of the test, so the latest written record is the one to look at.
    EXPECT_EQ(lastWritten()[offsetof(DeviceParameters, Detector.SensorType)], 25);
}

TEST_F(EEpromWindowTest, AFlagShownPartlyCheckedStoresWhatItsBoxesShowOnceClickedAndElseKeepsItsCode)
{
    // These codes are neither 0 nor 1, so a two-state box cannot show them; they appear as partly
    // checked. The test clicks some of them and leaves Trigger.Type and SDCard.Enable alone.
    record().StandAlone.Meas.Trigger.Mode = 2;
    record().StandAlone.Meas.Trigger.Source = 2;
    record().StandAlone.Meas.Trigger.Type = 2;
    record().Detector.NLEnable = 2;
    record().StandAlone.Meas.DarkCorrection.Enable = 3;
    record().SDCard.Enable = 255;
    window.show();
    ASSERT_EQ(window.chkTrigModeHw->checkState(), Qt::PartiallyChecked);
    ASSERT_EQ(window.chkTrigModeSw->checkState(), Qt::PartiallyChecked);

    // Clicking one box of a pair settles the other as well: both lose the partly checked state,
    // and exactly one of the two ends up checked.
    window.chkTrigModeSw->click();   // the partner: "Software", and the pair is two-state again
    EXPECT_EQ(window.chkTrigModeSw->checkState(), Qt::Checked);
    EXPECT_EQ(window.chkTrigModeHw->checkState(), Qt::Unchecked);
    EXPECT_FALSE(window.chkTrigModeHw->isTristate());
    window.chkTrigSourceSync->click();   // the named box
    EXPECT_EQ(window.chkTrigSourceExtHw->checkState(), Qt::Unchecked);
    box("chkEnableNL")->click();
    // The first click turns partly checked into checked and the second into unchecked, so the
    // stored code goes from 3 to 0.
    box("chkEnableDarkCorrection")->click();
    box("chkEnableDarkCorrection")->click();   // a second click: off
    EXPECT_EQ(box("chkEnableDarkCorrection")->checkState(), Qt::Unchecked);
    save();

    const std::vector<uint8_t> bytes = written();
    // The trigger's three codes are single bytes in a row: Mode at the offset itself, Source one
    // further and Type two further.
    const std::size_t trigger = offsetof(DeviceParameters, StandAlone.Meas.Trigger);
    EXPECT_EQ(bytes[trigger], 0);       // Mode: "Software"
    EXPECT_EQ(bytes[trigger + 1], 1);   // Source: "Synchronized"
    EXPECT_EQ(bytes[trigger + 2], 2);   // Type untouched
    EXPECT_EQ(bytes[offsetof(DeviceParameters, Detector.NLEnable)], 1);
    EXPECT_EQ(bytes[offsetof(DeviceParameters, StandAlone.Meas.DarkCorrection.Enable)], 0);
    // The untouched box still shows partly checked, and its code 255 is written back as it was
    // read rather than reduced to 1.
    EXPECT_EQ(bytes[offsetof(DeviceParameters, SDCard.Enable)], 255);
}

// One case: an edit made on the shown window, the byte ranges it may change, and a check of the
// values written there. A byte that differs outside those ranges fails the test, so the list must
// cover each field the edit touches.
struct SavedEdit {
    const char *name;
    std::function<void(ParameterWindow &)> edit;
    std::vector<ByteRange> changed;
    std::function<void(const std::vector<uint8_t> &)> expect;
};
// GoogleTest finds this by argument type and prints the case's name in its output; without it, it
// would dump the struct's raw bytes.
void PrintTo(const SavedEdit &tested, std::ostream *out)
{
    *out << tested.name;
}


class EEpromSavedEditTest : public EEpromWindowTest, public ::testing::WithParamInterface<SavedEdit> {};

// The window is shown first because showing fills the controls from the record, which would
// overwrite an edit made earlier. The written bytes are then checked twice: unchanged outside the
// listed ranges, and as expected within them.
TEST_P(EEpromSavedEditTest, StoresTheEditAndNothingElse)
{
    const std::vector<uint8_t> original = fake::library().parameters;
    window.show();
    GetParam().edit(window);
    save();

    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join('|').toStdString();
    const std::vector<uint8_t> bytes = written();
    EXPECT_TRUE(equalOutside(original, bytes, GetParam().changed));
    GetParam().expect(bytes);
}

// QLineEdit::setText() emits textChanged but not textEdited, and it clears the modified flag.
// Edits made this way therefore reach a save only if the window goes by the text and not by those
// two.
void setText(ParameterWindow &window, const char *name, const QString &text)
{
    control<QLineEdit>(&window, name)->setText(text);
}

// Fills a memo with consecutive whole numbers, one to a line and without a newline at the end:
// first 7 and count 2 give "7" and "8".
void setLines(ParameterWindow &window, const char *name, int first, int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QString::number(first + i);
    control<QPlainTextEdit>(&window, name)->setPlainText(lines.join('\n'));
}

// Reads one element of an array field, or the field itself at index 0. T must have the width the
// record stores, since the index is scaled by sizeof(T): float number 5 lies 20 bytes into its
// array.
template <class T>
T field(const std::vector<uint8_t> &bytes, ByteRange range, std::size_t index = 0)
{
    return fieldAt<T>(bytes, range.offset + index * sizeof(T));
}

// Offset and size of the fields under test, taken from the record's struct. Each serves both as
// the range an edit may change and as the place where the result is read, so the two cannot drift
// apart.
const ByteRange Saturation = RECORD_FIELD(StandAlone.Meas.SaturationDetection);
const ByteRange StartPixel = RECORD_FIELD(StandAlone.Meas.StartPixel);
const ByteRange NrOfMeasurements = RECORD_FIELD(StandAlone.NrOfMeasurements);
const ByteRange FiberDiameter = RECORD_FIELD(Irradiance.FiberDiameter);
const ByteRange IntegrationDelay = RECORD_FIELD(StandAlone.Meas.IntegrationDelay);
const ByteRange LaserDelay = RECORD_FIELD(StandAlone.Meas.Control.LaserDelay);
const ByteRange LaserWidth = RECORD_FIELD(StandAlone.Meas.Control.LaserWidth);
const ByteRange Gain = RECORD_FIELD(Detector.Gain);
const ByteRange NonLinearity = RECORD_FIELD(Detector.NLCalibration);
const ByteRange SetPoint = RECORD_FIELD(TecControl.SetPoint);
const ByteRange Name = RECORD_FIELD(UserFriendlyName);
const ByteRange FileRootName = RECORD_FIELD(SDCard.FileRootName);
const ByteRange SensorType = RECORD_FIELD(Detector.SensorType);
const ByteRange NLEnable = RECORD_FIELD(Detector.NLEnable);
const ByteRange DarkEnable = RECORD_FIELD(StandAlone.Meas.DarkCorrection.Enable);
const ByteRange TecEnable = RECORD_FIELD(TecControl.Enable);
const ByteRange Trigger = RECORD_FIELD(StandAlone.Meas.Trigger);
const ByteRange DefectivePixels = RECORD_FIELD(Detector.DefectivePixels);
const ByteRange Correction = RECORD_FIELD(SpectrumCorrection);
const ByteRange IrradConversion = RECORD_FIELD(Irradiance.Conversion);

// Narrows an array's range to some of its elements: entry size 8, first 3 and count 1 give the 8
// bytes that start 24 bytes into the array. With it a case can demand that neighbouring entries
// stay as they were.
ByteRange entries(ByteRange array, std::size_t entrySize, std::size_t first, std::size_t count)
{
    return {array.offset + first * entrySize, count * entrySize};
}

// Each case names the smallest range its edit may touch, so a save that rewrites a whole array or
// the rest of a text field fails here even if the edited value itself is right.
INSTANTIATE_TEST_SUITE_P(
    Edits, EEpromSavedEditTest,
    ::testing::Values(
        SavedEdit{"IntegerAtTheEndsOfItsField",
                  [](auto &w) {
                      // An unsigned field also takes negative input and stores its two's
                      // complement: -1 becomes 65535 in 16 bits and 0xFFFFFFFF in 32. The signed
                      // field keeps -2 as it is.
                      setText(w, "edtSaturationLevel", "255");
                      setText(w, "edtStartPixel", "-1");
                      setText(w, "edtNrOfMeas", "-2");
                      setText(w, "edtIrradFiberDiameter", "-1");
                  },
                  {Saturation, StartPixel, NrOfMeasurements, FiberDiameter},
                  [](const auto &b) {
                      EXPECT_EQ(field<uint8_t>(b, Saturation), 255);
                      EXPECT_EQ(field<uint16_t>(b, StartPixel), 65535);
                      EXPECT_EQ(field<int16_t>(b, NrOfMeasurements), -2);
                      EXPECT_EQ(field<uint32_t>(b, FiberDiameter), 0xFFFFFFFFu);
                  }},
        SavedEdit{"NanosecondsToClockCounts",
                  [](auto &w) {
                      // The fields take nanoseconds and the record holds clock counts, 48 to the
                      // microsecond: 10000 ns is 10 microseconds, so 480 counts, and 1E7 ns gives
                      // 480000. An integration delay of 0 is stored as 1. The exponent form is
                      // accepted although the result is an integer.
                      setText(w, "edtIntegrationDelay", "0");
                      setText(w, "edtLaserDelay", "10000");
                      setText(w, "edtLaserWidth", "1E7");
                  },
                  {IntegrationDelay, LaserDelay, LaserWidth},
                  [](const auto &b) {
                      EXPECT_EQ(field<uint32_t>(b, IntegrationDelay), 1u);
                      EXPECT_EQ(field<uint32_t>(b, LaserDelay), 480u);
                      EXPECT_EQ(field<uint32_t>(b, LaserWidth), 480000u);
                  }},
        SavedEdit{"FloatsAtTheirFieldsPrecision",
                  [](auto &w) {
                      // The numbers in the control names count differently: edtGain1 is Gain[0],
                      // while edtNLX3 is NLCalibration[3]. Gains and set point are 4-byte floats
                      // and the non-linearity values 8-byte doubles, hence the entry sizes 4 and 8
                      // below.
                      setText(w, "edtGain1", "1.5");
                      setText(w, "edtNLX3", "2.5E-3");
                      setText(w, "edtSetPoint", "-20");
                  },
                  {entries(Gain, 4, 0, 1), entries(NonLinearity, 8, 3, 1), SetPoint},
                  [](const auto &b) {
                      EXPECT_EQ(field<float>(b, Gain), 1.5f);
                      // Compared as a double: 2.5e-3 has no exact binary form, so a detour through
                      // float would lose digits and fail here.
                      EXPECT_EQ(field<double>(b, NonLinearity, 3), 2.5e-3);
                      EXPECT_EQ(field<float>(b, SetPoint), -20.0f);
                  }},
        SavedEdit{"ShortNameEndsAtANulAndKeepsTheRest",
                  [](auto &w) {
                      // "Short name" has 10 characters, so with its NUL 11 bytes change; "ab"
                      // changes 3.
                      setText(w, "edtUserFriendly", "Short name");
                      setText(w, "edtFileRootName", "ab");
                  },
                  {entries(Name, 1, 0, 11), entries(FileRootName, 1, 0, 3)},
                  [](const auto &b) {
                      // The 15 bytes are the 10 characters, the NUL and four bytes of the earlier
                      // name, which must still be there. In the shorter field the old "N", NUL and
                      // "Z" likewise remain after the new terminator.
                      EXPECT_EQ(0, std::memcmp(b.data() + Name.offset, "Short name\0NNNN", 15));
                      EXPECT_EQ(0, std::memcmp(b.data() + FileRootName.offset, "ab\0N\0Z", 6));
                  }},
        SavedEdit{"SixtyFourCharacterNameHasNoNul",
                  [](auto &w) { setText(w, "edtUserFriendly", QString(64, QLatin1Char('z'))); }, {Name},
                  [](const auto &b) { EXPECT_EQ(std::string(b.begin() + 4, b.begin() + 68), std::string(64, 'z')); }},
        SavedEdit{"DetectorFromTheList",
                  [](auto &w) { control<QComboBox>(&w, "cbDetectorType")->setCurrentIndex(17); }, {SensorType},
                  [](const auto &b) { EXPECT_EQ(field<uint8_t>(b, SensorType), 18); }},
        SavedEdit{"ChecksAsOneOrZero",
                  [](auto &w) {
                      // 5 and 2, shown partly checked: the first click checks them
                      control<QCheckBox>(&w, "chkEnableNL")->click();
                      // The second click takes the box from checked to unchecked, so code 5 ends
                      // as 0. The dark correction box gets a single click and goes from 2 to 1.
                      control<QCheckBox>(&w, "chkEnableNL")->click();
                      control<QCheckBox>(&w, "chkEnableDarkCorrection")->click();
                      control<QCheckBox>(&w, "chkEnableTec")->click();
                  },
                  {NLEnable, DarkEnable, TecEnable},
                  [](const auto &b) {
                      EXPECT_EQ(field<uint8_t>(b, NLEnable), 0);
                      EXPECT_EQ(field<uint8_t>(b, DarkEnable), 1);
                      EXPECT_EQ(field<uint8_t>(b, TecEnable), 0);
                  }},
        SavedEdit{"TriggersFromHardwareSynchronizedAndLevel",
                  [](auto &w) {
                      // One box is clicked for each pair. The bytes checked below follow from the
                      // box that ends up checked: Software is 0, Synchronized is 1 and Edge is 0.
                      control<QCheckBox>(&w, "chkTrigModeSw")->click();
                      control<QCheckBox>(&w, "chkTrigSourceSync")->click();
                      control<QCheckBox>(&w, "chkTrigTypeEdge")->click();
                  },
                  {Trigger},
                  [](const auto &b) {
                      EXPECT_EQ(b[Trigger.offset], 0);
                      EXPECT_EQ(b[Trigger.offset + 1], 1);
                      EXPECT_EQ(b[Trigger.offset + 2], 0);
                  }},
        SavedEdit{"TenDefectivePixelLinesKeepTheOtherTwenty",
                  [](auto &w) { setLines(w, "mmDefPixels", 1, 10); }, {entries(DefectivePixels, 2, 0, 10)},
                  [](const auto &b) {
                      // The lines run from 1 to 10, so entry i holds i + 1. Ten 2-byte entries
                      // make the 20 bytes allowed to change; entries without a line keep their
                      // values instead of being cleared.
                      for (std::size_t i = 0; i < 10; ++i)
                          EXPECT_EQ(field<uint16_t>(b, DefectivePixels, i), i + 1);
                  }},
        SavedEdit{"ThirtyFiveDefectivePixelLinesStoreThirty",
                  [](auto &w) { setLines(w, "mmDefPixels", 500, 35); }, {DefectivePixels},
                  [](const auto &b) {
                      // The memo holds 500 to 534 but the array has room for 30 entries, so 500 to
                      // 529 are stored. The last five lines are dropped without a message, which
                      // the test body checks too.
                      for (std::size_t i = 0; i < 30; ++i)
                          EXPECT_EQ(field<uint16_t>(b, DefectivePixels, i), 500 + i);
                  }},
        SavedEdit{"OneEditedCorrectionLine",
                  [](auto &w) {
                      // Index 5 is the sixth line. The whole text is set anew, yet just the 4
                      // bytes of that entry may change: the other lines show rounded values and
                      // must not be parsed back over the exact ones. The newline added at the end
                      // must not count as a further, empty entry.
                      auto *memo = control<QPlainTextEdit>(&w, "mmCorrection");
                      QStringList lines = memo->toPlainText().split('\n');
                      lines[5] = "2.5E-1";
                      memo->setPlainText(lines.join('\n') + '\n');
                  },
                  {entries(Correction, 4, 5, 1)},
                  [](const auto &b) { EXPECT_EQ(field<float>(b, Correction, 5), 0.25f); }},
        SavedEdit{"ShortConversionTableKeepsTheRest",
                  [](auto &w) { setLines(w, "mmIrradConversion", 7, 2); }, {entries(IrradConversion, 4, 0, 2)},
                  [](const auto &b) {
                      // Two lines replace the first two floats; the remainder of the table, for
                      // which the memo has no lines, stays as the device returned it.
                      EXPECT_EQ(field<float>(b, IrradConversion, 0), 7.0f);
                      EXPECT_EQ(field<float>(b, IrradConversion, 1), 8.0f);
                  }}),
    CaseName());

// One case: an edit that cannot be converted, the exact message, and where the operator must be
// taken to correct it.
struct StoppedSave {
    const char *name;
    std::function<void(ParameterWindow &)> edit;
    QString message;
    const char *focused;   // the control that failed
    int page;              // of the pcEEprom holding it
};
void PrintTo(const StoppedSave &tested, std::ostream *out)
{
    *out << tested.name;
}


class EEpromStoppedSaveTest : public EEpromWindowTest, public ::testing::WithParamInterface<StoppedSave> {};

// A save that fails at conversion must leave both sides alone: no write to the device, and the
// controls exactly as the operator left them, with the failing one in view and focused.
TEST_P(EEpromStoppedSaveTest, ShowsTheMessageWritesNothingAndKeepsTheEdits)
{
    window.show();
    // Starts on page 6, so a case that expects page 0 or 1 passes only if the save itself brings
    // that page to the front.
    control<QTabWidget>(&window, "pcEEprom")->setCurrentIndex(6);
    GetParam().edit(window);
    // Taken after the edit and compared again after the save, so that a failing save which
    // reformats or reloads a control is noticed.
    const auto edited = controlStates();
    save();

    EXPECT_EQ(messages.texts, QStringList{GetParam().message});
    EXPECT_EQ(setParameterCalls(), 0u);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(controlStates(), edited);
    // The window's own focusWidget() is asked because it names the focused child even when the
    // window is not the active one.
    EXPECT_EQ(window.focusWidget(), window.findChild<QWidget *>(GetParam().focused));
    EXPECT_EQ(control<QTabWidget>(&window, "pcEEprom")->currentIndex(), GetParam().page);
}

// The cases sit just beyond the limits. 1e39 overflows a float but would fit a double; 1e309
// overflows the double as well. An unsigned field accepts its signed range too, hence -32768 to
// 65535 for 16 bits and -128 to 255 for 8, while the signed field stops at 32767. "NAN" is refused
// when typed, although a stored NaN survives a save that leaves it alone.
INSTANTIATE_TEST_SUITE_P(
    ConversionErrors, EEpromStoppedSaveTest,
    ::testing::Values(
        StoppedSave{"SingleOverflow", [](auto &w) { setText(w, "edtGain1", "1e39"); }, "Floating point overflow",
                    "edtGain1", 0},
        StoppedSave{"DoubleOverflow", [](auto &w) { setText(w, "edtNLLow", "1e309"); }, "Floating point overflow",
                    "edtNLLow", 0},
        StoppedSave{"NotAnInteger", [](auto &w) { setText(w, "edtNrOfPixels", "12a"); },
                    "'12a' is not a valid integer value", "edtNrOfPixels", 0},
        StoppedSave{"NotAFloat", [](auto &w) { setText(w, "edtTecX0", "NAN"); },
                    "'NAN' is not a valid floating point value", "edtTecX0", 6},
        StoppedSave{"UnsignedSixteenBitsBeyond", [](auto &w) { setText(w, "edtNrOfPixels", "70000"); },
                    "'70000' is out of range (-32768 to 65535)", "edtNrOfPixels", 0},
        StoppedSave{"UnsignedSixteenBitsBelow", [](auto &w) { setText(w, "edtStartPixel", "-32769"); },
                    "'-32769' is out of range (-32768 to 65535)", "edtStartPixel", 1},
        StoppedSave{"UnsignedByteBeyond", [](auto &w) { setText(w, "edtSaturationLevel", "300"); },
                    "'300' is out of range (-128 to 255)", "edtSaturationLevel", 1},
        StoppedSave{"UnsignedByteBelow", [](auto &w) { setText(w, "edtSpectrumType", "-129"); },
                    "'-129' is out of range (-128 to 255)", "edtSpectrumType", 1},
        StoppedSave{"SignedSixteenBitsBeyond", [](auto &w) { setText(w, "edtNrOfMeas", "32768"); },
                    "'32768' is out of range (-32768 to 32767)", "edtNrOfMeas", 1},
        StoppedSave{"SignedSixteenBitsBelow", [](auto &w) { setText(w, "edtNrOfMeas", "-32769"); },
                    "'-32769' is out of range (-32768 to 32767)", "edtNrOfMeas", 1},
        StoppedSave{"MemoLineBeyond",
                    [](auto &w) { control<QPlainTextEdit>(&w, "mmDefPixels")->setPlainText("1\n65536"); },
                    "'65536' is out of range (-32768 to 65535)", "mmDefPixels", 0},
        StoppedSave{"EmptyField", [](auto &w) { setText(w, "edtSmoothPix", ""); }, "'' is not a valid integer value",
                    "edtSmoothPix", 1},
        StoppedSave{"EmptyMemoLine",
                    [](auto &w) { control<QPlainTextEdit>(&w, "mmDefPixels")->setPlainText("1\n\n3"); },
                    "'' is not a valid integer value", "mmDefPixels", 0},
        StoppedSave{"FirstFailureInTheOrderOfApplication",
                    [](auto &w) {
                        // Three fields are wrong at once, set in an order that differs from the
                        // one in which the save applies them. The memo comes first there, so its
                        // message is the one shown, and the save stops without reporting the other
                        // two.
                        setText(w, "edtThermistorX4", "late");
                        setText(w, "edtStartPixel", "x");
                        control<QPlainTextEdit>(&w, "mmDefPixels")->setPlainText("y");
                    },
                    "'y' is not a valid integer value", "mmDefPixels", 0}),
    CaseName());

TEST_F(EEpromWindowTest, FailingMemoLineGetsTheCursor)
{
    window.show();
    auto *memo = control<QPlainTextEdit>(&window, "mmReflectanceConversion");
    QStringList lines = memo->toPlainText().split('\n');
    // Index 100 is the 101st line. Block numbers also start at 0, so the cursor is expected in
    // block 100, with the faulty text selected and ready to be typed over.
    lines[100] = "abc";
    memo->setPlainText(lines.join('\n'));
    save();
    EXPECT_EQ(messages.texts, QStringList{"'abc' is not a valid floating point value"});
    EXPECT_EQ(memo->textCursor().blockNumber(), 100);
    EXPECT_EQ(memo->textCursor().selectedText(), "abc");
    EXPECT_EQ(setParameterCalls(), 0u);
}

TEST_F(EEpromWindowTest, SaveAfterAFailedFirstShowingStopsAtTheEmptyVersion)
{
    // The size query of the first showing fails, so no second call follows and the fields stay
    // empty. The save then reads the record successfully with two calls of its own, which makes
    // three, but the empty text does not convert and nothing is written.
    fake::library().script("MXS_GetParameter", {-5});
    window.show();
    // Drops the message from the failed showing, so that the one left to check comes from the
    // save.
    messages.texts.clear();
    save();
    EXPECT_EQ(messages.texts, QStringList{"'' is not a valid integer value"});
    EXPECT_EQ(setParameterCalls(), 0u);
    EXPECT_EQ(fake::library().callsOf("MXS_GetParameter").size(), 3u);   // the failed one, then the save's two
    EXPECT_TRUE(window.isVisible());
}

// One case: the library call that fails, the results it returns on successive calls, and the
// message that must name the call and its code.
struct LibraryFailure {
    const char *name;
    const char *operation;
    std::vector<int32_t> results;
    QString message;
};
void PrintTo(const LibraryFailure &tested, std::ostream *out)
{
    *out << tested.name;
}


class EEpromLibraryFailureTest : public EEpromWindowTest, public ::testing::WithParamInterface<LibraryFailure> {};

TEST_P(EEpromLibraryFailureTest, ShowsTheCodeAndKeepsTheWindowWithItsEdits)
{
    // The window is shown before any failure is scripted, so its own reads succeed and the
    // scripted results are left for the save.
    window.show();
    setText(window, "edtStartPixel", "12");
    // The results are queued one by one, each for one call. For a failing read the first is the
    // size query's normal reply, ResultBufferTooSmall, and the second is the error.
    for (int32_t result : GetParam().results)
        fake::library().script(GetParam().operation, {result});
    const std::vector<uint8_t> original = fake::library().parameters;
    save();

    EXPECT_EQ(messages.texts, QStringList{GetParam().message});
    // The device's record is compared whole, so a failed write must not have changed part of it
    // either.
    EXPECT_EQ(fake::library().parameters, original);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(edit("edtStartPixel")->text(), "12");

    // Once the library recovers, the same edit saves.
    save();
    // Read from the fake device and not from the window: the edit kept through the failure has now
    // reached the record.
    EXPECT_EQ(uint16_t(fake::parameterFields().StandAlone.Meas.StartPixel), 12);
    EXPECT_FALSE(window.isVisible());
}

// The three places where the library can stop a save before its read-back: asking for the size,
// reading the record, and writing it. Each has its own code, so the message shows which call
// failed.
INSTANTIATE_TEST_SUITE_P(
    Library, EEpromLibraryFailureTest,
    ::testing::Values(
        LibraryFailure{"SizeQuery", "MXS_GetParameter", {-5}, "Error in MXS_GetParameter, code -5"},
        LibraryFailure{"Read", "MXS_GetParameter", {ResultBufferTooSmall, -6}, "Error in MXS_GetParameter, code -6"},
        LibraryFailure{"Write", "MXS_SetParameter", {-3}, "Error in MXS_SetParameter, code -3"}),
    CaseName());

// Cancel drops the edit without reading or writing the device; the log is cleared after the
// showing, so a single call made by the button would be seen.
TEST_F(EEpromWindowTest, CancelClosesWithoutCallingTheLibrary)
{
    window.show();
    setText(window, "edtStartPixel", "12");
    fake::library().calls.clear();
    window.btnCancel->click();
    EXPECT_TRUE(fake::library().calls.empty());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.result(), QDialog::Rejected);
}

TEST_F(EEpromWindowTest, CommaLocaleParsesWithAComma)
{
    // Set before the window is shown and kept in scope to the end, so the fields are filled and
    // parsed under the same decimal comma. With the comma understood, "2,5" is stored as 2.5 in
    // Gain[1], the second gain.
    DefaultLocale comma(commaLocale());
    window.show();
    setText(window, "edtGain2", "2,5");
    save();
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join('|').toStdString();
    EXPECT_EQ(field<float>(written(), Gain, 1), 2.5f);
}

}  // namespace
