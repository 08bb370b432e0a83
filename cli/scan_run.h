// Runs of measurements on the event loop, shared by the commands that measure.
#pragma once

#include "cli_arguments.h"
#include "session/device_session.h"
#include "exit_codes.h"
#include "interrupt_signal.h"
#include "text/number_format.h"
#include "progress_line.h"

#include <QEventLoop>
#include <QTimer>

#include <cstdint>
#include <cstdio>

// One run of `count` measurements on the event loop: every spectrum goes to `onSpectrum`.
// Ends when the count is done, a measurement fails, or the interrupt arrives.
class ScanRun {
public:
    // Failed has its reason in error(); Interrupted sets none.
    enum class End { Done, Failed, Interrupted };

    // Both are kept by reference and must outlive this object.
    ScanRun(DeviceSession &session, InterruptSignal &interrupt) : m_session(session), m_interrupt(interrupt) {}

    // Connects to the session's signals, starts the measurement and stays in a local event loop
    // until one of the handlers quits it. A negative count does not end by itself: only a failure
    // or the interrupt does, and the measurement is then stopped. Throws CommandError when the
    // start is refused.
    template <class OnSpectrum>
    End run(int16_t count, OnSpectrum onSpectrum, Progress *progress = nullptr)
    {
        QEventLoop loop;
        End end = End::Done;
        int finished = 0;
        // With a count of 3 the third call quits the loop.
        const auto measurementDone = [&] {
            if (count > 0 && ++finished >= count)
                loop.quit();
        };
        const auto take = [&](const ScanReport &report) {
            // A missing spectrum still counts as a measurement done, since the counting is
            // separate from the taking; otherwise the loop would wait for one more than was
            // started.
            if (!report.fetched) {
                ++m_missing;
                return;
            }
            try {
                onSpectrum(m_session.showFetchedSpectrum());
            } catch (const CommandError &error) {
                // Kept for error() instead of thrown on, because an exception must not pass from a
                // slot through Qt's event loop.
                m_error = error;
                end = End::Failed;
                loop.quit();
            }
        };
        QList<QMetaObject::Connection> connections;
        connections << QObject::connect(&m_session, &DeviceSession::scanFinished, &loop, [&](const ScanReport &report) {
            take(report);
            measurementDone();
        });
        // A RAM reading hands over its spectra one by one and counts once, when it is finished:
        // 100 spectra of one reading add 1 to finished, not 100.
        connections << QObject::connect(&m_session, &DeviceSession::ramSpectrumRead, &loop,
                                        [&](const ScanReport &report, bool) { take(report); });
        connections << QObject::connect(&m_session, &DeviceSession::ramReadingFinished, &loop, measurementDone);
        connections << QObject::connect(&m_session, &DeviceSession::scanFailed, &loop, [&](int32_t code) {
            m_error = CommandError{ExitDeviceError, QStringLiteral("Measurement failed, code ") + formatInteger(code)};
            end = End::Failed;
            loop.quit();
        });
        connections << QObject::connect(&m_session, &DeviceSession::handlerFailed, &loop, [&](const QString &message) {
            m_error = CommandError{ExitDeviceError, message};
            end = End::Failed;
            loop.quit();
        });
        connections << QObject::connect(&m_interrupt, &InterruptSignal::interrupted, &loop, [&] {
            end = End::Interrupted;
            loop.quit();
        });
        QTimer progressTimer;
        if (progress) {
            QObject::connect(&progressTimer, &QTimer::timeout, &loop, [&] { progress->show(m_written); });
            progressTimer.start(1000);
        }

        // Tested once the connection above stands: an interrupt raised before that has sent its
        // signal to nobody, and the loop would not hear of it. Nothing is started yet, so there is
        // nothing to stop.
        if (InterruptSignal::raised())
            return End::Interrupted;
        const int32_t code = m_session.startMeasurement(count);
        if (code != 0) {
            for (const auto &connection : connections)
                QObject::disconnect(connection);
            throw CommandError{ExitDeviceError, QStringLiteral("Error in MXS_Measure, code ") + formatInteger(code)};
        }
        loop.exec();
        // Nothing more is posted once the stop has returned; what was posted before it is dropped
        // with the connections.
        if (end != End::Done || count < 0)
            m_session.stopMeasurement();
        for (const auto &connection : connections)
            QObject::disconnect(connection);
        return end;
    }

    // For the caller's use: run() itself counts only what is missing, and its progress line shows
    // this figure.
    void countWritten() { ++m_written; }
    uint64_t written() const { return m_written; }
    uint64_t missing() const { return m_missing; }
    const CommandError &error() const { return m_error; }

private:
    DeviceSession &m_session;
    InterruptSignal &m_interrupt;
    uint64_t m_written = 0;
    uint64_t m_missing = 0;
    // A later run that goes well does not clear it, so it is to be read only after End::Failed.
    CommandError m_error{ExitSuccess, QString()};
};
