#include "session/measurement_run.h"

#include <QEventLoop>

MeasurementRun::MeasurementRun(DeviceSession &session, QObject *parent) : QObject(parent), m_session(session) {}

MeasurementRun::~MeasurementRun()
{
    // Whoever follows the run may be going too: it is stopped without a word.
    m_reportEnd = false;
    finish({End::Stopped, 0, {}});
}

int32_t MeasurementRun::start(int16_t count)
{
    finish({End::Stopped, 0, {}});   // one run at a time
    m_count = count;
    m_done = 0;
    m_counts = {};
    m_outcome.reset();
    m_connections << connect(&m_session, &DeviceSession::scanFinished, this, [this](const ScanReport &report) {
        take(report);
        measurementDone();
    });
    m_connections << connect(&m_session, &DeviceSession::ramSpectrumRead, this,
                             [this](const ScanReport &report, bool) { take(report); });
    m_connections << connect(&m_session, &DeviceSession::ramReadingFinished, this, [this] { measurementDone(); });
    m_connections << connect(&m_session, &DeviceSession::scanFailed, this, [this](int32_t code) {
        ++m_counts.failed;
        finish({End::Failed, code, {}});
    });
    m_connections << connect(&m_session, &DeviceSession::handlerFailed, this,
                             [this](const QString &message) { finish({End::HandlerFailed, 0, message}); });
    // The removal of another device of the process leaves this run going.
    m_connections << connect(&m_session, &DeviceSession::deviceRemoved, this, [this] {
        if (!m_session.activeDeviceListed())
            finish({End::DeviceRemoved, 0, {}});
    });
    const int32_t code = m_session.startMeasurement(count);
    if (code != 0) {
        disconnectAll();
        return code;
    }
    m_running = true;
    return 0;
}

void MeasurementRun::take(const ScanReport &report)
{
    if (!m_running)
        return;
    ++(report.fetched ? m_counts.fetched : m_counts.missing);
    emit measured(report);
}

void MeasurementRun::measurementDone()
{
    if (m_running && m_count > 0 && ++m_done >= m_count)
        finish({End::Done, 0, {}});
}

void MeasurementRun::finish(const Outcome &outcome)
{
    if (!m_running)
        return;
    m_running = false;
    m_outcome = outcome;
    // Nothing more is posted once the stop has returned; what was posted before it finds nobody
    // following. A finished count needs no stop, a removed device cannot take one.
    disconnectAll();
    if ((outcome.end != End::Done || m_count < 0) && outcome.end != End::DeviceRemoved)
        m_session.stopMeasurement();
    if (m_loop)
        m_loop->quit();
    if (m_reportEnd)
        emit ended(outcome);
}

void MeasurementRun::disconnectAll()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
}

MeasurementRun::Outcome MeasurementRun::wait()
{
    if (m_running) {
        QEventLoop loop;
        m_loop = &loop;
        loop.exec();
        m_loop = nullptr;
    }
    return m_outcome.value_or(Outcome{End::Stopped, 0, {}});
}
