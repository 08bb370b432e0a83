// Grabs the recording window over a run recorded from the main window on a simulated TCD1304:
//   recording_window_screenshot docs/recording-window.png
#include "chart_widget.h"
#include "file_dialog.h"
#include "main_window.h"
#include "mx7730_sim.h"
#include "program_identity.h"
#include "recording_window.h"

#include <QApplication>
#include <QDir>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

// Keeps the event loop turning in slices of at most 20 ms until the condition holds or the time is
// spent. The condition is asked once more at the end, so one met during the last slice still
// counts.
bool waitFor(const std::function<bool()> &done, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <file.png>\n", argv[0]);
        return 2;
    }
    // A platform chosen by the caller stays. The variable has to be set before QApplication is
    // constructed, which loads the platform plugin.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A fresh board and settings, so the picture depends on nothing left by earlier runs.
    QTemporaryDir stateFolder;
    qputenv("MX7730_SIM_STATE_DIR", QFile::encodeName(stateFolder.path()));
    qputenv("MX7730_SIM_DEVICES", "2301001U1:5:3648");
    qputenv("MX7730_SIM_SEED", "1");
    setProgramIdentity();
    QApplication application(argc, argv);
    // setPath leaves existing QSettings objects as they are, so it comes before the main window is
    // built.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, stateFolder.path());
    const QString recording = QDir(stateFolder.path()).filePath(QStringLiteral("2301001U1_run.h5"));
    // Both choosers answer with the same path, so no dialog waits for a user and the file opened
    // later is the one the run was saved to.
    setSaveFileChooser([&](QWidget *, const QString &, const QString &, const QString &) { return recording; });
    setOpenFileChooser([&](QWidget *, const QString &, const QString &, const QString &) { return recording; });

    MainWindow form;
    form.show();
    form.btnCommunication->click();
    form.btnActivate->click();
    form.edtIntegrationTime->setText(QStringLiteral("20"));
    form.edtNrOfScans->setText(QStringLiteral("120"));
    form.chkRecordRun->setChecked(true);
    form.btnStartMeasurement->click();
    // The start button being enabled again marks the end of the run; the status text is awaited
    // separately.
    waitFor([&] { return form.btnStartMeasurement->isEnabled(); }, 60000);
    waitFor([&] { return form.StatusBar1Panel3->text().startsWith(QLatin1String("Recorded")); }, 10000);

    form.btnRecordings->click();
    RecordingWindow *window = form.recordingWindow();
    window->resize(1100, 640);
    window->btnOpenRecording->click();
    window->sldSpectrum->setValue(76);
    // Lets events still pending from the resize, the opening and the slider be handled before the
    // window is grabbed.
    QApplication::processEvents();

    const bool saved = window->grab().save(QString::fromLocal8Bit(argv[1]));
    form.close();
    if (!saved)
        std::fprintf(stderr, "could not write %s\n", argv[1]);
    return saved ? 0 : 1;
}
