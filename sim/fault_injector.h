// Errors injected into the next calls of named operations, for testing how a program copes.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mx7730sim {

class FaultInjector {
public:
    // operation: "MXS_GetScopeData" or "GetScopeData"; calls 0 = every call until cleared.
    void add(const std::string &operation, int32_t code, int calls);
    void clear();
    // The code the next call of `operation` fails with, if one is pending; uses it up.
    std::optional<int32_t> take(const char *operation);

private:
    struct Fault {
        std::string operation;
        int32_t code;
        int remaining;   // 0: unlimited
    };

    // The name without its "MXS_" prefix; a view into `operation`, so that the entry points'
    // calls build no string.
    static std::string_view normalise(std::string_view operation);

    // A leaf lock: the acquisition threads take it without holding anything else.
    std::mutex m_mutex;
    std::vector<Fault> m_faults;
};

}  // namespace mx7730sim
