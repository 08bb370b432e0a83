// The parameter window on the simulated library: an edit saved into the board's EEPROM is there
// after the program and the library start again, and nothing else in the record changed.
#include "parameter_window.h"
#include "main_window.h"
#include "mx7730_sim.h"
#include "parameter_record.h"
#include "simulated_board.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>

#include <cstring>
#include <memory>

namespace {

class EEpromEndToEnd : public SimulatedBoardTest {
protected:
    EEpromEndToEnd() : SimulatedBoardTest("EEP2048:10:2048") {}
    void TearDown() override
    {
        stopProgram();
        SimulatedBoardTest::TearDown();
    }

    // The program's start as far as the parameter window needs it: the windows created, the
    // communication opened and the first device activated.
    void startProgram()
    {
        form = std::make_unique<MainWindow>();
        eeprom = std::make_unique<ParameterWindow>(form->session());
        form->setSecondaryWindows(nullptr, nullptr, eeprom.get());
        form->btnCommunication->click();
        form->btnActivate->click();
        ASSERT_NE(form->session().activeHandle(), InvalidDeviceHandle);
    }

    // Closing the main window deactivates the device and releases the library; a new process
    // would then load the library afresh, with the devices' records from their files.
    void stopProgram()
    {
        if (form)
            form->close();
        eeprom.reset();
        form.reset();
        mx7730sim::reset();
    }

    std::vector<uint8_t> recordOnTheBoard()
    {
        ParameterRecord record;
        EXPECT_TRUE(record.read(form->session().activeHandle()).ok);
        return record.bytes();
    }

    std::unique_ptr<MainWindow> form;
    std::unique_ptr<ParameterWindow> eeprom;
};

TEST_F(EEpromEndToEnd, SavedEditsSurviveARestartAndNothingElseChanges)
{
    startProgram();
    const std::vector<uint8_t> before = recordOnTheBoard();
    ASSERT_GE(before.size(), MinimumParameterRecordSize);

    // As the operator does it: the main window's button runs the window modally; the edits and
    // the save happen inside its loop, and a save that failed would leave it open.
    ASSERT_TRUE(form->btnShowEEProm->isEnabled());
    int linesShown = 0;
    QTimer::singleShot(0, eeprom.get(), [&] {
        control<QLineEdit>(eeprom.get(), "edtUserFriendly")->setText("Bench 7");
        auto *conversion = control<QPlainTextEdit>(eeprom.get(), "mmIrradConversion");
        QStringList lines = conversion->toPlainText().split('\n');
        linesShown = int(lines.size());
        if (linesShown > 10)
            lines[10] = "1.5E+0";
        conversion->setPlainText(lines.join('\n'));
        eeprom->btnSaveToEEProm->click();
    });
    QTimer::singleShot(10000, eeprom.get(), [&] { eeprom->reject(); });   // never hang the run
    form->btnShowEEProm->click();
    EXPECT_EQ(linesShown, 4096);
    EXPECT_EQ(eeprom->result(), QDialog::Accepted);
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join(" | ").toStdString();

    stopProgram();
    startProgram();
    const std::vector<uint8_t> after = recordOnTheBoard();
    ASSERT_EQ(after.size(), before.size());

    const std::size_t name = offsetof(DeviceParameters, UserFriendlyName);
    EXPECT_EQ(0, std::memcmp(after.data() + name, "Bench 7", 8));
    const std::size_t entry = offsetof(DeviceParameters, Irradiance.Conversion) + 10 * sizeof(float);
    float stored = 0;
    std::memcpy(&stored, after.data() + entry, sizeof stored);
    EXPECT_EQ(stored, 1.5f);
    for (std::size_t i = 0; i < before.size(); ++i) {
        const bool edited = (i >= name && i < name + 8) || (i >= entry && i < entry + sizeof(float));
        if (!edited) {
            ASSERT_EQ(after[i], before[i]) << "byte " << i;
        }
    }

    eeprom->show();
    EXPECT_EQ(control<QLineEdit>(eeprom.get(), "edtUserFriendly")->text(), "Bench 7");
    EXPECT_EQ(control<QPlainTextEdit>(eeprom.get(), "mmIrradConversion")->document()->findBlockByNumber(10).text(),
              "1.500000E+0");
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join(" | ").toStdString();
}

}  // namespace
