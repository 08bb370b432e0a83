// The main window: communication with the device library, the device list, the active device and
// its information, and the measurement set-up, run and results. It shows the state of the device
// session it is given and forwards the operator's actions to it.
#pragma once

#include "session/device_session.h"
#include "parameters/measurement_settings.h"

#include <QDeadlineTimer>
#include <QMainWindow>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

class BeforeEachMessage;
class AcceptanceWindow;
class CalibrationWindow;
class ChartWidget;
class LiveSpectrumTools;
class PeakListWindow;
class QComboBox;
class QMenu;
class QSpinBox;
struct SeriesView;
enum class StoredKind;
struct StoredSpectrumCheck;
class ScreenPacer;
class QCheckBox;
class QCloseEvent;
class QDialog;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTableWidget;
class QTimer;
class QVBoxLayout;
class RecordingWindow;
class ResultsWindow;
class SideBySideWindow;
class RunRecorder;

// The device rows of the list grid; the library may report more devices than that.
constexpr int DeviceListRows = 24;

class MainWindow : public QMainWindow {
public:
    // FormCreate: builds the controls over `session`, or over a session of its own.
    explicit MainWindow(DeviceSession &session, QWidget *parent = nullptr);
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    DeviceSession &session() { return m_session; }

    // Whether values of the measurement messages wait for the next frame to be drawn.
    bool liveValuesWaiting() const;

    // The secondary windows are created after Form1; the three window buttons show them.
    void setSecondaryWindows(QDialog *digIO, QDialog *anIO, QDialog *eeprom);

    // What the library is given for posted messages (MXS_Register, MXS_Measure).
    MessageWindow *messageWindow();

    // Communication and device list
    void btnCommunicationClick();
    void btnUpdateListClick();
    void sgShowListClick();

    // Activation and device information
    void btnActivateClick();
    void btnDeactivateClick();
    void ConnectGui();
    void DisConnectGui();

    // Secondary windows
    void btnDigIOClick();
    void btnAnIOClick();
    void btnShowEEPromClick();
    // The wavelength calibration window, from the tools group; created on first use.
    void btnCalibrationClick();
    CalibrationWindow *calibrationWindow();
    // The acceptance test window, from the tools group, on the active device; created on first use.
    void btnAcceptanceClick();
    void btnResultsClick();
    AcceptanceWindow *acceptanceWindow();
    // Every attached device but the active one measured at once, from the tools group; created on
    // first use, beside this window.
    void btnSideBySideClick();
    SideBySideWindow *sideBySideWindow() const { return m_sideBySide; }
    // After a new wavelength polynomial: the axis and the spectrum shown on the library's new wavelengths.
    void wavelengthsChanged();

    // Measurement (main_window_measurement.cpp)
    void btnStartMeasurementClick();
    void btnStopMeasurementClick();
    void chkPreScanClick();              // runs on toggled of chkPreScan
    void btnReadMeasFromEEPromClick();
    void btnWriteMeasToEEPromClick();
    void chkDisableGraphClick();

    // The live spectrum's modes, dark and reference, held traces, peak list (main_window_modes.cpp)
    LiveSpectrumTools &spectrumTools() { return *m_tools; }
    // Averages the next spectra (as many as spnTakeSpectra says) into the dark or reference,
    // starting a run when none is running and stopping it afterwards; again while taking ends
    // the taking with what is in.
    void takeStoredSpectrum(StoredKind kind);
    void cbSpectrumModeChange();
    void holdTrace();
    void removeHeldTrace(std::size_t index);
    void btnPeakListClick();
    PeakListWindow *peakListWindow() const { return m_peakList; }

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
    QCheckBox *chkRecordRun = nullptr;      // the next run goes into a recording file
    QComboBox *cbSpectrumMode = nullptr;   // beside chkDisableGraph

    // Measure column
    QGroupBox *gbMeasure = nullptr;
    QLineEdit *edtNrOfScans = nullptr;
    QPushButton *btnStartMeasurement = nullptr;
    QPushButton *btnStopMeasurement = nullptr;
    QCheckBox *chkPreScan = nullptr;
    QGroupBox *gbOutput = nullptr;
    QGroupBox *gbTools = nullptr;
    QVBoxLayout *toolButtons = nullptr;
    QPushButton *btnRecordings = nullptr;
    QPushButton *btnCalibration = nullptr;
    QPushButton *btnAcceptance = nullptr;   // enabled with Start: a device active, no measurement running
    QPushButton *btnResults = nullptr;
    QPushButton *btnSideBySide = nullptr;   // enabled once communication is open
    QSpinBox *spnTakeSpectra = nullptr;
    QPushButton *btnTakeDark = nullptr;
    QPushButton *btnTakeReference = nullptr;
    QPushButton *btnPeakList = nullptr;
    QLineEdit *edtTotalTime = nullptr;
    QLineEdit *edtPerformedScans = nullptr;
    QLineEdit *edtFailures = nullptr;
    QLineEdit *edtAvgTimePerScan = nullptr;
    QLineEdit *edtLastScanTime = nullptr;

    // Status bar: communication state, last device event or measurement status, the saturated
    // pixels of the spectrum drawn last
    QStatusBar *StatusBar1 = nullptr;
    QLabel *StatusBar1Panel0 = nullptr;
    QLabel *StatusBar1Panel1 = nullptr;
    QLabel *StatusBar1Panel2 = nullptr;
    QLabel *StatusBar1Panel3 = nullptr;     // the recording: spectra, file size, not stored

    // The recording window, made when first opened.
    RecordingWindow *recordingWindow() const { return m_recordingWindow; }
    void btnRecordingsClick();
    QLabel *StatusBar1Panel4 = nullptr;    // the dark and reference stored, and what is being taken

protected:
    // FormClose: stops and deactivates the active device, clears its information and releases
    // the library. Never refuses the close.
    void closeEvent(QCloseEvent *event) override;

private:
    // main_window_layout.cpp: one builder per group
    void buildControls();
    QVBoxLayout *buildDeviceColumn(QWidget *central);
    QGroupBox *buildSettingsGroup(QWidget *central);
    void buildSpectrumView(QWidget *central);
    QVBoxLayout *buildMeasureColumn(QWidget *central);
    QPushButton *addToolButton(const char *name, const QString &caption, bool enabled);
    void buildStatusBar();
    void buildSpectrumTools(QHBoxLayout *besideSwitch);   // main_window_modes.cpp
    void connectSpectrumTools();
    void extendChartMenu(QMenu &menu);
    // The raw spectrum handed over last (empty: none), shown in the mode with its peaks.
    void showSpectrum(const SeriesView &raw);
    void showSpectrumToolsState();
    void takingFinished(StoredKind kind);
    void finishPendingTaking();
    void saveStored(StoredKind kind);
    void loadStored(StoredKind kind);
    // A dark is taken with the light off: the shutter closed through its output, or the entrance
    // covered by the operator. False when the light could not be switched off.
    bool switchLightOffForDark();
    void switchLightOnAfterDark();
    // A lit dark or a saturated reference is used only when the operator confirms the warning.
    bool confirmStored(const StoredSpectrumCheck &check, const QString &title);

    void connectDeviceControls();       // main_window_device.cpp
    void connectMeasurementControls();  // main_window_measurement.cpp

    // The recording of a run (main_window_recording.cpp): started before the library's measure
    // call, finished once the run's last message has been handled.
    void connectRecordingControls();
    bool startRecording();
    void finishRecording();
    void finishRecordingAfterRun();
    void showRecordingFigures();
    void recordingStopped(const QString &message);
    void FormClose();
    void showModal(QDialog *window);
    void communicationOpened();
    void showDeviceList();
    void showDeviceEvent(const QString &text);

    // The measurement messages, as the session reports them.
    void showScan(const ScanReport &report);
    void showFailedScan(int32_t code);
    void showRamReadingStarted();
    void showRamSpectrum(const ScanReport &report, bool last);
    void showRamReadingFinished();
    void showNoData();
    void showTimeStampInterval(const ScanReport &report);
    void showFailureCount();

    // What the measurement messages change is kept here and drawn at the screen's pace: the
    // newest texts of the statistics fields and the status panels, and the chart.
    enum LiveText { LastScanTime, AvgTimePerScan, TotalTime, PerformedScans, Failures, Status, Saturated };
    void showLive(LiveText which, const QString &text);
    void liveValuesChanged();   // after each message
    void drawLiveValuesNow();   // the end of a run
    void drawLiveValues();

    // A field whose text did not convert gets the focus with its text selected.
    template <class Convert>
    auto focusingFaultyField(Convert convert);

    DeviceSession &m_session;
    bool m_closed = false;   // the closing steps run once
    QDialog *m_digIO = nullptr;
    QDialog *m_anIO = nullptr;
    QDialog *m_eeprom = nullptr;
    CalibrationWindow *m_calibration = nullptr;
    ResultsWindow *m_results = nullptr;
    AcceptanceWindow *m_acceptance = nullptr;
    SideBySideWindow *m_sideBySide = nullptr;

    // Set while the box for a bad "Nr Of Scans" is open: the messages that its loop dispatches
    // must not open one box each.
    bool m_scanCountErrorShowing = false;
    ScreenPacer *m_pacer = nullptr;
    std::unique_ptr<BeforeEachMessage> m_drawBeforeMessages;
    std::array<std::optional<QString>, Saturated + 1> m_liveTexts;
    bool m_chartEmptied = false;   // a message without data came after the spectrum drawn last
    // From Start until Stop, the requested count, or the end of a RAM read-back: afterwards the
    // messages still waiting are drawn as soon as the last of them has been handled.
    bool m_runActive = false;

    RunRecorder *m_recorder = nullptr;
    SpectrumRegistration m_recorderListens;   // while a recording runs
    QTimer *m_recordingFigures = nullptr;
    bool m_recordingFailureShown = false;
    RecordingWindow *m_recordingWindow = nullptr;
    std::unique_ptr<LiveSpectrumTools> m_tools;
    SpectrumRegistration m_toolsListen;
    PeakListWindow *m_peakList = nullptr;
    bool m_takeStartedRun = false;   // the run was started for a dark or reference
    bool m_lightOffForDark = false;  // switched off for the dark being taken
    std::optional<StoredKind> m_takingToFinish;   // a taking that ended, its end not yet seen to
    std::optional<uint8_t> m_darkShutter;   // the output that closed the shutter for it
    unsigned m_heldGeneration = 0;   // of the held traces the chart was handed
    QDeadlineTimer m_peakSearchDue;   // the peak list's next search
    bool m_peakSearchNow = false;     // the search changed, or the list opened: search at once

    // What the last read of the stand-alone set-up showed in the settings fields.
    std::optional<ShownMeasurementSettings> m_shownSettings;
    const ShownMeasurementSettings *shownSettings() const;
};
