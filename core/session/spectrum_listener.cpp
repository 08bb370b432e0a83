/*
 * Keeps one owner per registration: a move empties its source, so unlisten runs from the last
 * holder only.
 */
#include "session/spectrum_listener.h"

#include "session/device_session.h"

#include <utility>

SpectrumRegistration::SpectrumRegistration(DeviceSession *session, SpectrumListener *listener)
    : m_session(session), m_listener(listener)
{
}

SpectrumRegistration::SpectrumRegistration(SpectrumRegistration &&other) noexcept
    : m_session(std::move(other.m_session)), m_listener(std::exchange(other.m_listener, nullptr))
{
    other.m_session.clear();
}

SpectrumRegistration &SpectrumRegistration::operator=(SpectrumRegistration &&other) noexcept
{
    if (this != &other) {
        // Ends the registration held so far before taking the other's; without the self check this
        // would drop its own.
        reset();
        m_session = std::move(other.m_session);
        other.m_session.clear();
        m_listener = std::exchange(other.m_listener, nullptr);
    }
    return *this;
}

void SpectrumRegistration::reset()
{
    // The QPointer turns null when the session is destroyed, which skips unlisten. Clearing both
    // members makes a repeated reset do nothing.
    if (m_session && m_listener)
        static_cast<DeviceSession *>(m_session.data())->unlisten(m_listener);
    m_session.clear();
    m_listener = nullptr;
}
