#include "run_waiting.h"

#include "device_errors.h"
#include "session/message_window.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

namespace {

// How often a waiting run looks whether its caller was interrupted.
constexpr int CancelLookMilliseconds = 20;
// The longest the queue of a stopped run is worked off: nothing is posted after the stop.
constexpr int DrainMilliseconds = 2000;

} // namespace

MeasurementRun::Outcome waitForRun(MeasurementRun &run, const std::function<bool()> &cancelled)
{
    QTimer cancelLook;
    QObject::connect(&cancelLook, &QTimer::timeout, &run, [&] {
        if (cancelled())
            run.interrupt();
    });
    cancelLook.start(CancelLookMilliseconds);
    return run.wait();
}

void workOffQueue(DeviceSession &session)
{
    const QDeadlineTimer deadline(DrainMilliseconds);
    while (session.messageQueue().waiting() > 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, CancelLookMilliseconds);
}

void checkOutcome(const MeasurementRun::Outcome &outcome)
{
    switch (outcome.end) {
    case MeasurementRun::End::Failed:
        throw DeviceError("MXS_Measure", outcome.code, QStringLiteral("Measurement failed, code %1").arg(outcome.code));
    case MeasurementRun::End::HandlerFailed:
        throw DeviceError("MXS_GetScopeData", 0, outcome.message);
    case MeasurementRun::End::DeviceRemoved:
        throw DeviceError("MXS_Measure", 0, QStringLiteral("The device was removed"));
    default:
        return;
    }
}
