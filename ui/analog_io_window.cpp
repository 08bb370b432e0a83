/*
 * Builds a dialog that sends two analog output values to the active device and reads back eight
 * inputs in two groups. Each create function builds one group, stores its widgets in the members
 * and, for inputs, fills a list pairing a board id with its field and failure text. The
 * constructor then connects the buttons and the Tab order, so the groups must exist by that point.
 * Both read buttons go through readInputs, which differs only in the list it is given.
 */
#include "analog_io_window.h"

#include "session/device_session.h"
#include "event_guard.h"
#include "field_controls.h"
#include "message_box.h"
#include "text/number_format.h"
#include "screen_fit.h"
#include "tab_order.h"
#include "text/text_conversion.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <initializer_list>

namespace {

// One row of a group: the visible caption and the object name of its edit field. Both are
// converted with fromLatin1, so they must stay within Latin-1.
struct FieldRow {
    const char *label;
    const char *name;
};

// A group box with a column of labelled edit fields and a button to their right. The fields
// are returned in the order of `rows`.
std::vector<QLineEdit *> fillGroup(QGroupBox *group, std::initializer_list<FieldRow> rows, QPushButton *button)
{
    // Giving the layout the group as parent installs it there, so the group must not have a layout
    // yet.
    auto *grid = new QGridLayout(group);
    std::vector<QLineEdit *> fields;
    int line = 0;
    for (const FieldRow &row : rows) {
        auto *field = new QLineEdit(group);
        field->setObjectName(QString::fromLatin1(row.name));
        auto *label = new QLabel(QString::fromLatin1(row.label), group);
        label->setBuddy(field);
        grid->addWidget(label, line, 0);
        grid->addWidget(field, line, 1);
        fields.push_back(field);
        ++line;
    }
    // A push button in a dialog is auto-default from the start. Left so, Enter in an output field
    // would click one through the dialog as well as through returnPressed.
    button->setAutoDefault(false);
    // After the loop `line` equals the number of rows, so the button is centred beside all of
    // them: a span of 2 for the outputs, 6 for the on-board inputs.
    grid->addWidget(button, 0, 2, line, 1, Qt::AlignVCenter);
    return fields;
}

// The parent owns the box, so the window keeps a bare pointer and never deletes it.
QGroupBox *newGroup(const char *name, const char *caption, QWidget *parent)
{
    auto *group = new QGroupBox(QString::fromLatin1(caption), parent);
    group->setObjectName(QString::fromLatin1(name));
    return group;
}

QPushButton *newButton(const char *name, const char *caption, QWidget *parent)
{
    auto *button = new QPushButton(QString::fromLatin1(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

}  // namespace

AnalogIoWindow::AnalogIoWindow(DeviceSession &session, QWidget *parent) : QDialog(parent), m_session(session)
{
    fitToScreenOnFirstShow(this);
    setObjectName(QStringLiteral("frmAnIO"));
    setWindowTitle(QStringLiteral("Test Analog IO"));

    btnClose = newButton("btnClose", "Close", this);
    btnClose->setAutoDefault(false);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    // The create functions set the button and field pointers that the connections and the Tab
    // order below use, so they must run before those.
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(createOutputs());
    layout->addWidget(createConnectorInputs());
    layout->addWidget(createOnboardInputs());
    layout->addWidget(btnClose, 0, Qt::AlignHCenter);

    connect(btnSetAnalogOut, &QPushButton::clicked, this, guarded([this] { btnSetAnalogOutClick(); }));
    connect(btnGetAnalogIn, &QPushButton::clicked, this, guarded([this] { btnGetAnalogInClick(); }));
    connect(btnGetOnboardAI, &QPushButton::clicked, this, guarded([this] { btnGetOnboardAIClick(); }));
    // Enter in an output field sets the outputs, as the button does.
    for (QLineEdit *field : {edtAO1, edtAO2})
        connect(field, &QLineEdit::returnPressed, btnSetAnalogOut, &QPushButton::click);

    // The inputs are results, out of the Tab chain: outputs, their button, the two read buttons,
    // Close last.
    chainTabOrder({edtAO1, edtAO2, btnSetAnalogOut, btnGetAnalogIn, btnGetOnboardAI, btnClose});
}

// A spontaneous show event comes from the window system, as when a minimised window is restored;
// the focus then stays where the user left it.
void AnalogIoWindow::showEvent(QShowEvent *event)
{
    // Every showing opens on the first output, wherever the last one left the focus.
    if (!event->spontaneous())
        edtAO1->setFocus();
    QDialog::showEvent(event);
}

QGroupBox *AnalogIoWindow::createOutputs()
{
    gbAnalogOut = newGroup("gbAnalogOut", "Analog Output", this);
    btnSetAnalogOut = newButton("btnSetAnalogOut", "Set Analog Out", gbAnalogOut);
    const auto fields = fillGroup(gbAnalogOut, {{"pin 17 (AO1)", "edtAO1"}, {"pin 26 (AO2)", "edtAO2"}},
                                  btnSetAnalogOut);
    // fillGroup returns the fields in row order, so swapping the rows above would swap the outputs
    // as well.
    edtAO1 = fields[0];
    edtAO2 = fields[1];
    edtAO1->setText(QStringLiteral("0"));
    edtAO2->setText(QStringLiteral("0"));
    return gbAnalogOut;
}

QGroupBox *AnalogIoWindow::createConnectorInputs()
{
    gbAnalogInput26 = newGroup("gbAnalogInput26", "Analog Input SUBD26-F connector", this);
    btnGetAnalogIn = newButton("btnGetAnalogIn", "Get Analog In", gbAnalogInput26);
    // The connector's first input is the board's id 5, its second id 4.
    const auto fields = fillGroup(gbAnalogInput26, {{"pin 9 (AI1)", "edtAI5"}, {"pin 18 (AI2)", "edtAI4"}},
                                  btnGetAnalogIn);
    for (QLineEdit *field : fields)
        makeReadOnlyResult(field);
    // The list order is the reading order: id 5 first, then id 4. The failure code is appended to
    // the text, so code 3 on the first gives "Error ID=5 (pin 9), code 3".
    m_connectorInputs = {{5, fields[0], QStringLiteral("Error ID=5 (pin 9), code ")},
                         {4, fields[1], QStringLiteral("Error ID=4 (pin 18), code ")}};
    return gbAnalogInput26;
}

QGroupBox *AnalogIoWindow::createOnboardInputs()
{
    gbAnalogInOnboard = newGroup("gbAnalogInOnboard", "Onboard Analog Input", this);
    btnGetOnboardAI = newButton("btnGetOnboardAI", "Get Onboard AI", gbAnalogInOnboard);
    const auto fields = fillGroup(gbAnalogInOnboard,
                                  {{"thermistor X11", "edtAI0"},
                                   {"1V2", "edtAI1"},
                                   {"5VIO", "edtAI2"},
                                   {"5VUSB", "edtAI3"},
                                   {"NTC1 X8", "edtAI6"},
                                   {"NTC2 X9", "edtAI7"}},
                                  btnGetOnboardAI);
    // Runs parallel to the rows above and must have an entry for each of them, because the loop
    // counts by the fields. Ids 4 and 5 are left out, as the connector group reads those; the
    // fifth row, "NTC1 X8", therefore gets id 6.
    constexpr uint8_t ids[] = {0, 1, 2, 3, 6, 7};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        makeReadOnlyResult(fields[i]);
        m_onboardInputs.push_back({ids[i], fields[i], QStringLiteral("Error ID=%1, code ").arg(ids[i])});
    }
    return gbAnalogInOnboard;
}

void AnalogIoWindow::btnSetAnalogOutClick()
{
    // Both texts convert before anything is sent, so a bad AO2 text leaves AO1 alone too.
    float values[2] = {};
    QLineEdit *fields[] = {edtAO1, edtAO2};
    for (int i = 0; i < 2; ++i)
        values[i] = convertFieldText(fields[i], parseSingle);
    // Port 0 is AO1 and port 1 is AO2, the order of `fields`. The first failure ends the loop: if
    // port 0 fails, port 1 is not sent, and if port 1 fails, port 0 has already been set.
    for (uint8_t port = 0; port < 2; ++port) {
        const int32_t result = m_session.setAnalogOutput(port, values[port]);
        if (result != 0) {
            showLibraryError(QStringLiteral("error in MXS_SetAnalogOut, code ") + formatInteger(result), result);
            return;
        }
    }
}

void AnalogIoWindow::btnGetAnalogInClick()
{
    readInputs(m_connectorInputs);
}

void AnalogIoWindow::btnGetOnboardAIClick()
{
    readInputs(m_onboardInputs);
}

// A failed input keeps the text its field had before, so after an error message that field still
// shows the last successful reading, or nothing if there was none.
void AnalogIoWindow::readInputs(const std::vector<AnalogInput> &inputs) const
{
    for (const AnalogInput &input : inputs) {
        float value = 0.0f;
        const int32_t result = m_session.readAnalogInput(input.id, value);
        if (result == 0)
            input.field->setText(formatFixed(value, 7, 2));
        else
            showLibraryError(input.errorText + formatInteger(result), result);
    }
}
