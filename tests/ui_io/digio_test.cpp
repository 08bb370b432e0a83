// The digital window driven through its controls against the scripted library.
#include "digital_io_window.h"
#include "fake_mx7730.h"
#include "session/device_session.h"
#include "tab_chain.h"
#include "window_test_support.h"

#include <QApplication>
#include <QTest>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <string>
#include <vector>

namespace {

// Ticks boxes, edits fields and presses buttons of the digital window, then compares the calls
// recorded by the fake library, the captured messages and the state of the boxes. Output rows
// count from 1 in the control names while ports count from 0 in the calls, so row 5 is port 4. A
// click on an output or PWM box is expected to make one call, chosen from the state of both boxes,
// unless a text does not convert. Many tests first bring the boxes into a state, clear the record
// and only then perform the click under test.
constexpr DeviceHandle Handle = 42;

using Calls = std::vector<std::string>;

// The session is declared before the window that takes it, so it is built first and destroyed
// last. The fake is shared by all tests and is therefore reset before each one.
class DigIOTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake::reset();
        session.device().ActiveHandle = Handle;
    }

    // Takes a std::string so that names can be put together from a row number, such as "chkDO" and
    // "7".
    QCheckBox *box(const std::string &name) { return control<QCheckBox>(&window, name.c_str()); }
    QLineEdit *field(const std::string &name) { return control<QLineEdit>(&window, name.c_str()); }
    const Calls &calls() const { return fake::library().calls; }

    MessageCapture messages;
    DeviceSession session;
    DigitalIoWindow window{session};
};

// Builds the record entry for a plain level. The port is zero-based, so setDigOut(2, 0) stands for
// row 3 switched off. The handle 42 is fixed in the text, so calls under another handle have to be
// written out.
std::string setDigOut(int port, int level)
{
    return "MXS_SetDigOut(42, " + std::to_string(port) + ", " + std::to_string(level) + ")";
}

TEST_F(DigIOTest, LayoutHasItsCaptionsAndDefaults)
{
    EXPECT_EQ(window.objectName(), "frmDigIO");
    EXPECT_EQ(window.windowTitle(), "Test Digital IO");
    EXPECT_EQ(control<QGroupBox>(&window, "gbOutputs")->title(), "Digital Outputs");
    EXPECT_EQ(control<QGroupBox>(&window, "gbInputs")->title(), "Digital Inputs");
    EXPECT_EQ(control<QPushButton>(&window, "btnGetDigIn")->text(), "Get Digital Inputs");
    EXPECT_EQ(control<QPushButton>(&window, "btnClose")->text(), "Close");

    // Gathers the texts of all labels in the window. The check below asks only whether each
    // expected text occurs, not where or how often.
    QStringList labels;
    for (const QLabel *label : window.findChildren<QLabel *>())
        labels << label->text();
    for (const char *text : {"DutyCycle %", "Frequency (500-300000 Hz)", "pin 11", "pin 2", "pin 20",
                             "pin 12", "pin 3", "pin 21", "pin 13", "pin 4", "pin 22", "pin 25",
                             "pin 24", "pin 7", "pin 16"})
        EXPECT_TRUE(labels.contains(QString::fromLatin1(text))) << text;

    for (int row = 1; row <= 10; ++row) {
        const std::string number = std::to_string(row);
        EXPECT_EQ(box("chkDO" + number)->text().toStdString(), "DO" + number);
        EXPECT_FALSE(box("chkDO" + number)->isChecked());
        // True for rows 1, 2, 3, 5, 6 and 7. Rows 4, 8, 9 and 10 must have no PWM box at all.
        const bool pwm = row != 4 && row < 8;
        // Searches directly because a missing box is a valid result here: findChild returns null
        // for it, and that has to agree with the row's kind.
        EXPECT_EQ(window.findChild<QCheckBox *>(QString::fromStdString("chkPWM" + number)) != nullptr, pwm) << row;
        if (pwm) {
            EXPECT_EQ(box("chkPWM" + number)->text(), "PWM");
            EXPECT_FALSE(box("chkPWM" + number)->isChecked());
            EXPECT_EQ(field("edtDuty" + number)->text(), "50");
        }
    }
    EXPECT_EQ(field("edtFreq123")->text(), "1000");
    EXPECT_EQ(field("edtFreq567")->text(), "1000");
    // Each frequency field stands for three rows and is drawn as tall as they are.
    window.show();   // lays the controls out
    processPostedEvents();
    // A field spanning three rows must be taller than two duty fields. The loose limit leaves room
    // for spacing and style.
    EXPECT_GT(field("edtFreq123")->height(), 2 * field("edtDuty1")->height());
    EXPECT_GT(field("edtFreq567")->height(), 2 * field("edtDuty5")->height());

    for (int input = 1; input <= 3; ++input) {
        const std::string number = std::to_string(input);
        EXPECT_EQ(box("chkDI" + number)->text().toStdString(), "DI" + number);
        // The input boxes only display what was read, so the user must not be able to tick them.
        EXPECT_FALSE(box("chkDI" + number)->isEnabled());
    }
}

// Rows without PWM always switch the plain level.
class PlainOutputTest : public DigIOTest, public ::testing::WithParamInterface<int> {};

TEST_P(PlainOutputTest, TickingAndUntickingSendsTheLevel)
{
    const int row = GetParam();
    QCheckBox *output = box("chkDO" + std::to_string(row));
    // The first click ticks the box and sends level 1, the second unticks it and sends level 0.
    // For row 10 both calls go to port 9.
    output->click();
    output->click();
    EXPECT_EQ(calls(), (Calls{setDigOut(row - 1, 1), setDigOut(row - 1, 0)}));
    EXPECT_TRUE(messages.texts.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Rows, PlainOutputTest, ::testing::Values(4, 8, 9, 10));

// Every step of a PWM-capable row: each makes exactly one call, chosen by both boxes.
struct PwmRow {
    int row;
    const char *frequencyField;
    const char *duty;
    const char *frequency;
    const char *pwmCall;
};

class PwmRowTest : public DigIOTest, public ::testing::WithParamInterface<PwmRow> {};

TEST_P(PwmRowTest, FollowsBothBoxes)
{
    const PwmRow &c = GetParam();
    const std::string number = std::to_string(c.row);
    const int port = c.row - 1;
    QCheckBox *output = box("chkDO" + number);
    QCheckBox *pwm = box("chkPWM" + number);
    // Both texts are set before the first click, because the handler reads them at the moment a
    // PWM call is due.
    field("edtDuty" + number)->setText(QString::fromLatin1(c.duty));
    field(c.frequencyField)->setText(QString::fromLatin1(c.frequency));

    output->click();   // PWM off: plain on
    pwm->click();      // output on: PWM
    output->click();   // off, PWM still ticked
    output->click();   // on again under PWM
    pwm->click();      // output on: plain on
    output->click();   // off
    pwm->click();      // output off: off, whichever way PWM goes
    pwm->click();

    // Eight clicks, eight calls. PWM is used only while both boxes are ticked, and every change
    // that leaves the output off sends level 0, also the last two clicks, which tick and untick
    // PWM alone.
    EXPECT_EQ(calls(), (Calls{setDigOut(port, 1), c.pwmCall, setDigOut(port, 0), c.pwmCall,
                              setDigOut(port, 1), setDigOut(port, 0), setDigOut(port, 0),
                              setDigOut(port, 0)}));
    EXPECT_TRUE(messages.texts.isEmpty());
}

// The calls take port, frequency and duty in that order. Rows 1 to 3 share one frequency field and
// rows 5 to 7 the other. 500 and 300000 are the ends of the range named on the label.
INSTANTIATE_TEST_SUITE_P(
    Rows, PwmRowTest,
    ::testing::Values(PwmRow{1, "edtFreq123", "10", "500", "MXS_SetPwmOut(42, 0, 500, 10)"},
                      PwmRow{2, "edtFreq123", "20", "1000", "MXS_SetPwmOut(42, 1, 1000, 20)"},
                      PwmRow{3, "edtFreq123", "30", "300000", "MXS_SetPwmOut(42, 2, 300000, 30)"},
                      PwmRow{5, "edtFreq567", "25", "2000", "MXS_SetPwmOut(42, 4, 2000, 25)"},
                      PwmRow{6, "edtFreq567", "60", "7000", "MXS_SetPwmOut(42, 5, 7000, 60)"},
                      PwmRow{7, "edtFreq567", "70", "9000", "MXS_SetPwmOut(42, 6, 9000, 70)"}));

// A duty within its byte (-1 as 255) and any 32-bit frequency are passed on, range hint or not.
struct PwmValues {
    const char *duty;
    const char *frequency;
    const char *call;
};

class PwmValueTest : public DigIOTest, public ::testing::WithParamInterface<PwmValues> {};

TEST_P(PwmValueTest, PassesTheValuesUnchecked)
{
    const PwmValues &c = GetParam();
    // PWM is ticked while the output is off, which sends only a level 0. That call is cleared
    // below, so the click on the output is the only one recorded.
    box("chkPWM5")->click();
    field("edtDuty5")->setText(QString::fromLatin1(c.duty));
    field("edtFreq567")->setText(QString::fromLatin1(c.frequency));
    fake::library().calls.clear();

    box("chkDO5")->click();
    EXPECT_EQ(calls(), Calls{c.call});
}

// Negative numbers wrap to the unsigned type: -128 becomes 256 - 128 = 128 as a byte, and -1 as a
// frequency becomes 4294967295. The frequencies 100 and 400000 lie outside the range on the label
// and are still sent. A leading blank is accepted.
INSTANTIATE_TEST_SUITE_P(
    Values, PwmValueTest,
    ::testing::Values(PwmValues{"255", "1000", "MXS_SetPwmOut(42, 4, 1000, 255)"},
                      PwmValues{"-128", "1000", "MXS_SetPwmOut(42, 4, 1000, 128)"},
                      PwmValues{"-1", "1000", "MXS_SetPwmOut(42, 4, 1000, 255)"},
                      PwmValues{"0", "100", "MXS_SetPwmOut(42, 4, 100, 0)"},
                      PwmValues{"100", "400000", "MXS_SetPwmOut(42, 4, 400000, 100)"},
                      PwmValues{" 7", "-1", "MXS_SetPwmOut(42, 4, 4294967295, 7)"}));

// A text that is no integer stops the click before the library; the duty is read first.
struct BadText {
    const char *duty;
    const char *frequency;
    const char *message;
};

class PwmBadTextTest : public DigIOTest, public ::testing::WithParamInterface<BadText> {};

TEST_P(PwmBadTextTest, ShowsTheConversionErrorAndSendsNothing)
{
    const BadText &c = GetParam();
    // The output is switched on first as a plain level. Otherwise ticking PWM below would not read
    // the fields and no error could occur.
    box("chkDO2")->click();
    field("edtDuty2")->setText(QString::fromLatin1(c.duty));
    field("edtFreq123")->setText(QString::fromLatin1(c.frequency));
    fake::library().calls.clear();

    box("chkPWM2")->click();   // runs the output's handler, which raises
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(messages.texts, QStringList{QString::fromLatin1(c.message)});
    // A conversion error leaves both boxes ticked, although no PWM call was made.
    EXPECT_TRUE(box("chkPWM2")->isChecked());
    EXPECT_TRUE(box("chkDO2")->isChecked());
    // The field at fault, the duty first, has the focus with its text selected.
    QLineEdit *fault = QString::fromLatin1(c.message).contains(QLatin1String("'") + field("edtDuty2")->text() + "'")
                           ? field("edtDuty2")
                           : field("edtFreq123");
    // The window is not shown in this test, so the application has no focus widget. The window's
    // own focusWidget() still names the child that last asked for the focus.
    EXPECT_EQ(window.focusWidget(), fault);
    EXPECT_EQ(fault->selectedText(), fault->text());
}

// 2147483648 is one more than a signed 32-bit integer holds. 256 and -129 lie just outside the
// accepted duty values. In the last case both texts are bad and only the duty is reported, because
// it is read first.
INSTANTIATE_TEST_SUITE_P(
    Texts, PwmBadTextTest,
    ::testing::Values(BadText{"x", "1000", "'x' is not a valid integer value"},
                      BadText{"", "1000", "'' is not a valid integer value"},
                      BadText{"50", "2147483648", "'2147483648' is not a valid integer value"},
                      BadText{"300", "1000", "'300' is out of range (-128 to 255)"},
                      BadText{"256", "1000", "'256' is out of range (-128 to 255)"},
                      BadText{"-129", "1000", "'-129' is out of range (-128 to 255)"},
                      BadText{"12.5", "1,000", "'12.5' is not a valid integer value"}));

TEST_F(DigIOTest, PwmTickedOnAnOffRowReadsNoField)
{
    // Both fields are unusable on purpose. With the output off the level 0 is sent without
    // converting them, so no message may appear.
    field("edtDuty3")->setText(QStringLiteral("not a number"));
    field("edtFreq123")->setText(QString());
    box("chkPWM3")->click();
    EXPECT_EQ(calls(), Calls{setDigOut(2, 0)});
    EXPECT_TRUE(messages.texts.isEmpty());
}

TEST_F(DigIOTest, AFrequencyChangeTakesEffectOnlyForTheRowAppliedNext)
{
    box("chkPWM1")->click();
    box("chkPWM2")->click();
    // Row 1 now runs PWM with the old frequency. It shares the frequency field with rows 2 and 3,
    // and the test shows that it is not sent again when that text changes.
    box("chkDO1")->click();
    fake::library().calls.clear();

    field("edtFreq123")->setText(QStringLiteral("5000"));
    EXPECT_TRUE(calls().empty());

    box("chkDO3")->click();   // no PWM on row 3: the new frequency is not used
    box("chkDO2")->click();   // row 2 runs PWM: only it receives the new frequency
    EXPECT_EQ(calls(), (Calls{setDigOut(2, 1), "MXS_SetPwmOut(42, 1, 5000, 50)"}));
}

TEST_F(DigIOTest, ARefusedOutputIsShownAndItsBoxGoesBackWithoutAnotherCall)
{
    box("chkDO4")->click();   // accepted: on
    fake::library().calls.clear();
    // Each function has its own queue of codes. Here DO9 gets -11, the PWM box of row 6 gets 0,
    // DO6 gets -12 from the PWM call, and DO4 gets -13.
    fake::library().script("MXS_SetDigOut", {-11, 0, -13});
    fake::library().script("MXS_SetPwmOut", {-12});
    box("chkDO9")->click();
    box("chkPWM6")->click();   // output off: plain level, which succeeds
    box("chkDO6")->click();
    box("chkDO4")->click();   // refused: stays on
    EXPECT_EQ(messages.texts, (QStringList{"error, code -11", "error, code -12", "error, code -13"}));
    EXPECT_EQ(messages.informativeTexts,
              (QStringList{"The port does not exist or lacks that function.",
                           "A level, frequency, duty cycle or voltage is out of range.",
                           "The integration time is out of range."}));
    // Four clicks and four calls: setting a refused box back must not send anything of its own.
    EXPECT_EQ(calls(), (Calls{setDigOut(8, 1), setDigOut(5, 0), "MXS_SetPwmOut(42, 5, 1000, 50)", setDigOut(3, 0)}));
    EXPECT_FALSE(box("chkDO9")->isChecked());
    EXPECT_FALSE(box("chkDO6")->isChecked());
    // Only the output box of row 6 goes back. The PWM box was accepted with its own click and
    // keeps its tick.
    EXPECT_TRUE(box("chkPWM6")->isChecked());
    EXPECT_TRUE(box("chkDO4")->isChecked());
}

TEST_F(DigIOTest, EveryCallTakesTheHandleActiveAtThatMoment)
{
    box("chkDO1")->click();
    // The handle changes between clicks while the window stays the same, so a handle remembered
    // from the first call would show up as 42 in the later entries. The invalid handle is recorded
    // as 1000.
    session.device().ActiveHandle = InvalidDeviceHandle;
    fake::library().script("MXS_SetDigOut", {-4});
    box("chkDO1")->click();
    session.device().ActiveHandle = 9;
    control<QPushButton>(&window, "btnGetDigIn")->click();
    EXPECT_EQ(calls(), (Calls{setDigOut(0, 1), "MXS_SetDigOut(1000, 0, 0)", "MXS_GetDigIn(9, 0)",
                              "MXS_GetDigIn(9, 1)", "MXS_GetDigIn(9, 2)"}));
    EXPECT_EQ(messages.texts, QStringList{"error, code -4"});
}

// An input shows checked only for a byte of exactly 1.
class DigitalInputTest : public DigIOTest, public ::testing::WithParamInterface<uint8_t> {};

TEST_P(DigitalInputTest, ShowsTheByteReadForEachPort)
{
    const uint8_t level = GetParam();
    // Start from the opposite display so that every box has to change.
    fake::library().digitalInputs = {1, 1, 1};
    // For the levels 0 and 2 the boxes are ticked by the first read and must lose the tick. For
    // level 1 they start unticked and must gain it.
    if (level == 1)
        fake::library().digitalInputs = {0, 0, 0};
    control<QPushButton>(&window, "btnGetDigIn")->click();
    fake::library().digitalInputs = {level, level, level};
    fake::library().calls.clear();

    control<QPushButton>(&window, "btnGetDigIn")->click();
    EXPECT_EQ(calls(), (Calls{"MXS_GetDigIn(42, 0)", "MXS_GetDigIn(42, 1)", "MXS_GetDigIn(42, 2)"}));
    for (const char *name : {"chkDI1", "chkDI2", "chkDI3"}) {
        EXPECT_EQ(box(name)->isChecked(), level == 1) << name;
        EXPECT_FALSE(box(name)->isEnabled()) << name;
    }
    EXPECT_TRUE(messages.texts.isEmpty());
}

// The 2 matters most: it is not zero, yet the box must stay unticked.
INSTANTIATE_TEST_SUITE_P(Bytes, DigitalInputTest, ::testing::Values(0, 1, 2));

TEST_F(DigIOTest, AFailedReadStopsAndKeepsTheLastInputs)
{
    fake::library().digitalInputs = {1, 0, 1};
    control<QPushButton>(&window, "btnGetDigIn")->click();
    // Each input is now the opposite of what is displayed, so any box updated by the failing read
    // would be noticed.
    fake::library().digitalInputs = {0, 1, 0};
    fake::library().calls.clear();

    fake::library().script("MXS_GetDigIn", {0, -3});
    control<QPushButton>(&window, "btnGetDigIn")->click();
    EXPECT_EQ(calls(), (Calls{"MXS_GetDigIn(42, 0)", "MXS_GetDigIn(42, 1)"}));
    EXPECT_EQ(messages.texts, QStringList{"error in MXS_GetDigIn"});
    // Port 0 was read successfully and returned 0, yet DI1 stays ticked. The values may therefore
    // reach the boxes only after all three reads have succeeded.
    EXPECT_TRUE(box("chkDI1")->isChecked());
    EXPECT_FALSE(box("chkDI2")->isChecked());
    EXPECT_TRUE(box("chkDI3")->isChecked());
}

TEST_F(DigIOTest, ShowingAndClosingSendNothingAndKeepTheStates)
{
    // Sets up a row under PWM, a plain row and a changed duty. The calls this makes are cleared,
    // so whatever is recorded later comes from showing or closing.
    box("chkPWM1")->click();
    box("chkDO1")->click();
    box("chkDO8")->click();
    field("edtDuty1")->setText(QStringLiteral("75"));
    fake::library().calls.clear();

    for (int showing = 0; showing < 2; ++showing) {
        window.show();
        processPostedEvents();
        EXPECT_TRUE(window.isVisible());
        control<QPushButton>(&window, "btnClose")->click();
        processPostedEvents();
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(window.result(), QDialog::Rejected);
    }
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(box("chkPWM1")->isChecked());
    EXPECT_TRUE(box("chkDO1")->isChecked());
    EXPECT_TRUE(box("chkDO8")->isChecked());
    EXPECT_EQ(field("edtDuty1")->text(), "75");
}

}  // namespace

namespace {

// Tab reads the outputs row by row, each frequency after the last of its three rows, then the
// read button and Close. Every showing opens on the first output, also after one ended on Close.
TEST_F(DigIOTest, OpensOnTheFirstOutputAndTabsRowByRowToCloseLast)
{
    window.show();
    QApplication::setActiveWindow(&window);
    // Rows without PWM contribute a single stop, so chkDO4 is followed directly by chkDO5. The
    // disabled input boxes do not appear.
    const QStringList expected = {
        "chkDO1", "chkPWM1", "edtDuty1", "chkDO2", "chkPWM2", "edtDuty2", "chkDO3", "chkPWM3", "edtDuty3", "edtFreq123",
        "chkDO4", "chkDO5",  "chkPWM5",  "edtDuty5", "chkDO6", "chkPWM6", "edtDuty6", "chkDO7", "chkPWM7", "edtDuty7",
        "edtFreq567", "chkDO8", "chkDO9", "chkDO10", "btnGetDigIn", "btnClose"};
    EXPECT_EQ(tabChain(), expected);
    // Puts the focus on the last stop before hiding, so that the first output can have it
    // afterwards only if showing the window moves it there.
    control<QPushButton>(&window, "btnClose")->setFocus();
    window.hide();
    window.show();
    // Hiding ends the activation, so the window has to be made active again before the application
    // reports its focus widget.
    QApplication::setActiveWindow(&window);
    EXPECT_EQ(QApplication::focusWidget(), box("chkDO1"));
}

} // namespace
