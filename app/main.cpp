// The program entry: creates the four windows in their order, shows the main window and runs
// until it closes.
#include "program_identity.h"
#include "program_windows.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    setProgramIdentity();

    ProgramWindows windows;
    windows.Form1.show();
    return QApplication::exec();
}
