// The analog window driven through its controls against the scripted library.
#include "analog_io_window.h"
#include "fake_mx7730.h"
#include "session/device_session.h"
#include "tab_chain.h"
#include "window_test_support.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QApplication>
#include <QTest>

#include <string>
#include <vector>

namespace {

// Clicks the analog window's buttons and compares three things with the expected ones: the library
// calls recorded by the fake, the texts left in the fields and the messages captured. The fake's
// state is shared by the whole program, so each test starts with a reset and then sets the active
// handle. A test fills in input values or queues return codes before the click, because the click
// runs the whole exchange. Parameterised suites repeat one scenario for bad output texts and for a
// failure at each input. The keyboard tests at the end also need the window shown and active.
constexpr DeviceHandle AnalogTestHandle = 42;

using Calls = std::vector<std::string>;

// Members are built in the order they are declared, so the session exists before the window that
// takes it, and the window is destroyed before the session.
class AnIOTest : public ::testing::Test {
protected:
    // GoogleTest runs this after the members are built, so the window already holds the session
    // when the handle is set. The tests thereby rely on the window reading the handle at the
    // click.
    void SetUp() override
    {
        fake::reset();
        session.device().ActiveHandle = AnalogTestHandle;
    }

    QLineEdit *field(const char *name) { return control<QLineEdit>(&window, name); }
    void click(const char *button) { control<QPushButton>(&window, button)->click(); }
    const Calls &calls() const { return fake::library().calls; }

    MessageCapture messages;
    DeviceSession session;
    AnalogIoWindow window{session};
};

TEST_F(AnIOTest, LayoutHasItsCaptionsAndDefaults)
{
    EXPECT_EQ(window.objectName(), "frmAnIO");
    EXPECT_EQ(window.windowTitle(), "Test Analog IO");
    EXPECT_EQ(control<QGroupBox>(&window, "gbAnalogOut")->title(), "Analog Output");
    EXPECT_EQ(control<QGroupBox>(&window, "gbAnalogInput26")->title(), "Analog Input SUBD26-F connector");
    EXPECT_EQ(control<QGroupBox>(&window, "gbAnalogInOnboard")->title(), "Onboard Analog Input");
    EXPECT_EQ(control<QPushButton>(&window, "btnSetAnalogOut")->text(), "Set Analog Out");
    EXPECT_EQ(control<QPushButton>(&window, "btnGetAnalogIn")->text(), "Get Analog In");
    EXPECT_EQ(control<QPushButton>(&window, "btnGetOnboardAI")->text(), "Get Onboard AI");
    EXPECT_EQ(control<QPushButton>(&window, "btnClose")->text(), "Close");
    EXPECT_EQ(field("edtAO1")->text(), "0");
    EXPECT_EQ(field("edtAO2")->text(), "0");

    // Each field sits in its group, on the line of its label.
    const struct {
        const char *group;
        const char *label;
        const char *field;
    } rows[] = {{"gbAnalogOut", "pin 17 (AO1)", "edtAO1"},     {"gbAnalogOut", "pin 26 (AO2)", "edtAO2"},
                {"gbAnalogInput26", "pin 9 (AI1)", "edtAI5"},  {"gbAnalogInput26", "pin 18 (AI2)", "edtAI4"},
                {"gbAnalogInOnboard", "thermistor X11", "edtAI0"}, {"gbAnalogInOnboard", "1V2", "edtAI1"},
                {"gbAnalogInOnboard", "5VIO", "edtAI2"},       {"gbAnalogInOnboard", "5VUSB", "edtAI3"},
                {"gbAnalogInOnboard", "NTC1 X8", "edtAI6"},    {"gbAnalogInOnboard", "NTC2 X9", "edtAI7"}};
    // Before the window is shown its layouts have not placed the controls, so the geometry
    // comparisons below would work on meaningless positions.
    window.show();   // lays the controls out
    processPostedEvents();
    for (const auto &row : rows) {
        auto *group = control<QGroupBox>(&window, row.group);
        QLineEdit *edit = field(row.field);
        EXPECT_EQ(edit->parent(), group) << row.field;
        const QLabel *label = nullptr;
        for (const QLabel *candidate : group->findChildren<QLabel *>())
            if (candidate->text() == QString::fromLatin1(row.label))
                label = candidate;
        // The assertion leaves the test here when no label matched, since the next check
        // dereferences the pointer.
        ASSERT_NE(label, nullptr) << row.label;
        // The centre of the label has to lie between the top and bottom edge of its field. That
        // allows label and field to differ in height, but not to sit on different lines.
        EXPECT_TRUE(label->geometry().center().y() >= edit->geometry().top()
                    && label->geometry().center().y() <= edit->geometry().bottom())
            << row.label;
        if (row.field[4] == 'I') {
            EXPECT_TRUE(edit->text().isEmpty()) << row.field;
        }
    }
}

TEST_F(AnIOTest, SetsBothOutputsInOrder)
{
    field("edtAO1")->setText(QStringLiteral("1.5"));
    // The blanks around the number are deliberate: the conversion has to accept them and still
    // send -2.25.
    field("edtAO2")->setText(QStringLiteral(" -2.25 "));
    click("btnSetAnalogOut");
    // The additional parentheses are needed because the preprocessor does not treat braces as
    // grouping, so the comma between the two entries would split the macro argument.
    EXPECT_EQ(calls(), (Calls{"MXS_SetAnalogOut(42, 0, 1.5)", "MXS_SetAnalogOut(42, 1, -2.25)"}));
    EXPECT_TRUE(messages.texts.isEmpty());
}

// Both texts are converted before anything is sent.
struct OutputTexts {
    const char *ao1;
    const char *ao2;
    const char *message;
};

class AnalogOutTextTest : public AnIOTest, public ::testing::WithParamInterface<OutputTexts> {};

TEST_P(AnalogOutTextTest, ABadTextSetsNoOutput)
{
    const OutputTexts &c = GetParam();
    field("edtAO1")->setText(QString::fromLatin1(c.ao1));
    field("edtAO2")->setText(QString::fromLatin1(c.ao2));
    click("btnSetAnalogOut");
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(messages.texts, QStringList{QString::fromLatin1(c.message)});
}

// In the first case AO1 is valid and still must not be sent because AO2 is bad. With "a" and "b"
// only the first bad text is reported. "1,5" is refused because the point is the decimal separator
// here.
INSTANTIATE_TEST_SUITE_P(
    Texts, AnalogOutTextTest,
    ::testing::Values(OutputTexts{"1.5", "x", "'x' is not a valid floating point value"},
                      OutputTexts{"", "1", "'' is not a valid floating point value"},
                      OutputTexts{"a", "b", "'a' is not a valid floating point value"},
                      OutputTexts{"1,5", "0", "'1,5' is not a valid floating point value"}));

TEST_F(AnIOTest, AFailingOutputStopsTheOnesAfterIt)
{
    // The code is returned by the first call, so port 1 must not appear in the record.
    fake::library().script("MXS_SetAnalogOut", {-12});
    click("btnSetAnalogOut");
    EXPECT_EQ(calls(), Calls{"MXS_SetAnalogOut(42, 0, 0)"});
    EXPECT_EQ(messages.texts, QStringList{"error in MXS_SetAnalogOut, code -12"});

    fake::library().calls.clear();
    // The codes are used up in order: port 0 succeeds with 0, port 1 fails with -11. Only the
    // calls were cleared, so the earlier message is still in the list and the new one is read with
    // last().
    fake::library().script("MXS_SetAnalogOut", {0, -11});
    click("btnSetAnalogOut");
    EXPECT_EQ(calls(), (Calls{"MXS_SetAnalogOut(42, 0, 0)", "MXS_SetAnalogOut(42, 1, 0)"}));
    EXPECT_EQ(messages.texts.last(), "error in MXS_SetAnalogOut, code -11");
}

TEST_F(AnIOTest, ReadsTheConnectorInputsFiveThenFour)
{
    fake::library().analogInputs[5] = 3.0f;
    fake::library().analogInputs[4] = -0.5f;
    click("btnGetAnalogIn");
    EXPECT_EQ(calls(), (Calls{"MXS_GetAnalogIn(42, 5)", "MXS_GetAnalogIn(42, 4)"}));
    EXPECT_EQ(field("edtAI5")->text(), "3.00");
    EXPECT_EQ(field("edtAI4")->text(), "-0.50");
}

TEST_F(AnIOTest, ReadsTheOnboardInputsInTheirOrderAsReturned)
{
    // The position in the list is the input number. Inputs 4 and 5 hold 99 and belong to the other
    // button, so a mix-up would show. 4.996 and 5.004 both round to "5.00". The last value is
    // stored as the float 123456792, which gives 1.234568E8 with seven significant digits.
    fake::library().analogInputs = {25.3f, 1.2f, 4.996f, 5.004f, 99.0f, 99.0f, -12.75f, 123456789.0f};
    click("btnGetOnboardAI");
    EXPECT_EQ(calls(), (Calls{"MXS_GetAnalogIn(42, 0)", "MXS_GetAnalogIn(42, 1)", "MXS_GetAnalogIn(42, 2)",
                              "MXS_GetAnalogIn(42, 3)", "MXS_GetAnalogIn(42, 6)", "MXS_GetAnalogIn(42, 7)"}));
    const std::pair<const char *, const char *> shown[] = {{"edtAI0", "25.30"}, {"edtAI1", "1.20"},
                                                           {"edtAI2", "5.00"},  {"edtAI3", "5.00"},
                                                           {"edtAI6", "-12.75"}, {"edtAI7", "1.234568E8"}};
    for (const auto &[name, text] : shown)
        EXPECT_EQ(field(name)->text(), text) << name;
    EXPECT_TRUE(field("edtAI4")->text().isEmpty());
    EXPECT_TRUE(field("edtAI5")->text().isEmpty());
}

// Each input that fails names itself; its field keeps its text and the others are still read.
struct InputFailure {
    const char *button;
    int failingCall;   // position in the button's reading order
    const char *field;
    const char *message;
    // Must list the fields in reading order: the size is the number of calls expected, and the
    // last entry is taken as the field read last.
    std::vector<const char *> groupFields;
};

class AnalogInputFailureTest : public AnIOTest, public ::testing::WithParamInterface<InputFailure> {};

TEST_P(AnalogInputFailureTest, ShowsItsOwnTextAndGoesOn)
{
    const InputFailure &c = GetParam();
    for (const char *name : c.groupFields)
        field(name)->setText(QStringLiteral("old"));
    fake::library().analogInputs.fill(2.5f);
    // Queues one success for each input before the failing one. With failingCall 4 the codes are
    // 0, 0, 0, 0, -5, so the fifth read fails, which is input 6. This relies on script() adding to
    // the queue instead of replacing it.
    for (int call = 0; call < c.failingCall; ++call)
        fake::library().script("MXS_GetAnalogIn", {0});
    fake::library().script("MXS_GetAnalogIn", {-5});

    click(c.button);
    EXPECT_EQ(calls().size(), c.groupFields.size());
    EXPECT_EQ(messages.texts, QStringList{QString::fromLatin1(c.message)});
    // Compares two truth values, so it checks both directions: the failing field must still show
    // "old" and each other field of the group must have lost it.
    for (const char *name : c.groupFields)
        EXPECT_EQ(field(name)->text() == "old", std::string(name) == c.field) << name;
    // When the failure is not the last read, the last field must show the new value, which proves
    // that reading went on. If the last read fails, that field keeps "old" and the check does not
    // apply.
    if (c.failingCall + 1 < int(c.groupFields.size())) {
        EXPECT_EQ(field(c.groupFields.back())->text(), "2.50");
    }
}

const std::vector<const char *> ConnectorFields = {"edtAI5", "edtAI4"};
const std::vector<const char *> OnboardFields = {"edtAI0", "edtAI1", "edtAI2", "edtAI3", "edtAI6", "edtAI7"};

// The ID in the message is the input number, not the position in the reading order. They part at
// position 4, where the onboard group goes on with input 6. Only the connector inputs also name
// their pin.
INSTANTIATE_TEST_SUITE_P(
    Inputs, AnalogInputFailureTest,
    ::testing::Values(
        InputFailure{"btnGetAnalogIn", 0, "edtAI5", "Error ID=5 (pin 9), code -5", ConnectorFields},
        InputFailure{"btnGetAnalogIn", 1, "edtAI4", "Error ID=4 (pin 18), code -5", ConnectorFields},
        InputFailure{"btnGetOnboardAI", 0, "edtAI0", "Error ID=0, code -5", OnboardFields},
        InputFailure{"btnGetOnboardAI", 1, "edtAI1", "Error ID=1, code -5", OnboardFields},
        InputFailure{"btnGetOnboardAI", 2, "edtAI2", "Error ID=2, code -5", OnboardFields},
        InputFailure{"btnGetOnboardAI", 3, "edtAI3", "Error ID=3, code -5", OnboardFields},
        InputFailure{"btnGetOnboardAI", 4, "edtAI6", "Error ID=6, code -5", OnboardFields},
        InputFailure{"btnGetOnboardAI", 5, "edtAI7", "Error ID=7, code -5", OnboardFields}));

TEST_F(AnIOTest, EveryFailingInputShowsOneMessage)
{
    // The window does not hold back the calls when no device is active. It passes the invalid
    // handle on, seen as 1000 in the record, and shows the code the library returns for each
    // input.
    session.device().ActiveHandle = InvalidDeviceHandle;
    fake::library().script("MXS_GetAnalogIn", {-4, -4, -4, -4, -4, -4});
    click("btnGetOnboardAI");
    EXPECT_EQ(calls().front(), "MXS_GetAnalogIn(1000, 0)");
    EXPECT_EQ(messages.texts, (QStringList{"Error ID=0, code -4", "Error ID=1, code -4", "Error ID=2, code -4",
                                           "Error ID=3, code -4", "Error ID=6, code -4", "Error ID=7, code -4"}));
    for (const char *name : {"edtAI0", "edtAI1", "edtAI2", "edtAI3", "edtAI6", "edtAI7"})
        EXPECT_TRUE(field(name)->text().isEmpty()) << name;
}

TEST_F(AnIOTest, UsesTheLocaleDecimalSeparator)
{
    // The window was built before this change, so the test passes only if the default locale is
    // looked up at the click. The default holds for the whole process and is put back before the
    // checks, since other tests expect the decimal point.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    field("edtAO1")->setText(QStringLiteral("1,5"));
    fake::library().analogInputs[5] = -0.5f;
    click("btnSetAnalogOut");
    click("btnGetAnalogIn");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(calls().front(), "MXS_SetAnalogOut(42, 0, 1.5)");
    EXPECT_EQ(field("edtAI5")->text(), "-0,50");
}

TEST_F(AnIOTest, ShowingAndClosingSendNothingAndKeepTheTexts)
{
    field("edtAO1")->setText(QStringLiteral("2.5"));
    fake::library().analogInputs[5] = 1.0f;
    click("btnGetAnalogIn");
    fake::library().calls.clear();

    // The second round proves that a closed window can be shown and closed again with the same
    // result.
    for (int showing = 0; showing < 2; ++showing) {
        window.show();
        processPostedEvents();
        EXPECT_TRUE(window.isVisible());
        click("btnClose");
        processPostedEvents();
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(window.result(), QDialog::Rejected);
    }
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(field("edtAO1")->text(), "2.5");
    EXPECT_EQ(field("edtAI5")->text(), "1.00");
}

}  // namespace

namespace {

class AnIOKeyboardTest : public AnIOTest {
protected:
    void SetUp() override
    {
        // The override replaces the base version, so without this call the fake would not be reset
        // and no handle would be set.
        AnIOTest::SetUp();
        window.show();
        // Qt reports a focus widget for the application only while one of its windows is active,
        // so the focus checks depend on this.
        QApplication::setActiveWindow(&window);
    }
};

// The inputs show results: selectable, not typed into, not stops of the Tab key. Every showing
// opens on the first output, also after the last one ended on Close.
TEST_F(AnIOKeyboardTest, OpensOnTheFirstOutputAndTabsThroughTheOutputsAndButtons)
{
    for (const char *name : {"edtAI5", "edtAI4", "edtAI0", "edtAI1", "edtAI2", "edtAI3", "edtAI6", "edtAI7"}) {
        EXPECT_TRUE(field(name)->isReadOnly()) << name;
        EXPECT_EQ(field(name)->focusPolicy(), Qt::ClickFocus) << name;
    }
    const QStringList expected = {"edtAO1", "edtAO2", "btnSetAnalogOut", "btnGetAnalogIn", "btnGetOnboardAI",
                                  "btnClose"};
    EXPECT_EQ(tabChain(), expected);
    // Leaves the focus on the last control before hiding. Qt would otherwise tend to return to it,
    // so the check below shows that the window itself moves the focus to the first output.
    control<QPushButton>(&window, "btnClose")->setFocus();
    window.hide();
    window.show();
    QApplication::setActiveWindow(&window);
    EXPECT_EQ(QApplication::focusWidget(), field("edtAO1"));
}

TEST_F(AnIOKeyboardTest, EnterInAnOutputFieldSetsTheOutputs)
{
    field("edtAO2")->setText("2.5");
    field("edtAO2")->setFocus();
    // The key goes to the field, not to the button, yet both outputs are sent, including AO1 with
    // its default 0.
    QTest::keyClick(field("edtAO2"), Qt::Key_Return);
    EXPECT_EQ(calls(), (Calls{"MXS_SetAnalogOut(42, 0, 0)", "MXS_SetAnalogOut(42, 1, 2.5)"}));
}

TEST_F(AnIOKeyboardTest, AnOutputThatDoesNotConvertGetsTheFocusWithItsTextSelected)
{
    // AO1 keeps its valid "0", so the focus has to go to the field at fault and not simply to the
    // first one.
    field("edtAO2")->setText("x1");
    click("btnSetAnalogOut");
    EXPECT_EQ(messages.texts.size(), 1);
    EXPECT_EQ(QApplication::focusWidget(), field("edtAO2"));
    EXPECT_EQ(field("edtAO2")->selectedText(), "x1");
    EXPECT_TRUE(calls().empty());
}

} // namespace
