// Every attached device measured at once, side by side: each device's session on a thread of its
// own (DeviceRunner), its settings, its live figures and spectrum, and Start, Stop and Record for
// all of them together. A device active in the main window is shown as not available: it is
// the main window's alone.
#pragma once

#include "devices/latest_spectrum.h"
#include "session/device_session.h"

#include <QWidget>

#include <memory>
#include <vector>

class ChartWidget;
class DeviceRunner;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

class SideBySideWindow : public QWidget {
public:
    // `mainSession` is the main window's: its active device is not offered here.
    explicit SideBySideWindow(const DeviceSession &mainSession, QWidget *parent = nullptr);
    // Ends the runs and gives every device back.
    ~SideBySideWindow() override;

    // The devices listed anew: the ones attached since are opened, the ones gone are dropped.
    // Nothing while a run goes on.
    void btnSideBySideRefreshClick();
    void btnSideBySideStartClick();
    void btnSideBySideRecordClick();
    void btnSideBySideStopClick();
    // One chart per device, or one chart with a colour per device.
    void cbSideBySideViewChange();

    // The devices shown, in the library's order.
    QStringList serialNumbers() const;
    // Whether the device is open here and takes part in Start and Record.
    bool isOffered(const QString &serial) const;
    // Whether the device is open here or being opened: the main window must not activate it too.
    bool holdsDevice(const QString &serial) const;

    QComboBox *cbSideBySideView = nullptr;
    QPushButton *btnSideBySideRefresh = nullptr;
    QPushButton *btnSideBySideStart = nullptr;
    QPushButton *btnSideBySideStop = nullptr;
    QLineEdit *edtSideBySideFile = nullptr;    // the recording's name; empty: Record asks
    QPushButton *btnSideBySideRecord = nullptr;
    ChartWidget *chartSideBySide = nullptr;    // every device on one wavelength axis
    QLabel *lblSideBySideStatus = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // One device's column: its controls carry the device's serial number after their names
    // (edtIntegrationTime_2301001U1).
    struct Device {
        QString serial;
        std::unique_ptr<DeviceRunner> runner;   // none: not available here
        QGroupBox *box = nullptr;
        QLineEdit *integrationTime = nullptr;
        QLineEdit *averages = nullptr;
        QLabel *spectra = nullptr;
        QLabel *rate = nullptr;
        QLabel *withoutSpectrum = nullptr;
        QLabel *saturated = nullptr;
        QLabel *state = nullptr;
        ChartWidget *chart = nullptr;
        QColor colour;
        LiveSpectrum shown;           // what the charts view
        std::vector<double> x;        // one per pixel: wavelengths, or pixel numbers without them
    };

    void addDevice(const QString &serial, const QString &unavailable);
    void deviceOpened(Device &device);
    void deviceEnded(Device &device, const QString &message, bool failed);
    void showSpectrum(Device &device);
    void showCombined();
    void showFigures();
    void startAll(const QString &recordingPath);
    void releaseDevices();
    void updateButtons();

    const DeviceSession &m_mainSession;
    std::unique_ptr<DeviceSession> m_lister;   // lists the devices while the window is open
    std::vector<std::unique_ptr<Device>> m_devices;
    QGridLayout *m_columns = nullptr;
    QTimer *m_figures = nullptr;
};
