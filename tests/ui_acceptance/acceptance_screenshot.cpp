// The acceptance window for the README: a healthy simulated board, the whole test run from the
// window at 100 times the board's speed. Writes <file.png>.
#include "acceptance_window.h"
#include "main_window.h"
#include "mx7730_sim.h"

#include <QApplication>
#include <QLabel>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: acceptance_screenshot <file.png>\n");
        return 2;
    }
    QTemporaryDir folder;
    qputenv("MX7730_SIM_STATE_DIR", QFile::encodeName(folder.path()));
    qputenv("MX7730_SIM_DEVICES", "2301001U1:5:3648");
    qputenv("MX7730_SIM_PORT", "usb");
    qputenv("MX7730_SIM_SEED", "1");
    qputenv("MX7730_SIM_TIME_SCALE", "0.01");
    qputenv("XDG_DATA_HOME", QFile::encodeName(folder.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.filePath(QStringLiteral("config"))));
    QApplication application(argc, argv);

    MainWindow form;
    form.btnCommunication->click();
    form.btnActivate->click();
    AcceptanceWindow *window = form.acceptanceWindow();
    window->show();
    window->resize(1100, 600);   // the offscreen screen is smaller than a desktop's
    window->edtReportFolder->setText(folder.filePath(QStringLiteral("acceptance-2301001U1")));
    window->btnStartAcceptance->click();   // returns when the test has ended
    QApplication::processEvents();
    std::fprintf(stderr, "%s\n", qPrintable(window->lblAcceptanceState->text()));
    const bool saved = window->grab().save(QString::fromLocal8Bit(argv[1]));
    window->hide();
    form.close();
    return saved ? 0 : 1;
}
