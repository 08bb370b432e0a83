// mx7730-cli: the device from a terminal or a script, on the same core as the windows. No
// display: a QCoreApplication (for accept a QGuiApplication, offscreen) carries the event loop
// that posted messages need.
#include "accept_command.h"
#include "calibrate_command.h"
#include "cli_arguments.h"
#include "cli_output.h"
#include "device_commands.h"
#include "session/device_session.h"
#include "exit_codes.h"
#include "interrupt_signal.h"
#include "measure_command.h"
#include "recording_command.h"
#include "results_command.h"
#include "several_devices.h"
#include "show_command.h"
#include "session/program_version.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <malloc.h>

// HDF5 1.10.8 (Debian 12) frees nothing of what it allocated when it opens a file whose
// metadata is damaged, which show is given on purpose in tests. LeakSanitizer asks for this when
// it is linked in; otherwise nothing calls it.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libhdf5_serial.so\n";
}

namespace {

QtMessageHandler qtHandler = nullptr;

// Qt's offscreen platform asks for a runtime folder the report never uses; without
// XDG_RUNTIME_DIR (a service, a container, sudo) it says so on every run, which a script would
// take for a fault. Every other message goes on as Qt would print it.
void quietRuntimeFolder(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    if (qtHandler) {
        qtHandler(type, context, message);
    } else {
        std::fputs((qFormatLogMessage(type, context, message) + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
        if (type == QtFatalMsg)
            std::abort();
    }
}

} // namespace

int main(int argc, char *argv[])
{
    // Each spectrum's text is a few hundred kilobytes, built and freed again for every spectrum.
    // By default glibc serves blocks that large with mmap and gives them back at once, so every
    // spectrum would fault its pages in afresh; kept in the heap, they are reused.
    mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    // The acceptance test draws its PDF report, which needs fonts and so a QGuiApplication; without
    // a display it runs offscreen. Every other command stays on Qt Core.
    const bool drawsReport = argc > 1 && std::strcmp(argv[1], "accept") == 0;
    qtHandler = qInstallMessageHandler(quietRuntimeFolder);
    if (drawsReport && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::unique_ptr<QCoreApplication> application =
        drawsReport ? std::make_unique<QGuiApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(CommandLineProgramName);
    QCoreApplication::setApplicationVersion(programVersion());
    // Scripts read and write numbers with a point, whatever the user's locale.
    QLocale::setDefault(QLocale::c());

    // A file-size limit makes a write fail with "File too large", which the writer reports, rather
    // than end the program with no word said.
    std::signal(SIGXFSZ, SIG_IGN);
    InterruptSignal interrupt;
    int status = ExitSuccess;
    // Known before the arguments are parsed, so that a usage error too is answered in JSON.
    bool json = jsonAsked(QCoreApplication::arguments());
    try {
        const CliArguments arguments = parseCliArguments(QCoreApplication::arguments());
        json = arguments.json;
        if (arguments.answer) {
            printText(*arguments.answer);
            return ExitSuccess;
        }
        if (arguments.severalDevices()) {
            const DeviceCommand command = arguments.command == CliCommand::Measure ? runMeasure
                                          : arguments.command == CliCommand::Record ? runRecord
                                                                                    : runAccept;
            return runOnSeveralDevices(arguments, interrupt, command);
        }
        DeviceSession session;
        switch (arguments.command) {
        case CliCommand::List: status = runList(session, arguments); break;
        case CliCommand::Info: status = runInfo(session, arguments); break;
        case CliCommand::Measure: status = runMeasure(session, arguments, interrupt); break;
        case CliCommand::Eeprom: status = runEeprom(session, arguments); break;
        case CliCommand::Io: status = runIo(session, arguments); break;
        case CliCommand::Record: status = runRecord(session, arguments, interrupt); break;
        case CliCommand::Show: status = runShow(arguments); break;
        case CliCommand::Calibrate: status = runCalibrate(session, arguments, interrupt); break;
        case CliCommand::Accept: status = runAccept(session, arguments, interrupt); break;
        case CliCommand::Results: status = runResults(arguments); break;
        }
    } catch (const CommandError &error) {
        printError(CommandLineProgramName + QStringLiteral(": ") + error.message);
        status = error.status;
        // A script that asked for JSON reads the failure there too.
        if (json && !error.jsonPrinted)
            printJson({{QStringLiteral("error"), error.message}, {QStringLiteral("exitStatus"), status}});
    } catch (const std::exception &error) {
        const QString message = QString::fromLocal8Bit(error.what());
        printError(CommandLineProgramName + QStringLiteral(": ") + message);
        status = ExitDeviceError;
        if (json)
            printJson({{QStringLiteral("error"), message}, {QStringLiteral("exitStatus"), status}});
    }
    // A signal during a command that finishes at once lets it finish, and is still reported.
    if (status == ExitSuccess && InterruptSignal::raised())
        status = ExitInterrupted;
    return status;
}
