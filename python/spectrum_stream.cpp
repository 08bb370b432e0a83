#include "spectrum_stream.h"

#include "device_errors.h"
#include "session/message_window.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <algorithm>
#include <chrono>

namespace {
constexpr int DrainMilliseconds = 2000;
}

void SpectrumStream::start(DeviceSession &session)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_waiting.clear();
        m_failure = 0;
        m_failureMessage.clear();
    }
    m_session = &session;
    const auto fail = [this](int32_t code, const QString &message) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_failure = code == 0 ? -1 : code;
        m_failureMessage = message;
        m_arrived.notify_all();
    };
    m_connections << QObject::connect(&session, &DeviceSession::scanFailed, &session,
                                      [fail](int32_t code) { fail(code, QString()); });
    m_connections << QObject::connect(&session, &DeviceSession::handlerFailed, &session,
                                      [fail](const QString &message) { fail(0, message); });
    session.setGraphDisabled(true);
    session.addSpectrumListener(this);
    if (const int32_t code = session.startMeasurement(-1); code != 0) {
        stop();
        throw DeviceError("MXS_Measure", code, QString());
    }
}

void SpectrumStream::stop()
{
    if (!m_session)
        return;
    m_session->stopMeasurement();
    m_session->removeSpectrumListener(this);
    for (const auto &connection : m_connections)
        QObject::disconnect(connection);
    m_connections.clear();
    const QDeadlineTimer deadline(DrainMilliseconds);
    while (m_session->messageQueue().waiting() > 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    m_session = nullptr;
}

void SpectrumStream::spectrumFetched(const FetchedSpectrum &spectrum)
{
    StreamedSpectrum copy;
    copy.counts.assign(spectrum.values, spectrum.values + spectrum.count);
    copy.saturated.resize(spectrum.count);
    std::transform(spectrum.saturated, spectrum.saturated + spectrum.count, copy.saturated.begin(),
                   [](uint8_t flag) { return uint8_t(flag != 0); });
    copy.timeStamp = spectrum.timeStamp;
    copy.sequence = spectrum.sequence;
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_waiting.size() >= MostWaiting) {
        m_waiting.pop_front();
        ++m_dropped;
    }
    m_waiting.push_back(std::move(copy));
    m_arrived.notify_one();
}

std::optional<StreamedSpectrum> SpectrumStream::next(int milliseconds)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_arrived.wait_for(lock, std::chrono::milliseconds(milliseconds),
                       [this] { return !m_waiting.empty() || m_failure != 0; });
    if (!m_waiting.empty()) {
        StreamedSpectrum spectrum = std::move(m_waiting.front());
        m_waiting.pop_front();
        return spectrum;
    }
    if (m_failure != 0)
        throw m_failureMessage.isEmpty() ? DeviceError("MXS_Measure", m_failure, QString())
                                         : DeviceError("MXS_GetScopeData", 0, m_failureMessage);
    return std::nullopt;
}

uint64_t SpectrumStream::dropped() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_dropped;
}
