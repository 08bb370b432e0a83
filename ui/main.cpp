// The main window's creation and closing, the shared state, the messages from the device
// library and the three buttons that open the secondary windows.
#include "main.h"

#include "U_Usb.h"
#include "event_guard.h"
#include "message_box.h"
#include "message_window.h"

#include <QCloseEvent>
#include <QDialog>
#include <QFont>
#include <QPushButton>

// Builds the main window, routes library messages to their handlers and shuts the library down.
// The constructor resets the two globals before any control exists. A message from the library
// reaches the callback given to the message window, and dispatchMessage picks its handler. Closing
// runs FormClose once; the destructor calls MXS_Done itself only when that has not happened.
ActiveDeviceState activeDevice;
MeasurementRunState measurementRun;

TForm1::TForm1(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("MainForm"));
    QFont smallFont = font();
    smallFont.setPointSize(8);
    setFont(smallFont);
    resize(1022, 743);

    activeDevice = ActiveDeviceState{};
    measurementRun = MeasurementRunState{};

    m_messageWindow = new QtMessageWindow(
        [this](uint32_t message, intptr_t wParam, intptr_t lParam) {
            dispatchMessage(message, wParam, lParam);
        },
        this);

    // Must come before both connect steps: the control pointers are null until the controls are
    // built.
    buildControls();
    connectDeviceControls();
    connectMeasurementControls();
}

TForm1::~TForm1()
{
    // The library must post nothing more to a window that is going away.
    if (!m_closed)
        MXS_Done();
}

// Keeps plain pointers and never deletes the dialogs, so they must stay alive while the buttons
// can be clicked.
void TForm1::setSecondaryWindows(QDialog *digIO, QDialog *anIO, QDialog *eeprom)
{
    m_digIO = digIO;
    m_anIO = anIO;
    m_eeprom = eeprom;
}

MessageWindow *TForm1::messageWindow()
{
    return m_messageWindow->window();
}

void TForm1::connectDeviceControls()
{
    connect(btnCommunication, &QPushButton::clicked, this, guarded([this] { btnCommunicationClick(); }));
    connect(btnUpdateList, &QPushButton::clicked, this, guarded([this] { btnUpdateListClick(); }));
    connect(btnActivate, &QPushButton::clicked, this, guarded([this] { btnActivateClick(); }));
    connect(btnDeactivate, &QPushButton::clicked, this, guarded([this] { btnDeactivateClick(); }));
    connect(btnDigIO, &QPushButton::clicked, this, guarded([this] { btnDigIOClick(); }));
    connect(btnAnIO, &QPushButton::clicked, this, guarded([this] { btnAnIOClick(); }));
    connect(btnShowEEProm, &QPushButton::clicked, this, guarded([this] { btnShowEEPromClick(); }));
    connectDeviceListSelection();
}

// Messages other than these two are dropped. For a measurement, wParam carries the outcome: 0 is a
// success, -3 would count as a failure, and 5 means five stored spectra to read.
void TForm1::dispatchMessage(uint32_t message, intptr_t wParam, intptr_t lParam)
{
    if (message == WM_DEVICECHANGE)
        runGuarded([&] { OnDeviceChange(wParam, lParam); });
    else if (message == MeasurementReadyMessage)
        runGuarded([&] { OnMeasurementReady(wParam, lParam); });
}

void TForm1::closeEvent(QCloseEvent *event)
{
    runGuarded([this] { FormClose(); });
    event->accept();
}

void TForm1::FormClose()
{
    if (m_closed)
        return;
    // Set before the library calls because the error box below runs its own event loop: a second
    // close arriving there returns at once.
    m_closed = true;
    if (activeDevice.ActiveHandle != InvalidDeviceHandle) {
        // Stopped whether or not a measurement runs: the window does not track runs.
        const int32_t code = MXS_StopMeasure(activeDevice.ActiveHandle);
        // A failed stop is only reported; deactivation and MXS_Done still follow.
        if (code != 0)
            showMessage(QStringLiteral("Error in MXS_StopMeasure, code = ") + QString::number(code));
        MXS_Deactivate(activeDevice.ActiveHandle);
    }
    DisConnectGui();
    MXS_Done();
}

void TForm1::showModal(QDialog *window)
{
    // Null until setSecondaryWindows has run, and then a click does nothing. exec returns only
    // once the dialog is closed.
    if (window)
        window->exec();
}

void TForm1::btnDigIOClick()
{
    showModal(m_digIO);
}

void TForm1::btnAnIOClick()
{
    showModal(m_anIO);
}

void TForm1::btnShowEEPromClick()
{
    showModal(m_eeprom);
}
