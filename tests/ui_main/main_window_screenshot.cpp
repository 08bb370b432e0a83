// Grabs the main window with a simulated TCD1304 device active and one spectrum drawn:
//   main_window_screenshot docs/main-window.png
#include "chart_widget.h"
#include "main_window.h"
#include "mx7730_sim.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <file.png>\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A fresh board, so the picture does not depend on records left by earlier runs.
    QTemporaryDir stateFolder;
    qputenv("MX7730_SIM_STATE_DIR", QFile::encodeName(stateFolder.path()));
    qputenv("MX7730_SIM_DEVICES", "2301001U1:5:3648,2301002U2:10:2048");
    qputenv("MX7730_SIM_SEED", "1");

    QApplication application(argc, argv);
    MainWindow form;
    form.show();
    form.btnCommunication->click();
    form.btnActivate->click();

    form.edtNrOfScans->setText(QStringLiteral("1"));
    if (form.btnStartMeasurement->isEnabled())
        form.btnStartMeasurement->click();
    QElapsedTimer timer;
    timer.start();
    while (form.Chart1->series()->count() == 0 && timer.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    QApplication::processEvents();

    const bool saved = form.grab().save(QString::fromLocal8Bit(argv[1]));
    form.close();
    if (!saved)
        std::fprintf(stderr, "could not write %s\n", argv[1]);
    return saved ? 0 : 1;
}
