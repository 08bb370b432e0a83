// The acceptance test window: runs the test on the main window's active device, which it names,
// and on the other attached devices the operator ticks, each on a thread of its own, with each
// check's state and failing (else first) figure in a table, the frames being taken on
// a live plot, a Stop that leaves the device as it was found, the verdict, and the report's two
// files written into a folder the operator picks (a new one inside it when it holds a report).
#pragma once

#include "acceptance/acceptance_report.h"
#include "acceptance/frame_statistics.h"
#include "results/test_run.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AcceptanceOnThread;
class AcceptanceRunner;
struct AcceptanceOptions;
struct AcceptanceFiles;
class ChartWidget;
class DeviceRunHistory;
class DeviceSession;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTableWidget;
class ScreenPacer;

class AcceptanceWindow : public QDialog {
public:
    explicit AcceptanceWindow(DeviceSession &session, QWidget *parent = nullptr);
    ~AcceptanceWindow() override;

    // Runs the whole test before it returns; Stop and closing the window end it early.
    void btnStartAcceptanceClick();
    void btnStopAcceptanceClick();
    void btnReportFolderClick();
    void btnLimitsFileClick();
    void btnOpenReportPdfClick();
    void btnOpenReportFolderClick();

    bool isRunning() const;
    // Whether another window holds the device: it is not offered here.
    void setDeviceHeldElsewhere(std::function<bool(const QString &serial)> held) { m_heldElsewhere = std::move(held); }
    // The last test's report, once one ran.
    const std::optional<AcceptanceReport> &report() const { return m_report; }
    // A folder for the next report: below the folder used last, named from the device's serial
    // number, the date and the time.
    QString suggestedReportFolder() const;
    // Close, Escape: a test that runs is stopped first, and the window closes when it has ended.
    void reject() override;

    QLabel *lblDeviceUnderTest = nullptr;   // serial number and pixels of the active device
    // The attached devices, the active one ticked; each item's Qt::UserRole is its serial number,
    // its text that and the device's state or verdict.
    QListWidget *lwAcceptanceDevices = nullptr;
    QLineEdit *edtReportFolder = nullptr;
    QPushButton *btnReportFolder = nullptr;
    QLineEdit *edtLimitsFile = nullptr;
    QPushButton *btnLimitsFile = nullptr;
    QComboBox *cbShutterOutput = nullptr;
    QPushButton *btnStartAcceptance = nullptr;
    QPushButton *btnStopAcceptance = nullptr;
    QTableWidget *twAcceptanceChecks = nullptr;
    DeviceRunHistory *twAcceptanceHistory = nullptr;   // the device's earlier runs
    ChartWidget *chartAcceptance = nullptr;
    QLabel *lblVerdict = nullptr;
    QLabel *lblAcceptanceState = nullptr;
    QPushButton *btnOpenReportPdf = nullptr;
    QPushButton *btnOpenReportFolder = nullptr;
    QPushButton *btnCloseAcceptance = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void showCheckState(const QString &id, const QString &state);
    void showCheckResult(const CheckResult &result);
    void frameTaken(const Frame &frame);
    void drawFrame();
    void setRunning(bool running);
    void showVerdict(const AcceptanceReport &report);
    // Bench, operator and program version, for the report and the results alike.
    RunContext runContext() const;
    QString deviceUnderTestText() const;
    // The table, verdict, state and chart emptied: nothing of an earlier run shown.
    void clearResults();
    // The finished run in the results; what the state line adds about it (empty when all went well).
    QString storeRun(const AcceptanceReport &report, const AcceptanceFiles &files) const;
    // The devices listed afresh from the main window's list, the active one ticked.
    void listDevices();
    QListWidgetItem *deviceItem(const QString &serial) const;
    void showDeviceState(const QString &serial, const QString &state);
    // The ticked devices other than the active one; whether the active one is ticked.
    QStringList tickedOthers() const;
    bool activeTicked() const;
    // Starts the test of each of `serials` on its own thread, into `folders` (one per device).
    void startOthers(const AcceptanceOptions &options, const QStringList &serials, const QStringList &folders);
    // A device's test on its thread ended: its files written, its run stored, its verdict shown.
    void otherFinished(const AcceptanceReport &report, const QString &runFolder);
    // Delivers events until every device's test on its thread has ended.
    void waitForOthers();

    DeviceSession &m_session;
    AcceptanceRunner *m_runner = nullptr;   // while the active device's test runs
    std::vector<std::unique_ptr<AcceptanceOnThread>> m_others;   // the other devices' tests, from Start to the next
    std::function<bool(const QString &)> m_heldElsewhere;
    bool m_closeAfterRun = false;
    std::optional<AcceptanceReport> m_report;
    QString m_reportFolder;                 // of the last report written

    // The newest frame taken, and the one the chart shows (the chart views it, so it stays put
    // until the next drawing).
    std::vector<double> m_waitingFrame, m_shownFrame, m_shownWavelengths;
    ScreenPacer *m_pacer = nullptr;
};
