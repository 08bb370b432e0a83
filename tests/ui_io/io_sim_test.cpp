// The input/output windows on the simulated library, opened from the main window as the operator
// opens them. The simulated connector wires DI1..DI3 to DO1..DO3 and the connector's analog
// inputs to the analog outputs (AI1 on pin 9 reads AO1, AI2 on pin 18 reads AO2).
#include "analog_io_window.h"
#include "digital_io_window.h"
#include "main_window.h"
#include "mx7730_sim.h"
#include "mx7730_sim_codes.h"
#include "simulated_board.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

class IoWindowsOnSimulator : public SimulatedBoardTest {
protected:
    IoWindowsOnSimulator() : SimulatedBoardTest("IOSIM:5:3648") {}
    void SetUp() override
    {
        SimulatedBoardTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        form = std::make_unique<MainWindow>(session);
        form->setSecondaryWindows(&digIO, &anIO, nullptr);

        form->btnCommunication->click();
        form->btnActivate->click();
        ASSERT_NE(session.activeHandle(), InvalidDeviceHandle);
    }
    void TearDown() override
    {
        form.reset();
        SimulatedBoardTest::TearDown();
    }

    // Opens `window` with the main window's button and runs `steps` inside its modal loop, then
    // closes it with its own button. A window still open after 10 s is closed, so a fault
    // cannot hang the test.
    void runModal(QPushButton *opener, QDialog *window, const std::function<void()> &steps)
    {
        ASSERT_TRUE(opener->isEnabled());
        bool ran = false;
        QTimer::singleShot(0, window, [&] {
            EXPECT_EQ(QApplication::activeModalWidget(), window);
            runSteps(steps);
            ran = true;
            control<QPushButton>(window, "btnClose")->click();
        });
        QTimer::singleShot(10000, window, [window] { window->reject(); });
        opener->click();
        EXPECT_TRUE(ran);
        EXPECT_FALSE(window->isVisible());
    }

    static void runSteps(const std::function<void()> &steps)
    {
        try {
            steps();
        } catch (const std::exception &error) {
            ADD_FAILURE() << error.what();
        }
    }

    DeviceSession session;
    std::unique_ptr<MainWindow> form;
    DigitalIoWindow digIO{session};
    AnalogIoWindow anIO{session};
};

TEST_F(IoWindowsOnSimulator, AnalogOutputsReadBackOnTheConnector)
{
    runModal(form->btnAnIO, &anIO, [this] {
        control<QLineEdit>(&anIO, "edtAO1")->setText(QStringLiteral("2.5"));
        control<QLineEdit>(&anIO, "edtAO2")->setText(QStringLiteral("1.25"));
        control<QPushButton>(&anIO, "btnSetAnalogOut")->click();
        control<QPushButton>(&anIO, "btnGetAnalogIn")->click();
        control<QPushButton>(&anIO, "btnGetOnboardAI")->click();
    });
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join(" | ").toStdString();
    EXPECT_EQ(control<QLineEdit>(&anIO, "edtAI5")->text(), "2.50");
    EXPECT_EQ(control<QLineEdit>(&anIO, "edtAI4")->text(), "1.25");
    for (const char *name : {"edtAI0", "edtAI1", "edtAI2", "edtAI3", "edtAI6", "edtAI7"})
        EXPECT_FALSE(control<QLineEdit>(&anIO, name)->text().isEmpty()) << name;

    // Beyond the board's range the library refuses, and the last value stays on the output.
    runModal(form->btnAnIO, &anIO, [this] {
        control<QLineEdit>(&anIO, "edtAO1")->setText(QStringLiteral("6"));
        control<QPushButton>(&anIO, "btnSetAnalogOut")->click();
        control<QPushButton>(&anIO, "btnGetAnalogIn")->click();
    });
    EXPECT_EQ(messages.texts, QStringList{QStringLiteral("error in MXS_SetAnalogOut, code %1")
                                              .arg(mx7730sim::CodeInvalidValue)});
    EXPECT_EQ(control<QLineEdit>(&anIO, "edtAI5")->text(), "2.50");
}

TEST_F(IoWindowsOnSimulator, DigitalOutputsReadBackOnTheInputs)
{
    auto box = [this](const char *name) { return control<QCheckBox>(&digIO, name); };
    runModal(form->btnDigIO, &digIO, [&] {
        box("chkDO2")->click();   // plain level 1
        // A duty of 100 % keeps the line high, 0 % keeps it low whatever the output box says.
        control<QLineEdit>(&digIO, "edtDuty1")->setText(QStringLiteral("100"));
        box("chkPWM1")->click();
        box("chkDO1")->click();
        control<QLineEdit>(&digIO, "edtDuty3")->setText(QStringLiteral("0"));
        box("chkPWM3")->click();
        box("chkDO3")->click();
        control<QPushButton>(&digIO, "btnGetDigIn")->click();
    });
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join(" | ").toStdString();
    EXPECT_TRUE(box("chkDI1")->isChecked());
    EXPECT_TRUE(box("chkDI2")->isChecked());
    EXPECT_FALSE(box("chkDI3")->isChecked());

    // The window kept its states while closed; switching PWM off puts row 3 on its plain level.
    runModal(form->btnDigIO, &digIO, [&] {
        box("chkPWM3")->click();
        box("chkDO2")->click();
        control<QLineEdit>(&digIO, "edtFreq567")->setText(QStringLiteral("100"));
        box("chkPWM5")->click();
        box("chkDO5")->click();   // below the board's PWM range
        control<QPushButton>(&digIO, "btnGetDigIn")->click();
    });
    EXPECT_EQ(messages.texts, QStringList{QStringLiteral("error, code %1").arg(mx7730sim::CodeInvalidValue)});
    EXPECT_TRUE(box("chkDI1")->isChecked());
    EXPECT_FALSE(box("chkDI2")->isChecked());
    EXPECT_TRUE(box("chkDI3")->isChecked());
}

}  // namespace
