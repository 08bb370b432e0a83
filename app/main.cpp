// The program entry: creates the four windows in their order, shows the main window and runs
// until it closes.
#include "anio.h"
#include "digio.h"
#include "eeprom.h"
#include "main.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("MX7730 Demo"));

    // Form1 first: its creation resets the shared state the others read.
    TForm1 Form1;
    TfrmDigIO frmDigIO(&Form1);
    TfrmAnIO frmAnIO(&Form1);
    TfrmEEprom frmEEprom(&Form1);
    Form1.setSecondaryWindows(&frmDigIO, &frmAnIO, &frmEEprom);

    Form1.show();
    return QApplication::exec();
}
