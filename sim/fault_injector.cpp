#include "fault_injector.h"

namespace mx7730sim {

std::string FaultInjector::normalise(const std::string &operation)
{
    return operation.compare(0, 4, "MXS_") == 0 ? operation.substr(4) : operation;
}

void FaultInjector::add(const std::string &operation, int32_t code, int calls)
{
    if (calls < 0)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.push_back({normalise(operation), code, calls});
}

void FaultInjector::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.clear();
}

std::optional<int32_t> FaultInjector::take(const char *operation)
{
    const std::string name = normalise(operation);
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if (it->operation != name)
            continue;
        const int32_t code = it->code;
        if (it->remaining > 0 && --it->remaining == 0)
            m_faults.erase(it);
        return code;
    }
    return std::nullopt;
}

}  // namespace mx7730sim
