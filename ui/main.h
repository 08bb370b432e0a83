// The main window: communication with the device library, the device list, the active device and
// its information, and the measurement set-up, run and results. It owns the state that every
// window shares: the active device and the counters of the current measurement run.
#pragma once

#include "measurement_settings.h"
#include "mx7730.h"
#include "spectrum_plot.h"

#include <QMainWindow>

#include <cstdint>
#include <optional>
#include <vector>

class ChartWidget;
class QCheckBox;
class QCloseEvent;
class QDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTableWidget;
class QtMessageWindow;

// The device the program works on. Every library call that takes a handle reads ActiveHandle at
// the moment of the call, in all windows.
struct ActiveDeviceState {
    DeviceHandle ActiveHandle = InvalidDeviceHandle;
    uint16_t PixelCount = 0;
    bool PixelCountConfirmed = false;  // the library reported PixelCount for the active device
    std::vector<double> Wavelengths;   // one per pixel; filled at activation
    uint16_t CurrentStartPixel = 0;    // the plotted pixel range
    uint16_t CurrentStopPixel = 0;
};

// Counters of the measurement run in progress.
struct MeasurementRunState {
    uint32_t StartTick = 0;       // tick count (ms) when the run was started
    uint32_t ScanCount = 0;       // successful measurements in this run
    uint32_t FailureCount = 0;    // failed measurements in this run
    uint32_t LastTimeStamp = 0;   // device time stamp (10 us units) of the last spectrum
    bool GraphDisabled = false;   // "Disable Graphical Output"
};

extern ActiveDeviceState activeDevice;
extern MeasurementRunState measurementRun;

// The device rows of the list grid; the library may report more devices than that.
constexpr int DeviceListRows = 24;

class TForm1 : public QMainWindow {
public:
    // FormCreate: builds the controls and resets the shared state.
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // The secondary windows are created after Form1; the three window buttons show them.
    void setSecondaryWindows(QDialog *digIO, QDialog *anIO, QDialog *eeprom);

    // What the library is given for posted messages (MXS_Register, MXS_Measure).
    MessageWindow *messageWindow();

    // Communication and device list
    void btnCommunicationClick();
    void btnUpdateListClick();
    void sgShowListClick();
    void OnDeviceChange(intptr_t wParam, intptr_t lParam);

    // Activation and device information
    void btnActivateClick();
    void btnDeactivateClick();
    void ConnectGui();
    void DisConnectGui();

    // Secondary windows
    void btnDigIOClick();
    void btnAnIOClick();
    void btnShowEEPromClick();

    // Measurement (main_measurement.cpp)
    void connectMeasurementControls();   // called at the end of the constructor
    void btnStartMeasurementClick();
    void btnStopMeasurementClick();
    void chkPreScanClick();              // runs on toggled of chkPreScan
    void btnReadMeasFromEEPromClick();
    void btnWriteMeasToEEPromClick();
    void OnMeasurementReady(intptr_t wParam, intptr_t lParam);
    void chkDisableGraphClick();
    void chkTrigModeHwClick();
    void chkTrigModeSwClick();
    void chkTrigSourceExtHwClick();
    void chkTrigSourceSyncClick();
    void chkTrigTypeEdgeClick();
    void chkTrigTypeLevelClick();

    // The controls, named as the operator's documentation and the tests know them.

    // Device column
    QPushButton *btnCommunication = nullptr;
    QPushButton *btnUpdateList = nullptr;
    QTableWidget *sgShowList = nullptr;
    QPushButton *btnActivate = nullptr;
    QPushButton *btnDeactivate = nullptr;
    QGroupBox *gbInfo = nullptr;
    QLineEdit *edtDetectorname = nullptr;
    QLineEdit *edtNrOfPixels = nullptr;
    QLineEdit *edtFPGAver = nullptr;
    QLineEdit *edtFWver = nullptr;
    QLineEdit *edtDLLver = nullptr;
    QPushButton *btnDigIO = nullptr;
    QPushButton *btnAnIO = nullptr;
    QPushButton *btnShowEEProm = nullptr;

    // Set-up column: "Prepare Measurement Settings"
    QGroupBox *gbPrepareMeasSettings = nullptr;
    QLineEdit *edtStartPixel = nullptr;
    QLineEdit *edtStopPixel = nullptr;
    QLineEdit *edtIntegrationTime = nullptr;
    QLineEdit *edtIntegrationDelay = nullptr;
    QLineEdit *edtNrOfAverages = nullptr;
    QLineEdit *edtSaturationLevel = nullptr;
    QGroupBox *gbTriggerSettings = nullptr;
    QCheckBox *chkTrigModeHw = nullptr;
    QCheckBox *chkTrigModeSw = nullptr;
    QCheckBox *chkTrigSourceExtHw = nullptr;
    QCheckBox *chkTrigSourceSync = nullptr;
    QCheckBox *chkTrigTypeEdge = nullptr;
    QCheckBox *chkTrigTypeLevel = nullptr;
    QGroupBox *gbDarkCorrectionSettings = nullptr;
    QCheckBox *chkEnableDarkCorrection = nullptr;
    QLineEdit *edtDarkHist = nullptr;
    QGroupBox *gbSmoothingSettings = nullptr;
    QLineEdit *edtSmoothModel = nullptr;
    QLineEdit *edtSmoothPix = nullptr;
    QGroupBox *gbControlSettings = nullptr;
    QLineEdit *edtFlashesPerScan = nullptr;
    QLineEdit *edtLaserDelay = nullptr;
    QLineEdit *edtLaserWidth = nullptr;
    QLineEdit *edtLaserWavelength = nullptr;
    QLineEdit *edtRamSpectra = nullptr;
    QPushButton *btnReadMeasFromEEProm = nullptr;
    QPushButton *btnWriteMeasToEEProm = nullptr;

    // Set-up column: the spectrum
    ChartWidget *Chart1 = nullptr;
    QCheckBox *chkDisableGraph = nullptr;

    // Measure column
    QGroupBox *gbMeasure = nullptr;
    QLineEdit *edtNrOfScans = nullptr;
    QPushButton *btnStartMeasurement = nullptr;
    QPushButton *btnStopMeasurement = nullptr;
    QCheckBox *chkPreScan = nullptr;
    QGroupBox *gbOutput = nullptr;
    QLineEdit *edtTotalTime = nullptr;
    QLineEdit *edtPerformedScans = nullptr;
    QLineEdit *edtFailures = nullptr;
    QLineEdit *edtAvgTimePerScan = nullptr;
    QLineEdit *edtLastScanTime = nullptr;

    // Status bar: communication state, last device event or measurement status, unused
    QStatusBar *StatusBar1 = nullptr;
    QLabel *StatusBar1Panel0 = nullptr;
    QLabel *StatusBar1Panel1 = nullptr;
    QLabel *StatusBar1Panel2 = nullptr;

protected:
    // FormClose: stops and deactivates the active device, clears its information and releases
    // the library. Never refuses the close.
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();               // main_layout.cpp
    void connectDeviceControls();
    void connectDeviceListSelection();  // main_device.cpp
    void dispatchMessage(uint32_t message, intptr_t wParam, intptr_t lParam);
    void FormClose();
    void showModal(QDialog *window);
    void communicationOpened();         // main_device.cpp

    QtMessageWindow *m_messageWindow = nullptr;
    bool m_closed = false;   // the closing steps run once
    QDialog *m_digIO = nullptr;
    QDialog *m_anIO = nullptr;
    QDialog *m_eeprom = nullptr;

    // measurement members
    void sizeSpectrumBuffers();
    bool newerSpectrumWaiting() const;
    void showFetchedSpectrum(bool newerWaiting);
    void repaintSpectrumView();   // at once, after a spectrum has been drawn
    // The last spectrum fetched and its saturation flags, reused from message to message.
    std::vector<double> m_spectrum;
    std::vector<uint8_t> m_saturated;
    bool m_spectrumFetched = false;    // the buffers hold a spectrum the chart has not taken yet
    ShownSpectrum m_shownSpectrum;     // what the chart views
    uint32_t m_lastSpectrumPaint = 0;  // tick count of the last spectrum painted
    // Set while the box for a bad "Nr Of Scans" is open: the messages that its loop dispatches
    // must not open one box each.
    bool m_scanCountErrorShowing = false;
    // What the last read of the stand-alone set-up showed in the settings fields.
    std::optional<ShownMeasurementSettings> m_shownSettings;
    const ShownMeasurementSettings *shownSettings() const;
};
