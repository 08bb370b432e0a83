/*
 * Builds the panel and turns toggles of its boxes into calls on the session. A toggle of an output
 * box or of its PWM box runs through the numbered handler to outputBoxClick and on to OutputClick,
 * which picks the PWM or the plain call, then records the level or puts the box back. Row index
 * and port id are the same number, while captions and object names count from 1. Inputs go the
 * other way: one button reads them all, and only then are their boxes updated. Editing a duty or
 * frequency sends nothing by itself; the text is read at the next toggle.
 */
#include "digital_io_window.h"

#include "event_guard.h"
#include "session/device_session.h"
#include "field_controls.h"
#include "message_box.h"
#include "text/number_format.h"
#include "screen_fit.h"
#include "tab_order.h"
#include "text/text_conversion.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// The pin on the board's connector behind each output and input, by port id.
constexpr const char *OutputPins[] = {"pin 11", "pin 2", "pin 20", "pin 12", "pin 3",
                                      "pin 21", "pin 13", "pin 4",  "pin 22", "pin 25"};
// Indexed by port id from 0, so DI1 is port 0 on pin 24; the table needs an entry for each of the
// InputCount ports.
constexpr const char *InputPins[] = {"pin 24", "pin 7", "pin 16"};

// Ports 0-2 share one frequency field, ports 4-6 the other; the rest cannot do PWM.
constexpr bool canPwm(int port)
{
    // The sign is tested first, because -1 converted to unsigned would become a huge port number.
    return port >= 0 && mxboard::isPwmPort(unsigned(port));
}

QLineEdit *newField(const QString &name, const QString &text, QWidget *parent)
{
    auto *field = new QLineEdit(text, parent);
    field->setObjectName(name);
    return field;
}

QCheckBox *newCheckBox(const QString &name, const QString &caption, QWidget *parent)
{
    auto *box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    return box;
}

}  // namespace

DigitalIoWindow::DigitalIoWindow(DeviceSession &session, QWidget *parent) : QDialog(parent), m_session(session)
{
    fitToScreenOnFirstShow(this);
    setObjectName(QStringLiteral("frmDigIO"));
    setWindowTitle(QStringLiteral("Test Digital IO"));

    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a duty or
    // frequency field would then press one, here closing the window.
    btnClose->setAutoDefault(false);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    // Both create functions must run before the connections and the tab order below, which use the
    // pointers they fill in m_rows, the frequency fields and btnGetDigIn.
    layout->addWidget(createOutputs());
    layout->addWidget(createInputs());
    layout->addWidget(btnClose, 0, Qt::AlignHCenter);

    // toggled, not clicked: a state set from code applies the output as a click does.
    using Handler = void (DigitalIoWindow::*)();
    static constexpr Handler outputHandlers[OutputCount] = {
        &DigitalIoWindow::chkDO1Click, &DigitalIoWindow::chkDO2Click, &DigitalIoWindow::chkDO3Click,
        &DigitalIoWindow::chkDO4Click, &DigitalIoWindow::chkDO5Click, &DigitalIoWindow::chkDO6Click,
        &DigitalIoWindow::chkDO7Click, &DigitalIoWindow::chkDO8Click, &DigitalIoWindow::chkDO9Click,
        &DigitalIoWindow::chkDO10Click};
    // Indexed by port. The null entries, ports 3 and 7 to 9, must match the ports canPwm rejects:
    // a handler there would be connected to a PWM box that was not created.
    static constexpr Handler pwmHandlers[OutputCount] = {
        &DigitalIoWindow::chkPWM1Click, &DigitalIoWindow::chkPWM2Click, &DigitalIoWindow::chkPWM3Click, nullptr,
        &DigitalIoWindow::chkPWM5Click, &DigitalIoWindow::chkPWM6Click, &DigitalIoWindow::chkPWM7Click, nullptr,
        nullptr, nullptr};
    for (int row = 0; row < OutputCount; ++row) {
        // Copied into the lambda by value, since the signal fires long after this loop has ended.
        const Handler output = outputHandlers[row];
        connect(m_rows[row].chkDO, &QCheckBox::toggled, this, guarded([this, output] { (this->*output)(); }));
        if (const Handler pwm = pwmHandlers[row])
            connect(m_rows[row].chkPWM, &QCheckBox::toggled, this, guarded([this, pwm] { (this->*pwm)(); }));
    }
    connect(btnGetDigIn, &QPushButton::clicked, this, guarded([this] { btnGetDigInClick(); }));

    // Row by row as read, each frequency field after the last of the three rows it serves, the
    // read button, Close last.
    QList<QWidget *> chain;
    for (int port = 0; port < OutputCount; ++port) {
        const OutputRow &row = m_rows[port];
        chain << row.chkDO;
        if (row.chkPWM)
            chain << row.chkPWM << row.edtDuty;
        if (port == 2)
            chain << edtFreq123;
        else if (port == 6)
            chain << edtFreq567;
    }
    chain << btnGetDigIn << btnClose;
    chainTabOrder(chain);
}

// A spontaneous show comes from the window system, such as a restore after minimizing; the focus
// then stays where the operator had it.
void DigitalIoWindow::showEvent(QShowEvent *event)
{
    // Every showing opens on the first output, wherever the last one left the focus.
    if (!event->spontaneous())
        m_rows[0].chkDO->setFocus();
    QDialog::showEvent(event);
}

QGroupBox *DigitalIoWindow::createOutputs()
{
    gbOutputs = new QGroupBox(QStringLiteral("Digital Outputs"), this);
    gbOutputs->setObjectName(QStringLiteral("gbOutputs"));
    auto *grid = new QGridLayout(gbOutputs);

    enum Column { PinColumn, OutputColumn, PwmColumn, DutyColumn, FrequencyColumn };
    grid->addWidget(new QLabel(QStringLiteral("DutyCycle %"), gbOutputs), 0, DutyColumn);
    grid->addWidget(new QLabel(QStringLiteral("Frequency (500-300000 Hz)"), gbOutputs), 0, FrequencyColumn);

    // One tall field beside each group of three PWM rows.
    edtFreq123 = newField(QStringLiteral("edtFreq123"), QStringLiteral("1000"), gbOutputs);
    edtFreq567 = newField(QStringLiteral("edtFreq567"), QStringLiteral("1000"), gbOutputs);
    // Named as the column's caption and the rows they serve, for assistive technology: one
    // caption labels a whole column.
    edtFreq123->setAccessibleName(QStringLiteral("Frequency (500-300000 Hz) DO1-DO3"));
    edtFreq567->setAccessibleName(QStringLiteral("Frequency (500-300000 Hz) DO5-DO7"));
    // A line edit keeps a fixed height by default, so without the expanding policy it would not
    // fill the three rows it spans.
    for (QLineEdit *frequency : {edtFreq123, edtFreq567}) {
        frequency->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        frequency->setAlignment(Qt::AlignCenter);
    }
    constexpr int firstRow = 1;
    grid->addWidget(edtFreq123, firstRow + 0, FrequencyColumn, 3, 1);
    grid->addWidget(edtFreq567, firstRow + 4, FrequencyColumn, 3, 1);

    for (int port = 0; port < OutputCount; ++port) {
        const QString number = QString::number(port + 1);
        OutputRow &row = m_rows[port];
        const int line = firstRow + port;
        auto *pin = new QLabel(QString::fromLatin1(OutputPins[port]), gbOutputs);
        grid->addWidget(pin, line, PinColumn);
        row.chkDO = newCheckBox(QStringLiteral("chkDO") + number, QStringLiteral("DO") + number, gbOutputs);
        pin->setBuddy(row.chkDO);
        grid->addWidget(row.chkDO, line, OutputColumn);
        // Ports without PWM leave their last three pointers null, so code that uses them must test
        // canPwm or the pointer first.
        if (!canPwm(port))
            continue;
        row.chkPWM = newCheckBox(QStringLiteral("chkPWM") + number, QStringLiteral("PWM"), gbOutputs);
        row.edtDuty = newField(QStringLiteral("edtDuty") + number, QStringLiteral("50"), gbOutputs);
        row.edtDuty->setAccessibleName(QStringLiteral("DutyCycle % DO") + number);
        // Three rows point to the same field. Only PWM ports get this far, so a port that is not
        // below 3 is one of 4 to 6.
        row.edtFreq = port < 3 ? edtFreq123 : edtFreq567;
        grid->addWidget(row.chkPWM, line, PwmColumn);
        grid->addWidget(row.edtDuty, line, DutyColumn);
    }
    return gbOutputs;
}

QGroupBox *DigitalIoWindow::createInputs()
{
    gbInputs = new QGroupBox(QStringLiteral("Digital Inputs"), this);
    gbInputs->setObjectName(QStringLiteral("gbInputs"));
    auto *grid = new QGridLayout(gbInputs);
    for (int port = 0; port < InputCount; ++port) {
        const QString number = QString::number(port + 1);
        auto *pin = new QLabel(QString::fromLatin1(InputPins[port]), gbInputs);
        grid->addWidget(pin, port, 0);
        // The inputs only display what was read; the operator cannot change them.
        m_inputs[port] = newCheckBox(QStringLiteral("chkDI") + number, QStringLiteral("DI") + number, gbInputs);
        pin->setBuddy(m_inputs[port]);
        m_inputs[port]->setEnabled(false);
        grid->addWidget(m_inputs[port], port, 1);
    }
    btnGetDigIn = new QPushButton(QStringLiteral("Get Digital Inputs"), gbInputs);
    btnGetDigIn->setObjectName(QStringLiteral("btnGetDigIn"));
    btnGetDigIn->setAutoDefault(false);
    grid->addWidget(btnGetDigIn, 0, 2, InputCount, 1, Qt::AlignVCenter);
    return gbInputs;
}

// The port indexes m_rows and m_acceptedLevels unchecked, so it must be below OutputCount. The
// level comes from the caller and is not read from the box.
void DigitalIoWindow::OutputClick(uint8_t port, uint8_t level)
{
    int32_t result = 0;
    // canPwm has to come first: chkPWM is null on the other ports, and the short circuit keeps it
    // from being used there.
    if (canPwm(port) && level == 1 && m_rows[port].chkPWM->isChecked()) {
        // The call covers this port alone. After a new text in edtFreq123, toggling DO1 sends that
        // frequency for port 0, while ports 1 and 2 get it only at a toggle of their own.
        const OutputRow &row = m_rows[port];
        // Only what the call's types cannot carry is refused here: the board decides on the rest,
        // and its code is shown.
        const auto dutyInByte = [](const QString &text) { return parseIntegerInRange(text, unsignedFieldRange(8)); };
        const auto duty = static_cast<uint8_t>(convertFieldText(row.edtDuty, dutyInByte));
        const auto frequency = static_cast<uint32_t>(convertFieldText(row.edtFreq, parseInteger));
        result = m_session.setPwmOutput(port, frequency, duty);
    } else {
        result = m_session.setDigitalOutput(port, level);
    }
    if (result != 0) {
        // The box shows what the board drives: a refused level goes back, with no call for it.
        const QSignalBlocker quiet(m_rows[port].chkDO);
        // Without the blocker this change would emit toggled and run OutputClick again. Until a
        // first call succeeds the stored level is false, so a refused first click on DO1 unchecks
        // it.
        m_rows[port].chkDO->setChecked(m_acceptedLevels[port]);
        showLibraryError(QStringLiteral("error, code ") + formatInteger(result), result);
    } else {
        // Changed only after a successful call, as it is what a later refusal falls back to. A PWM
        // output counts as on, because that branch requires level 1.
        m_acceptedLevels[port] = level == 1;
    }
}

// toggled fires after the box has changed, so isChecked gives the new state. Coming from a PWM
// box, it gives the unchanged state of the output box.
void DigitalIoWindow::outputBoxClick(int row)
{
    OutputClick(static_cast<uint8_t>(row), m_rows[row].chkDO->isChecked() ? 1 : 0);
}

// The handlers carry the caption's number and pass the row, one less: DO5 is row 4, port 4.
void DigitalIoWindow::chkDO1Click() { outputBoxClick(0); }
void DigitalIoWindow::chkDO2Click() { outputBoxClick(1); }
void DigitalIoWindow::chkDO3Click() { outputBoxClick(2); }
void DigitalIoWindow::chkDO4Click() { outputBoxClick(3); }
void DigitalIoWindow::chkDO5Click() { outputBoxClick(4); }
void DigitalIoWindow::chkDO6Click() { outputBoxClick(5); }
void DigitalIoWindow::chkDO7Click() { outputBoxClick(6); }
void DigitalIoWindow::chkDO8Click() { outputBoxClick(7); }
void DigitalIoWindow::chkDO9Click() { outputBoxClick(8); }
void DigitalIoWindow::chkDO10Click() { outputBoxClick(9); }

// With DO1 on, checking PWM1 sends the PWM call and unchecking it sends plain level 1; with DO1
// off, either sends plain level 0.
void DigitalIoWindow::chkPWM1Click() { chkDO1Click(); }
void DigitalIoWindow::chkPWM2Click() { chkDO2Click(); }
void DigitalIoWindow::chkPWM3Click() { chkDO3Click(); }
void DigitalIoWindow::chkPWM5Click() { chkDO5Click(); }
void DigitalIoWindow::chkPWM6Click() { chkDO6Click(); }
void DigitalIoWindow::chkPWM7Click() { chkDO7Click(); }

void DigitalIoWindow::btnGetDigInClick()
{
    // Levels are gathered here and shown only after the loop, so a failure on port 2 also drops
    // those just read from ports 0 and 1.
    std::array<uint8_t, InputCount> levels{};
    for (int port = 0; port < InputCount; ++port) {
        if (m_session.readDigitalInput(static_cast<uint8_t>(port), levels[port]) != 0) {
            // The inputs keep showing the last complete read.
            showMessage(QStringLiteral("error in MXS_GetDigIn"));
            return;
        }
    }
    // Reached only when each read returned 0. A level other than 1 shows as unchecked.
    for (int port = 0; port < InputCount; ++port)
        m_inputs[port]->setChecked(levels[port] == 1);
}
