/*
 * Runs the acceptance test as a fixed sequence of steps over one context, which gathers the report
 * as they go. run() fills in the heading, starts the clock, makes the folder for the recordings
 * and passes the context from step to step. A failed communication check cuts the sequence short.
 * Both ways out go through endedReport(), which stamps the end time and hands the report to the
 * caller.
 */
#include "acceptance/acceptance_runner.h"

#include "acceptance/acceptance_context.h"
#include "acceptance/acceptance_steps.h"
#include "session/device_session.h"
#include "session/system_clock.h"

#include <QDateTime>
#include <QDir>
#include <QUuid>

namespace {

QString isoNow()
{
    return localDateTime().toString(Qt::ISODate);
}

// The report's heading: who asked for the test, with which limits, and when it began.
AcceptanceReport reportHeading(const AcceptanceOptions &options)
{
    AcceptanceReport report;
    report.runId = options.runId.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : options.runId;
    report.programVersion = options.programVersion;
    report.bench = options.bench;
    report.operatorName = options.operatorName;
    report.serialNumber = options.serialNumber;
    report.limitsName = options.limits.name;
    report.limitsSha256 = options.limits.sha256;
    report.limitsVersion = options.limits.version;
    report.startTime = isoNow();
    report.recordingsFolder = QStringLiteral("frames");
    return report;
}

// The report's end: when the test ended and how long it took.
AcceptanceReport endedReport(AcceptanceContext &c)
{
    // Must be the last use of the context's report, because it is moved out below. The clock
    // counts milliseconds, so 90500 becomes 90.5 s.
    c.report.endTime = isoNow();
    c.report.durationSeconds = double(c.clock.elapsed()) / 1000.0;
    return std::move(c.report);
}

}  // namespace

const QStringList &acceptanceCheckIds()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QStringList ids = {
        QStringLiteral("communication"), QStringLiteral("record"),    QStringLiteral("dark"),
        QStringLiteral("linearity"),     QStringLiteral("saturation"), QStringLiteral("lag"),
        QStringLiteral("wavelength"),    QStringLiteral("resolution"), QStringLiteral("timing"),
        QStringLiteral("digital-loopback"), QStringLiteral("analog-loopback")};
    return ids;
}

const QString CoverEntranceText = QStringLiteral("Cover the entrance of the spectrometer, then press OK.");
const QString UncoverEntranceText = QStringLiteral("Uncover the entrance and turn the lamp on, then press OK.");

AcceptanceRunner::AcceptanceRunner(DeviceSession &session, QObject *parent) : QObject(parent), m_session(session) {}

AcceptanceReport AcceptanceRunner::run(const AcceptanceOptions &options)
{
    using namespace acceptance_steps;
    // Clears a stop left from an earlier run; a stop() made before run() therefore has no effect.
    m_stopRequested = false;
    AcceptanceContext c(*this, m_session, options, m_prompt);
    c.report = reportHeading(options);
    c.clock.start();
    QDir(options.reportFolder).mkpath(QStringLiteral("frames"));

    if (!checkCommunication(c)) {
        skipWithoutDevice(c);
        return endedReport(c);
    }
    checkRecord(c);
    // The checks measure with prescan where the device has it; the lag check compares both.
    c.prescanSupported = m_session.setPrescanMode(true) == 0;
    checkDark(c);
    // Has to come before the other checks of the light, which share the exposure its probe finds.
    checkLinearity(c);
    checkSaturation(c);
    checkLag(c);
    checkLines(c);
    checkTiming(c);
    checkDigitalLoopback(c);
    checkAnalogLoopback(c);
    leaveDevice(c);

    // Read after the device has been left, so a stop that arrives during the last steps still
    // marks the report.
    c.report.stopped = m_stopRequested;
    c.report.fileError = c.fileError;
    c.report.recordings = c.recordings;
    return endedReport(c);
}
