// Communication with the device library, the device list, and activation of one device with
// the information shown for it.
#include "main.h"

#include "U_Usb.h"
#include "chart_widget.h"
#include "detector_names.h"
#include "event_guard.h"
#include "message_box.h"
#include "number_format.h"
#include "parameter_record.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>
#include <cstring>

namespace {

// More devices than any board's hubs can carry; a larger count from the library is not
// believed, so the list buffer stays bounded.
constexpr int32_t MaximumDeviceCount = 1024;

// The hourglass for as long as the library is busy, restored on every way out.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

QString deviceStatusText(uint8_t status)
{
    switch (status) {
    case StatusUnknown: return QStringLiteral("UNKNOWN");
    case StatusAvailable: return QStringLiteral("AVAILABLE");
    case StatusInUseByApplication: return QStringLiteral("IN_USE_BY_APPLICATION");
    case StatusInUseByOther: return QStringLiteral("IN_USE_BY_OTHER");
    default: return QStringLiteral("??????");
    }
}

const QString InUseByApplication = QStringLiteral("IN_USE_BY_APPLICATION");
constexpr uint8_t PrescanSensorType = 5;   // the detector whose readout needs a prescan

} // namespace

void TForm1::connectDeviceListSelection()
{
    connect(sgShowList, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int previousRow, int) {
                if (row != previousRow)
                    runGuarded([this] { sgShowListClick(); });
            });
    connect(sgShowList, &QTableWidget::cellClicked, this, guarded([this] { sgShowListClick(); }));
}

void TForm1::btnCommunicationClick()
{
    WaitCursor wait;
    StatusBar1Panel0->setText(QStringLiteral("Open communication busy"));
    int32_t result = MXS_Init(0);
    MXS_Register(messageWindow());
    if (result > 0) {
        StatusBar1Panel0->setText(QStringLiteral("Connected: USB"));
        communicationOpened();
        return;
    }
    MXS_Done();
    result = MXS_Init(-1);
    if (result > 0) {
        StatusBar1Panel0->setText(QStringLiteral("Connected RS-232"));
        communicationOpened();
    } else {
        StatusBar1Panel0->setText(QStringLiteral("Open communication failed"));
        MXS_Done();
    }
}

void TForm1::communicationOpened()
{
    btnUpdateList->setEnabled(true);
    sgShowList->setHorizontalHeaderLabels({QStringLiteral("SerialNr"), QStringLiteral("Status")});
    btnUpdateListClick();
}

void TForm1::btnUpdateListClick()
{
    {
        WaitCursor wait;
        for (int row = 0; row < DeviceListRows; ++row) {
            sgShowList->item(row, 0)->setText(QString());
            sgShowList->item(row, 1)->setText(QString());
        }
        const int32_t count = std::min(MXS_GetNrOfDevices(), MaximumDeviceCount);
        if (count > 0) {
            std::vector<DeviceIdentity> list(static_cast<std::size_t>(count));
            uint32_t size = static_cast<uint32_t>(count) * sizeof(DeviceIdentity);
            const int32_t written = MXS_GetList(size, &size, list.data());
            const int32_t shown = std::min({written, count, int32_t(DeviceListRows)});
            for (int32_t i = 0; i < shown; ++i) {
                const DeviceIdentity &entry = list[static_cast<std::size_t>(i)];
                sgShowList->item(i, 0)->setText(textOfField(entry.SerialNumber, sizeof entry.SerialNumber));
                sgShowList->item(i, 1)->setText(deviceStatusText(entry.Status));
            }
        }
    }
    sgShowListClick();
}

void TForm1::sgShowListClick()
{
    const int row = sgShowList->currentRow();
    const QTableWidgetItem *statusItem = row >= 0 ? sgShowList->item(row, 1) : nullptr;
    const QString status = statusItem ? statusItem->text() : QString();
    const bool inUse = status == InUseByApplication;
    btnActivate->setEnabled(status == QLatin1String("AVAILABLE"));
    for (QPushButton *button : {btnDeactivate, btnDigIO, btnAnIO, btnShowEEProm, btnReadMeasFromEEProm,
                                btnWriteMeasToEEProm, btnStartMeasurement, btnStopMeasurement})
        button->setEnabled(inUse);
}

void TForm1::OnDeviceChange(intptr_t wParam, intptr_t lParam)
{
    if (lParam == 0)
        return;
    DEV_BROADCAST_HDR header;
    std::memcpy(&header, reinterpret_cast<const void *>(lParam), sizeof header);
    if (header.dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE)
        return;
    if (wParam == DBT_DEVICEARRIVAL)
        StatusBar1Panel1->setText(QStringLiteral("Device arrival"));
    else if (wParam == DBT_DEVICEREMOVECOMPLETE)
        StatusBar1Panel1->setText(QStringLiteral("Device removed"));
    else
        return;
    btnUpdateListClick();
}

void TForm1::btnActivateClick()
{
    const int row = sgShowList->currentRow();
    const QTableWidgetItem *serialItem = row >= 0 ? sgShowList->item(row, 0) : nullptr;
    const QByteArray serial = serialItem ? serialItem->text().toLatin1() : QByteArray();

    DeviceIdentity identity{};
    std::memcpy(identity.SerialNumber, serial.constData(),
                std::min<std::size_t>(std::size_t(serial.size()), sizeof identity.SerialNumber));

    const DeviceHandle handle = MXS_Activate(&identity);
    if (handle == InvalidDeviceHandle) {
        showMessage(QStringLiteral("Error opening device ")
                    + textOfField(identity.SerialNumber, sizeof identity.SerialNumber));
        return;
    }
    // One device at a time: the one active until now is given back, or it would stay locked
    // in the library with nobody to deactivate it.
    const DeviceHandle previous = activeDevice.ActiveHandle;
    activeDevice.ActiveHandle = handle;
    if (previous != InvalidDeviceHandle && previous != handle)
        MXS_Deactivate(previous);
    btnUpdateListClick();
    ConnectGui();
    btnReadMeasFromEEPromClick();
}

void TForm1::ConnectGui()
{
    const DeviceHandle handle = activeDevice.ActiveHandle;

    char fpga[VersionTextLength] = {};
    char firmware[VersionTextLength] = {};
    char library[VersionTextLength] = {};
    if (MXS_GetVersionInfo(handle, fpga, firmware, library) == 0) {
        edtFPGAver->setText(textOfField(fpga, sizeof fpga));
        edtFWver->setText(textOfField(firmware, sizeof firmware));
        edtDLLver->setText(textOfField(library, sizeof library));
    }

    // Taken over only when the library answers, so a failed query leaves the count as it was.
    uint16_t pixels = 0;
    const bool pixelCountKnown = MXS_GetNumPixels(handle, &pixels) == 0;
    activeDevice.PixelCountConfirmed = pixelCountKnown;
    if (pixelCountKnown) {
        activeDevice.PixelCount = pixels;
        edtNrOfPixels->setText(formatInteger(pixels));
    }
    sizeSpectrumBuffers();

    ParameterRecord parameters;
    const ParameterRecord::ReadResult read = parameters.read(handle);
    chkPreScan->hide();
    if (!read.ok) {
        DisConnectGui();
        return;
    }

    const DeviceParameters &fields = parameters.fields();
    edtDetectorname->setText(detectorName(fields.Detector.SensorType));
    if (fields.Detector.SensorType == PrescanSensorType) {
        chkPreScan->show();
        chkPreScan->setChecked(true);   // runs chkPreScanClick when it was unchecked
        MXS_SetPrescanMode(handle, chkPreScan->isChecked());
    }
    activeDevice.CurrentStartPixel = fields.StandAlone.Meas.StartPixel;
    activeDevice.CurrentStopPixel = fields.StandAlone.Meas.StopPixel;

    // MXS_GetLambda writes one wavelength per pixel of the device's own count; without that
    // count the buffer's size cannot be trusted, so the axis is left as it was.
    std::vector<double> &wavelengths = activeDevice.Wavelengths;
    wavelengths.assign(activeDevice.PixelCount, 0.0);
    if (!pixelCountKnown || wavelengths.empty())
        return;
    if (MXS_GetLambda(handle, wavelengths.data()) != 0)
        return;
    // A stored range beyond the pixels would read past the wavelengths: keep the axis then.
    if (activeDevice.CurrentStartPixel < wavelengths.size() && activeDevice.CurrentStopPixel < wavelengths.size())
        Chart1->setBottomAxisRange(wavelengths[activeDevice.CurrentStartPixel],
                                   wavelengths[activeDevice.CurrentStopPixel]);
}

void TForm1::btnDeactivateClick()
{
    MXS_Deactivate(activeDevice.ActiveHandle);   // a running measurement is not stopped first
    btnUpdateListClick();
    DisConnectGui();
    activeDevice.ActiveHandle = InvalidDeviceHandle;
}

void TForm1::DisConnectGui()
{
    activeDevice.Wavelengths.clear();
    activeDevice.Wavelengths.shrink_to_fit();
    Chart1->setBottomAxisRange(0.0, 0.0);
    for (QLineEdit *field : {edtDetectorname, edtNrOfPixels, edtFPGAver, edtFWver, edtDLLver})
        field->clear();
}
