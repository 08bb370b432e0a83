// The calibration window for the README: a simulated board whose record's axis is off by 1.5 nm
// and 0.3 %, one spectrum of the line lamp at 10 ms, the quadratic fitted. Writes <file.png>.
#include "calibration_window.h"
#include "main_window.h"
#include "mx7730_sim.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <cstdio>

// Points the simulator at a temporary folder, activates a device through the main window, alters
// its stored wavelength polynomial, then takes a spectrum in the calibration window and grabs that
// window as an image. The exit code is 2 for a wrong argument count, 1 when the image cannot be
// saved and 0 otherwise.
int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: calibration_screenshot <file.png>\n");
        return 2;
    }
    QTemporaryDir folder;
    qputenv("MX7730_SIM_STATE_DIR", QFile::encodeName(folder.path()));
    qputenv("MX7730_SIM_DEVICES", "2301002U2:10:2048");
    qputenv("MX7730_SIM_PORT", "usb");
    qputenv("MX7730_SIM_SEED", "1");
    qputenv("XDG_DATA_HOME", QFile::encodeName(folder.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.filePath(QStringLiteral("config"))));
    QApplication application(argc, argv);

    MainWindow form;
    form.btnCommunication->click();
    form.btnActivate->click();
    // Scaling all five coefficients scales the whole polynomial, and the offset goes into the
    // constant term only: a pixel at 500 nm moves to 500 * 1.003 + 1.5 = 503 nm.
    form.session().updateParameters([](DeviceParameters &p) {
        for (int i = 0; i < 5; ++i)
            p.Detector.WaveLengthCalibration[i] = float(p.Detector.WaveLengthCalibration[i] * 1.003 + (i == 0 ? 1.5 : 0.0));
    });
    CalibrationWindow *window = form.calibrationWindow();
    window->show();
    window->cbOrder->setCurrentIndex(1);
    window->btnTakeSpectrum->click();
    QElapsedTimer timer;
    timer.start();
    // No exec() runs here, so events are processed by hand until the button is enabled again.
    // After 30 s the wait ends and the window is grabbed as it stands.
    while (!window->btnTakeSpectrum->isEnabled() && timer.elapsed() < 30000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    window->tblCalLines->scrollToTop();
    QApplication::processEvents();
    const bool saved = window->grab().save(QString::fromLocal8Bit(argv[1]));
    form.close();
    return saved ? 0 : 1;
}
