// The program entry: answers --help and --version, or creates the four windows in their order,
// shows the main window and runs until it closes.
#include "command_line.h"
#include "program_identity.h"
#include "program_windows.h"

#include <QApplication>

#include <csignal>

int main(int argc, char *argv[])
{
    setProgramIdentity();
    // A file-size limit fails the write with a message instead of ending the program unsaid.
    std::signal(SIGXFSZ, SIG_IGN);
    // Before the application, which needs a display, so that --help answers without one.
    if (const CommandLineAnswer answer = readCommandLine(commandLineArguments(argc, argv), UnknownOptions::Pass);
        answer.done)
        return answer.print();

    QApplication application(argc, argv);
    if (const CommandLineAnswer answer = readCommandLine(QCoreApplication::arguments(), UnknownOptions::Refuse);
        answer.done)
        return answer.print();

    ProgramWindows windows;
    windows.Form1.show();
    return QApplication::exec();
}
