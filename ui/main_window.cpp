// The main window's creation and closing, and the three buttons that open the secondary windows.
#include "main_window.h"
#include "results_window.h"

#include "acceptance_window.h"
#include "calibration_window.h"
#include "chart_widget.h"
#include "event_guard.h"
#include "live_spectrum_tools.h"
#include "message_box.h"
#include "recording/run_recorder.h"
#include "screen_fit.h"
#include "screen_pacer.h"
#include "session/library_use.h"
#include "side_by_side_window.h"

#include <QCloseEvent>
#include <QDialog>
#include <QEvent>
#include <QPushButton>
#include <QStatusBar>

namespace {

// Keeps a button enabled exactly when another is, whoever changes that one.
class EnabledWith : public QObject {
public:
    EnabledWith(QWidget *leader, QWidget *follower) : QObject(follower), m_leader(leader), m_follower(follower)
    {
        leader->installEventFilter(this);
        follower->setEnabled(leader->isEnabled());
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_leader && event->type() == QEvent::EnabledChange)
            m_follower->setEnabled(m_leader->isEnabled());
        return false;
    }

private:
    QWidget *m_leader;
    QWidget *m_follower;
};

}  // namespace

MainWindow::MainWindow(DeviceSession &session, QWidget *parent) : QMainWindow(parent), m_session(session)
{
    fitToScreenOnFirstShow(this);
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("MainForm"));
    resize(1022, 743);

    buildControls();
    m_pacer = new ScreenPacer(this, [this] { drawLiveValues(); });
    m_drawBeforeMessages = std::make_unique<BeforeEachMessage>([this] { m_pacer->drawNow(); });
    connectDeviceControls();
    connectMeasurementControls();
    connectRecordingControls();
    connect(btnCalibration, &QPushButton::clicked, this, guarded([this] { btnCalibrationClick(); }));
    // The test takes the device as Start would: active, and not measuring.
    new EnabledWith(btnStartMeasurement, btnAcceptance);
    connect(btnAcceptance, &QPushButton::clicked, this, guarded([this] { btnAcceptanceClick(); }));
    connect(btnResults, &QPushButton::clicked, this, guarded([this] { btnResultsClick(); }));
    connect(btnSideBySide, &QPushButton::clicked, this, guarded([this] { btnSideBySideClick(); }));
    connectSpectrumTools();
}

MainWindow::MainWindow(QWidget *parent) : MainWindow(*new DeviceSession, parent)
{
    m_session.setParent(this);
}

MainWindow::~MainWindow()
{
    // The session may outlive this window: it must not hand spectra to the recorder going with it.
    m_recorderListens.reset();
    m_toolsListen.reset();
    // They let go of the session when they go, so they go before the session, a child made first.
    delete m_calibration;
    delete m_acceptance;
    // Its devices' sessions leave the library before this window's session goes.
    delete m_sideBySide;
    LibraryUse::forget(m_session);
}

bool MainWindow::liveValuesWaiting() const
{
    return m_pacer->waiting();
}

void MainWindow::setSecondaryWindows(QDialog *digIO, QDialog *anIO, QDialog *eeprom)
{
    m_digIO = digIO;
    m_anIO = anIO;
    m_eeprom = eeprom;
}

MessageWindow *MainWindow::messageWindow()
{
    return m_session.messageWindow();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    runGuarded([this] { FormClose(); });
    event->accept();
}

void MainWindow::FormClose()
{
    if (m_closed)
        return;
    m_closed = true;
    // The devices side by side give theirs back first, so that this session is the library's
    // last user and closes it as it always has.
    delete m_sideBySide;
    m_sideBySide = nullptr;
    LibraryUse::leave(m_session);
    m_session.close();   // the library not opened here: released all the same
    DisConnectGui();
}

void MainWindow::showModal(QDialog *window)
{
    if (window)
        window->exec();
}

void MainWindow::btnDigIOClick()
{
    showModal(m_digIO);
}

void MainWindow::btnAnIOClick()
{
    showModal(m_anIO);
}

void MainWindow::btnShowEEPromClick()
{
    showModal(m_eeprom);
}

CalibrationWindow *MainWindow::calibrationWindow()
{
    if (!m_calibration)
        m_calibration = new CalibrationWindow(
            m_session, KnownLineStore(), [this] { return Chart1->series()->view(); }, [this] { wavelengthsChanged(); },
            this);
    return m_calibration;
}

// The window takes spectra of its own through the session: the main window's run is stopped
// and held (the window is modal) while it is open, and the window says so.
void MainWindow::btnCalibrationClick()
{
    CalibrationWindow *window = calibrationWindow();
    const bool running = m_runActive;
    if (running)
        btnStopMeasurementClick();
    window->setMainRunNote(running ? QStringLiteral("The main window's run was stopped; it measures nothing while this "
                                                    "window is open. Start it again there after closing.")
                                   : QStringLiteral("The main window measures nothing while this window is open."));
    const bool fittedBefore = !m_tools->storedMismatched(StoredKind::Dark) && !m_tools->storedMismatched(StoredKind::Reference);
    showModal(window);
    // The window's spectra are not the main window's: its dark and reference stay as they were,
    // and the operator hears whether they still apply to the spectrum shown.
    const StoredSpectrum &dark = m_tools->stored(StoredKind::Dark);
    const StoredSpectrum &reference = m_tools->stored(StoredKind::Reference);
    if (dark.empty() && reference.empty())
        return;
    const bool fitNow = !m_tools->storedMismatched(StoredKind::Dark) && !m_tools->storedMismatched(StoredKind::Reference);
    const StoredSpectrum &kept = dark.empty() ? reference : dark;
    QString text = QStringLiteral("Dark and reference kept (%1)").arg(conditionsText(kept.conditions));
    if (!fitNow && fittedBefore)
        text += QStringLiteral(": they apply again from the next run at those settings");
    StatusBar1->showMessage(text, 10000);
    showSpectrumToolsState();
}

AcceptanceWindow *MainWindow::acceptanceWindow()
{
    if (!m_acceptance) {
        m_acceptance = new AcceptanceWindow(m_session, this);
        // The library would hand a second opening the side-by-side window's handle.
        m_acceptance->setDeviceHeldElsewhere([this](const QString &serial) { return m_sideBySide && m_sideBySide->holdsDevice(serial); });
    }
    return m_acceptance;
}

void MainWindow::btnAcceptanceClick()
{
    showModal(acceptanceWindow());
    // The test's runs were counted runs of their own: whatever they did to Start, the device is
    // active and measures nothing now.
    m_runActive = false;
    m_pacer->drawNow();
    btnStartMeasurement->setEnabled(m_session.activeHandle() != InvalidDeviceHandle);
}

void MainWindow::btnSideBySideClick()
{
    if (!m_sideBySide)
        m_sideBySide = new SideBySideWindow(m_session, this);
    m_sideBySide->show();
    m_sideBySide->raise();
    m_sideBySide->activateWindow();
}

// The results need no device: the window stays open beside the others.
void MainWindow::btnResultsClick()
{
    if (!m_results)
        m_results = new ResultsWindow(this);
    m_results->refreshRuns();
    m_results->show();
    m_results->raise();
}

void MainWindow::wavelengthsChanged()
{
    // Read again from the library, as at activation.
    double minimum = 0.0;
    double maximum = 0.0;
    if (m_session.readWavelengths(minimum, maximum))
        Chart1->setBottomAxisRange(minimum, maximum);
    // The spectrum shown on the new axis, in the mode shown.
    if (Chart1->series()->count() > 0)
        Chart1->series()->setView(m_tools->present(m_session.relabelShownSpectrum(), m_session.shownSpectrumSettings()));
}
