// The analog input/output test panel: sets the board's two analog outputs and reads its two
// connector inputs and six on-board inputs, each group with one button.
#pragma once

#include <QDialog>

#include <cstdint>
#include <vector>

class QGroupBox;
class QLineEdit;
class DeviceSession;
class QPushButton;

class AnalogIoWindow : public QDialog {
public:
    // Every library call takes the active handle of `session` at the moment of the call.
    explicit AnalogIoWindow(DeviceSession &session, QWidget *parent = nullptr);

    void btnSetAnalogOutClick();
    void btnGetAnalogInClick();    // connector inputs 5 and 4
    void btnGetOnboardAIClick();   // on-board inputs 0, 1, 2, 3, 6, 7

protected:
    void showEvent(QShowEvent *event) override;

private:
    DeviceSession &m_session;
    // An input with the field that shows it and the text that names it in a failure.
    struct AnalogInput {
        uint8_t id;
        QLineEdit *field;
        QString errorText;
    };

    QGroupBox *createOutputs();
    QGroupBox *createConnectorInputs();
    QGroupBox *createOnboardInputs();
    // Reads every input in order; a failure is shown and the next input is still read.
    void readInputs(const std::vector<AnalogInput> &inputs) const;

    std::vector<AnalogInput> m_connectorInputs;
    std::vector<AnalogInput> m_onboardInputs;

    QGroupBox *gbAnalogOut = nullptr;
    QGroupBox *gbAnalogInput26 = nullptr;
    QGroupBox *gbAnalogInOnboard = nullptr;
    QLineEdit *edtAO1 = nullptr;
    QLineEdit *edtAO2 = nullptr;
    QPushButton *btnSetAnalogOut = nullptr;
    QPushButton *btnGetAnalogIn = nullptr;
    QPushButton *btnGetOnboardAI = nullptr;
    QPushButton *btnClose = nullptr;
};
