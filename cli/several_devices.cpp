/*
 * Runs one command on a list of devices side by side and joins their results into one output and
 * one exit status. runOnSeveralDevices joins the library, settles the serial numbers, gives each
 * device a DeviceRun with its own arguments, and starts a thread for each that goes through
 * runForDevice. A DeviceRun is written by its own thread and its results are read only after that
 * thread has been waited for, so it needs no lock. What the threads do share is the interrupt and
 * the start gate.
 */
#include "several_devices.h"

#include "cli_output.h"
#include "exit_codes.h"
#include "interrupt_signal.h"
#include "session/device_session.h"
#include "session/library_use.h"
#include "session/program_version.h"
#include "start_gate.h"
#include "text/json_vocabulary.h"
#include "text/number_format.h"

#include <QDir>
#include <QEventLoop>
#include <QJsonArray>
#include <QThread>

#include <exception>
#include <memory>
#include <vector>

namespace {

// One device's part of the command: its own arguments, what it printed, how it ended.
struct DeviceRun {
    CliArguments arguments;
    DeviceOutput output;
    int status = ExitSuccess;
    QString error;   // the error the command ended on; empty when it returned
};

// The serial numbers to run, each attached: `all` is every device the library lists.
QStringList serialsToRun(DeviceSession &lister, const CliArguments &arguments)
{
    lister.updateList();
    QStringList attached;
    for (const DeviceIdentity &entry : lister.devices())
        attached << textOfField(entry.SerialNumber, sizeof entry.SerialNumber);
    if (arguments.allDevices) {
        // An empty list would start no thread, and then nothing would ever quit the event loop in
        // runOnSeveralDevices.
        if (attached.isEmpty())
            throw CommandError{ExitDeviceError, QStringLiteral("No device is attached")};
        return attached;
    }
    // One serial number that is not attached refuses the whole command, before a thread is started
    // for the others.
    for (const QString &serial : arguments.serials) {
        if (!attached.contains(serial))
            throw CommandError{ExitDeviceError, QStringLiteral("No device with serial number %1").arg(serial)};
    }
    return arguments.serials;
}

CliArguments argumentsFor(const CliArguments &arguments, const QString &serial, const std::shared_ptr<StartGate> &gate)
{
    // The copy names a single device: the list and the all flag are cleared, and output paths are
    // made the device's own so that the threads do not write to the same file.
    CliArguments own = arguments;
    own.serial = serial;
    own.serials.clear();
    own.allDevices = false;
    own.startGate = gate;
    if (!own.output.isEmpty())
        own.output = pathForDevice(own.output, serial);
    if (!own.record.file.isEmpty())
        own.record.file = pathForDevice(own.record.file, serial);
    // A folder "reports" and the serial number A1 give "reports/A1".
    if (!own.accept.reportFolder.isEmpty())
        own.accept.reportFolder = QDir(own.accept.reportFolder).filePath(serial);
    // A device without an entry of its own keeps the shutter output copied from the common
    // arguments.
    if (const auto found = own.accept.shutterOutputOf.find(serial); found != own.accept.shutterOutputOf.end())
        own.accept.shutterOutput = found->second;
    return own;
}

// On the device's own thread: its session, the command, and how it ended.
void runForDevice(DeviceRun &run, InterruptSignal &interrupt, DeviceCommand command, StartGate &gate)
{
    keepOutputIn(&run.output);
    {
        // The inner block ends the session before the gate is left and before the output is let
        // go.
        DeviceSession session;
        try {
            // An exception that left the thread's function would end the whole program and the
            // other devices' runs with it, so it becomes a status and a text here.
            run.status = command(session, run.arguments, interrupt);
        } catch (const CommandError &error) {
            run.status = error.status;
            run.error = error.message;
        } catch (const std::exception &error) {
            run.status = ExitDeviceError;
            run.error = QString::fromLocal8Bit(error.what());
        }
        if (!run.error.isEmpty())
            printError(CommandLineProgramName + QStringLiteral(": ") + run.error);
        // Given back without MXS_Done: the other devices' sessions may still use the library.
        session.releaseDevice();
    }
    gate.leave();   // a device that ended before its run starts holds up no other
    keepOutputIn(nullptr);
}

void printOutputs(const std::vector<std::unique_ptr<DeviceRun>> &runs, bool json, int status)
{
    if (!json) {
        for (const std::unique_ptr<DeviceRun> &run : runs) {
            QString text;
            // Each line gets the serial number in front, as in "A1: done"; blank lines are
            // dropped.
            for (const QString &line : run->output.text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                text += run->output.serial + QStringLiteral(": ") + line + QLatin1Char('\n');
            printText(text);
        }
        return;
    }
    QJsonArray devices;
    for (const std::unique_ptr<DeviceRun> &run : runs) {
        // A command that ended before it had a JSON result still gets an entry, with its serial
        // number and status.
        QJsonObject entry = run->output.json.value_or(QJsonObject());
        json_vocabulary::putSerialNumber(entry, run->output.serial);
        if (!run->error.isEmpty())
            entry.insert(QStringLiteral("error"), run->error);
        entry.insert(QStringLiteral("exitStatus"), run->status);
        devices.append(entry);
    }
    printJson({{QStringLiteral("devices"), devices}, {QStringLiteral("exitStatus"), status}});
}

} // namespace

int runOnSeveralDevices(const CliArguments &arguments, InterruptSignal &interrupt, DeviceCommand command)
{
    // Holds the library open for the devices' sessions, and hears of device changes.
    DeviceSession lister;
    if (!LibraryUse::join(lister))
        throw CommandError{ExitDeviceError, QStringLiteral("Open communication failed")};
    // Declared after the lister and after the join went well, so the library is left on each way
    // out from here, while the lister still exists.
    struct Leave {
        DeviceSession &session;
        ~Leave() { LibraryUse::leave(session); }
    } leave{lister};

    const QStringList serials = serialsToRun(lister, arguments);
    const auto gate = std::make_shared<StartGate>(int(serials.size()));
    std::vector<std::unique_ptr<DeviceRun>> runs;
    for (const QString &serial : serials) {
        auto run = std::make_unique<DeviceRun>();
        run->arguments = argumentsFor(arguments, serial, gate);
        run->output.serial = serial;
        runs.push_back(std::move(run));
    }

    // The event loop turns Ctrl+C into the interrupt the devices' runs follow.
    QEventLoop loop;
    std::size_t running = runs.size();
    std::vector<std::unique_ptr<QThread>> threads;
    for (const std::unique_ptr<DeviceRun> &run : runs) {
        // Stays valid for the thread: the DeviceRun lies on the heap, and its thread is waited for
        // before runs is destroyed.
        DeviceRun *own = run.get();
        std::unique_ptr<QThread> thread(QThread::create([own, &interrupt, command, gate] {
            runForDevice(*own, interrupt, command, *gate);
        }));
        thread->setObjectName(QStringLiteral("mx7730 ") + own->output.serial);
        // With the loop as context the call is queued to this thread, so the counter needs no
        // lock, and a thread that ends before exec() is still counted.
        QObject::connect(thread.get(), &QThread::finished, &loop, [&] {
            if (--running == 0)
                loop.quit();
        });
        threads.push_back(std::move(thread));
    }
    for (const std::unique_ptr<QThread> &thread : threads)
        thread->start();
    loop.exec();
    // finished is sent shortly before a thread has really ended, and destroying a QThread that
    // still runs aborts the program.
    for (const std::unique_ptr<QThread> &thread : threads)
        thread->wait();

    // The first failure in the order of the devices counts, not the first in time: 0, 3 and 2 give
    // 3.
    int status = ExitSuccess;
    for (const std::unique_ptr<DeviceRun> &run : runs) {
        if (run->status != ExitSuccess) {
            status = run->status;
            break;
        }
    }
    printOutputs(runs, arguments.json, status);
    return status;
}
