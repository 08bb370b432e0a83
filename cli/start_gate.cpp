/*
 * A countdown under one mutex: each device thread is counted once, by its thread id, and arrive()
 * blocks until the count is zero or an interrupt is raised.
 */
#include "start_gate.h"

#include "interrupt_signal.h"

#include <chrono>

namespace {
// How often a waiting device looks for Ctrl+C.
constexpr std::chrono::milliseconds InterruptLook{50};
}

bool StartGate::arrive()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_come.insert(std::this_thread::get_id()).second) {
        --m_waitingFor;
        m_changed.notify_all();
    }
    while (m_waitingFor > 0) {
        if (InterruptSignal::raised())
            return false;
        // The wait is timed so that an interrupt is noticed even when no device notifies.
        m_changed.wait_for(lock, InterruptLook);
    }
    return !InterruptSignal::raised();
}

void StartGate::leave()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_come.insert(std::this_thread::get_id()).second)
        return;
    --m_waitingFor;
    m_changed.notify_all();
}
