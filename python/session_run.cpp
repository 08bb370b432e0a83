/*
 * Runs one series of measurements by starting it on the session and spinning a local event loop
 * until a signal or the cancel timer quits it. Spectra arrive through the listener call, which
 * only notes that the taker has enough; the signal handlers then end the loop. Afterwards the
 * handlers are detached before the remaining messages are worked off, so late ones change neither
 * the result nor the taker.
 */
#include "session_run.h"

#include "device_errors.h"
#include "session/message_window.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace {

// How often a waiting run looks whether its caller was interrupted.
constexpr int CancelLookMilliseconds = 20;
// The longest the queue of a stopped run is worked off: nothing is posted after the stop.
constexpr int DrainMilliseconds = 2000;

} // namespace

SessionRun::SessionRun(DeviceSession &session, std::function<bool()> cancelled)
    : m_session(session), m_cancelled(std::move(cancelled))
{
}

void SessionRun::spectrumFetched(const FetchedSpectrum &spectrum)
{
    // Once the taker has returned false it is not called again, even if further spectra arrive
    // before the loop ends.
    if (!m_enough && m_take && !(*m_take)(spectrum))
        m_enough = true;
}

SessionRunEnd SessionRun::run(int16_t count, const Taker &take)
{
    SessionRunEnd end;
    QEventLoop loop;
    int measurements = 0;
    // Borrowed from the caller for the length of this run; `disconnect` clears it again.
    m_take = &take;
    m_enough = false;
    // With a count of 3 the third finished measurement quits the loop. With -1 the counter is
    // never touched and the taker decides.
    const auto measurementDone = [&] {
        if (m_enough || (count > 0 && ++measurements >= count))
            loop.quit();
    };
    QList<QMetaObject::Connection> connections;
    connections << QObject::connect(&m_session, &DeviceSession::scanFinished, &loop, [&](const ScanReport &report) {
        if (!report.fetched)
            ++end.withoutSpectrum;
        measurementDone();
    });
    // A spectrum read from RAM is not counted as a measurement; the end of the RAM reading is.
    connections << QObject::connect(&m_session, &DeviceSession::ramSpectrumRead, &loop, [&](const ScanReport &report, bool) {
        if (!report.fetched)
            ++end.withoutSpectrum;
        if (m_enough)
            loop.quit();
    });
    connections << QObject::connect(&m_session, &DeviceSession::ramReadingFinished, &loop, measurementDone);
    connections << QObject::connect(&m_session, &DeviceSession::scanFailed, &loop, [&](int32_t code) {
        end.kind = SessionRunEnd::Kind::Failed;
        end.code = code;
        loop.quit();
    });
    connections << QObject::connect(&m_session, &DeviceSession::handlerFailed, &loop, [&](const QString &message) {
        end.kind = SessionRunEnd::Kind::Failed;
        end.message = message;
        loop.quit();
    });
    QTimer cancelLook;
    QObject::connect(&cancelLook, &QTimer::timeout, &loop, [&] {
        if (m_cancelled()) {
            end.kind = SessionRunEnd::Kind::Interrupted;
            loop.quit();
        }
    });
    const auto disconnect = [&] {
        for (const auto &connection : connections)
            QObject::disconnect(connection);
        m_session.removeSpectrumListener(this);
        m_take = nullptr;
    };

    m_session.setGraphDisabled(true);   // nothing is shown: the fetch buffers are not handed on
    m_session.addSpectrumListener(this);
    // The listeners are attached before the start so that no early message is missed, and must be
    // detached again if it is refused.
    if (const int32_t code = m_session.startMeasurement(count); code != 0) {
        disconnect();
        throw DeviceError("MXS_Measure", code, QString());
    }
    cancelLook.start(CancelLookMilliseconds);
    loop.exec();
    cancelLook.stop();
    // A counted run that reached its end has nothing left to stop.
    if (end.kind != SessionRunEnd::Kind::Done || count < 0 || m_enough)
        m_session.stopMeasurement();
    disconnect();
    // What was posted before the stop is handled now, with nobody listening.
    const QDeadlineTimer deadline(DrainMilliseconds);
    while (m_session.messageQueue().waiting() > 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, CancelLookMilliseconds);
    return end;
}
