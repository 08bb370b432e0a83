// Communication with the device library, the device list, and activation of one device with
// the information shown for it.
#include "main_window.h"

#include "chart_widget.h"
#include "detector_names.h"
#include "session/device_status.h"
#include "session/library_use.h"
#include "event_guard.h"
#include "message_box.h"
#include "text/number_format.h"
#include "screen_pacer.h"
#include "side_by_side_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>

namespace {

// The hourglass for as long as the library is busy, restored on every way out.
class WaitCursor {
public:
    // Qt keeps override cursors on a stack, so a second WaitCursor inside the first one's scope is
    // harmless: its end brings back the outer hourglass, and the last one out brings back the
    // normal cursor.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    // Not copyable, since each restore must match exactly one set; a copy would pop the stack
    // twice.
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

constexpr uint8_t PrescanSensorType = 5;   // the detector whose readout needs a prescan

} // namespace

// Clicks run through guarded(), while the session's signals refresh the grid, the status bar and
// the error boxes. The receiver is this window throughout, so Qt drops the connections when it is
// destroyed.
void MainWindow::connectDeviceControls()
{
    connect(btnCommunication, &QPushButton::clicked, this, guarded([this] { btnCommunicationClick(); }));
    connect(btnUpdateList, &QPushButton::clicked, this, guarded([this] { btnUpdateListClick(); }));
    connect(btnActivate, &QPushButton::clicked, this, guarded([this] { btnActivateClick(); }));
    connect(btnDeactivate, &QPushButton::clicked, this, guarded([this] { btnDeactivateClick(); }));
    connect(btnDigIO, &QPushButton::clicked, this, guarded([this] { btnDigIOClick(); }));
    connect(btnAnIO, &QPushButton::clicked, this, guarded([this] { btnAnIOClick(); }));
    connect(btnShowEEProm, &QPushButton::clicked, this, guarded([this] { btnShowEEPromClick(); }));
    // The signal also comes when only the column changes. Moving from row 2, column 0 to row 2,
    // column 1 selects the same device, so the buttons are left alone.
    connect(sgShowList, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int previousRow, int) {
                if (row != previousRow)
                    runGuarded([this] { sgShowListClick(); });
            });
    // A click on the row that is already current changes no cell, so the signal above stays
    // silent; this one still brings the buttons up to date.
    connect(sgShowList, &QTableWidget::cellClicked, this, guarded([this] { sgShowListClick(); }));

    connect(&m_session, &DeviceSession::listChanged, this, &MainWindow::showDeviceList);
    connect(&m_session, &DeviceSession::deviceArrived, this,
            [this] { showDeviceEvent(QStringLiteral("Device arrival")); });
    connect(&m_session, &DeviceSession::deviceRemoved, this,
            [this] { showDeviceEvent(QStringLiteral("Device removed")); });
    connect(&m_session, &DeviceSession::stopFailed, this, [](int32_t code) {
        showLibraryError(QStringLiteral("Error in MXS_StopMeasure, code = ") + QString::number(code), code);
    });
    connect(&m_session, &DeviceSession::handlerFailed, this, [](const QString &message) { showMessage(message); });
}

void MainWindow::btnCommunicationClick()
{
    // Lives until the method returns, so the hourglass also covers communicationOpened() and the
    // list update it runs.
    WaitCursor wait;
    StatusBar1Panel0->setText(QStringLiteral("Open communication busy"));
    switch (m_session.openCommunication()) {
    case CommunicationPort::Usb:
        StatusBar1Panel0->setText(QStringLiteral("Connected: USB"));
        communicationOpened();
        break;
    case CommunicationPort::Serial:
        StatusBar1Panel0->setText(QStringLiteral("Connected RS-232"));
        communicationOpened();
        break;
    // Nothing is enabled or disabled here: the list and the buttons stay as they were before the
    // attempt.
    case CommunicationPort::None:
        StatusBar1Panel0->setText(QStringLiteral("Open communication failed"));
        break;
    }
}

void MainWindow::communicationOpened()
{
    // The library is this session's: the devices side by side share it and leave it to this one.
    LibraryUse::adopt(m_session);
    btnUpdateList->setEnabled(true);
    btnSideBySide->setEnabled(true);
    sgShowList->setHorizontalHeaderLabels({QStringLiteral("SerialNr"), QStringLiteral("Status")});
    btnUpdateListClick();
}

// Asks the session for a new list, then sets the buttons. The grid itself is filled by
// showDeviceList(), which runs on the session's listChanged signal.
void MainWindow::btnUpdateListClick()
{
    {
        WaitCursor wait;
        m_session.updateList();
    }
    // Outside the block, so the hourglass is gone by now. The selected row may hold another device
    // or status than before, with no selection signal to tell of it.
    sgShowListClick();
}

void MainWindow::showDeviceList()
{
    const std::vector<DeviceIdentity> &devices = m_session.devices();
    // With 30 devices reported, the first 24 are shown; with 3, rows 0 to 2 are filled and rows 3
    // to 23 blanked, so no device of a longer, earlier list lingers.
    const int shown = int(std::min<std::size_t>(devices.size(), DeviceListRows));
    for (int row = 0; row < DeviceListRows; ++row) {
        const DeviceIdentity *entry = row < shown ? &devices[std::size_t(row)] : nullptr;
        sgShowList->item(row, 0)->setText(entry ? textOfField(entry->SerialNumber, sizeof entry->SerialNumber)
                                                : QString());
        sgShowList->item(row, 1)->setText(entry ? deviceStatusText(entry->Status) : QString());
    }
}

void MainWindow::sgShowListClick()
{
    // The buttons follow the status the library reported for the selected row's device.
    const int row = sgShowList->currentRow();
    const DeviceIdentity *entry = row < DeviceListRows ? m_session.entry(row) : nullptr;
    const bool inUse = entry && entry->Status == StatusInUseByApplication;
    // An available device can only be activated, and one in use by this application offers
    // everything else. Any other status, or a row without a device, turns all nine buttons off.
    // The acceptance button follows Start through its event filter.
    btnActivate->setEnabled(entry && entry->Status == StatusAvailable);
    for (QPushButton *button : {btnDeactivate, btnDigIO, btnAnIO, btnShowEEProm, btnReadMeasFromEEProm,
                                btnWriteMeasToEEProm, btnStartMeasurement, btnStopMeasurement})
        button->setEnabled(inUse);
}

void MainWindow::showDeviceEvent(const QString &text)
{
    m_pacer->drawNow();   // a measurement status waiting to be drawn is older than this
    StatusBar1Panel1->setText(text);
    btnUpdateListClick();
}

void MainWindow::btnActivateClick()
{
    // The library hands a second activation in this process the same handle: the two windows
    // would share one device's runs.
    if (const DeviceIdentity *entry = m_session.entry(sgShowList->currentRow()); entry && m_sideBySide) {
        const QString serial = textOfField(entry->SerialNumber, sizeof entry->SerialNumber);
        if (m_sideBySide->holdsDevice(serial)) {
            showMessage(QStringLiteral("%1 is open in the window \"Devices side by side\"; close it there first").arg(serial));
            return;
        }
    }
    // Zeroed because the failure message reads the serial number from it even when activation did
    // not succeed.
    DeviceIdentity identity{};
    if (!m_session.activate(sgShowList->currentRow(), identity)) {
        showMessage(QStringLiteral("Error opening device ")
                    + textOfField(identity.SerialNumber, sizeof identity.SerialNumber));
        return;
    }
    // The list comes first so that the buttons follow the device's new status; then its
    // information is shown, and last its stored measurement set-up is read into the settings
    // fields.
    btnUpdateListClick();
    ConnectGui();
    btnReadMeasFromEEPromClick();
}

// Each part of the information has its own flag, and a part that could not be read leaves its
// fields untouched. Without the parameters, however, DisConnectGui() clears them all again,
// including versions filled in just before.
void MainWindow::ConnectGui()
{
    const DeviceInformation information = m_session.readDeviceInformation();
    if (information.versionsRead) {
        edtFPGAver->setText(information.fpgaVersion);
        edtFWver->setText(information.firmwareVersion);
        edtDLLver->setText(information.libraryVersion);
    }
    if (information.pixelCountRead)
        edtNrOfPixels->setText(formatInteger(m_session.device().PixelCount));
    // A version longer than its field shows its start; the whole text is its tool tip.
    for (QLineEdit *field : {edtFPGAver, edtFWver, edtDLLver, edtNrOfPixels}) {
        field->setCursorPosition(0);
        field->setToolTip(field->text());
    }

    // Hidden first, so that the box shown for an earlier device does not stay for one with another
    // detector.
    chkPreScan->hide();
    if (!information.parametersRead) {
        DisConnectGui();
        return;
    }
    edtDetectorname->setText(detectorName(information.sensorType));
    edtDetectorname->setCursorPosition(0);
    edtDetectorname->setToolTip(edtDetectorname->text());
    if (information.sensorType == PrescanSensorType) {
        chkPreScan->show();
        chkPreScan->setChecked(true);   // runs chkPreScanClick when it was unchecked
        // Needed besides the line above: a box that was already checked emits no toggled signal,
        // and the newly activated device would not be given the mode.
        m_session.setPrescanMode(chkPreScan->isChecked());
    }
    double minimum = 0.0;
    double maximum = 0.0;
    if (m_session.readWavelengths(minimum, maximum))
        Chart1->setBottomAxisRange(minimum, maximum);
}

void MainWindow::btnDeactivateClick()
{
    m_session.deactivate();   // the list update sets the buttons
    sgShowListClick();
    DisConnectGui();
}

// Serves deactivation, a failed parameter read and the closing of the window. In the last case the
// session is already closed, so nothing here may count on an active device.
void MainWindow::DisConnectGui()
{
    finishRecording();
    m_session.forgetWavelengths();
    Chart1->setBottomAxisRange(0.0, 0.0);
    for (QLineEdit *field : {edtDetectorname, edtNrOfPixels, edtFPGAver, edtFWver, edtDLLver}) {
        field->clear();
        field->setToolTip(QString());
    }
}
