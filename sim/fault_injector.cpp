/*
 * Keeps a list of pending faults that add() fills and take() consumes, matched by operation name
 * without the MXS_ prefix. One mutex guards the list; the oldest matching fault answers first.
 */
#include "fault_injector.h"

namespace mx7730sim {

std::string_view FaultInjector::normalise(std::string_view operation)
{
    constexpr std::string_view Prefix = "MXS_";
    return operation.substr(0, Prefix.size()) == Prefix ? operation.substr(Prefix.size()) : operation;
}

void FaultInjector::add(const std::string &operation, int32_t code, int calls)
{
    if (calls < 0)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.push_back({std::string(normalise(operation)), code, calls});
}

void FaultInjector::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.clear();
}

std::optional<int32_t> FaultInjector::take(const char *operation)
{
    const std::string_view name = normalise(operation);
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if (it->operation != name)
            continue;
        const int32_t code = it->code;
        // A count of 0 skips the decrement, so that fault stays until clear(). A count of 2 drops
        // to 1, and the second call erases it.
        if (it->remaining > 0 && --it->remaining == 0)
            m_faults.erase(it);
        return code;
    }
    return std::nullopt;
}

}  // namespace mx7730sim
