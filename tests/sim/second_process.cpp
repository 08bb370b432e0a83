// Another process on the simulated board, driven by the tests one command a line on stdin; each
// command answers one line on stdout. The board comes from the environment it is started with.
//
//   activate SERIAL   the handle, or 1000
//   status SERIAL     the status MXS_GetList gives the device
//   deactivate        code of deactivating the last activated device
//   done              code of MXS_Done
// At the end of the input it exits without releasing anything.
#include "mx7730.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

DeviceIdentity identityFor(const std::string &serial)
{
    DeviceIdentity identity{};
    std::memcpy(identity.SerialNumber, serial.data(), std::min(serial.size(), sizeof(identity.SerialNumber)));
    return identity;
}

int statusOf(const std::string &serial)
{
    std::vector<DeviceIdentity> list(16);
    uint32_t required = 0;
    const int32_t count = MXS_GetList(static_cast<uint32_t>(list.size() * sizeof(DeviceIdentity)), &required, list.data());
    for (int32_t i = 0; i < count; ++i) {
        if (serial == std::string(list[i].SerialNumber, strnlen(list[i].SerialNumber, sizeof(list[i].SerialNumber))))
            return list[i].Status;
    }
    return count < 0 ? count : -1;
}

}  // namespace

int main()
{
    std::cout << MXS_Init(0) << std::endl;
    int32_t handle = InvalidDeviceHandle;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command, argument;
        words >> command;
        std::getline(words >> std::ws, argument);
        if (command == "activate") {
            DeviceIdentity identity = identityFor(argument);
            const int32_t result = MXS_Activate(&identity);
            if (result != InvalidDeviceHandle)
                handle = result;
            std::cout << result << std::endl;
        } else if (command == "status") {
            std::cout << statusOf(argument) << std::endl;
        } else if (command == "deactivate") {
            std::cout << MXS_Deactivate(handle) << std::endl;
        } else if (command == "done") {
            std::cout << MXS_Done() << std::endl;
        } else {
            std::cout << "unknown command " << command << std::endl;
        }
    }
    return 0;
}
