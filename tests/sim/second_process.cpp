// Another process on the simulated board, driven by the tests one command a line on stdin; each
// command answers one line on stdout. The board comes from the environment it is started with.
//
//   activate SERIAL   the handle, or 1000
//   status SERIAL     the status MXS_GetList gives the device
//   deactivate        code of deactivating the last activated device
//   write TEXT        code of storing the last device's record with TEXT as its name
//   name              the name in the last device's record
//   reload            loads the images again (setStateFolder), answers "reloaded"
//   done              code of MXS_Done
// At the end of the input it exits without releasing anything.
#include "mx7730.h"
#include "mx7730_sim.h"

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

std::vector<uint8_t> readRecord(int32_t handle)
{
    uint32_t required = 0;
    MXS_GetParameter(handle, 0, &required, nullptr);
    std::vector<uint8_t> record(required);
    if (required == 0 || MXS_GetParameter(handle, required, &required, reinterpret_cast<DeviceParameters *>(record.data())) != 0)
        return {};
    return record;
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
        } else if (command == "write") {
            std::vector<uint8_t> record = readRecord(handle);
            if (record.empty()) {
                std::cout << "no record" << std::endl;
                continue;
            }
            auto *parameters = reinterpret_cast<DeviceParameters *>(record.data());
            std::memset(parameters->UserFriendlyName, 0, sizeof(parameters->UserFriendlyName));
            std::memcpy(parameters->UserFriendlyName, argument.data(),
                        std::min(argument.size(), sizeof(parameters->UserFriendlyName)));
            std::cout << MXS_SetParameter(handle, parameters) << std::endl;
        } else if (command == "name") {
            const std::vector<uint8_t> record = readRecord(handle);
            const auto *parameters = reinterpret_cast<const DeviceParameters *>(record.data());
            std::cout << (record.empty() ? std::string("no record")
                                         : std::string(parameters->UserFriendlyName,
                                                       strnlen(parameters->UserFriendlyName,
                                                               sizeof(parameters->UserFriendlyName))))
                      << std::endl;
        } else if (command == "reload") {
            mx7730sim::setStateFolder(mx7730sim::stateFolder());
            std::cout << "reloaded" << std::endl;
        } else if (command == "done") {
            std::cout << MXS_Done() << std::endl;
        } else {
            std::cout << "unknown command " << command << std::endl;
        }
    }
    return 0;
}
