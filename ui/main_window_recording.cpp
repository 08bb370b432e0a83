// The main window's recording of a run: the file asked for at Start, the recorder listening
// before the library measures, its figures in the status bar while the run goes on, the file
// closed once the run's last spectrum has been handled; and the recording window.
#include "main_window.h"

#include "event_guard.h"
#include "file_dialog.h"
#include "live_spectrum_tools.h"
#include "message_box.h"
#include "question_box.h"
#include "session/message_window.h"
#include "recording/recording_summary.h"
#include "recording_window.h"
#include "recording/run_recorder.h"
#include "session/system_clock.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>

namespace {

// The file recorded last, which the recording window opens on when nothing is open in it.
const QString LastFileKey = QStringLiteral("recordings/last");
// The status bar's figures are read this often while recording: the recorder's counters are
// atomics, so a read costs nothing on the window thread.
constexpr int FiguresIntervalMs = 500;
// The recording's panel is never wider than this: with the three fixed panels the narrowest main
// window still has room for it.
constexpr int RecordingPanelMostWidth = 320;
// A run stopped with messages still waiting is looked at again this soon.
constexpr int DrainCheckMs = 20;

} // namespace

void MainWindow::connectRecordingControls()
{
    m_recorder = new RunRecorder(this);
    m_recordingFigures = new QTimer(this);
    connect(m_recordingFigures, &QTimer::timeout, this, &MainWindow::showRecordingFigures);
    // From the recorder's writer thread: handled here, in the window's queue.
    connect(m_recorder, &RunRecorder::recordingFailed, this,
            [this](const QString &message) { runGuarded([&] { recordingStopped(message); }); }, Qt::QueuedConnection);
    connect(&m_session, &DeviceSession::deviceRemoved, this, [this] { finishRecording(); });
    connect(btnRecordings, &QPushButton::clicked, this, guarded([this] { btnRecordingsClick(); }));
}

bool MainWindow::startRecording()
{
    finishRecording();   // what an earlier run still had open
    const QString folder = QSettings().value(RecordingFolderKey).toString();
    const QString name = suggestedRecordingName(m_session.activeSerialNumber(), localDateTime());
    // The dialog does not ask about an existing file: the question below does, once.
    QString path = chooseFileToSave(this, QStringLiteral("Record the run to"),
                                    folder.isEmpty() ? name : QDir(folder).filePath(name),
                                    QStringLiteral("HDF5 recordings (*.h5);;All files (*)"), false);
    if (path.isEmpty())
        return false;
    if (QFileInfo(path).suffix().isEmpty() && !path.endsWith(QLatin1Char('.')))
        path += QStringLiteral(".h5");
    RecordingWriter::Existing existing = RecordingWriter::Existing::Refuse;
    if (QFileInfo::exists(path)) {
        if (!askQuestion(this, QString(), QStringLiteral("%1 already exists.\nReplace it with the recording of this run?")
                                .arg(QDir::toNativeSeparators(path))))
            return false;
        existing = RecordingWriter::Existing::Overwrite;
    }
    // The dark and reference in use go into the file with the run, whatever the mode shown.
    RecordingHeader header = recordingHeaderOf(m_session);
    m_tools->describeCorrections(header);
    QString error;
    if (!m_recorder->start(path, header, existing, error)) {
        showMessage(error);
        return false;
    }
    QSettings().setValue(RecordingFolderKey, QFileInfo(path).absolutePath());
    QSettings().setValue(LastFileKey, path);
    m_recordingFailureShown = false;
    m_recorderListens = m_session.listen(*m_recorder);
    m_recordingFigures->start(FiguresIntervalMs);
    showRecordingFigures();
    return true;
}

void MainWindow::finishRecording()
{
    if (!m_recorder || !m_recorder->isRecording())
        return;
    m_recorderListens.reset();
    m_recordingFigures->stop();
    QString error;
    const bool closed = m_recorder->finish(error);
    showRecordingFigures();
    if (!closed && !m_recordingFailureShown) {
        m_recordingFailureShown = true;
        showMessage(error);
    }
}

void MainWindow::finishRecordingAfterRun()
{
    if (m_runActive || !m_recorder || !m_recorder->isRecording())
        return;
    const QtMessageWindow &queue = m_session.messageQueue();
    if (queue.waiting(MeasurementReadyMessage) == 0 && !queue.continuing())
        finishRecording();
    else
        QTimer::singleShot(DrainCheckMs, this, [this] { finishRecordingAfterRun(); });
}

void MainWindow::showRecordingFigures()
{
    const RecorderFigures figures = m_recorder->figures();
    QString text = QStringLiteral("%1: %2 spectra, %3")
                       .arg(figures.recording ? QStringLiteral("Recording") : QStringLiteral("Recorded"))
                       .arg(figures.recorded)
                       .arg(fileSizeText(figures.fileBytes));
    if (figures.notStored > 0)
        text += QStringLiteral(", %1 not stored").arg(figures.notStored);
    if (!figures.error.isEmpty())
        text.replace(0, text.indexOf(QLatin1Char(':')), QStringLiteral("Recording stopped"));
    StatusBar1Panel3->setText(text);
    const int wanted = StatusBar1Panel3->fontMetrics().horizontalAdvance(text) + 2 * StatusBar1Panel3->margin() + 4;
    StatusBar1Panel3->setFixedWidth(std::min(wanted, RecordingPanelMostWidth));
    QString tip = text + QLatin1Char('\n') + QDir::toNativeSeparators(m_recorder->path());
    if (!figures.error.isEmpty())
        tip += QLatin1Char('\n') + figures.error;
    StatusBar1Panel3->setToolTip(tip);
}

// The file stopped taking spectra (a full disk, a write error): the run goes on, the file keeps
// what it had flushed, and the operator hears of it once; the message says all of that.
void MainWindow::recordingStopped(const QString &message)
{
    showRecordingFigures();
    if (m_recordingFailureShown)
        return;
    m_recordingFailureShown = true;
    showMessage(message);
}

void MainWindow::btnRecordingsClick()
{
    if (!m_recordingWindow) {
        m_recordingWindow = new RecordingWindow(this);
        connect(m_recordingWindow, &RecordingWindow::exportSaved, this,
                [this](const QString &text) { StatusBar1->showMessage(text, 5000); });
    }
    // On the run just recorded, or the file recorded last, when the window shows none.
    // A window opened again after a newer run shows that run; one the operator keeps open keeps
    // the file chosen in it.
    const QString last = m_recorder && !m_recorder->path().isEmpty() ? m_recorder->path()
                                                                      : QSettings().value(LastFileKey).toString();
    const bool shownBefore = !m_recordingWindow->path().isEmpty();
    if (!last.isEmpty() && QFileInfo::exists(last) && last != m_recordingWindow->path()
        && (!shownBefore || !m_recordingWindow->isVisible()))
        m_recordingWindow->openRecording(last);
    m_recordingWindow->show();
    m_recordingWindow->raise();
    m_recordingWindow->activateWindow();
}
