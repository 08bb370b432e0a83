// The MX7730 board as the library sees it: whether communication is open and over which port,
// the window registered for device changes, the attached spectrometers and the handles of the
// activated ones.
//
// Processes sharing the state folder share the board: a device activated in one is in use by
// another application for the others (state_locks.h).
//
// One lock guards all of it; every operation holds it from start to end, so operations from
// different threads run one after the other. Device-change messages are posted under that lock,
// which is why nothing is posted once MXS_Done has returned. The acquisition threads never take
// it (see acquisition.h).
#pragma once

#include "device.h"
#include "device_clock.h"
#include "fault_injector.h"
#include "mx7730.h"
#include "sim_config.h"
#include "state_locks.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace mx7730sim {

class Board {
public:
    static Board &instance();

    int32_t init(int16_t port);
    // Allowed in every state: the program registers after a failed first attempt and keeps that
    // registration for the second one. Messages go out only while communication is open.
    int32_t registerWindow(MessageWindow *window);
    int32_t done();
    int32_t deviceCount();
    int32_t list(uint32_t listSize, uint32_t &requiredSize, DeviceIdentity *entries);
    int32_t activate(const DeviceIdentity &identity);   // a handle, or InvalidDeviceHandle
    int32_t deactivate(int32_t handle);
    int32_t measure(int32_t handle, MessageWindow *window, int16_t count);
    int32_t digitalIn(int32_t handle, uint8_t port, uint8_t &level);

    // Runs `operation(Device &)` on the device of an active handle, under the lock.
    template <typename Operation>
    int32_t withDevice(int32_t handle, Operation &&operation)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        int32_t code = 0;
        Device *device = resolve(handle, code);
        return device ? operation(*device) : code;
    }

    FaultInjector &faults() { return m_faults; }

    // The control interface (mx7730_sim.h).
    void reset();
    bool attach(const DeviceDescription &description);
    bool detach(const std::string &serial);
    bool setInUseByOther(const std::string &serial, bool inUse);
    bool forceListedStatus(const std::string &serial, int status);
    void sendTriggerPulses(int count);
    int64_t droppedSpectra(const std::string &serial);
    int64_t emptyFetches(const std::string &serial);
    void setTriggerRate(double hertz);
    bool setTimeScale(double scale);
    void setNoiseSeed(uint64_t seed);
    void setStateFolder(const std::string &folder);
    std::string stateFolder();
    void setPort(Port port);

private:
    Board();
    void configure();   // from the environment; the lock is held or not needed yet
    void stopEverything();
    void releaseClaimsOf(const Device &device);
    Device *resolve(int32_t handle, int32_t &code);
    std::shared_ptr<Device> findAttached(const std::string &serial);
    bool isActive(const Device &device) const;
    uint8_t listedStatus(const Device &device) const;
    void notifyDeviceChange(intptr_t event);
    uint64_t deriveSeed(const std::string &serial, uint64_t stream) const;

    std::mutex m_mutex;
    SimConfig m_config;   // its time scale is the one configured; the clock keeps the current one
    bool m_open = false;
    MessageWindow *m_registered = nullptr;
    std::vector<std::shared_ptr<Device>> m_attached;
    std::map<int32_t, std::shared_ptr<Device>> m_handles;   // also handles of unplugged devices
    std::map<int32_t, ActivationClaim> m_claims;            // by handle, while the device is attached
    int32_t m_nextHandle = 1;
    uint64_t m_seed = 0;
    FaultInjector m_faults;
    DeviceClock m_clock;   // runs from the loading of the library, across resets
};

}  // namespace mx7730sim
