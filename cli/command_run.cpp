/*
 * Carries one measurement run from its start to its end and turns the outcome into a CommandRun.
 * The handlers and the timer are connected first, then the call waits at the start gate if there
 * is one, starts the run and stays in run.wait() until it ends, the reports reaching `measured`
 * meanwhile.
 */
#include "command_run.h"

#include "interrupt_signal.h"
#include "start_gate.h"
#include "text/number_format.h"

#include <QTimer>

CommandRun followMeasurements(MeasurementRun &run, InterruptSignal &interrupt, int16_t count,
                              const std::function<void(const ScanReport &)> &measured,
                              const std::function<void()> &everySecond, StartGate *together)
{
    using End = MeasurementRun::End;
    CommandRun result;
    if (InterruptSignal::raised()) {
        result.end = End::Interrupted;
        return result;
    }
    QObject context;   // the connections below end with this call
    QObject::connect(&run, &MeasurementRun::measured, &context, [&](const ScanReport &report) {
        if (!measured)
            return;
        try {
            measured(report);
        } catch (const CommandError &error) {
            // The error is kept instead of thrown on, since an exception must not pass through
            // Qt's signal delivery; stop() then ends the run and the caller finds the error in the
            // result.
            result.error = error;
            run.stop();
        }
    });
    QObject::connect(&interrupt, &InterruptSignal::interrupted, &context, [&] { run.interrupt(); });
    QTimer timer;
    if (everySecond) {
        QObject::connect(&timer, &QTimer::timeout, &context, everySecond);
        timer.start(1000);
    }
    if (together && !together->arrive()) {
        result.end = End::Interrupted;
        return result;
    }
    if (const int32_t code = run.start(count); code != 0) {
        result.end = End::Failed;
        result.error = CommandError{ExitDeviceError, QStringLiteral("Error in MXS_Measure, code ") + formatInteger(code)};
        return result;
    }
    const MeasurementRun::Outcome outcome = run.wait();
    result.end = outcome.end;
    // Done, Stopped and Interrupted leave `result.error` alone, so an error kept from `measured`
    // survives; the failures replace it.
    switch (outcome.end) {
    case End::Failed:
        result.error = CommandError{ExitDeviceError, QStringLiteral("Measurement failed, code ") + formatInteger(outcome.code)};
        break;
    case End::HandlerFailed:
        result.error = CommandError{ExitDeviceError, outcome.message};
        break;
    case End::DeviceRemoved:
        result.error = CommandError{ExitDeviceError, QStringLiteral("The device was removed")};
        break;
    case End::Done:
    case End::Stopped:
    case End::Interrupted:
        break;
    }
    return result;
}
