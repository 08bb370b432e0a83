/*
 * Runs an acceptance test on the active device and, at the same time, on the other ticked devices,
 * then shows, writes and stores the outcome. Start checks the inputs, launches one
 * AcceptanceOnThread per other device, runs an AcceptanceRunner on the window's own session and
 * returns when both kinds have ended. Signals carry progress back: check results go into the
 * table, frames through the pacer into the chart, finished reports into files and from there into
 * the results. m_runner and m_others decide whether a run is on; a close asked for meanwhile is
 * put off through m_closeAfterRun.
 */
#include "acceptance_window.h"

#include "acceptance_files.h"
#include "acceptance/acceptance_on_thread.h"
#include "acceptance/acceptance_runner.h"
#include "acceptance/check_verdict.h"
#include "shutter_output_setting.h"
#include "chart_widget.h"
#include "desktop_open.h"
#include "session/device_session.h"
#include "event_guard.h"
#include "file_dialog.h"
#include "message_box.h"
#include "named_widget.h"
#include "device_run_history.h"
#include "question_box.h"
#include "screen_fit.h"
#include "screen_pacer.h"
#include "session/device_status.h"
#include "session/program_version.h"
#include "session/system_clock.h"
#include "results/results_sync.h"
#include "results/test_run.h"
#include "text/number_format.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Written at each start with the parent of the chosen folder, and read by suggestedReportFolder()
// to propose the next one beside it.
const QString ReportParentKey = QStringLiteral("acceptance/reportParent");
// Who and where a run is stored; the database a SQLite file or the line's server's URL, never a password.
const QString ResultsBenchKey = QStringLiteral("results/bench");
const QString ResultsOperatorKey = QStringLiteral("results/operator");
const QString ResultsDatabaseKey = QStringLiteral("results/database");

// The order must match the header labels set in the constructor, and the number of entries its
// column count of 4.
enum Column { CheckColumn, StatusColumn, FigureColumn, LimitColumn };

// Four significant digits, but whole counts written out.
QString number(double value)
{
    // The 'g' format alone would turn 12345.6 into 1.235e+04; from 1000 up the value is written
    // without decimals, here 12346. Below that 3.14159 becomes 3.142. The absolute value is
    // compared, so large negative figures are written out too.
    return std::abs(value) >= 1000 ? QString::number(value, 'f', 0) : QString::number(value, 'g', 4);
}

// NaN stands for a figure that was not measured. The three texts go into one arg() call, so a %
// sign inside a name is not taken for a placeholder, and trimmed() drops the blank left by an
// empty unit.
QString figureText(const Figure &figure)
{
    if (std::isnan(figure.value))
        return QStringLiteral("%1: not measured").arg(figure.name);
    return QStringLiteral("%1: %2 %3").arg(figure.name, number(figure.value), figure.unit).trimmed();
}

// A figure that is not judged has no limit to show and gives an empty text. One with the bound
// AtMost, the limit 0.5 and the unit nm gives "at most 0.5 nm".
QString limitText(const Figure &figure)
{
    if (!figure.judged())
        return QString();
    return QStringLiteral("%1 %2 %3")
        .arg(figure.bound == Figure::Bound::AtMost ? QStringLiteral("at most") : QStringLiteral("at least"),
             number(figure.limit), figure.unit)
        .trimmed();
}


}  // namespace

// Builds the widgets and connects them, but reads nothing from the devices: the device list, the
// report folder and the history are filled by showEvent(), so they are fresh each time the window
// is shown.
AcceptanceWindow::AcceptanceWindow(DeviceSession &session, QWidget *parent) : QDialog(parent), m_session(session)
{
    fitToScreenOnFirstShow(this);
    setObjectName(QStringLiteral("frmAcceptance"));
    setWindowTitle(QStringLiteral("Acceptance Test"));

    auto *settings = new QGridLayout;
    edtReportFolder = named(new QLineEdit(this), "edtReportFolder");
    btnReportFolder = makeToolButton("btnReportFolder", QStringLiteral("..."), this);
    edtLimitsFile = named(new QLineEdit(this), "edtLimitsFile");
    edtLimitsFile->setPlaceholderText(QStringLiteral("the limits shipped with the program"));
    btnLimitsFile = makeToolButton("btnLimitsFile", QStringLiteral("..."), this);
    cbShutterOutput = named(new QComboBox(this), "cbShutterOutput");
    // Each entry carries its port as an int, with -1 for no output. A uint8_t port lies in 0 to
    // 255, so -1 cannot be mistaken for one, and findData() below can look up the saved setting by
    // the same rule.
    for (const std::optional<uint8_t> port : shutterOutputChoices())
        cbShutterOutput->addItem(shutterOutputChoiceText(port), port ? int(*port) : -1);
    const std::optional<uint8_t> shutter = shutterOutputSetting();
    cbShutterOutput->setCurrentIndex(cbShutterOutput->findData(shutter ? int(*shutter) : -1));
    const auto addRow = [&](int row, const char *name, const QString &label, QWidget *field, QWidget *button) {
        auto *caption = named(new QLabel(label, this), name);
        caption->setBuddy(field);
        settings->addWidget(caption, row, 0);
        settings->addWidget(field, row, 1);
        if (button)
            settings->addWidget(button, row, 2);
    };
    lblDeviceUnderTest = named(new QLabel(this), "lblDeviceUnderTest");
    addRow(0, "lblDeviceCaption", QStringLiteral("Device under test"), lblDeviceUnderTest, nullptr);
    lwAcceptanceDevices = named(new QListWidget(this), "lwAcceptanceDevices");
    lwAcceptanceDevices->setMaximumHeight(lwAcceptanceDevices->fontMetrics().height() * 5);
    addRow(1, "lblAcceptanceDevices", QStringLiteral("Devices to test"), lwAcceptanceDevices, nullptr);
    addRow(2, "lblReportFolder", QStringLiteral("Report folder"), edtReportFolder, btnReportFolder);
    addRow(3, "lblLimitsFile", QStringLiteral("Limits file"), edtLimitsFile, btnLimitsFile);
    addRow(4, "lblShutterOutput", QStringLiteral("Shutter output"), cbShutterOutput, nullptr);

    btnStartAcceptance = makeToolButton("btnStartAcceptance", QStringLiteral("Start"), this);
    btnStopAcceptance = makeToolButton("btnStopAcceptance", QStringLiteral("Stop"), this);
    btnStopAcceptance->setEnabled(false);
    lblVerdict = named(new QLabel(this), "lblVerdict");
    QFont large = lblVerdict->font();
    large.setPointSizeF(large.pointSizeF() * 2.5);
    large.setBold(true);
    lblVerdict->setFont(large);
    // Room for a long verdict is reserved from the start, measured in the enlarged font, so the
    // layout need not shift when the verdict appears. The font must therefore be set before this
    // line.
    lblVerdict->setMinimumWidth(lblVerdict->fontMetrics().horizontalAdvance(QStringLiteral("INCOMPLETE")) * 1.2);
    lblVerdict->setAlignment(Qt::AlignCenter);
    auto *controls = new QHBoxLayout;
    controls->addLayout(settings, 1);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(btnStartAcceptance);
    buttons->addWidget(btnStopAcceptance);
    controls->addLayout(buttons);
    controls->addWidget(lblVerdict);

    twAcceptanceChecks = named(new QTableWidget(0, 4, this), "twAcceptanceChecks");
    twAcceptanceChecks->setHorizontalHeaderLabels(
        {QStringLiteral("Check"), QStringLiteral("Status"), QStringLiteral("Figure"), QStringLiteral("Limit")});
    twAcceptanceChecks->setEditTriggers(QAbstractItemView::NoEditTriggers);
    twAcceptanceChecks->setSelectionBehavior(QAbstractItemView::SelectRows);
    twAcceptanceChecks->verticalHeader()->hide();
    twAcceptanceChecks->setWordWrap(false);
    twAcceptanceChecks->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Must follow the call for the whole header, which would otherwise set this column back to
    // ResizeToContents.
    twAcceptanceChecks->horizontalHeader()->setSectionResizeMode(FigureColumn, QHeaderView::Stretch);
    const QStringList &ids = acceptanceCheckIds();
    twAcceptanceChecks->setRowCount(int(ids.size()));
    // Row n belongs to the nth id of acceptanceCheckIds(); showCheckState() and showCheckResult()
    // find their row by that index. Each cell gets an item here because the other methods use
    // item(row, column) without testing for null.
    for (int row = 0; row < ids.size(); ++row) {
        twAcceptanceChecks->setItem(row, CheckColumn, new QTableWidgetItem(ids[row]));
        for (int column : {StatusColumn, FigureColumn, LimitColumn})
            twAcceptanceChecks->setItem(row, column, new QTableWidgetItem);
    }

    twAcceptanceHistory = named(new DeviceRunHistory(this), "twAcceptanceHistory");

    chartAcceptance = named(new ChartWidget(this), "chartAcceptance");
    chartAcceptance->setLeftAxisAutomatic();
    chartAcceptance->setMinimumHeight(200);

    lblAcceptanceState = named(new QLabel(this), "lblAcceptanceState");
    lblAcceptanceState->setWordWrap(true);
    btnOpenReportPdf = makeToolButton("btnOpenReportPdf", QStringLiteral("Open PDF"), this);
    btnOpenReportFolder = makeToolButton("btnOpenReportFolder", QStringLiteral("Open Folder"), this);
    btnCloseAcceptance = makeToolButton("btnCloseAcceptance", QStringLiteral("Close"), this);
    btnOpenReportPdf->setEnabled(false);
    btnOpenReportFolder->setEnabled(false);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(lblAcceptanceState, 1);
    bottom->addWidget(btnOpenReportPdf);
    bottom->addWidget(btnOpenReportFolder);
    bottom->addWidget(btnCloseAcceptance);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    auto *middle = new QHBoxLayout;
    auto *tables = new QVBoxLayout;
    tables->addWidget(twAcceptanceChecks, 3);
    tables->addWidget(twAcceptanceHistory, 1);
    middle->addLayout(tables, 3);
    middle->addWidget(chartAcceptance, 2);
    layout->addLayout(middle, 1);
    layout->addLayout(bottom);
    resize(1100, 600);

    // Frames may come faster than they are worth drawing: frameTaken() only asks the pacer for a
    // drawing, and the pacer calls drawFrame().
    m_pacer = new ScreenPacer(this, [this] { drawFrame(); });

    connect(btnStartAcceptance, &QPushButton::clicked, this, guarded([this] { btnStartAcceptanceClick(); }));
    connect(btnStopAcceptance, &QPushButton::clicked, this, guarded([this] { btnStopAcceptanceClick(); }));
    connect(btnReportFolder, &QPushButton::clicked, this, guarded([this] { btnReportFolderClick(); }));
    connect(btnLimitsFile, &QPushButton::clicked, this, guarded([this] { btnLimitsFileClick(); }));
    connect(btnOpenReportPdf, &QPushButton::clicked, this, guarded([this] { btnOpenReportPdfClick(); }));
    connect(btnOpenReportFolder, &QPushButton::clicked, this, guarded([this] { btnOpenReportFolderClick(); }));
    // reject() is virtual, so this connection reaches AcceptanceWindow::reject() and a click
    // during a test stops it first instead of closing at once.
    connect(btnCloseAcceptance, &QPushButton::clicked, this, &QDialog::reject);
}

// The other devices' tests are stopped and their devices closed before the window goes.
AcceptanceWindow::~AcceptanceWindow() = default;

// The active device's test and those on threads count alike. The window is still running when its
// own runner has ended but another device's has not.
bool AcceptanceWindow::isRunning() const
{
    return m_runner != nullptr || std::any_of(m_others.begin(), m_others.end(), [](const std::unique_ptr<AcceptanceOnThread> &other) {
               return other->isRunning();
           });
}

// Rebuilds the list, which drops the ticks and states shown before, so showEvent() calls it only
// while nothing runs. The active device starts ticked, the others unticked. A device held
// elsewhere is left out, unless it is the active one.
void AcceptanceWindow::listDevices()
{
    lwAcceptanceDevices->clear();
    const QString active = m_session.activeSerialNumber();
    for (const DeviceIdentity &entry : m_session.devices()) {
        const QString serial = textOfField(entry.SerialNumber, sizeof entry.SerialNumber);
        if (serial.isEmpty() || (serial != active && m_heldElsewhere && m_heldElsewhere(serial)))
            continue;
        auto *item = new QListWidgetItem(serial, lwAcceptanceDevices);
        // The text changes later to show a state, such as "A1: waiting", so the bare serial number
        // is kept in UserRole. Lookups go by this data, not by the text.
        item->setData(Qt::UserRole, serial);
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(serial == active ? Qt::Checked : Qt::Unchecked);
        // Another program's device, or one not ready, cannot be opened here.
        if (serial != active && entry.Status != StatusAvailable) {
            // Without the enabled flag tickedOthers() passes over the entry, and the clean-up at
            // the next start leaves its status text in place.
            item->setFlags(Qt::NoItemFlags);
            item->setText(QStringLiteral("%1: %2").arg(serial, deviceStatusText(entry.Status)));
        }
    }
}

// Returns null for a serial number not on the list, so callers must test the result.
QListWidgetItem *AcceptanceWindow::deviceItem(const QString &serial) const
{
    for (int row = 0; row < lwAcceptanceDevices->count(); ++row) {
        if (lwAcceptanceDevices->item(row)->data(Qt::UserRole).toString() == serial)
            return lwAcceptanceDevices->item(row);
    }
    return nullptr;
}

// An empty state brings back the bare serial number. A device that is not on the list is passed
// over silently.
void AcceptanceWindow::showDeviceState(const QString &serial, const QString &state)
{
    if (QListWidgetItem *item = deviceItem(serial))
        item->setText(state.isEmpty() ? serial : QStringLiteral("%1: %2").arg(serial, state));
}

// The active device is left out because it is tested through this window's own session, not on a
// thread. The item's own enabled flag is tested, which is separate from the whole list being
// disabled during a run.
QStringList AcceptanceWindow::tickedOthers() const
{
    QStringList serials;
    for (int row = 0; row < lwAcceptanceDevices->count(); ++row) {
        const QListWidgetItem *item = lwAcceptanceDevices->item(row);
        const QString serial = item->data(Qt::UserRole).toString();
        if (item->checkState() == Qt::Checked && (item->flags() & Qt::ItemIsEnabled) && serial != m_session.activeSerialNumber())
            serials << serial;
    }
    return serials;
}

bool AcceptanceWindow::activeTicked() const
{
    const QListWidgetItem *item = deviceItem(m_session.activeSerialNumber());
    // Not on the list (the main window's list is not read yet): the active device as always.
    return !item || item->checkState() == Qt::Checked;
}

// serials and folders run in parallel: folders[i] is the run folder for serials[i], so both lists
// must have the same length and order.
void AcceptanceWindow::startOthers(const AcceptanceOptions &options, const QStringList &serials, const QStringList &folders)
{
    m_others.clear();
    for (int i = 0; i < serials.size(); ++i) {
        auto other = std::make_unique<AcceptanceOnThread>(serials[i]);
        const QString serial = serials[i];
        const QString runFolder = folders[i];
        // Connected before start(), so that no signal of the new test is missed. With the window
        // as context object, a signal emitted on another thread is handled in the window's thread,
        // where widgets may be touched. The lambdas hold copies of the serial number and folder,
        // which outlive this loop.
        connect(other.get(), &AcceptanceOnThread::checkStarted, this,
                [this, serial](const QString &id) { showDeviceState(serial, QStringLiteral("running %1").arg(id)); });
        connect(other.get(), &AcceptanceOnThread::finished, this,
                [this, runFolder](const AcceptanceReport &report) { runGuarded([&] { otherFinished(report, runFolder); }); });
        // A copy for each device, since the folder differs. Which device to open was given to the
        // constructor above, not through these options.
        AcceptanceOptions own = options;
        own.reportFolder = runFolder;
        showDeviceState(serial, QStringLiteral("waiting"));
        other->start(own);
        m_others.push_back(std::move(other));
    }
}

// Handles the end of a test on a thread: writes the files first, because storeRun() takes
// checksums of them, then puts verdict and details on the device's list entry. A run goes into the
// results only if its files were written, it has no fileError and it was not stopped. Otherwise
// the tooltip gives the error, or just the folder for a stopped run.
void AcceptanceWindow::otherFinished(const AcceptanceReport &report, const QString &runFolder)
{
    const AcceptanceFiles files = writeAcceptanceFiles(report, runFolder);
    QString state = verdictText(verdictOf(report));
    QString tip = QDir::toNativeSeparators(runFolder);
    if (!files.ok())
        tip = files.error;
    else if (!report.fileError.isEmpty())
        tip += QStringLiteral("; not kept in the results: ") + report.fileError;
    else if (!report.stopped)
        tip += storeRun(report, files);
    if (!files.ok())
        state += QStringLiteral(", report not written");
    showDeviceState(report.serialNumber, state);
    if (QListWidgetItem *item = deviceItem(report.serialNumber)) {
        const RunVerdict verdict = verdictOf(report);
        item->setForeground(verdict == RunVerdict::Pass   ? QColor(0, 128, 0)
                            : verdict == RunVerdict::Fail ? QColor(192, 0, 0)
                                                          : QColor(160, 100, 0));
        item->setToolTip(tip);
    }
}

// Waits in a local event loop, so the window keeps painting and the Stop button keeps working
// while the remaining tests end. m_runner must already be null: the loop quits only when
// isRunning() is false, and a runner still set would keep it true.
void AcceptanceWindow::waitForOthers()
{
    QEventLoop loop;
    for (const std::unique_ptr<AcceptanceOnThread> &other : m_others)
        connect(other.get(), &AcceptanceOnThread::finished, &loop, [this, &loop] {
            if (!isRunning())
                loop.quit();
        }, Qt::QueuedConnection);
    // If the tests have ended already, no further finished signal would come to quit the loop, so
    // exec() is entered only while one still runs.
    if (std::any_of(m_others.begin(), m_others.end(), [](const std::unique_ptr<AcceptanceOnThread> &other) { return other->isRunning(); }))
        loop.exec();
    // Their sessions have left the library; the threads go with them.
    m_others.clear();
}

// Falls back from the remembered parent to the documents folder and then to the home folder. The
// time down to the second keeps tests started one after the other in separate folders.
QString AcceptanceWindow::suggestedReportFolder() const
{
    QString parent = QSettings().value(ReportParentKey).toString();
    if (parent.isEmpty())
        parent = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (parent.isEmpty())
        parent = QDir::homePath();
    const QString serial = m_session.activeSerialNumber().isEmpty() ? QStringLiteral("device") : m_session.activeSerialNumber();
    return QDir(parent).filePath(
        QStringLiteral("acceptance-%1-%2").arg(serial, localDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
}

// The window may be hidden and shown again during a run, so everything that would replace the
// list, the table or the folder is done only when nothing runs.
void AcceptanceWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    const QString serial = m_session.activeSerialNumber();
    if (!isRunning()) {
        listDevices();
        lblDeviceUnderTest->setText(deviceUnderTestText());
        // Another device starts with an empty table: nothing of the last one's may pass for its.
        if (m_report && m_report->serialNumber != serial)
            clearResults();
    }
    // A new folder for each test: the one typed before was for the report written then.
    if (!isRunning() && (edtReportFolder->text().isEmpty() || edtReportFolder->text() == m_reportFolder))
        edtReportFolder->setText(suggestedReportFolder());
    if (!isRunning())
        twAcceptanceHistory->showDevice(m_session.activeSerialNumber(), QSettings().value(ResultsDatabaseKey).toString());
}

// The dialog opens in the folder above the one typed, as that one may not exist yet. An empty
// answer leaves the field as it was.
void AcceptanceWindow::btnReportFolderClick()
{
    const QString start = QFileInfo(edtReportFolder->text()).absolutePath();
    const QString chosen = chooseFolder(this, QStringLiteral("Folder for the report"), start);
    if (!chosen.isEmpty())
        edtReportFolder->setText(chosen);
}

void AcceptanceWindow::btnLimitsFileClick()
{
    const QString chosen = chooseFileToOpen(this, QStringLiteral("Limits file"), QFileInfo(edtLimitsFile->text()).absolutePath(),
                                            QStringLiteral("Limits (*.json);;All files (*)"));
    if (!chosen.isEmpty())
        edtLimitsFile->setText(chosen);
}

// Locks the inputs already read for the run and swaps Start and Stop. It changes only the
// controls; whether a test runs is told by isRunning(). Close stays enabled because reject() deals
// with a running test.
void AcceptanceWindow::setRunning(bool running)
{
    btnStartAcceptance->setEnabled(!running);
    btnStopAcceptance->setEnabled(running);
    for (QWidget *control : {static_cast<QWidget *>(edtReportFolder), static_cast<QWidget *>(btnReportFolder),
                             static_cast<QWidget *>(edtLimitsFile), static_cast<QWidget *>(btnLimitsFile),
                             static_cast<QWidget *>(cbShutterOutput), static_cast<QWidget *>(lwAcceptanceDevices)})
        control->setEnabled(!running);
}

// Runs the whole test before returning. Inputs, limits and folders are all checked first, each
// failure leaving with a message, so the earlier results are cleared only once the new run can
// begin.
void AcceptanceWindow::btnStartAcceptanceClick()
{
    if (isRunning())
        return;
    const QStringList others = tickedOthers();
    const bool testActive = activeTicked();
    if (!testActive && others.isEmpty()) {
        showMessage(QStringLiteral("Tick the devices to test."));
        return;
    }
    if (testActive && m_session.activeHandle() == InvalidDeviceHandle) {
        showMessage(QStringLiteral("No device is active."));
        return;
    }
    const QString folder = edtReportFolder->text().trimmed();
    if (folder.isEmpty()) {
        showMessage(QStringLiteral("Choose a folder for the report."));
        return;
    }
    AcceptanceOptions options;
    options.device = AcceptanceOptions::Device::Active;
    options.serialNumber = m_session.activeSerialNumber();
    options.reportFolder = folder;
    QString error;
    if (!loadLimits(edtLimitsFile->text().trimmed(), options.limits, error)) {
        showMessage(error);
        return;
    }
    const int shutter = cbShutterOutput->currentData().toInt();
    // Nobody can cover several entrances in turn while the tests run at once.
    if (!others.isEmpty() && shutter < 0) {
        showMessage(QStringLiteral("Testing several devices at once needs a shutter output: choose in Shutter output "
                                   "the digital output that switches each device's light."));
        return;
    }
    if (shutter >= 0)
        options.shutterOutput = uint8_t(shutter);
    else
        options.shutterOutput.reset();
    // Saved for the next time the window is built, when the constructor selects it again. An empty
    // optional records that no output is used.
    setShutterOutputSetting(options.shutterOutput);
    // Keeps the folder above the chosen one: /data/runs/first stores /data/runs. Passing through
    // QDir first removes a trailing slash, which would otherwise make QFileInfo give back the
    // chosen folder itself.
    QSettings().setValue(ReportParentKey, QFileInfo(QDir(folder).absolutePath()).absolutePath());

    // An earlier report in the folder stays: this run gets a folder of its own inside it. With
    // several devices each has a folder of its own named after it.
    const auto freshFolder = [&](const QString &serial) {
        // For the folder /data/runs and the devices A1 and B2 this asks for /data/runs/A1 and
        // /data/runs/B2; for A1 alone it asks for /data/runs. An empty result means failure, with
        // the reason left in error.
        return freshReportFolder(others.isEmpty() ? folder : QDir(folder).filePath(serial), serial, localDateTime(), error);
    };
    QString runFolder;
    if (testActive) {
        runFolder = freshFolder(options.serialNumber);
        if (runFolder.isEmpty()) {
            showMessage(error);
            return;
        }
    }
    QStringList otherFolders;
    for (const QString &serial : others) {
        otherFolders << freshFolder(serial);
        if (otherFolders.back().isEmpty()) {
            showMessage(error);
            return;
        }
    }
    // Empty when the active device is not tested. That does no harm, as startOthers() puts each
    // device's own folder into its copy.
    options.reportFolder = runFolder;
    const RunContext context = runContext();
    options.programVersion = context.programVersion;
    options.bench = context.bench;
    options.operatorName = context.operatorName;

    clearResults();
    // Nothing of an earlier run's verdicts stays beside the devices.
    for (int row = 0; row < lwAcceptanceDevices->count(); ++row) {
        QListWidgetItem *item = lwAcceptanceDevices->item(row);
        if (item->flags() & Qt::ItemIsEnabled) {
            item->setText(item->data(Qt::UserRole).toString());
            item->setForeground(palette().text());
            item->setToolTip(QString());
        }
    }
    setRunning(true);
    startOthers(options, others, otherFolders);
    if (!testActive) {
        lblAcceptanceState->setText(QStringLiteral("Running on %1 ...").arg(others.join(QStringLiteral(", "))));
        {
            // The guard unlocks the controls even if the wait ends by an exception. Its block
            // closes before the text below is set, so "Finished" appears only after the other
            // tests have ended.
            const auto ended = qScopeGuard([this] { setRunning(false); });
            waitForOthers();
        }
        lblAcceptanceState->setText(QStringLiteral("Finished; each device's report is in a folder named after it in %1")
                                        .arg(QDir::toNativeSeparators(folder)));
        if (m_closeAfterRun) {
            // Cleared before closing, or the window would close by itself after its next run.
            m_closeAfterRun = false;
            QDialog::reject();
        }
        return;
    }
    showDeviceState(options.serialNumber, QStringLiteral("running"));
    for (int row = 0; row < twAcceptanceChecks->rowCount(); ++row)
        twAcceptanceChecks->item(row, StatusColumn)->setText(QStringLiteral("waiting"));
    lblDeviceUnderTest->setText(deviceUnderTestText());
    lblAcceptanceState->setText(QStringLiteral("Running on %1 ...").arg(options.serialNumber));
    const std::vector<double> &wavelengths = m_session.device().Wavelengths;
    // min_element and max_element do not need sorted wavelengths, but on an empty list they return
    // the end, which must not be dereferenced.
    if (!wavelengths.empty())
        chartAcceptance->setBottomAxisRange(*std::min_element(wavelengths.begin(), wavelengths.end()),
                                            *std::max_element(wavelengths.begin(), wavelengths.end()));

    AcceptanceRunner runner(m_session);
    runner.setOperatorPrompt(
        [this](const QString &instruction) { return askToProceed(this, QStringLiteral("Acceptance Test"), instruction); });
    connect(&runner, &AcceptanceRunner::checkStarted, this,
            [this](const QString &id) { showCheckState(id, QStringLiteral("running")); });
    connect(&runner, &AcceptanceRunner::checkFinished, this, [this](const CheckResult &result) { showCheckResult(result); });
    connect(&runner, &AcceptanceRunner::frameTaken, this, [this](const Frame &frame) { frameTaken(frame); });
    // From here isRunning() is true through the runner and Stop can reach it. The pointer refers
    // to a local object, so it must be cleared before this method returns.
    m_runner = &runner;
    setRunning(true);
    AcceptanceReport report;
    {
        // Whichever way run() ends, the runner on this stack is gone after it.
        const auto ended = qScopeGuard([this] {
            // Comes before waitForOthers(), whose loop ends only once isRunning() is false. The
            // controls are unlocked last, when the other devices are done too.
            m_runner = nullptr;
            waitForOthers();
            setRunning(false);
        });
        report = runner.run(options);
        // Inside the block on purpose: the guard waits for the other devices when the block ends,
        // and this device's verdict should be on the list during that wait.
        showDeviceState(options.serialNumber, verdictText(verdictOf(report)));
    }
    // The last frame may still be waiting for its turn with the pacer, and the chart should end on
    // it.
    m_pacer->drawNow();

    // Kept so that showEvent() can tell whether the results on screen belong to the device that is
    // active then.
    m_report = report;
    showVerdict(report);
    const AcceptanceFiles files = writeAcceptanceFiles(report, runFolder);
    // showEvent() compares this with the folder field: if they are equal, the folder is used up
    // and a new one is suggested. After a run in a subfolder they differ, and the typed parent
    // stays.
    m_reportFolder = runFolder;
    // The folder typed stays for the next run only when it was a parent the runs go below.
    if (runFolder != folder)
        edtReportFolder->setText(folder);
    QString state = report.stopped ? QStringLiteral("Stopped after %1 s. ").arg(report.durationSeconds, 0, 'f', 1)
                                   : QStringLiteral("Finished in %1 s. ").arg(report.durationSeconds, 0, 'f', 1);
    if (files.ok()) {
        state += QStringLiteral("Report written to %1").arg(QDir::toNativeSeparators(runFolder));
        btnOpenReportPdf->setEnabled(true);
        btnOpenReportFolder->setEnabled(true);
        if (!report.fileError.isEmpty()) {
            state += QStringLiteral("; not kept in the results: ") + report.fileError;
        } else if (!report.stopped) {
            state += storeRun(report, files);
            // The run has just been stored, so the history is read again to include it.
            twAcceptanceHistory->showDevice(report.serialNumber, QSettings().value(ResultsDatabaseKey).toString());
        }
    } else {
        state += files.error;
    }
    lblAcceptanceState->setText(state);
    // No message box when the window is about to close, since the user has already asked to leave.
    if (!files.ok() && !m_closeAfterRun)
        showMessage(files.error);
    if (m_closeAfterRun) {
        m_closeAfterRun = false;
        QDialog::reject();
    }
}

// The defaults serve as fallback for keys not set; a stored value takes their place, even an empty
// one. The program version does not come from the settings.
RunContext AcceptanceWindow::runContext() const
{
    const QSettings settings;
    RunContext context = defaultRunContext();
    context.bench = settings.value(ResultsBenchKey, context.bench).toString();
    context.operatorName = settings.value(ResultsOperatorKey, context.operatorName).toString();
    context.programVersion = programVersion();
    return context;
}

QString AcceptanceWindow::deviceUnderTestText() const
{
    const QString serial = m_session.activeSerialNumber();
    if (serial.isEmpty())
        return QStringLiteral("no device is active");
    return QStringLiteral("%1, %2 pixels").arg(serial).arg(m_session.device().PixelCount);
}

// Empties everything that belongs to one report, but not the check names, which stay for the life
// of the window. The buttons go off with it, as m_reportFolder still points to the earlier run.
void AcceptanceWindow::clearResults()
{
    for (int row = 0; row < twAcceptanceChecks->rowCount(); ++row) {
        for (int column : {StatusColumn, FigureColumn, LimitColumn}) {
            twAcceptanceChecks->item(row, column)->setText(QString());
            twAcceptanceChecks->item(row, column)->setToolTip(QString());
            twAcceptanceChecks->item(row, column)->setForeground(palette().text());
        }
    }
    lblVerdict->clear();
    lblAcceptanceState->clear();
    btnOpenReportPdf->setEnabled(false);
    btnOpenReportFolder->setEnabled(false);
    m_report.reset();
    m_shownFrame.clear();
    m_waitingFrame.clear();
    // The chart's view holds pointers into the frame just cleared, so it is replaced before the
    // chart can paint again.
    chartAcceptance->series()->setView(SeriesView{});
    chartAcceptance->update();
}

// Returns text to append to a state line: empty when the run was stored and nothing is left to
// send, otherwise a remark beginning with a semicolon. The files must be written already, because
// their checksums are stored with the run.
QString AcceptanceWindow::storeRun(const AcceptanceReport &report, const AcceptanceFiles &files) const
{
    const QSettings settings;
    const RunContext context = runContext();
    std::vector<StoredFile> written;
    for (const QString &path : {files.jsonPath, files.pdfPath})
        written.push_back({QFileInfo(path).absoluteFilePath(), fileSha256(path)});
    const StoreOutcome outcome = storeAndSend(testRunFromReport(reportJson(report), context, written),
                                              settings.value(ResultsDatabaseKey).toString());
    if (!outcome.ok())
        return QStringLiteral("; the run is not kept in the results: ") + outcome.error;
    if (!outcome.pending.isEmpty())
        return QStringLiteral("; the run is kept on the bench, to be sent: ") + outcome.pending;
    return {};
}

// Asks for an end but does not wait for it. btnStartAcceptanceClick() is still active below this
// call and unlocks the controls once the tests have returned.
void AcceptanceWindow::btnStopAcceptanceClick()
{
    if (!isRunning())
        return;
    if (m_runner)
        m_runner->stop();
    for (const std::unique_ptr<AcceptanceOnThread> &other : m_others)
        other->stop();
    lblAcceptanceState->setText(QStringLiteral("Stopping ..."));
}

// m_reportFolder is the folder of the active device's last run. The button is enabled only after
// that run's files were written, so a folder from an earlier run is not opened after a failed
// write.
void AcceptanceWindow::btnOpenReportPdfClick()
{
    const QString path = QDir(m_reportFolder).filePath(QStringLiteral("acceptance.pdf"));
    if (!openOnDesktop(path))
        showMessage(QStringLiteral("Nothing on this desktop opens %1").arg(QDir::toNativeSeparators(path)));
}

void AcceptanceWindow::btnOpenReportFolderClick()
{
    if (!openOnDesktop(m_reportFolder))
        showMessage(QStringLiteral("Nothing on this desktop opens %1").arg(QDir::toNativeSeparators(m_reportFolder)));
}

// An id that is not in the table gives index -1 and is ignored.
void AcceptanceWindow::showCheckState(const QString &id, const QString &state)
{
    const int row = int(acceptanceCheckIds().indexOf(id));
    if (row >= 0)
        twAcceptanceChecks->item(row, StatusColumn)->setText(state);
}

void AcceptanceWindow::showCheckResult(const CheckResult &result)
{
    const int row = int(acceptanceCheckIds().indexOf(result.id));
    if (row < 0)
        return;
    const CheckVerdict verdict = verdictOf(result);
    const QColor colour = verdict == CheckVerdict::Pass ? QColor(0, 128, 0) : verdict == CheckVerdict::Fail ? QColor(192, 0, 0)
                                                                                                            : QColor(160, 100, 0);
    QTableWidgetItem *statusItem = twAcceptanceChecks->item(row, StatusColumn);
    statusItem->setText(verdictText(verdict));
    statusItem->setForeground(colour);
    // The figure that failed, when one did; a check not measured shows what to do.
    const Figure *headline = result.headline();
    // headline() may give null, and a check that was not measured has no useful figure. In both
    // cases the note takes the figure's place and the limit stays empty.
    const bool shownByFigure = headline && verdict != CheckVerdict::NotMeasured;
    // The tooltip lists each figure with its limit, not just the one in the cell. Passed figures
    // get five blanks, as many characters as "FAIL ", and the note comes last.
    QStringList all;
    for (const Figure &figure : result.figures)
        all << (figure.failed() ? QStringLiteral("FAIL ") : QStringLiteral("     ")) + figureText(figure) + QStringLiteral("  ") +
                   limitText(figure);
    if (!result.note.isEmpty())
        all << result.note;
    QTableWidgetItem *figureItem = twAcceptanceChecks->item(row, FigureColumn);
    figureItem->setText(shownByFigure ? figureText(*headline) : result.note);
    figureItem->setToolTip(all.join(QLatin1Char('\n')));
    // Red only for a failed check; an unmeasured one keeps the normal text colour here, while its
    // status cell is amber.
    figureItem->setForeground(verdict == CheckVerdict::Fail ? QColor(192, 0, 0) : palette().text().color());
    twAcceptanceChecks->item(row, LimitColumn)->setText(shownByFigure ? limitText(*headline) : QString());
}

void AcceptanceWindow::showVerdict(const AcceptanceReport &report)
{
    const RunVerdict verdict = verdictOf(report);
    lblVerdict->setText(verdictText(verdict));
    QPalette colours = lblVerdict->palette();
    colours.setColor(QPalette::WindowText, verdict == RunVerdict::Pass   ? QColor(0, 128, 0)
                                           : verdict == RunVerdict::Fail ? QColor(192, 0, 0)
                                                                         : QColor(160, 100, 0));
    lblVerdict->setPalette(colours);
}

// Keeps just the newest frame. If three arrive before the next drawing, the first two are
// overwritten and only the third is drawn.
void AcceptanceWindow::frameTaken(const Frame &frame)
{
    m_waitingFrame = frame;
    m_pacer->request();
}

// Does nothing when no new frame has come since the last drawing, so the chart keeps the one it
// shows.
void AcceptanceWindow::drawFrame()
{
    if (m_waitingFrame.empty())
        return;
    // The chart reads m_shownFrame through a pointer while painting, so new frames are collected
    // in m_waitingFrame and change places with it only here.
    std::swap(m_shownFrame, m_waitingFrame);
    m_waitingFrame.clear();
    const std::vector<double> &wavelengths = m_session.device().Wavelengths;
    // On the wavelengths where the frame covers them all; on pixel numbers otherwise.
    if (wavelengths.size() == m_shownFrame.size()) {
        // Copied into a member because the view below stores only a pointer, which must stay valid
        // until the next setView(). The same holds for the pixel numbers: a frame of 4 values
        // without matching wavelengths gets 0, 1, 2 and 3.
        m_shownWavelengths = wavelengths;
    } else {
        m_shownWavelengths.resize(m_shownFrame.size());
        for (std::size_t i = 0; i < m_shownWavelengths.size(); ++i)
            m_shownWavelengths[i] = double(i);
    }
    SeriesView view;
    view.x = m_shownWavelengths.data();
    view.y = m_shownFrame.data();
    view.count = m_shownFrame.size();
    chartAcceptance->series()->setView(view);
    chartAcceptance->update();
}

// The Close button and the Escape key arrive here. During a run btnStartAcceptanceClick() is still
// at work on this window, so the close is only noted and the run stopped; that method closes the
// window at its end.
void AcceptanceWindow::reject()
{
    if (isRunning()) {
        m_closeAfterRun = true;
        btnStopAcceptanceClick();
        return;
    }
    QDialog::reject();
}

void AcceptanceWindow::closeEvent(QCloseEvent *event)
{
    if (isRunning()) {
        m_closeAfterRun = true;
        btnStopAcceptanceClick();
        // An accepted close event would hide the window at once, while the test is still stopping.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
