// The digital input/output test panel: ten outputs switched by hand (six of them also as PWM
// outputs with a duty cycle and a frequency) and three inputs read on request. Every click goes
// straight to one library call on the active device.
#pragma once

#include "session/board_facts.h"

#include <QDialog>

#include <array>
#include <cstdint>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class DeviceSession;
class QPushButton;

class DigitalIoWindow : public QDialog {
public:
    // Every library call takes the active handle of `session` at the moment of the call.
    explicit DigitalIoWindow(DeviceSession &session, QWidget *parent = nullptr);

    // Applies one output: PWM when the port can do it, the level is 1 and its PWM box is
    // checked; otherwise the plain level. Reports its own library failure.
    void OutputClick(uint8_t port, uint8_t level);

    void chkDO1Click();
    void chkDO2Click();
    void chkDO3Click();
    void chkDO4Click();
    void chkDO5Click();
    void chkDO6Click();
    void chkDO7Click();
    void chkDO8Click();
    void chkDO9Click();
    void chkDO10Click();

    // A PWM box applies its row's output again under the new choice.
    void chkPWM1Click();
    void chkPWM2Click();
    void chkPWM3Click();
    void chkPWM5Click();
    void chkPWM6Click();
    void chkPWM7Click();

    void btnGetDigInClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    DeviceSession &m_session;
    static constexpr int OutputCount = mxboard::DigitalOutputCount;
    static constexpr int InputCount = mxboard::DigitalInputCount;

    // The controls of one output row; the PWM-capable rows also have the last three.
    struct OutputRow {
        QCheckBox *chkDO = nullptr;
        QCheckBox *chkPWM = nullptr;
        QLineEdit *edtDuty = nullptr;
        QLineEdit *edtFreq = nullptr;
    };

    QGroupBox *createOutputs();
    QGroupBox *createInputs();
    void outputBoxClick(int row);

    std::array<OutputRow, OutputCount> m_rows{};   // row r drives port r
    std::array<bool, OutputCount> m_acceptedLevels{};   // the level the board last took, per port
    std::array<QCheckBox *, InputCount> m_inputs{};

    QGroupBox *gbOutputs = nullptr;
    QGroupBox *gbInputs = nullptr;
    QLineEdit *edtFreq123 = nullptr;
    QLineEdit *edtFreq567 = nullptr;
    QPushButton *btnGetDigIn = nullptr;
    QPushButton *btnClose = nullptr;
};
