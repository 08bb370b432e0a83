// Numbers that do not fit their field, typed into the main window: refused at Start and at the
// stand-alone write with the range, nothing sent or written, the field ready to retype.
#include "measurement_window_fixture.h"

#include <string>
#include <vector>

namespace {

// Types numbers just outside and exactly at the limits of the measurement fields and checks how
// the window treats them. Each row of beyondCases names a control, the text typed into it and the
// message expected; two tests run the whole table, one through Start and one through the write to
// EEPROM, and share expectRefusedAt() for the outcome. The last test takes the opposite side: the
// limits themselves must pass and arrive in the settings and the MXS_Measure call.
struct Beyond {
    const char *control;
    const char *typed;
    const char *message;
};

// Most fields take both the signed and the unsigned reading of their width, so 16 bits allow
// -32768 to 65535 and 8 bits -128 to 255. The scan count is signed only, hence 32768 is already
// refused. 65537 matters because cutting it to 16 bits would give 65537 - 65536 = 1, a plausible
// count.
const Beyond beyondCases[] = {
    {"edtStartPixel", "65536", "'65536' is out of range (-32768 to 65535)"},
    {"edtStopPixel", "70000", "'70000' is out of range (-32768 to 65535)"},
    {"edtStopPixel", "-32769", "'-32769' is out of range (-32768 to 65535)"},
    {"edtSaturationLevel", "300", "'300' is out of range (-128 to 255)"},
    {"edtDarkHist", "256", "'256' is out of range (-128 to 255)"},
    {"edtSmoothModel", "-129", "'-129' is out of range (-128 to 255)"},
    {"edtFlashesPerScan", "65536", "'65536' is out of range (-32768 to 65535)"},
    {"edtRamSpectra", "65536", "'65536' is out of range (-32768 to 65535)"},
    {"edtNrOfScans", "32768", "'32768' is out of range (-32768 to 32767)"},
    {"edtNrOfScans", "-32769", "'-32769' is out of range (-32768 to 32767)"},
    {"edtNrOfScans", "65537", "'65537' is out of range (-32768 to 32767)"},
};

class FieldRangeTest : public MeasurementWindowTest {
protected:
    // Returns null for an unknown name, and the callers dereference the result, so the names in
    // the table must match the object names exactly.
    QLineEdit *edit(const char *name) const { return form->findChild<QLineEdit *>(QLatin1String(name)); }

    // Compares the whole message list, so the caller must empty it before the action; a second box
    // for the same number would fail the test.
    void expectRefusedAt(const Beyond &c)
    {
        EXPECT_EQ(messages.texts, QStringList{QString::fromLatin1(c.message)}) << c.control << " " << c.typed;
        EXPECT_EQ(form->focusWidget(), edit(c.control)) << c.control;
        // The refused text stays in place and fully selected, so the next key typed replaces it.
        EXPECT_EQ(edit(c.control)->selectedText(), QString::fromLatin1(c.typed)) << c.control;
        EXPECT_EQ(edit(c.control)->text(), QString::fromLatin1(c.typed));
    }
};

TEST_F(FieldRangeTest, StartRefusesANumberBeyondItsFieldAndCanBePressedAgain)
{
    for (const Beyond &c : beyondCases) {
        const QString before = edit(c.control)->text();
        edit(c.control)->setText(QString::fromLatin1(c.typed));
        messages.texts.clear();
        lib().calls.clear();
        start();
        expectRefusedAt(c);
        EXPECT_TRUE(lib().callsOf("MXS_Measure").empty()) << c.control;
        if (std::string(c.control) != "edtNrOfScans") {   // the count is read after the preparation
            EXPECT_TRUE(lib().calls.empty()) << c.control;
        }
        EXPECT_TRUE(form->btnStartMeasurement->isEnabled()) << c.control;
        // Puts the valid text back; otherwise the next case could be refused at this field instead
        // of its own.
        edit(c.control)->setText(before);
    }
}

TEST_F(FieldRangeTest, TheStandAloneWriteRefusesANumberBeyondItsField)
{
    for (const Beyond &c : beyondCases) {
        const QString before = edit(c.control)->text();
        edit(c.control)->setText(QString::fromLatin1(c.typed));
        messages.texts.clear();
        form->btnWriteMeasToEEProm->click();
        expectRefusedAt(c);
        edit(c.control)->setText(before);
    }
    // Checked once after the loop: the log is not cleared between the cases, so a write from any
    // of them would be found here.
    EXPECT_TRUE(lib().callsOf("MXS_SetParameter").empty());
    EXPECT_TRUE(lib().writtenParameters.empty());
}

// The ends of each width, and -1 in an unsigned field, reach the device as before.
TEST_F(FieldRangeTest, TheEndsOfEachFieldAreSent)
{
    // The stored columns hold the unsigned view of a negative entry: -128 becomes 256 - 128 = 128,
    // -32768 becomes 65536 - 32768 = 32768, and -1 becomes 255 or 65535. The scan count keeps its
    // sign.
    const struct {
        const char *scans;
        const char *saturation;
        const char *stopPixel;
        const char *measure;
        uint8_t storedSaturation;
        uint16_t storedStopPixel;
    } cases[] = {
        {"32767", "255", "65535", "MXS_Measure(7, 32767)", 255, 65535},
        {"-32768", "-128", "-32768", "MXS_Measure(7, -32768)", 128, 32768},
        {"-1", "-1", "-1", "MXS_Measure(7, -1)", 255, 65535},
    };
    for (const auto &c : cases) {
        form->edtNrOfScans->setText(c.scans);
        form->edtSaturationLevel->setText(c.saturation);
        form->edtStopPixel->setText(c.stopPixel);
        lib().calls.clear();
        lib().preparedSettings.clear();
        start();
        EXPECT_EQ(lib().callsOf("MXS_Measure"), std::vector<std::string>{c.measure});
        ASSERT_EQ(lib().preparedSettings.size(), 1u);
        // The unary plus promotes the 8-bit value to int, so a failure prints a number and not a
        // character.
        EXPECT_EQ(+lib().preparedSettings[0].SaturationDetection, c.storedSaturation);
        EXPECT_EQ(+lib().preparedSettings[0].StopPixel, c.storedStopPixel);
        // Stop makes Start available for the next case; a click on a disabled button does nothing.
        form->btnStopMeasurement->click();
    }
    EXPECT_TRUE(messages.texts.isEmpty());
}

} // namespace
